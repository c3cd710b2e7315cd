// Preprocessing and tokens of a resource script. Comments, line continuations, #include of the
// ids header, object-like #define, #undef and #ifdef/#ifndef/#if/#else/#endif are what resource
// scripts use; a function-like macro is accepted in a header but refused where it is used.
// Angle-bracket includes of the system's headers (<windows.h>, <winres.h>) name nothing here:
// their constants are built into the compiler.
#include "lexer.h"

#include <cstdio>
#include <string_view>
#include <utility>

namespace r42rc {
namespace {

// Turns a resource script and the files it includes into one list of tokens, or stops with a
// single message naming the place. Lex starts LexFile, which cuts a file into logical lines and
// sends them to Directive or Tokenize; Include calls LexFile again, so the tokens of an included
// script land where its #include stood. Macros and the expansion budget are shared by the whole
// run, and Tokenize calls itself on a macro's value where the name is used. A false result passes
// straight up through these calls.
constexpr int kMaxIncludeDepth = 16;
// Ends the expansion of a macro that names itself, directly or through others.
constexpr int kMaxExpansionDepth = 32;
// Macros whose values name other macros more than once double their tokens at each level, so
// the depth limit alone would let a script take hours and all memory. A script's macros make
// some hundreds or thousands of expansions and tokens.
constexpr size_t kMaxExpanded = 1 << 16;

struct Macro {
    // The unexpanded text after the name. It is tokenized at each use, so it may name macros that
    // are defined later.
    std::string value;
    std::string where;
    bool functionLike = false;
};

// One open #if. Where outerActive is false no branch can become active, however its own condition
// reads, and `taken` keeps a later #elif or #else from following a branch that has already
// counted.
struct Conditional {
    bool active;       // this branch's lines count
    bool taken;        // a branch of this #if has been active
    bool outerActive;  // the lines around the #if count
};

bool IsIdentifierStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsIdentifierChar(char c) {
    return IsIdentifierStart(c) || (c >= '0' && c <= '9');
}

// The value of a digit in the base, or -1.
int DigitValue(char c, int base) {
    // Setting bit 0x20 turns a capital into its small letter, so 'F' and 'f' both give 15. In base
    // 16 'G' gives 16, which the test below turns into -1.
    int digit = c >= '0' && c <= '9'                     ? c - '0'
                : (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? (c | 0x20) - 'a' + 10
                                                         : -1;
    return digit < base ? digit : -1;
}

bool IsSpace(char c) {
    // '\n' is left out because logical lines hold none, while '\r' is a blank so that the line
    // ends of Windows files are trimmed away.
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string FolderOf(const std::string &path) {
    size_t slash = path.rfind('/');
    // A bare "script.rc" gives ".", so adding "/" and a name to the result makes a usable path.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool EndsWith(const std::string &text, const std::string &tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Decides whether a file's ordinary lines are tokenized. A header may hold C declarations, which
// are no resource statements, so LexFile takes its directives alone.
bool IsHeader(const std::string &path) {
    return EndsWith(path, ".h") || EndsWith(path, ".hh") || EndsWith(path, ".hpp");
}

bool FileExists(const std::string &path) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file)
        std::fclose(file);
    return file != nullptr;
}

// A file split into logical lines: continuations joined, comments replaced by a space. Each
// line keeps the number of the physical line it starts on; the lines' text is held one after
// the other, in one string for the file rather than one for each line.
struct Line {
    // A half-open range, kept as offsets because `text` may move while the file is being built and
    // when it is stored.
    size_t begin, end;  // in the file's text
    int number;
};

struct LogicalFile {
    std::string text;
    std::vector<Line> lines;

    // The view points into `text`, so it is good only while this LogicalFile stays where it is.
    std::string_view Text(const Line &line) const {
        return std::string_view(text).substr(line.begin, line.end - line.begin);
    }
};

LogicalFile LogicalLines(const std::string &bytes);

// The state of one compile. It holds references to the include folders and the result, so both
// must outlive it, and one object must serve all nested files for macros defined in a header to
// reach the script.
class Lexer {
  public:
    Lexer(const std::vector<std::string> &includeDirs, LexResult &result)
        : includeDirs_(includeDirs), result_(result) {}

    bool LexFile(const std::string &path, int depth);

  private:
    bool Fail(const std::string &where, const std::string &message) {
        // The first message is kept, as it names the place where things went wrong; the false
        // result lets callers write `return Fail(...)`.
        if (result_.error.empty())
            result_.error = where + ": " + message;
        return false;
    }
    bool Directive(const std::string &path, std::string_view line, const std::string &where,
                   std::vector<Conditional> &conditionals, int depth);
    bool Include(const std::string &path, std::string_view argument, const std::string &where,
                 int depth);
    bool Tokenize(std::string_view line, const std::string &where, std::vector<Token> &out,
                  int expansionDepth);
    bool ReadString(std::string_view line, size_t &position, const std::string &where,
                    std::u16string &value);
    bool IsActive(const std::vector<Conditional> &conditionals) const {
        // The innermost level is enough, because its `active` already takes the levels around it
        // into account.
        return conditionals.empty() || conditionals.back().active;
    }
    bool EvaluateCondition(std::string_view text, const std::string &where, bool &value);
    const LogicalFile *Read(const std::string &path);

    const std::vector<std::string> &includeDirs_;
    LexResult &result_;
    // std::less<> lets a string_view be looked up without making a string of it first.
    std::map<std::string, Macro, std::less<>> macros_;  // found by a name in the line
    size_t expanded_ = 0;  // expansions and the tokens they gave, for kMaxExpanded
    // Every file read, split once per compile: a header is included from several files, and a
    // file that includes itself is read again at every level up to the depth limit.
    std::map<std::string, LogicalFile> files_;
};

// The bytes that change nothing in a logical line but its text: in the open, in a string, in a
// block comment. A run of them is copied (or, in a comment, passed over) at once.
struct OrdinaryBytes {
    // True for a byte that can be part of a run in that state; false for one that LogicalLines
    // must look at by itself.
    bool open[256], string[256], comment[256];
};
constexpr OrdinaryBytes MakeOrdinaryBytes() {
    OrdinaryBytes ordinary{};
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        // A slash is looked at in the open, where it may begin a comment, but not in a string, so
        // "a//b" stays whole. In a string the backslash counts, since it may protect a quote. A
        // newline interrupts all three so that lines are counted.
        ordinary.open[byte] = c != '\n' && c != '"' && c != '/';
        ordinary.string[byte] = c != '\n' && c != '"' && c != '\\';
        ordinary.comment[byte] = c != '\n' && c != '*';
    }
    return ordinary;
}
constexpr OrdinaryBytes kOrdinary = MakeOrdinaryBytes();

// One pass with three states. Each round copies or skips a run of ordinary bytes, then decides on
// the one byte that stopped it.
LogicalFile LogicalLines(const std::string &bytes) {
    LogicalFile file;
    std::string &text = file.text;
    std::vector<Line> &lines = file.lines;
    text.reserve(bytes.size());  // comments and continuations only ever shorten the text
    size_t lineBegin = 0;        // where the current line starts in `text`
    int lineNumber = 1, startLine = 1;
    bool inBlockComment = false, inString = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const bool *ordinary = inBlockComment ? kOrdinary.comment
                               : inString     ? kOrdinary.string
                                              : kOrdinary.open;
        size_t runEnd = i;
        while (runEnd < bytes.size() && ordinary[static_cast<unsigned char>(bytes[runEnd])])
            ++runEnd;
        // Text in a block comment is passed over without being copied.
        if (!inBlockComment)
            text.append(bytes, i, runEnd - i);
        if (runEnd == bytes.size())
            break;
        i = runEnd;
        char c = bytes[i];
        if (c == '\n') {
            ++lineNumber;
            // A comment over several lines does not end the logical line: what follows it belongs
            // to the line on which it began.
            if (inBlockComment)
                continue;
            // The backslash is taken off and the line goes on with startLine unchanged, also
            // inside a string. The size test comes first so that back() is not asked of a line
            // without text.
            if (text.size() > lineBegin && text.back() == '\\') {
                text.pop_back();
                continue;
            }
            // Empty lines are stored too; LexFile skips them.
            lines.push_back({lineBegin, text.size(), startLine});
            lineBegin = text.size();
            // A string left open does not run into the next line; ReadString reports it later for
            // the line it stands on.
            inString = false;
            startLine = lineNumber;
            continue;
        }
        if (inBlockComment) {
            if (c == '*' && i + 1 < bytes.size() && bytes[i + 1] == '/') {
                inBlockComment = false;
                ++i;
                text += ' ';
            }
            continue;
        }
        if (inString) {
            text += c;
            // The byte after a backslash is copied with it, so an escaped quote does not end the
            // string. A newline is left alone, for the continuation test above to see.
            if (c == '\\' && i + 1 < bytes.size() && bytes[i + 1] != '\n')
                text += bytes[++i];
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            text += c;
        } else if (c == '/' && i + 1 < bytes.size() && bytes[i + 1] == '/') {
            const size_t lineEnd = bytes.find('\n', i + 1);  // the comment ends before it
            // Stops one byte short, so the loop's own step lands on the newline and the line is
            // ended in the usual way. Without a newline the loop ends.
            i = (lineEnd == std::string::npos ? bytes.size() : lineEnd) - 1;
        } else if (c == '/' && i + 1 < bytes.size() && bytes[i + 1] == '*') {
            inBlockComment = true;
            ++i;
        } else {
            text += c;
        }
    }
    // The last line may lack a newline; an empty rest is no line.
    if (text.size() > lineBegin)
        lines.push_back({lineBegin, text.size(), startLine});
    return file;
}

// "file:line", which every token of the line points at: made once per line, in one allocation.
std::string Where(const std::string &path, int line) {
    const std::string number = std::to_string(line);
    std::string where;
    where.reserve(path.size() + 1 + number.size());
    where.append(path).append(1, ':').append(number);
    return where;
}

std::string_view Trim(std::string_view text) {
    size_t start = 0, end = text.size();
    while (start < end && IsSpace(text[start]))
        ++start;
    while (end > start && IsSpace(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

const LogicalFile *Lexer::Read(const std::string &path) {
    // Pointers to map elements stay valid as others are added, so LexFile can go on through its
    // file while nested includes read more.
    if (auto known = files_.find(path); known != files_.end())
        return &known->second;
    std::string bytes;
    if (!ReadHostFile(path, bytes))
        return nullptr;
    return &files_.insert_or_assign(path, LogicalLines(bytes)).first->second;
}

// `depth` is 0 for the script itself and one more at each nested #include.
bool Lexer::LexFile(const std::string &path, int depth) {
    const LogicalFile *file = Read(path);
    if (!file)
        return Fail(path, "cannot be read");
    // Recorded at each inclusion, so a file included twice is listed twice.
    result_.inputs.push_back(path);
    // Local to the file, so an #if cannot be closed by an #endif in another one.
    std::vector<Conditional> conditionals;
    const bool header = IsHeader(path);
    for (const Line &line : file->lines) {
        const std::string_view text = Trim(file->Text(line));
        const bool directive = !text.empty() && text[0] == '#';
        // Directives go through even in a branch that does not count, because nested #if and
        // #endif must still be paired there.
        if (!directive && (header || !IsActive(conditionals) || text.empty()))
            continue;
        // This reference is still in use after a nested include has added places of its own, so
        // the container must not move its elements when it grows.
        const std::string &where = result_.places.emplace_back(Where(path, line.number));
        if (directive) {
            if (!Directive(path, text.substr(1), where, conditionals, depth))
                return false;
            continue;
        }
        if (!Tokenize(text, where, result_.tokens, 0))
            return false;
    }
    if (!conditionals.empty())
        return Fail(path, "an #if has no #endif");
    return true;
}

bool Lexer::EvaluateCondition(std::string_view text, const std::string &where, bool &value) {
    // "defined(NAME)", "defined NAME", "!defined ...", or a number or defined name.
    std::string_view condition = Trim(text);
    // One leading '!' is understood; there are no && or || and no comparisons.
    bool negate = false;
    if (!condition.empty() && condition[0] == '!') {
        negate = true;
        condition = Trim(condition.substr(1));
    }
    if (condition.compare(0, 7, "defined") == 0) {
        std::string_view name = Trim(condition.substr(7));
        if (!name.empty() && name.front() == '(' && name.back() == ')')
            name = Trim(name.substr(1, name.size() - 2));
        // Asks only whether the name exists, so a macro with an empty value counts as defined.
        value = macros_.count(name) != 0;
    } else {
        std::vector<Token> tokens;
        // Expands macros, so a name defined as 1 arrives here as a single number. An undefined
        // name stays an identifier and is refused below, where a C preprocessor would read it as
        // 0.
        if (!Tokenize(condition, where, tokens, 0))
            return false;
        if (tokens.size() != 1 || tokens[0].kind != TokenKind::Number)
            return Fail(where, "#if takes a number or defined(NAME) here, not \"" +
                                   std::string(text) + "\"");
        value = tokens[0].value != 0;
    }
    // Works as exclusive or: a true value with a '!' gives false, and a false one gives true.
    value = value != negate;
    return true;
}

bool Lexer::Directive(const std::string &path, std::string_view line, const std::string &where,
                      std::vector<Conditional> &conditionals, int depth) {
    const std::string_view rest = Trim(line);
    size_t nameEnd = 0;
    while (nameEnd < rest.size() && IsIdentifierChar(rest[nameEnd]))
        ++nameEnd;
    const std::string_view name = rest.substr(0, nameEnd);
    const std::string_view argument = Trim(rest.substr(nameEnd));
    const bool active = IsActive(conditionals);

    if (name == "ifdef" || name == "ifndef" || name == "if") {
        bool value = false;
        // In a skipped region the condition is not evaluated, so an odd expression there is no
        // error. The level is pushed all the same, for its #endif to remove.
        if (active) {
            if (name == "if") {
                if (!EvaluateCondition(argument, where, value))
                    return false;
            } else {
                // Compares "is defined" with "should be defined": for #ifndef of a defined name
                // that is true == false, so the branch is skipped.
                value = (macros_.count(argument) != 0) == (name == "ifdef");
            }
        }
        conditionals.push_back({active && value, active && value, active});
        return true;
    }
    if (name == "elif" || name == "else") {
        if (conditionals.empty())
            return Fail(where, "#" + std::string(name) + " without #if");
        Conditional &top = conditionals.back();
        bool value = true;
        // The condition is evaluated only when this branch could still be chosen. Otherwise
        // `value` stays true, as for #else, and the tests below keep the branch inactive.
        if (name == "elif" && top.outerActive && !top.taken &&
            !EvaluateCondition(argument, where, value))
            return false;
        // Must be computed before `taken` is updated, or a branch would shut itself out. With #if
        // 1, #elif 1 and #else only the first becomes active.
        top.active = top.outerActive && !top.taken && value;
        top.taken = top.taken || top.active;
        return true;
    }
    if (name == "endif") {
        if (conditionals.empty())
            return Fail(where, "#endif without #if");
        conditionals.pop_back();
        return true;
    }
    // The conditionals are dealt with above; the directives below have no effect in a skipped
    // region, not even an #error or an unknown one.
    if (!active)
        return true;
    if (name == "include")
        return Include(path, argument, where, depth);
    if (name == "define") {
        size_t end = 0;
        while (end < argument.size() && IsIdentifierChar(argument[end]))
            ++end;
        if (end == 0 || !IsIdentifierStart(argument[0]))
            return Fail(where, "#define needs a name");
        Macro macro;
        macro.where = where;
        // A parenthesis counts as a parameter list only directly after the name: "A(x) x" takes
        // arguments, while "A (1)" has the value (1).
        macro.functionLike = end < argument.size() && argument[end] == '(';
        macro.value = Trim(argument.substr(end));
        // A second definition replaces the first without a message.
        macros_.insert_or_assign(std::string(argument.substr(0, end)), std::move(macro));
        return true;
    }
    if (name == "undef") {
        if (auto defined = macros_.find(argument); defined != macros_.end())
            macros_.erase(defined);
        return true;
    }
    // A '#' alone on its line is allowed and does nothing.
    if (name == "pragma" || name.empty())
        return true;
    if (name == "error")
        return Fail(where, "#error " + std::string(argument));
    return Fail(where, "unknown directive #" + std::string(name));
}

bool Lexer::Include(const std::string &path, std::string_view argument, const std::string &where,
                    int depth) {
    // With two characters at least, front, back and the length of the name below are well defined.
    if (argument.size() < 2)
        return Fail(where, "#include needs a file name");
    const bool system = argument.front() == '<';
    const char close = system ? '>' : '"';
    if ((argument.front() != '"' && !system) || argument.back() != close)
        return Fail(where, "#include takes \"file\" or <file>");
    const std::string name(argument.substr(1, argument.size() - 2));
    // The order is the search order: the including file's folder for a quoted name, then the
    // include folders as given. The first file that exists is taken.
    std::vector<std::string> candidates;
    if (!system)
        candidates.push_back(FolderOf(path) + "/" + name);
    for (const std::string &dir : includeDirs_)
        candidates.push_back(dir + "/" + name);
    for (const std::string &candidate : candidates) {
        if (!FileExists(candidate))
            continue;
        // Tested once a file is found, so a missing one is reported as missing. It also stops a
        // file that includes itself without a guard.
        if (depth >= kMaxIncludeDepth)
            return Fail(where, "#include nested too deeply");
        return LexFile(candidate, depth + 1);
    }
    if (system)
        return true;  // the system's headers: their constants are built in
    return Fail(where, "cannot find include file \"" + name + "\"");
}

// A string literal from its opening quote: C escapes, and "" for one quote as resource scripts
// write it. The source is UTF-8; an escape gives one UTF-16 unit as it stands.
bool Lexer::ReadString(std::string_view line, size_t &position, const std::string &where,
                       std::u16string &value) {
    static const struct {
        char letter;
        char16_t unit;
    } kEscapes[] = {{'n', u'\n'}, {'t', u'\t'}, {'r', u'\r'},  {'a', u'\a'}, {'b', u'\b'},
                    {'f', u'\f'}, {'v', u'\v'}, {'\\', u'\\'}, {'"', u'"'},  {'\'', u'\''}};
    value.clear();
    std::string run;  // literal UTF-8 since the last escape
    // Converts the collected bytes in one piece, so a character of several bytes is not torn
    // apart. It must run before an escape's unit is added, or the two would change places.
    auto flush = [&] {
        std::u16string wide;
        if (!Utf8ToUtf16(run, wide))
            return Fail(where, "a string is not UTF-8");
        value += wide;
        run.clear();
        return true;
    };
    // Passes the opening quote, which `position` points at on entry.
    ++position;
    while (true) {
        if (position >= line.size())
            return Fail(where, "a string is not closed");
        char c = line[position++];
        // Must come before the test for the closing quote: "a""b" is one string, a"b, and not two.
        if (c == '"' && position < line.size() && line[position] == '"') {
            run += '"';
            ++position;
            continue;
        }
        if (c == '"')
            return flush();
        if (c != '\\') {
            run += c;
            continue;
        }
        if (position >= line.size())
            return Fail(where, "a string is not closed");
        if (!flush())
            return false;
        char escape = line[position++];
        bool known = false;
        for (const auto &row : kEscapes)
            if (row.letter == escape) {
                value += row.unit;
                known = true;
            }
        if (known)
            continue;
        const bool hex = escape == 'x';
        if (!hex && (escape < '0' || escape > '7'))
            return Fail(where, std::string("unknown escape \\") + escape + " in a string");
        // An octal escape has its first digit in `escape` already, so it starts with one digit
        // counted; \x has none yet. \101 runs 1, 8, 65 and \x41 runs 4, 65, both giving 'A'.
        unsigned code = hex ? 0 : unsigned(escape - '0'), digits = hex ? 0 : 1;
        // Four hexadecimal digits reach 0xFFFF and three octal ones 511, so the code fits one
        // UTF-16 unit.
        const unsigned maxDigits = hex ? 4 : 3;
        while (digits < maxDigits && position < line.size()) {
            int digit = DigitValue(line[position], hex ? 16 : 8);
            if (digit < 0)
                break;
            code = code * (hex ? 16 : 8) + unsigned(digit);
            ++position;
            ++digits;
        }
        if (digits == 0)
            return Fail(where, "\\x needs hexadecimal digits");
        value += char16_t(code);
    }
}

// Appends to `out`, which may already hold tokens. `where` is passed on unchanged into macro
// values, so their tokens point at the line that uses the macro and not at its definition.
bool Lexer::Tokenize(std::string_view line, const std::string &where, std::vector<Token> &out,
                     int expansionDepth) {
    size_t position = 0;
    while (position < line.size()) {
        char c = line[position];
        if (IsSpace(c)) {
            ++position;
            continue;
        }
        Token token;
        token.where = where;
        // The prefix is dropped, since strings are stored as UTF-16 with or without it. An L that
        // no quote follows is the start of an ordinary name.
        if ((c == 'L' || c == 'l') && position + 1 < line.size() && line[position + 1] == '"')
            c = line[++position];
        if (c == '"') {
            token.kind = TokenKind::String;
            if (!ReadString(line, position, where, token.wide))
                return false;
            out.push_back(std::move(token));
            continue;
        }
        if (c >= '0' && c <= '9') {
            size_t start = position;
            // Takes letters along with the digits, so 12ab is refused as one bad number and not
            // split into a number and a name.
            while (position < line.size() && IsIdentifierChar(line[position]))
                ++position;
            token.kind = TokenKind::Number;
            token.text = line.substr(start, position - start);
            // Suffixes are taken off this copy alone; token.text keeps the number as written.
            // 0x10UL becomes 0x10, with the value 16.
            std::string digits = token.text;
            while (!digits.empty() && (digits.back() == 'L' || digits.back() == 'l' ||
                                       digits.back() == 'U' || digits.back() == 'u'))
                digits.pop_back();
            // A leading zero does not change the base: 010 is ten.
            int base = 10;
            size_t first = 0;
            // "0x" without digits is not taken as hexadecimal and fails on its 'x' in the decimal
            // loop.
            if (digits.size() > 2 && digits[0] == '0' && (digits[1] | 0x20) == 'x') {
                base = 16;
                first = 2;
            }
            uint64_t value = 0;
            if (first == digits.size())
                return Fail(where, "\"" + token.text + "\" is no number");
            for (size_t i = first; i < digits.size(); ++i) {
                int digit = DigitValue(digits[i], base);
                if (digit < 0)
                    return Fail(where, "\"" + token.text + "\" is no number");
                value = value * unsigned(base) + unsigned(digit);
                // Tested after each digit, so the value before a step is below 2^32 and the 64-bit
                // product cannot overflow.
                if (value > 0xFFFFFFFFull)
                    return Fail(where, "\"" + token.text + "\" does not fit 32 bits");
            }
            token.value = int64_t(value);
            out.push_back(std::move(token));
            continue;
        }
        if (IsIdentifierStart(c)) {
            size_t start = position;
            while (position < line.size() && IsIdentifierChar(line[position]))
                ++position;
            token.text = line.substr(start, position - start);
            auto macro = macros_.find(token.text);
            if (macro != macros_.end()) {
                // Refused at its use and not at its definition, so a header may define such macros
                // as long as no tokenized line names them.
                if (macro->second.functionLike)
                    return Fail(where, "macro " + token.text +
                                           " takes arguments, which resource "
                                           "scripts here do not support");
                if (expansionDepth >= kMaxExpansionDepth)
                    return Fail(where, "macro " + token.text + " expands without end");
                // Counts the expansion itself, so that macros which expand to nothing use up the
                // budget too.
                if (++expanded_ > kMaxExpanded)
                    return Fail(where, "the macros expand to more than " +
                                           std::to_string(kMaxExpanded) + " tokens");
                const size_t before = out.size();
                if (!Tokenize(macro->second.value, where, out, expansionDepth + 1))
                    return false;
                // The tokens of a nested macro are counted again at each level around it. The new
                // total is tested when the next macro is expanded.
                expanded_ += out.size() - before;
                continue;
            }
            token.kind = TokenKind::Identifier;
            out.push_back(std::move(token));
            continue;
        }
        // Each sign is a token by itself; an operator such as << is refused at its first
        // character.
        static const std::string kPunctuation = ",|()+-~&{}*/!";
        if (kPunctuation.find(c) == std::string::npos)
            return Fail(where, std::string("unexpected character '") + c + "'");
        token.kind = TokenKind::Punctuation;
        token.text = std::string(1, c);
        ++position;
        out.push_back(std::move(token));
    }
    return true;
}

}  // namespace

bool ReadHostFile(const std::string &path, std::string &bytes) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes.clear();
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    // The loop also ends on a read error, so the stream is asked before it is closed. After a
    // failure `bytes` may hold part of the file.
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool Utf8ToUtf16(const std::string &text, std::u16string &wide) {
    wide.clear();
    for (size_t i = 0; i < text.size();) {
        // The lead byte tells how many bytes follow and gives the top bits; each following byte
        // adds six. E2 82 AC starts with 2, becomes 0x82 and then 0x20AC.
        unsigned char lead = static_cast<unsigned char>(text[i]);
        uint32_t code;
        size_t extra;
        if (lead < 0x80) {
            code = lead;
            extra = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            code = lead & 0x1F;
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            code = lead & 0x0F;
            extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            code = lead & 0x07;
            extra = 3;
        } else {
            return false;
        }
        // Compared by subtraction, which cannot wrap because i is below the size; it refuses a
        // character cut off by the end of the text.
        if (extra > text.size() - i - 1)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        i += extra + 1;
        // Codes above 0xFFFF need two units. For 0x1F600 the rest is 0xF600, whose upper ten bits
        // give 0xD83D and whose lower ten give 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            wide += char16_t(0xD800 + (code >> 10));
            wide += char16_t(0xDC00 + (code & 0x3FF));
        } else {
            wide += char16_t(code);
        }
    }
    return true;
}

bool Lex(const std::string &path, const std::vector<std::string> &includeDirs, LexResult &result) {
    Lexer lexer(includeDirs, result);
    if (!lexer.LexFile(path, 0))
        return false;
    // Added only after success, so a complete list ends with this token, and it has a place of its
    // own for messages about a script that stops too early.
    Token end;
    end.kind = TokenKind::End;
    end.where = result.places.emplace_back(path + ": at the end");
    result.tokens.push_back(end);
    return true;
}

}  // namespace r42rc
