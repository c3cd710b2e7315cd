// The statements of a resource script: LANGUAGE, STRINGTABLE, DIALOG, DIALOGEX, BITMAP and
// ICON, each turned into the bytes the system reads (dialog templates in the DLGTEMPLATE or
// DLGTEMPLATEEX layout, string blocks of sixteen, bitmaps without their file header, icon
// groups with one RT_ICON per image).
#include <algorithm>
#include <cstring>
#include <map>

#include "compiler.h"
#include "lexer.h"
#include "platform/user.h"
#include "symbols.h"

namespace r42rc {
namespace {

constexpr uint32_t kBitmapType = 2, kIconType = 3, kDialogType = 5, kStringType = 6,
                   kGroupIconType = 14;
constexpr uint16_t kDefaultLanguage = 0x0409;  // US English, as resource compilers default to

// Little-endian bytes with the alignment dialog templates need.
class Bytes {
  public:
    void Word(uint32_t value) {
        data.push_back(uint8_t(value));
        data.push_back(uint8_t(value >> 8));
    }
    void Dword(uint32_t value) {
        Word(value & 0xFFFF);
        Word(value >> 16);
    }
    void Byte(uint32_t value) { data.push_back(uint8_t(value)); }
    void Text(const std::u16string &text) {
        for (char16_t unit : text)
            Word(unit);
        Word(0);
    }
    // A name-or-ordinal field: 0xFFFF and the ordinal, or a terminated string.
    void NameOrOrdinal(const ResourceId &id) {
        if (id.isNumber) {
            Word(0xFFFF);
            Word(id.number);
        } else {
            Text(id.name);
        }
    }
    void AlignTo(size_t boundary) {
        while (data.size() % boundary != 0)
            data.push_back(0);
    }
    std::vector<uint8_t> data;
};

// One control of a dialog.
struct Control {
    uint32_t helpId = 0, exStyle = 0, style = 0, id = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    ResourceId windowClass;  // an atom of the predefined classes, or a name
    ResourceId text;
    bool hasText = false;
};

struct Dialog {
    bool extended = false;
    uint32_t helpId = 0, exStyle = 0, style = WS_POPUP | WS_BORDER | WS_SYSMENU;
    bool styleGiven = false;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    ResourceId menu, windowClass;  // none when isNumber and number 0
    std::u16string caption;
    bool hasCaption = false, hasFont = false;
    uint16_t pointSize = 0, weight = 0;
    uint8_t italic = 0, charset = 1;
    std::u16string typeface;
    std::vector<Control> controls;
};

// The predefined window classes that templates name by atom.
struct ClassAtom {
    const char *name;
    uint16_t atom;
};
constexpr ClassAtom kClassAtoms[] = {{"BUTTON", 0x80},  {"EDIT", 0x81},      {"STATIC", 0x82},
                                     {"LISTBOX", 0x83}, {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85}};

// The control statements: their class, default style, and whether they start with a text.
struct ControlKind {
    const char *keyword;
    uint16_t atom;
    uint32_t style;
    bool hasText;
};
constexpr ControlKind kControlKinds[] = {
    {"LTEXT", 0x82, SS_LEFT | WS_GROUP, true},
    {"RTEXT", 0x82, SS_RIGHT | WS_GROUP, true},
    {"CTEXT", 0x82, SS_CENTER | WS_GROUP, true},
    {"PUSHBUTTON", 0x80, BS_PUSHBUTTON | WS_TABSTOP, true},
    {"DEFPUSHBUTTON", 0x80, BS_DEFPUSHBUTTON | WS_TABSTOP, true},
    {"CHECKBOX", 0x80, BS_CHECKBOX | WS_TABSTOP, true},
    {"AUTOCHECKBOX", 0x80, BS_AUTOCHECKBOX | WS_TABSTOP, true},
    {"RADIOBUTTON", 0x80, BS_RADIOBUTTON | WS_TABSTOP, true},
    {"AUTORADIOBUTTON", 0x80, BS_AUTORADIOBUTTON | WS_TABSTOP, true},
    {"STATE3", 0x80, BS_3STATE | WS_TABSTOP, true},
    {"AUTO3STATE", 0x80, BS_AUTO3STATE | WS_TABSTOP, true},
    {"GROUPBOX", 0x80, BS_GROUPBOX, true},
    {"EDITTEXT", 0x81, ES_LEFT | WS_BORDER | WS_TABSTOP, false},
    {"COMBOBOX", 0x85, CBS_SIMPLE | WS_TABSTOP, false},
    {"LISTBOX", 0x83, LBS_NOTIFY | WS_BORDER, false},
    {"SCROLLBAR", 0x84, SBS_HORZ, false},
    {"ICON", 0x82, SS_ICON, true},
};

std::string Upper(std::string text) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

std::u16string UpperWide(std::u16string text) {
    for (char16_t &c : text)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
    return text;
}

ResourceId NumberId(uint32_t number) {
    ResourceId id;
    id.number = number;
    return id;
}

ResourceId NameId(const std::u16string &name) {
    ResourceId id;
    id.isNumber = false;
    id.name = UpperWide(name);
    return id;
}

class Parser {
  public:
    Parser(const std::vector<Token> &tokens, const Options &options, Result &result)
        : tokens_(tokens), options_(options), result_(result) {}

    bool Script();

  private:
    const Token &Peek(size_t ahead = 0) const {
        return tokens_[std::min(position_ + ahead, tokens_.size() - 1)];
    }
    const Token &Next() {
        const Token &token = Peek();
        if (position_ < tokens_.size() - 1)
            ++position_;
        return token;
    }
    bool IsWord(const Token &token, const char *word) const {
        return token.kind == TokenKind::Identifier && Upper(token.text) == word;
    }
    bool IsPunctuation(const Token &token, const char *text) const {
        return token.kind == TokenKind::Punctuation && token.text == text;
    }
    bool Fail(const Token &at, const std::string &message) {
        if (result_.error.empty())
            result_.error = std::string(at.where) + ": " + message;
        return false;
    }
    static std::string Describe(const Token &token) {
        switch (token.kind) {
            case TokenKind::End:
                return "the end of the script";
            case TokenKind::String:
                return "a string";
            default:
                return "\"" + token.text + "\"";
        }
    }
    bool Expect(const char *punctuation) {
        if (IsPunctuation(Peek(), punctuation)) {
            Next();
            return true;
        }
        return Fail(Peek(),
                    std::string("expected '") + punctuation + "' before " + Describe(Peek()));
    }
    bool AcceptComma() {
        if (!IsPunctuation(Peek(), ","))
            return false;
        Next();
        return true;
    }
    bool Begin() {
        if (IsWord(Peek(), "BEGIN") || IsPunctuation(Peek(), "{")) {
            Next();
            return true;
        }
        return Fail(Peek(), "expected BEGIN before " + Describe(Peek()));
    }
    bool AtEndOfBlock() const { return IsWord(Peek(), "END") || IsPunctuation(Peek(), "}"); }

    // Expressions: numbers, known constants, ( ), unary - ~, binary * / + - & |.
    bool Primary(int64_t &value);
    bool Unary(int64_t &value);
    bool Binary(int level, int64_t &value);
    bool Expression(int64_t &value) { return Binary(0, value); }
    bool Coordinate(int16_t &value, const char *what);
    bool Number32(uint32_t &value);
    bool Style(uint32_t &style);
    bool String(std::u16string &text);

    bool ResourceName(ResourceId &id);
    bool SkipMemoryOptions();
    bool Language();
    bool StringTable();
    bool DialogResource(const ResourceId &name, bool extended, const Token &start);
    bool DialogControl(Dialog &dialog);
    bool FileResource(const ResourceId &name, uint32_t type, const Token &start);
    bool IconGroup(const ResourceId &name, const std::string &bytes, const Token &at);
    bool FindFile(const std::u16string &name, const Token &at, std::string &path);
    void Add(const ResourceId &type, const ResourceId &name, std::vector<uint8_t> data,
             const Token &at) {
        Resource resource;
        resource.type = type;
        resource.name = name;
        resource.language = language_;
        resource.data = std::move(data);
        resource.where = at.where;
        result_.resources.push_back(std::move(resource));
    }

    const std::vector<Token> &tokens_;
    const Options &options_;
    Result &result_;
    size_t position_ = 0;
    uint16_t language_ = kDefaultLanguage;
    uint32_t nextIconId_ = 1;
    // String identifiers and where each was defined, per language, for duplicate messages.
    std::map<std::pair<uint16_t, uint32_t>, std::pair<std::u16string, std::string>> strings_;
};

bool Parser::Primary(int64_t &value) {
    const Token &token = Next();
    if (token.kind == TokenKind::Number) {
        value = token.value;
        return true;
    }
    if (token.kind == TokenKind::Identifier) {
        uint32_t symbol;
        if (FindSymbol(token.text, symbol)) {
            value = symbol;
            return true;
        }
        return Fail(token, "unknown name \"" + token.text + "\"");
    }
    if (IsPunctuation(token, "(")) {
        if (!Expression(value))
            return false;
        return Expect(")");
    }
    return Fail(token, "expected a number before " + Describe(token));
}

bool Parser::Unary(int64_t &value) {
    if (IsPunctuation(Peek(), "-") || IsPunctuation(Peek(), "~") || IsPunctuation(Peek(), "+")) {
        char op = Next().text[0];
        if (!Unary(value))
            return false;
        value = op == '-' ? -value : op == '~' ? int64_t(~uint32_t(value)) : value;
        return true;
    }
    return Primary(value);
}

// Levels from the loosest: | then & then + - then * /.
bool Parser::Binary(int level, int64_t &value) {
    static const char *const kLevels[][2] = {
        {"|", nullptr}, {"&", nullptr}, {"+", "-"}, {"*", "/"}};
    if (level == 4)
        return Unary(value);
    if (!Binary(level + 1, value))
        return false;
    while (true) {
        const Token &op = Peek();
        const char *const *ops = kLevels[level];
        if (!IsPunctuation(op, ops[0]) && !(ops[1] && IsPunctuation(op, ops[1])))
            return true;
        Next();
        int64_t right;
        if (!Binary(level + 1, right))
            return false;
        switch (op.text[0]) {
            case '|':
                value = int64_t(uint32_t(value) | uint32_t(right));
                break;
            case '&':
                value = int64_t(uint32_t(value) & uint32_t(right));
                break;
            case '+':
                value += right;
                break;
            case '-':
                value -= right;
                break;
            case '*':
                value *= right;
                break;
            case '/':
                if (right == 0)
                    return Fail(op, "division by zero");
                value /= right;
                break;
        }
        value = int64_t(int32_t(uint32_t(value)));  // 32-bit arithmetic, as the compilers do
    }
}

bool Parser::Coordinate(int16_t &value, const char *what) {
    const Token &at = Peek();
    int64_t number;
    if (!Expression(number))
        return false;
    if (number < -32768 || number > 32767)
        return Fail(at, std::string("the ") + what + " " + std::to_string(number) +
                            " does not fit a dialog template (-32768 to 32767)");
    value = int16_t(number);
    return true;
}

bool Parser::Number32(uint32_t &value) {
    int64_t number;
    if (!Expression(number))
        return false;
    value = uint32_t(number);
    return true;
}

// A style: terms joined by |, each possibly NOT, which clears its bits from the default.
bool Parser::Style(uint32_t &style) {
    while (true) {
        bool clear = false;
        if (IsWord(Peek(), "NOT")) {
            Next();
            clear = true;
        }
        int64_t term;
        if (!Binary(1, term))
            return false;
        if (clear)
            style &= ~uint32_t(term);
        else
            style |= uint32_t(term);
        if (!IsPunctuation(Peek(), "|"))
            return true;
        Next();
    }
}

bool Parser::String(std::u16string &text) {
    const Token &token = Next();
    if (token.kind != TokenKind::String)
        return Fail(token, "expected a string before " + Describe(token));
    text = token.wide;
    return true;
}

// A resource's name: a number (or a name defined as one), else the name itself.
bool Parser::ResourceName(ResourceId &id) {
    const Token &token = Peek();
    if (token.kind == TokenKind::Identifier) {
        uint32_t symbol;
        if (!FindSymbol(token.text, symbol)) {
            Next();
            std::u16string wide;
            Utf8ToUtf16(token.text, wide);
            id = NameId(wide);
            return true;
        }
    }
    if (token.kind == TokenKind::String) {
        Next();
        id = NameId(token.wide);
        return true;
    }
    uint32_t number;
    if (!Number32(number))
        return false;
    if (number > 0xFFFF)
        return Fail(token, "a resource identifier is 1 to 65535, not " + std::to_string(number));
    id = NumberId(number);
    return true;
}

// The memory flags of old scripts mean nothing here.
bool Parser::SkipMemoryOptions() {
    static const char *const kWords[] = {"DISCARDABLE", "MOVEABLE", "FIXED",
                                         "PURE",        "IMPURE",   "PRELOAD",
                                         "LOADONCALL",  "SHARED",   "NONSHARED"};
    while (Peek().kind == TokenKind::Identifier &&
           std::any_of(std::begin(kWords), std::end(kWords),
                       [&](const char *word) { return IsWord(Peek(), word); }))
        Next();
    return true;
}

bool Parser::Language() {
    Next();
    uint32_t primary, sub;
    if (!Number32(primary) || !Expect(",") || !Number32(sub))
        return false;
    language_ = uint16_t((sub << 10) | (primary & 0x3FF));
    return true;
}

bool Parser::StringTable() {
    const Token &start = Next();
    SkipMemoryOptions();
    while (IsWord(Peek(), "LANGUAGE") || IsWord(Peek(), "CHARACTERISTICS") ||
           IsWord(Peek(), "VERSION")) {
        if (IsWord(Peek(), "LANGUAGE")) {
            if (!Language())
                return false;
        } else {
            Next();
            uint32_t ignored;
            if (!Number32(ignored))
                return false;
        }
    }
    if (!Begin())
        return false;
    while (!AtEndOfBlock()) {
        const Token &at = Peek();
        if (at.kind == TokenKind::End)
            return Fail(start, "STRINGTABLE has no END");
        uint32_t id;
        if (!Number32(id))
            return false;
        if (id > 0xFFFF)
            return Fail(at, "a string identifier is 0 to 65535, not " + std::to_string(id));
        AcceptComma();
        std::u16string text;
        if (!String(text))
            return false;
        if (text.size() > 0xFFFF)
            return Fail(at, "string " + std::to_string(id) + " is longer than 65535 units");
        auto [known, inserted] = strings_.insert({{language_, id}, {text, std::string(at.where)}});
        if (!inserted)
            return Fail(at, "string " + std::to_string(id) + " is defined twice (first at " +
                                known->second.second + ")");
    }
    Next();
    return true;
}

bool Parser::DialogControl(Dialog &dialog) {
    const Token &keyword = Next();
    Control control;
    const std::string word = Upper(keyword.text);
    const ControlKind *kind = nullptr;
    for (const ControlKind &row : kControlKinds)
        if (word == row.keyword)
            kind = &row;
    const bool generic = word == "CONTROL";
    if (!kind && !generic)
        return Fail(keyword, "unknown control statement " + Describe(keyword));

    control.style = WS_CHILD | WS_VISIBLE;
    if (generic || kind->hasText) {
        // The text: a string, or a number naming a resource (an icon or bitmap of a static).
        const Token &text = Peek();
        control.hasText = true;
        if (text.kind == TokenKind::String) {
            Next();
            control.text = NameId(u"");
            control.text.name = text.wide;
        } else {
            uint32_t ordinal;
            if (!Number32(ordinal))
                return false;
            control.text = NumberId(ordinal & 0xFFFF);
        }
        if (!Expect(","))
            return false;
    }
    if (!Number32(control.id))
        return false;
    if (!dialog.extended && control.id > 0xFFFF && control.id < 0xFFFF8000)
        return Fail(keyword, "a control identifier of a DIALOG is 16 bits, not " +
                                 std::to_string(control.id));
    if (!Expect(","))
        return false;
    if (generic) {
        const Token &cls = Next();
        std::string className;
        if (cls.kind == TokenKind::String) {
            std::u16string wide = cls.wide;
            className = std::string(wide.begin(), wide.end());
            control.windowClass = NameId(u"");
            control.windowClass.name = wide;
        } else if (cls.kind == TokenKind::Identifier) {
            className = cls.text;
        } else {
            return Fail(cls, "expected a window class before " + Describe(cls));
        }
        bool atom = false;
        for (const ClassAtom &row : kClassAtoms)
            if (Upper(className) == row.name) {
                control.windowClass = NumberId(row.atom);
                atom = true;
            }
        if (!atom && cls.kind != TokenKind::String)
            return Fail(cls, "unknown window class " + Describe(cls) +
                                 " (write other classes "
                                 "in quotes)");
        if (!Expect(",") || !Style(control.style) || !Expect(","))
            return false;
    } else {
        control.windowClass = NumberId(kind->atom);
        control.style |= kind->style;
    }
    if (!Coordinate(control.x, "x") || !Expect(",") || !Coordinate(control.y, "y"))
        return false;
    const bool sizeOptional = !generic && word == "ICON";
    if (!sizeOptional || IsPunctuation(Peek(), ",")) {
        if (!Expect(",") || !Coordinate(control.cx, "width") || !Expect(",") ||
            !Coordinate(control.cy, "height"))
            return false;
    }
    if (!generic && AcceptComma() && !Style(control.style))
        return false;
    if (AcceptComma() && !Number32(control.exStyle))
        return false;
    if (dialog.extended && AcceptComma() && !Number32(control.helpId))
        return false;
    dialog.controls.push_back(control);
    return true;
}

std::vector<uint8_t> DialogTemplate(const Dialog &dialog) {
    Bytes out;
    uint32_t style = dialog.style;
    if (dialog.hasFont)
        style |= DS_SETFONT;
    if (dialog.extended) {
        out.Word(1);       // dlgVer
        out.Word(0xFFFF);  // signature
        out.Dword(dialog.helpId);
        out.Dword(dialog.exStyle);
        out.Dword(style);
    } else {
        out.Dword(style);
        out.Dword(dialog.exStyle);
    }
    out.Word(uint32_t(dialog.controls.size()));
    out.Word(uint16_t(dialog.x));
    out.Word(uint16_t(dialog.y));
    out.Word(uint16_t(dialog.cx));
    out.Word(uint16_t(dialog.cy));
    // A menu or class of ordinal 0 is written as the empty field: a single zero unit.
    auto nameField = [&out](const ResourceId &id) {
        if (id.isNumber && id.number == 0)
            out.Word(0);
        else
            out.NameOrOrdinal(id);
    };
    nameField(dialog.menu);
    nameField(dialog.windowClass);
    out.Text(dialog.caption);
    if (dialog.hasFont) {
        out.Word(dialog.pointSize);
        if (dialog.extended) {
            out.Word(dialog.weight);
            out.Byte(dialog.italic);
            out.Byte(dialog.charset);
        }
        out.Text(dialog.typeface);
    }
    for (const Control &control : dialog.controls) {
        out.AlignTo(4);  // every item starts on a DWORD boundary
        if (dialog.extended) {
            out.Dword(control.helpId);
            out.Dword(control.exStyle);
            out.Dword(control.style);
        } else {
            out.Dword(control.style);
            out.Dword(control.exStyle);
        }
        out.Word(uint16_t(control.x));
        out.Word(uint16_t(control.y));
        out.Word(uint16_t(control.cx));
        out.Word(uint16_t(control.cy));
        if (dialog.extended)
            out.Dword(control.id);
        else
            out.Word(control.id & 0xFFFF);
        out.NameOrOrdinal(control.windowClass);
        if (control.hasText)
            out.NameOrOrdinal(control.text);
        else
            out.Word(0);
        out.Word(0);  // no creation data
    }
    return out.data;
}

bool Parser::DialogResource(const ResourceId &name, bool extended, const Token &start) {
    Dialog dialog;
    dialog.extended = extended;
    SkipMemoryOptions();
    if (!Coordinate(dialog.x, "x") || !Expect(",") || !Coordinate(dialog.y, "y") || !Expect(",") ||
        !Coordinate(dialog.cx, "width") || !Expect(",") || !Coordinate(dialog.cy, "height"))
        return false;
    if (extended && AcceptComma() && !Number32(dialog.helpId))
        return false;
    const uint16_t savedLanguage = language_;
    while (!IsWord(Peek(), "BEGIN") && !IsPunctuation(Peek(), "{")) {
        const Token &statement = Next();
        const std::string word = Upper(statement.text);
        if (statement.kind != TokenKind::Identifier)
            return Fail(statement, "expected BEGIN before " + Describe(statement));
        if (word == "STYLE") {
            dialog.style = 0;
            dialog.styleGiven = true;
            if (!Style(dialog.style))
                return false;
        } else if (word == "EXSTYLE") {
            if (!Number32(dialog.exStyle))
                return false;
        } else if (word == "CAPTION") {
            if (!String(dialog.caption))
                return false;
            dialog.hasCaption = true;
        } else if (word == "FONT") {
            uint32_t points;
            if (!Number32(points) || !Expect(",") || !String(dialog.typeface))
                return false;
            dialog.pointSize = uint16_t(points);
            dialog.hasFont = true;
            uint32_t weight = 0, italic = 0, charset = 1;
            if (AcceptComma() && !Number32(weight))
                return false;
            if (AcceptComma() && !Number32(italic))
                return false;
            if (AcceptComma() && !Number32(charset))
                return false;
            if (!extended && (weight || italic || charset != 1))
                return Fail(statement, "the font's weight, italic and character set need DIALOGEX");
            dialog.weight = uint16_t(weight);
            dialog.italic = uint8_t(italic);
            dialog.charset = uint8_t(charset);
        } else if (word == "CLASS") {
            if (!ResourceName(dialog.windowClass))
                return false;
        } else if (word == "MENU") {
            if (!ResourceName(dialog.menu))
                return false;
        } else if (word == "LANGUAGE") {
            --position_;
            if (!Language())
                return false;
        } else if (word == "CHARACTERISTICS" || word == "VERSION") {
            uint32_t ignored;
            if (!Number32(ignored))
                return false;
        } else {
            return Fail(statement, "unknown dialog statement " + Describe(statement));
        }
    }
    if (dialog.hasCaption)
        dialog.style |= WS_CAPTION;
    Next();
    while (!AtEndOfBlock()) {
        if (Peek().kind == TokenKind::End)
            return Fail(start, "the dialog has no END");
        if (!DialogControl(dialog))
            return false;
    }
    Next();
    if (dialog.controls.size() > 0xFFFF)
        return Fail(start, "a dialog holds at most 65535 controls");
    Add(NumberId(kDialogType), name, DialogTemplate(dialog), start);
    language_ = savedLanguage;
    return true;
}

bool Parser::FindFile(const std::u16string &name, const Token &at, std::string &path) {
    std::string narrow;
    for (char16_t unit : name) {
        if (unit >= 0x80)
            return Fail(at, "file names are ASCII here");
        narrow += char(unit == u'\\' ? u'/' : unit);
    }
    const std::string script(at.where.substr(0, at.where.rfind(':')));
    size_t slash = script.rfind('/');
    std::vector<std::string> candidates;
    if (!narrow.empty() && narrow[0] == '/')
        candidates.push_back(narrow);
    else
        candidates.push_back(
            (slash == std::string::npos ? std::string(".") : script.substr(0, slash)) + "/" +
            narrow);
    for (const std::string &dir : options_.includeDirs)
        candidates.push_back(dir + "/" + narrow);
    for (const std::string &candidate : candidates) {
        std::string bytes;
        if (ReadHostFile(candidate, bytes)) {
            path = candidate;
            return true;
        }
    }
    return Fail(at, "cannot find file \"" + narrow + "\"");
}

uint32_t Le32(const std::string &bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

uint16_t Le16(const std::string &bytes, size_t at) {
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

// An icon file: its directory of images becomes the group, each image its own RT_ICON with
// the next free number, as resource compilers number them.
bool Parser::IconGroup(const ResourceId &name, const std::string &bytes, const Token &at) {
    if (bytes.size() < 6 || Le16(bytes, 0) != 0 || Le16(bytes, 2) != 1 || Le16(bytes, 4) == 0)
        return Fail(at, "the icon file is no icon (.ico)");
    const uint16_t count = Le16(bytes, 4);
    if (bytes.size() < 6 + size_t(count) * 16)
        return Fail(at, "the icon file's directory is cut short");
    Bytes group;
    group.Word(0);
    group.Word(1);
    group.Word(count);
    for (uint16_t index = 0; index < count; ++index) {
        const size_t entry = 6 + size_t(index) * 16;
        const uint32_t size = Le32(bytes, entry + 8), offset = Le32(bytes, entry + 12);
        if (offset > bytes.size() || size > bytes.size() - offset || size < 40)
            return Fail(at,
                        "image " + std::to_string(index + 1) + " of the icon file lies outside it");
        if (nextIconId_ > 0xFFFF)
            return Fail(at, "too many icon images");
        const uint16_t id = uint16_t(nextIconId_++);
        for (size_t k = 0; k < 4; ++k)
            group.Byte(uint8_t(bytes[entry + k]));  // width, height, colours, reserved
        group.Word(Le16(bytes, entry + 4));         // planes
        group.Word(Le16(bytes, entry + 6));         // bits per pixel
        group.Dword(size);
        group.Word(id);
        Add(NumberId(kIconType), NumberId(id),
            std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + size), at);
    }
    Add(NumberId(kGroupIconType), name, group.data, at);
    return true;
}

bool Parser::FileResource(const ResourceId &name, uint32_t type, const Token &start) {
    SkipMemoryOptions();
    const Token &fileToken = Peek();
    std::u16string fileName;
    if (!String(fileName))
        return false;
    std::string path, bytes;
    if (!FindFile(fileName, fileToken, path))
        return false;
    ReadHostFile(path, bytes);
    result_.inputs.push_back(path);
    if (type == kGroupIconType)
        return IconGroup(name, bytes, fileToken);
    // A bitmap resource is the file without its 14-byte file header.
    if (bytes.size() < 14 + 40 || bytes[0] != 'B' || bytes[1] != 'M' || Le32(bytes, 14) < 40)
        return Fail(fileToken, "\"" + path + "\" is no Windows bitmap (.bmp)");
    Add(NumberId(kBitmapType), name, std::vector<uint8_t>(bytes.begin() + 14, bytes.end()), start);
    return true;
}

bool Parser::Script() {
    while (Peek().kind != TokenKind::End) {
        const Token &start = Peek();
        if (IsWord(start, "LANGUAGE")) {
            if (!Language())
                return false;
            continue;
        }
        if (IsWord(start, "STRINGTABLE")) {
            if (!StringTable())
                return false;
            continue;
        }
        ResourceId name;
        if (!ResourceName(name))
            return false;
        const Token &type = Next();
        const std::string word = Upper(type.text);
        if (type.kind != TokenKind::Identifier)
            return Fail(type, "expected a resource type before " + Describe(type));
        bool ok;
        if (word == "DIALOG" || word == "DIALOGEX")
            ok = DialogResource(name, word == "DIALOGEX", start);
        else if (word == "BITMAP")
            ok = FileResource(name, kBitmapType, start);
        else if (word == "ICON")
            ok = FileResource(name, kGroupIconType, start);
        else
            return Fail(type, "unknown resource type " + Describe(type));
        if (!ok)
            return false;
    }
    // The strings, sixteen to a block: block n holds identifiers 16(n-1) to 16n-1.
    std::map<std::pair<uint16_t, uint32_t>, std::vector<std::u16string>> blocks;
    std::map<std::pair<uint16_t, uint32_t>, std::string> blockWhere;
    for (const auto &[key, entry] : strings_) {
        const std::pair<uint16_t, uint32_t> block{key.first, (key.second >> 4) + 1};
        auto &texts = blocks[block];
        texts.resize(16);
        texts[key.second & 15] = entry.first;
        blockWhere.insert({block, entry.second});
    }
    for (const auto &[block, texts] : blocks) {
        Bytes out;
        for (const std::u16string &text : texts) {
            out.Word(uint32_t(text.size()));
            for (char16_t unit : text)
                out.Word(unit);
        }
        Resource resource;
        resource.type = NumberId(kStringType);
        resource.name = NumberId(block.second);
        resource.language = block.first;
        resource.data = out.data;
        resource.where = blockWhere[block];
        result_.resources.push_back(std::move(resource));
    }
    return true;
}

}  // namespace

bool CompileScript(const std::string &path, const Options &options, Result &result) {
    LexResult lexed;
    if (!Lex(path, options.includeDirs, lexed)) {
        result.error = lexed.error;
        return false;
    }
    result.inputs = lexed.inputs;
    Parser parser(lexed.tokens, options, result);
    return parser.Script();
}

}  // namespace r42rc
