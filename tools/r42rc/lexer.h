// The resource script's words: the preprocessing a resource script gets (#include, #define,
// conditionals, comments) and its tokens, each with the file and line it came from.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace r42rc {

enum class TokenKind { Identifier, Number, String, Punctuation, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;        // identifier, punctuation, or the number as written
    std::u16string wide;     // a string's value, escapes worked out
    int64_t value = 0;       // a number's value
    std::string_view where;  // "file:line", held by the LexResult the token belongs to
};

// The tokens point at the places they come from, which the result holds; it is moved, never
// copied, so they stay where the tokens point.
struct LexResult {
    LexResult() = default;
    LexResult(LexResult &&) = default;
    LexResult &operator=(LexResult &&) = default;
    LexResult(const LexResult &) = delete;
    LexResult &operator=(const LexResult &) = delete;

    std::vector<Token> tokens;  // ends with one End token
    std::vector<std::string> inputs;
    std::string error;
    std::deque<std::string> places;  // "file:line" of every line with tokens, once for all of them
};

// Reads the script and every file it includes. Lines of included C headers (.h) other than
// preprocessing directives are skipped, as resource compilers do, so an ids header may hold
// declarations too. Names defined with #define are replaced by their values.
bool Lex(const std::string &path, const std::vector<std::string> &includeDirs, LexResult &result);

// Reads a whole host file; false when it cannot be read.
bool ReadHostFile(const std::string &path, std::string &bytes);

// The text of UTF-8 as UTF-16; false on a sequence that is no UTF-8.
bool Utf8ToUtf16(const std::string &text, std::u16string &wide);

}  // namespace r42rc
