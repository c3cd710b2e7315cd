// The device description compiler: two passes over the text, the first counting what the
// image needs, the second placing option headers and entry rings into one zero-filled block.
//
// Both passes run the same line reader and the same option bookkeeping, so the second pass
// places exactly what the first counted. A line is at most 160 characters: a longer one is cut
// there and the rest read as a further line. Lines that break the format's limits are never
// read half: each is dropped whole and reported, except where dropping would leave a table
// that says something else than the file (a wrong "FileVersion", an image that reaches
// 64 KiB), which fails the load. A piece whose fields the cut ended before their semicolon is
// such a line: read, its last number would be cut short.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "option_image.h"
#include "platform/kernel.h"
#include "settings/global_block.h"
#include "settings/option_table.h"

namespace settings {
namespace {

constexpr DWORD kLineMax = 160;

// Keywords are compared by a hash first: a description has a few hundred lines, each looked up
// among the fixed keywords and up to 127 option names, twice.
constexpr uint32_t KeywordHash(const char *word) {
    uint32_t hash = 2166136261u;
    for (; *word; ++word)
        hash = (hash ^ static_cast<unsigned char>(*word)) * 16777619u;
    return hash;
}
constexpr DWORD kTokenMax = 31;

// Bound keywords of ranges, by their codes 50 to 53.
enum Bound : WORD { kNoBound = 0, kMaximum = 50, kMinimum = 51, kLevel = 52, kDefaultBound = 53 };

struct BoundKeyword {
    const char *keyword;
    Bound bound;
    uint32_t hash = KeywordHash(keyword);
};
constexpr BoundKeyword kBoundKeywords[] = {
    {"Maximum", kMaximum}, {"Minimum", kMinimum}, {"Level", kLevel}, {"Default", kDefaultBound}};

struct KindToken {
    const char *token;
    DWORD kind;
};
constexpr KindToken kKindTokens[] = {{"DDF_STRUCT_ITEM", DDF_STRUCT_ITEM},
                                     {"DDF_STRUCT_RNGE", DDF_STRUCT_RNGE},
                                     {"DDF_STRUCT_PPER", DDF_STRUCT_PPER}};

// Keywords with a meaning of their own; every other keyword names an option.
enum class Form { kFileVersion, kIgnored, kPrinterId, kDefault };
struct SpecialKeyword {
    const char *keyword;
    Form form;
    uint32_t hash = KeywordHash(keyword);
};
constexpr SpecialKeyword kSpecialKeywords[] = {
    {"FileVersion", Form::kFileVersion}, {"DriverName", Form::kIgnored},
    {"DriverUIName", Form::kIgnored},    {"PrinterID", Form::kPrinterId},
    {"Default", Form::kDefault},
};

enum class LineKind { kSkip, kRejected, kEntry, kDefault, kFileVersion, kPrinterId };

// One read line, as both passes see it.
struct Line {
    LineKind kind = LineKind::kSkip;
    DESCRIPTION_LINE_FAULT fault = LINE_TOO_LONG;
    char keyword[OPTION_NAME_MAX + 1] = {};
    uint32_t keywordHash = 0;
    int fixedSlot = -1;  // slot of a fixed option, -1 for a named one
    DWORD optionKind = 0;
    char text[OPTION_LABEL_MAX + 1] = {};  // label, option name of "Default", version, identifier
    LONG value = 0;
    Bound bound = kNoBound;
    LONG paper[6] = {};  // width, height, left, top, right, bottom
    bool versionOk = false;
};

// The fields of one line, read left to right.
class FieldReader {
  public:
    FieldReader(const char *begin, const char *end) : at_(begin), end_(end) {}

    // Up to and past the next comma or semicolon.
    void SkipPastSeparator() {
        while (at_ < end_ && *at_ != ',' && *at_ != ';')
            ++at_;
        if (at_ < end_)
            ++at_;
    }

    // Everything between the next two double quotes, then past the next separator.
    bool Quoted(char *out, DESCRIPTION_LINE_FAULT &fault) {
        const char *open = static_cast<const char *>(std::memchr(at_, '"', end_ - at_));
        if (!open)
            return Fail(fault, LINE_BAD_QUOTE);
        const char *close = static_cast<const char *>(std::memchr(open + 1, '"', end_ - open - 1));
        if (!close)
            return Fail(fault, LINE_BAD_QUOTE);
        size_t length = CutLength(open + 1, close - open - 1);
        std::memcpy(out, open + 1, length);
        out[length] = 0;
        at_ = close + 1;
        SkipPastSeparator();
        return true;
    }

    // Characters up to the next comma with spaces and tabs dropped; the comma is consumed. A
    // token too long for any keyword reads as empty, which matches none.
    void Token(char (&out)[kTokenMax + 1]) {
        size_t length = 0;
        bool overlong = false;
        for (; at_ < end_ && *at_ != ','; ++at_) {
            if (*at_ == ' ' || *at_ == '\t')
                continue;
            if (length == kTokenMax)
                overlong = true;
            else
                out[length++] = *at_;
        }
        if (at_ < end_)
            ++at_;
        out[overlong ? 0 : length] = 0;
    }

    // A signed 16-bit number: digits accumulate in 16 bits, other characters among them are
    // ignored, up to a semicolon or a comma (consumed). A field not starting with a digit is 0.
    LONG Number() {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\t'))
            ++at_;
        bool negative = at_ < end_ && *at_ == '-';
        if (negative)
            ++at_;
        if (at_ == end_ || !IsDigit(*at_)) {
            SkipPastSeparator();
            return 0;
        }
        uint16_t accumulated = 0;
        while (at_ < end_ && *at_ != ';') {
            char c = *at_++;
            if (IsDigit(c))
                accumulated = static_cast<uint16_t>(accumulated * 10 + (c - '0'));
            if (at_ < end_ && *at_ == ',') {
                ++at_;
                break;
            }
        }
        return static_cast<int16_t>(negative ? static_cast<uint16_t>(0u - accumulated)
                                             : accumulated);
    }

    // "(a, b)" or "(a, b, c, d)" of non-negative 32-bit decimals, then past the next separator.
    bool Numbers(LONG *out, int count, DESCRIPTION_LINE_FAULT &fault) {
        SkipBlanks();
        if (at_ == end_ || *at_ != '(')
            return Fail(fault, LINE_BAD_NUMBERS);
        ++at_;
        for (int i = 0; i < count; ++i) {
            SkipBlanks();
            if (at_ == end_ || !IsDigit(*at_))
                return Fail(fault, LINE_BAD_NUMBERS);
            uint64_t number = 0;
            while (at_ < end_ && IsDigit(*at_)) {
                number = number * 10 + (*at_++ - '0');
                if (number > INT32_MAX)
                    return Fail(fault, LINE_BAD_NUMBERS);
            }
            out[i] = static_cast<LONG>(number);
            SkipBlanks();
            char expected = i + 1 < count ? ',' : ')';
            if (at_ == end_ || *at_ != expected)
                return Fail(fault, LINE_BAD_NUMBERS);
            ++at_;
        }
        SkipPastSeparator();
        return true;
    }

  private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    // A quoted text keeps at most 63 characters; a longer one is cut there (never inside a
    // double-byte character), so the line and the ids of the entries after it stay as the
    // description put them.
    static size_t CutLength(const char *text, size_t length) {
        if (length <= OPTION_LABEL_MAX)
            return length;
        size_t kept = 0;
        while (kept < OPTION_LABEL_MAX) {
            size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[kept])) ? 2 : 1;
            if (kept + step > OPTION_LABEL_MAX)
                break;
            kept += step;
        }
        return kept;
    }
    static bool Fail(DESCRIPTION_LINE_FAULT &fault, DESCRIPTION_LINE_FAULT why) {
        fault = why;
        return false;
    }
    void SkipBlanks() {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\t'))
            ++at_;
    }

    const char *at_;
    const char *end_;
};

template <typename Row, size_t N>
const Row *FindKeyword(const Row (&rows)[N], const char *word, uint32_t hash) {
    for (const Row &row : rows)
        if (row.hash == hash && std::strcmp(row.keyword, word) == 0)
            return &row;
    return nullptr;
}

constexpr auto kFixedHashes = [] {
    std::array<uint32_t, OPTION_FIXED_SLOTS> hashes{};
    for (int slot = 0; slot < OPTION_FIXED_SLOTS; ++slot)
        hashes[slot] = KeywordHash(kFixedOptions[slot].keyword);
    return hashes;
}();

// The fields of one entry of an option of `kind`.
bool ReadEntry(FieldReader &fields, DWORD kind, Line &line) {
    if (kind == DDF_STRUCT_RNGE) {
        char token[kTokenMax + 1];
        fields.Token(token);
        const BoundKeyword *bound = FindKeyword(kBoundKeywords, token, KeywordHash(token));
        if (!bound) {
            line.fault = LINE_BAD_BOUND;
            return false;
        }
        line.bound = bound->bound;
        line.value = fields.Number();
        return true;
    }
    if (!fields.Quoted(line.text, line.fault))
        return false;
    line.value = fields.Number();
    if (kind == DDF_STRUCT_PPER)
        return fields.Numbers(line.paper, 2, line.fault) &&
               fields.Numbers(line.paper + 2, 4, line.fault);
    return true;
}

Line ReadFields(const char *text, DWORD length) {
    Line line;
    if (length == 0 || text[0] != '*')
        return line;
    line.kind = LineKind::kRejected;
    const char *end = text + length;
    const char *colon = static_cast<const char *>(std::memchr(text + 1, ':', length - 1));
    if (!colon || colon == text + 1) {
        line.fault = LINE_NO_KEYWORD;
        return line;
    }
    // A longer keyword cannot be stored; cutting it could merge two options into one.
    size_t keywordLength = colon - (text + 1);
    if (keywordLength > OPTION_NAME_MAX) {
        line.fault = LINE_KEYWORD_TOO_LONG;
        return line;
    }
    std::memcpy(line.keyword, text + 1, keywordLength);
    line.keywordHash = KeywordHash(line.keyword);
    FieldReader fields(colon + 1, end);

    if (const SpecialKeyword *special =
            FindKeyword(kSpecialKeywords, line.keyword, line.keywordHash)) {
        switch (special->form) {
            case Form::kFileVersion:
                line.kind = LineKind::kFileVersion;
                line.versionOk =
                    fields.Quoted(line.text, line.fault) && std::strcmp(line.text, "1.01") == 0;
                return line;
            case Form::kIgnored:
                line.kind = LineKind::kSkip;
                return line;
            case Form::kPrinterId:
                if (fields.Quoted(line.text, line.fault))
                    line.kind = LineKind::kPrinterId;
                return line;
            case Form::kDefault:
                if (!fields.Quoted(line.text, line.fault))
                    return line;
                line.value = fields.Number();
                line.kind = LineKind::kDefault;
                return line;
        }
    }
    for (int slot = 0; slot < OPTION_FIXED_SLOTS; ++slot) {
        if (kFixedHashes[slot] != line.keywordHash ||
            std::strcmp(kFixedOptions[slot].keyword, line.keyword) != 0)
            continue;
        line.fixedSlot = slot;
        line.optionKind = kFixedOptions[slot].kind;
        // Fixed ranges carry the kind token; fixed lists and the paper list do not.
        if (line.optionKind == DDF_STRUCT_RNGE) {
            char token[kTokenMax + 1];
            fields.Token(token);
            if (std::strcmp(token, "DDF_STRUCT_RNGE") != 0) {
                line.fault = LINE_BAD_KIND;
                return line;
            }
        }
        if (ReadEntry(fields, line.optionKind, line))
            line.kind = LineKind::kEntry;
        return line;
    }
    char token[kTokenMax + 1];
    fields.Token(token);
    const KindToken *kind = nullptr;
    for (const KindToken &row : kKindTokens)
        if (std::strcmp(row.token, token) == 0)
            kind = &row;
    if (!kind) {
        line.fault = LINE_BAD_KIND;
        return line;
    }
    line.optionKind = kind->kind;
    if (ReadEntry(fields, line.optionKind, line))
        line.kind = LineKind::kEntry;
    return line;
}

// Whether the fields end within `text`: a semicolon outside the quoted texts.
bool HasClosingSemicolon(const char *text, DWORD length) {
    bool quoted = false;
    for (DWORD i = 0; i < length; ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == ';' && !quoted)
            return true;
    }
    return false;
}

// One line of at most 160 characters; `cut` when the text line went on behind it.
Line ReadLine(const char *text, DWORD length, bool cut) {
    Line line = ReadFields(text, length);
    bool read = line.kind == LineKind::kEntry || line.kind == LineKind::kDefault ||
                line.kind == LineKind::kPrinterId;
    if (cut && read && !HasClosingSemicolon(text, length)) {
        line.kind = LineKind::kRejected;
        line.fault = LINE_TOO_LONG;
    }
    return line;
}

// Lines end at CR, LF or NUL; a CR LF pair counts as one line end for the line numbers. A line
// over 160 characters comes in pieces of 160, each `cut` but the last; all pieces carry the
// number of the text line they belong to.
class LineSplitter {
  public:
    LineSplitter(const char *text, DWORD length) : at_(text), end_(text + length) {}
    bool Next(const char *&line, DWORD &length, DWORD &number, bool &cut) {
        if (at_ >= end_)
            return false;
        if (!midLine_)
            ++number_;
        line = at_;
        // The first line end within reach, found by the library's scan rather than byte by byte.
        const char *stop = at_ + std::min<size_t>(end_ - at_, kLineMax);
        for (char lineEnd : {'\r', '\n', '\0'})
            if (const void *found = std::memchr(at_, lineEnd, stop - at_))
                stop = static_cast<const char *>(found);
        at_ = stop;
        length = static_cast<DWORD>(at_ - line);
        cut = length == kLineMax && at_ < end_ && *at_ != '\r' && *at_ != '\n' && *at_ != 0;
        midLine_ = cut;
        if (!cut && at_ < end_) {
            bool carriageReturn = *at_ == '\r';
            ++at_;
            if (carriageReturn && at_ < end_ && *at_ == '\n')
                ++at_;
        }
        number = number_;
        return true;
    }

  private:
    const char *at_;
    const char *end_;
    DWORD number_ = 0;
    bool midLine_ = false;  // the last piece was cut: the next one continues its text line
};

struct NamedOption {
    char name[OPTION_NAME_MAX + 1];
    uint32_t hash;
    DWORD kind;
    WORD header;
};

// What both passes know about the options met so far.
struct Bookkeeping {
    NamedOption named[OPTION_NAMED_SLOTS_MAX];
    DWORD namedCount = 0;
    WORD fixedHeader[OPTION_FIXED_SLOTS] = {};
    bool fixedSeen[OPTION_FIXED_SLOTS] = {};
};

enum class Pass { kCount, kFill };

class Compiler {
  public:
    Compiler(const char *text, DWORD length, DESCRIPTION_LINE_REPORT report, void *context)
        : text_(text), length_(length), report_(report), context_(context) {}

    OPTION_TABLE *Compile(DESCRIPTION_LOAD_FAULT &fault) {
        fault = Run(Pass::kCount);
        if (fault != LOAD_OK)
            return nullptr;
        uint64_t total = TableHeaderSize(book_.namedCount) + bytes_;
        if (total > OPTION_IMAGE_MAX) {
            fault = LOAD_TOO_LARGE;
            return nullptr;
        }
        GlobalBlock image(static_cast<size_t>(total));
        if (!image) {
            fault = LOAD_NO_MEMORY;
            return nullptr;
        }
        image_ = image.bytes();
        OPTION_TABLE *table = reinterpret_cast<OPTION_TABLE *>(image_);
        table->NamedCount = static_cast<WORD>(book_.namedCount);
        table->HeaderSize = static_cast<WORD>(TableHeaderSize(book_.namedCount));
        table->TotalSize = static_cast<WORD>(total);
        cursor_ = table->HeaderSize;
        fault = Run(Pass::kFill);
        if (fault == LOAD_OK && overflow_)
            fault = LOAD_TOO_LARGE;
        if (fault != LOAD_OK)
            return nullptr;
        return static_cast<OPTION_TABLE *>(image.Release());
    }

  private:
    DESCRIPTION_LOAD_FAULT Run(Pass pass) {
        pass_ = pass;
        book_ = Bookkeeping();
        LineSplitter lines(text_, length_);
        const char *text;
        DWORD length, number;
        bool cut;
        while (lines.Next(text, length, number, cut)) {
            Line line = ReadLine(text, length, cut);
            switch (line.kind) {
                case LineKind::kSkip:
                    break;
                case LineKind::kRejected:
                    Report(number, line.fault, text, length);
                    break;
                case LineKind::kFileVersion:
                    if (!line.versionOk)
                        return LOAD_BAD_VERSION;
                    if (pass_ == Pass::kFill)
                        Table()->Version = OPTION_TABLE_VERSION;
                    break;
                case LineKind::kPrinterId:
                    if (pass_ == Pass::kFill) {
                        // The identifier keeps at most 35 characters and its terminator.
                        size_t length = strnlen(line.text, OPTION_PRINTER_ID_MAX);
                        std::memset(Table()->PrinterId, 0, sizeof Table()->PrinterId);
                        std::memcpy(Table()->PrinterId, line.text, length);
                    }
                    break;
                case LineKind::kDefault:
                    if (pass_ == Pass::kFill)
                        ApplyDefault(line, number, text, length);
                    break;
                case LineKind::kEntry:
                    AddEntry(line, number, text, length);
                    break;
            }
        }
        return LOAD_OK;
    }

    OPTION_TABLE *Table() { return reinterpret_cast<OPTION_TABLE *>(image_); }
    OPTION_HEADER *Header(WORD offset) {
        return reinterpret_cast<OPTION_HEADER *>(image_ + offset);
    }
    OPTION_ENTRY *Entry(WORD offset) { return reinterpret_cast<OPTION_ENTRY *>(image_ + offset); }

    // Faults of a line are told once, in the pass that decides them.
    void Report(DWORD number, DESCRIPTION_LINE_FAULT fault, const char *text, DWORD length) {
        bool decidedNow = (fault == LINE_DEFAULT_UNKNOWN) == (pass_ == Pass::kFill);
        if (report_ && decidedNow)
            report_(context_, number, fault, text, length);
    }

    // "Default" lines are read in the second pass, against the options placed so far.
    void ApplyDefault(const Line &line, DWORD number, const char *text, DWORD length) {
        const OPTION_HEADER *found = FindOption(Table(), line.text);
        if (!found) {
            Report(number, LINE_DEFAULT_UNKNOWN, text, length);
            return;
        }
        Header(OffsetOf(Table(), found))->DefaultEntry = static_cast<WORD>(line.value);
    }

    void AddEntry(const Line &line, DWORD number, const char *text, DWORD length) {
        WORD *headerSlot = nullptr;
        bool isNew = false;
        if (line.fixedSlot >= 0) {
            isNew = !book_.fixedSeen[line.fixedSlot];
            book_.fixedSeen[line.fixedSlot] = true;
            headerSlot = &book_.fixedHeader[line.fixedSlot];
        } else {
            NamedOption *option = nullptr;
            for (DWORD i = 0; i < book_.namedCount && !option; ++i)
                if (book_.named[i].hash == line.keywordHash &&
                    std::strcmp(book_.named[i].name, line.keyword) == 0)
                    option = &book_.named[i];
            if (!option) {
                // The 128th name has no slot; the options already met stay usable.
                if (book_.namedCount == OPTION_NAMED_SLOTS_MAX) {
                    Report(number, LINE_TOO_MANY_OPTIONS, text, length);
                    return;
                }
                option = &book_.named[book_.namedCount++];
                std::memcpy(option->name, line.keyword, sizeof option->name);
                option->hash = line.keywordHash;
                option->kind = line.optionKind;
                option->header = 0;
                isNew = true;
            } else if (option->kind != line.optionKind) {
                // Entries of one option share one layout; a line of another kind cannot join.
                Report(number, LINE_BAD_KIND, text, length);
                return;
            }
            headerSlot = &option->header;
        }
        if (pass_ == Pass::kCount) {
            if (isNew)
                bytes_ += HeaderSizeOfKind(line.optionKind);
            bytes_ += EntrySizeOfKind(line.optionKind);
            return;
        }
        // The first pass counted exactly these bytes; the check only keeps a flaw in that
        // bookkeeping from ever writing past the image.
        DWORD needed =
            EntrySizeOfKind(line.optionKind) + (isNew ? HeaderSizeOfKind(line.optionKind) : 0);
        if (cursor_ + needed > Table()->TotalSize) {
            overflow_ = true;
            return;
        }
        if (isNew)
            *headerSlot = PlaceHeader(line);
        PlaceEntry(*headerSlot, line);
    }

    WORD PlaceHeader(const Line &line) {
        WORD offset = static_cast<WORD>(cursor_);
        cursor_ += HeaderSizeOfKind(line.optionKind);
        OPTION_HEADER *header = Header(offset);
        header->Kind = line.optionKind;
        std::memcpy(header->Name, line.keyword, sizeof header->Name);
        OPTION_TABLE *table = Table();
        if (line.fixedSlot >= 0) {
            table->FixedSlots[line.fixedSlot] = offset;
        } else {
            DWORD slot = 0;
            while (NamedSlot(table, slot) != 0)
                ++slot;  // counted in the first pass: one is free
            SetNamedSlot(table, slot, offset);
        }
        return offset;
    }

    void PlaceEntry(WORD headerOffset, const Line &line) {
        WORD offset = static_cast<WORD>(cursor_);
        cursor_ += EntrySizeOfKind(line.optionKind);
        OPTION_HEADER *header = Header(headerOffset);
        OPTION_ENTRY *entry = Entry(offset);
        if (header->FirstEntry == 0) {
            entry->EntryId = 0;
            entry->BackLink = entry->NextLink = offset;
            header->FirstEntry = offset;
        } else {
            OPTION_ENTRY *first = Entry(header->FirstEntry);
            OPTION_ENTRY *last = Entry(first->BackLink);
            entry->EntryId = static_cast<WORD>(last->EntryId + 1);
            entry->BackLink = first->BackLink;
            entry->NextLink = header->FirstEntry;
            last->NextLink = offset;
            first->BackLink = offset;
        }
        std::memcpy(entry->Label, line.text, sizeof line.text);
        unsigned char *bytes = image_ + offset;
        if (line.optionKind == DDF_STRUCT_PPER) {
            WORD identifier = static_cast<WORD>(line.value);
            std::memcpy(bytes + PAPER_ENTRY_IDENTIFIER, &identifier, sizeof identifier);
            std::memcpy(bytes + PAPER_ENTRY_SIZE, line.paper, sizeof line.paper);
        } else {
            entry->Value = line.value;
        }
        switch (line.bound) {
            case kMaximum:
                header->MaximumEntry = entry->EntryId;
                break;
            case kMinimum:
                header->MinimumEntry = entry->EntryId;
                break;
            case kLevel:
                header->LevelEntry = entry->EntryId;
                break;
            case kDefaultBound:
                header->DefaultEntry = entry->EntryId;
                break;
            case kNoBound:
                break;
        }
    }

    const char *text_;
    DWORD length_;
    DESCRIPTION_LINE_REPORT report_;
    void *context_;
    Pass pass_ = Pass::kCount;
    Bookkeeping book_;
    uint64_t bytes_ = 0;
    unsigned char *image_ = nullptr;
    DWORD cursor_ = 0;
    bool overflow_ = false;
};

}  // namespace
}  // namespace settings

OPTION_TABLE *CompileOptionText(const CHAR *text, DWORD length, DESCRIPTION_LINE_REPORT report,
                                void *context, DESCRIPTION_LOAD_FAULT *fault) {
    DESCRIPTION_LOAD_FAULT why = LOAD_UNREADABLE;
    OPTION_TABLE *table = nullptr;
    if (text || length == 0) {
        settings::Compiler compiler(text, length, report, context);
        table = compiler.Compile(why);
    }
    if (fault)
        *fault = table ? LOAD_OK : why;
    return table;
}
