// The text page format: a small drawing language, one command a line, read whole and checked
// before a job starts, then drawn with GDI page by page. Its description is in the README.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "page_content.h"
#include "platform/text.h"

namespace r42print {
namespace {

// Reads a page description line by line into checked commands and replays them later through GDI.
// OpenTextPages splits a line with SplitWords, has Check test it against kSyntax and the name
// tables, and stores it in the TextPage being filled. Draw then hands the stored commands in order
// to Run, which converts the same words again without testing the conversions, so a command must
// have passed Check before it is drawn. Pen, brush, font, mix and clip carry over from one command
// to the next until Release puts the defaults back at the end of the page.
constexpr char kFirstLine[] = "R42PAGE 1";

// Arguments stay as text after checking, because millimetres can become dots only once Draw knows
// the resolution of its device context.
struct Command {
    std::string name;
    std::vector<std::string> words;
    int line = 0;
};

// What each command takes: the number of numbers (coordinates in millimetres, colours and
// words as they stand); -1 for pairs of any number, at least `minimum`.
struct Syntax {
    const char *name;
    int numbers;  // coordinates; -1: pairs, any count
    // Counted in pairs, not words: the 3 of polygon asks for at least six numbers. Rows with a
    // fixed count do not use it.
    int minimum;
    int words;  // words after the numbers
};
// A new command needs a row here and a branch in Run, which returns false for a name it does not
// handle. "page" has no row because OpenTextPages takes it before Check is called.
constexpr Syntax kSyntax[] = {
    {"pen", 1, 0, 2},    // width colour style
    {"brush", 0, 0, 1},  // colour | null | hatch STYLE COLOUR (checked below)
    {"font", 1, 0, 1},   // size face [bold] [italic]
    {"textcolor", 0, 0, 1}, {"background", 0, 0, 1},  {"rop2", 0, 0, 1},      {"moveto", 2, 0, 0},
    {"lineto", 2, 0, 0},    {"line", 4, 0, 0},        {"polyline", -1, 2, 0}, {"polygon", -1, 3, 0},
    {"bezier", -1, 4, 0},   {"rect", 4, 0, 0},        {"ellipse", 4, 0, 0},   {"fill", 4, 0, 0},
    {"patblt", 4, 0, 1},    {"text", 2, 0, 1},        {"clip", 4, 0, 0},      {"noclip", 0, 0, 0},
    {"exclude", 4, 0, 0},   {"clipellipse", 4, 0, 0}, {"dashes", -1, 1, 0},
};

// A user style has at most 16 dashes and gaps (8 pairs).
constexpr size_t kMostDashes = 16;

// Names are compared with case, and an unknown one gives null. The pointer leads into the constant
// table, so it stays valid.
const Syntax *SyntaxOf(const std::string &name) {
    for (const Syntax &syntax : kSyntax)
        if (name == syntax.name)
            return &syntax;
    return nullptr;
}

struct NamedValue {
    const char *name;
    LONG value;
};
// A COLORREF keeps red in its lowest byte, so red is 0x0000FF and blue 0xFF0000, the reverse of
// the "#RRGGBB" notation.
constexpr NamedValue kColours[] = {
    {"black", 0x000000},   {"white", 0xFFFFFF},  {"red", 0x0000FF},
    {"green", 0x00FF00},   {"blue", 0xFF0000},   {"cyan", 0xFFFF00},
    {"magenta", 0xFF00FF}, {"yellow", 0x00FFFF}, {"grey", 0x808080},
};
constexpr NamedValue kPenStyles[] = {
    {"solid", PS_SOLID},     {"dash", PS_DASH}, {"dot", PS_DOT},
    {"dashdot", PS_DASHDOT}, {"null", PS_NULL},
};
constexpr NamedValue kHatches[] = {
    {"horizontal", HS_HORIZONTAL}, {"vertical", HS_VERTICAL}, {"fdiagonal", HS_FDIAGONAL},
    {"bdiagonal", HS_BDIAGONAL},   {"cross", HS_CROSS},       {"diagcross", HS_DIAGCROSS},
};
constexpr NamedValue kMixes[] = {
    {"copypen", R2_COPYPEN}, {"xorpen", R2_XORPEN},     {"not", R2_NOT},
    {"maskpen", R2_MASKPEN}, {"mergepen", R2_MERGEPEN}, {"notcopypen", R2_NOTCOPYPEN},
};
// These codes are DWORDs held as LONG to share the table type; Run casts them back before PatBlt.
constexpr NamedValue kRops[] = {
    {"patcopy", static_cast<LONG>(PATCOPY)},     {"patinvert", static_cast<LONG>(PATINVERT)},
    {"dstinvert", static_cast<LONG>(DSTINVERT)}, {"blackness", static_cast<LONG>(BLACKNESS)},
    {"whiteness", static_cast<LONG>(WHITENESS)},
};

// On a miss `value` keeps what it held, so a default set by the caller survives.
template <size_t n>
bool Lookup(const NamedValue (&table)[n], const std::string &name, LONG &value) {
    for (const NamedValue &row : table)
        if (name == row.name) {
            value = row.value;
            return true;
        }
    return false;
}

// "#RRGGBB" or a colour's name, as a COLORREF.
bool ParseColour(const std::string &text, LONG &colour) {
    // Exactly six digits are wanted: "#FFF" goes on to the name lookup and is refused there.
    if (text.size() == 7 && text[0] == '#') {
        char *end = nullptr;
        const unsigned long rgb = std::strtoul(text.c_str() + 1, &end, 16);
        // strtoul stops at the first character that is no hexadecimal digit, so anything left over
        // means a malformed colour.
        if (*end)
            return false;
        // "#FF8000" gives red 0xFF, green 0x80 and blue 0, which RGB packs as 0x0080FF.
        colour = static_cast<LONG>(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
        return true;
    }
    return Lookup(kColours, text, colour);
}

bool ParseMillimetres(const std::string &text, double &value) {
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // An empty text also leaves `end` at the terminator, so it needs its own test. The bound of
    // 10000 keeps the later conversion to dots small: 10000 mm at 300 dpi is about 118110.
    return !text.empty() && !*end && std::isfinite(value) && std::fabs(value) < 10000;
}

// Splits a line into words; a quoted text is one word (without its quotes).
bool SplitWords(const std::string &line, std::vector<std::string> &words) {
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ' || line[at] == '\t') {
            ++at;
        } else if (line[at] == '"') {
            // There is no escape for a quote inside a quoted text; the next quote ends it.
            const size_t end = line.find('"', at + 1);
            if (end == std::string::npos)
                return false;
            // Two quotes in a row give an empty word, which still counts as an argument.
            words.push_back(line.substr(at + 1, end - at - 1));
            at = end + 1;
        } else {
            // A quote in the middle of an unquoted word is an ordinary character here, so ab"c is
            // one word.
            const size_t end = line.find_first_of(" \t", at);
            words.push_back(line.substr(at, end == std::string::npos ? end : end - at));
            at = end == std::string::npos ? line.size() : end;
        }
    }
    return true;
}

// Checks one command's arguments; the reason when they are wrong.
std::string Check(const Command &command) {
    const Syntax *syntax = SyntaxOf(command.name);
    if (!syntax)
        return "unknown command \"" + command.name + "\"";
    const std::vector<std::string> &w = command.words;
    // For a command of pairs all its words are numbers, so the general count test further down is
    // met and the pair rules here decide.
    size_t numbers = syntax->numbers >= 0 ? static_cast<size_t>(syntax->numbers) : w.size();
    if (syntax->numbers < 0 &&
        (w.size() % 2 || w.size() / 2 < static_cast<size_t>(syntax->minimum)))
        return command.name + " takes at least " + std::to_string(syntax->minimum) + " points";
    if (command.name == "dashes" && w.size() > kMostDashes)
        return "dashes takes at most 8 pairs of a dash and a gap";
    // This runs before the words are known to be numbers; strtod gives 0 for a word that is none,
    // so such a list is refused here too.
    if (command.name == "dashes" && std::all_of(w.begin(), w.end(), [](const std::string &length) {
            return std::strtod(length.c_str(), nullptr) <= 0;
        }))
        return "dashes of no length at all draw nothing";
    // The curves share end points: 4 points make one curve and 7 make two, while 5 leave (5 - 1) %
    // 3 = 1 and are refused. The minimum of 4 tested above keeps the subtraction from wrapping.
    if (command.name == "bezier" && (w.size() / 2 - 1) % 3)
        return "bezier takes a start point and three points for each curve";
    // A hatch has three words where the table allows brush one, so it is judged completely here
    // and returns before the general count.
    if (command.name == "brush" && !w.empty() && w[0] == "hatch") {
        LONG value;
        return w.size() == 3 && Lookup(kHatches, w[1], value) && ParseColour(w[2], value)
                   ? ""
                   : "brush hatch takes a hatch (horizontal, vertical, fdiagonal, bdiagonal, "
                     "cross, diagcross) and a colour";
    }
    const size_t words = static_cast<size_t>(syntax->words);
    const bool optionalWords = command.name == "font" || command.name == "pen";
    // The lower limit protects the fixed indexes used in Run. For font, with one number and one
    // word, it lets through 2 to 4 arguments: size, face, and room for bold and italic.
    if (w.size() < numbers + (optionalWords ? 1 : words) ||
        (!optionalWords && w.size() != numbers + words) || w.size() > numbers + words + 2)
        return command.name + " has " + std::to_string(w.size()) + " arguments; see the README";
    for (size_t i = 0; i < numbers; ++i) {
        double value;
        if (!ParseMillimetres(w[i], value))
            return "\"" + w[i] + "\" is no length in millimetres";
        if (command.name == "dashes" && value < 0)
            return "dashes are lengths of 0 or more";
    }
    LONG value;
    // The two arms yield a std::string value, so the reference holds a temporary copy that lives
    // until the function returns.
    const std::string &first = w.size() > numbers ? w[numbers] : std::string();
    // "null" passes for brush alone and "transparent" for background alone; Run tests for these
    // words before it parses a colour.
    if ((command.name == "pen" || command.name == "textcolor" || command.name == "background" ||
         command.name == "brush") &&
        !ParseColour(first, value) && !(command.name == "brush" && first == "null") &&
        !(command.name == "background" && first == "transparent"))
        return "\"" + first + "\" is no colour (#RRGGBB or a name such as black, red, blue)";
    if (command.name == "pen" && w.size() > 2 && !Lookup(kPenStyles, w[2], value))
        return "\"" + w[2] + "\" is no pen style (solid, dash, dot, dashdot, null)";
    if (command.name == "rop2" && !Lookup(kMixes, first, value))
        return "\"" + first + "\" is no mix (copypen, xorpen, not, maskpen, mergepen, notcopypen)";
    if (command.name == "patblt" && !Lookup(kRops, first, value))
        return "\"" + first +
               "\" is no raster operation (patcopy, patinvert, dstinvert, "
               "blackness, whiteness)";
    // An empty reason means the command is accepted.
    return "";
}

// One page of checked commands, with the drawing state they build up. It owns the GDI objects it
// creates, and Draw releases them whether it succeeds or fails, so none is left selected in the
// caller's device context.
class TextPage : public PageContent {
  public:
    // Filled directly by OpenTextPages, which adds a command only after Check has accepted it.
    std::vector<Command> commands;

    bool Draw(HDC dc, std::string &error) override {
        // The resolution must be known before the first command runs, since X, Y and the pen and
        // font sizes depend on it.
        dotsX_ = GetDeviceCaps(dc, LOGPIXELSX);
        dotsY_ = GetDeviceCaps(dc, LOGPIXELSY);
        SetBkMode(dc, TRANSPARENT);
        for (const Command &command : commands) {
            // Drawing stops at the first command that fails; what was drawn before it stays on the
            // page.
            if (!Run(dc, command)) {
                error = "line " + std::to_string(command.line) + " (" + command.name +
                        ") could not be drawn";
                Release(dc);
                return false;
            }
        }
        Release(dc);
        return true;
    }

  private:
    LONG X(const std::string &mm) const { return Dots(mm, dotsX_); }
    LONG Y(const std::string &mm) const { return Dots(mm, dotsY_); }
    static LONG Dots(const std::string &mm, LONG dpi) {
        // An inch is 25.4 mm, so 10 mm at 300 dpi is 118.11 and rounds to 118 dots.
        return static_cast<LONG>(std::lround(std::strtod(mm.c_str(), nullptr) * dpi / 25.4));
    }
    std::vector<POINT> Points(const std::vector<std::string> &w) const {
        std::vector<POINT> points;
        for (size_t i = 0; i + 1 < w.size(); i += 2)
            points.push_back({X(w[i]), Y(w[i + 1])});
        return points;
    }
    // Selects a new object and deletes the one of ours it replaces.
    void Replace(HDC dc, HGDIOBJ object, HGDIOBJ &ours, HGDIOBJ stock) {
        // The new or stock object is selected first because GDI does not delete a pen, brush or
        // font that is still selected. A null `object`, from a failed creation or from Release,
        // falls back to the stock one and leaves `ours` null, which callers test.
        SelectObject(dc, object ? object : stock);
        if (ours)
            DeleteObject(ours);
        ours = object;
    }
    void Release(HDC dc) {
        Replace(dc, nullptr, pen_, GetStockObject(BLACK_PEN));
        Replace(dc, nullptr, brush_, GetStockObject(WHITE_BRUSH));
        Replace(dc, nullptr, font_, GetStockObject(SYSTEM_FONT));
        SelectClipRgn(dc, nullptr);
        SetROP2(dc, R2_COPYPEN);
    }

    // Returns false when a GDI call fails. Results of Lookup and ParseColour are ignored because
    // Check has already proved them good.
    bool Run(HDC dc, const Command &c) {
        const std::vector<std::string> &w = c.words;
        LONG value = 0, colour = 0;
        const std::string &n = c.name;
        if (n == "pen") {
            LONG style = PS_SOLID;
            if (w.size() > 2)
                Lookup(kPenStyles, w[2], style);
            ParseColour(w[1], colour);
            // A very thin pen is still one dot wide: 0.01 mm at 300 dpi is 0.12, which rounds to 0
            // and is raised to 1.
            const LONG width = std::max<LONG>(Dots(w[0], dotsX_), 1);
            // Kept for "dashes", which builds its pen from this width and colour.
            penWidth_ = width;
            penColour_ = static_cast<COLORREF>(colour);
            Replace(dc, CreatePen(style, width, penColour_), pen_, GetStockObject(BLACK_PEN));
            return pen_ != nullptr;
        }
        if (n == "dashes") {
            // The last pen's width and colour, dashed as given, with flat ends.
            std::vector<DWORD> lengths;
            for (const std::string &length : w)
                lengths.push_back(static_cast<DWORD>(std::max<LONG>(X(length), 0)));
            // Lengths too short for a dot at this resolution still draw the longest of them.
            if (std::all_of(lengths.begin(), lengths.end(), [](DWORD l) { return l == 0; }))
                lengths[0] = 1;
            const LOGBRUSH brush{BS_SOLID, penColour_, 0};
            // Flat ends keep a dash to its given length; round or square ones would reach into the
            // gaps by half the pen's width.
            HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT,
                                    static_cast<DWORD>(penWidth_), &brush,
                                    static_cast<DWORD>(lengths.size()), lengths.data());
            Replace(dc, pen, pen_, GetStockObject(BLACK_PEN));
            return pen_ != nullptr;
        }
        if (n == "brush") {
            HBRUSH brush = nullptr;
            if (w[0] == "hatch") {
                Lookup(kHatches, w[1], value);
                ParseColour(w[2], colour);
                brush = CreateHatchBrush(value, static_cast<COLORREF>(colour));
            } else if (w[0] != "null") {
                ParseColour(w[0], colour);
                brush = CreateSolidBrush(static_cast<COLORREF>(colour));
            }
            Replace(dc, brush, brush_, GetStockObject(NULL_BRUSH));
            // A null brush is a success only when "null" was asked for; otherwise the creation
            // failed.
            return brush || w[0] == "null";
        }
        if (n == "font") {
            LOGFONTW font{};
            // A negative height asks for the character height without internal leading. 5 mm at
            // 300 dpi is 59.06 dots, so lfHeight becomes -59.
            font.lfHeight = -std::max<LONG>(Dots(w[0], dotsY_), 1);
            font.lfWeight = FW_NORMAL;
            const std::u16string face = platform::Utf8ToWide(w[1]);
            // At most LF_FACESIZE - 1 units are copied, and the zeroed structure supplies the
            // terminator.
            for (size_t i = 0; i < face.size() && i < LF_FACESIZE - 1; ++i)
                font.lfFaceName[i] = face[i];
            for (size_t i = 2; i < w.size(); ++i) {
                if (w[i] == "bold")
                    font.lfWeight = FW_BOLD;
                if (w[i] == "italic")
                    font.lfItalic = 1;
            }
            Replace(dc, CreateFontIndirectW(&font), font_, GetStockObject(SYSTEM_FONT));
            return font_ != nullptr;
        }
        if (n == "textcolor") {
            ParseColour(w[0], colour);
            return SetTextColor(dc, static_cast<COLORREF>(colour)) != CLR_INVALID;
        }
        if (n == "background") {
            if (w[0] == "transparent")
                return SetBkMode(dc, TRANSPARENT) != 0;
            ParseColour(w[0], colour);
            // The colour shows behind text and in the gaps of hatches only in opaque mode, so
            // setting a colour also leaves the transparent mode that Draw starts with.
            SetBkMode(dc, OPAQUE);
            return SetBkColor(dc, static_cast<COLORREF>(colour)) != CLR_INVALID;
        }
        if (n == "rop2") {
            Lookup(kMixes, w[0], value);
            return SetROP2(dc, value) != 0;
        }
        if (n == "moveto")
            return MoveToEx(dc, X(w[0]), Y(w[1]), nullptr);
        if (n == "lineto")
            return LineTo(dc, X(w[0]), Y(w[1]));
        // The current position ends at the second point, so a following "lineto" goes on from
        // there.
        if (n == "line")
            return MoveToEx(dc, X(w[0]), Y(w[1]), nullptr) && LineTo(dc, X(w[2]), Y(w[3]));
        // Built for all the commands below, though only the next three use it; words that are no
        // numbers convert to 0 without harm.
        const std::vector<POINT> points = Points(w);
        if (n == "polyline")
            return Polyline(dc, points.data(), static_cast<INT>(points.size()));
        if (n == "polygon")
            return Polygon(dc, points.data(), static_cast<INT>(points.size()));
        if (n == "bezier")
            return PolyBezier(dc, points.data(), static_cast<DWORD>(points.size()));
        if (n == "rect")
            return Rectangle(dc, X(w[0]), Y(w[1]), X(w[2]), Y(w[3]));
        if (n == "ellipse")
            return Ellipse(dc, X(w[0]), Y(w[1]), X(w[2]), Y(w[3]));
        if (n == "fill") {
            // FillRect leaves out the right and bottom edges, so fills that share a coordinate
            // meet without overlapping.
            const RECT rect{X(w[0]), Y(w[1]), X(w[2]), Y(w[3])};
            HGDIOBJ brush = brush_ ? brush_ : GetStockObject(BLACK_BRUSH);
            return FillRect(dc, &rect, static_cast<HBRUSH>(brush)) != 0;
        }
        if (n == "patblt") {
            Lookup(kRops, w[4], value);
            // The size is the difference of the rounded edges, so the edges match other shapes at
            // the same coordinates. From 1.06 to 2.06 mm at 300 dpi the edges are 13 and 24, a
            // width of 11, while 1 mm converted alone would give 12.
            return PatBlt(dc, X(w[0]), Y(w[1]), X(w[2]) - X(w[0]), Y(w[3]) - Y(w[1]),
                          static_cast<DWORD>(value));
        }
        if (n == "text") {
            const std::u16string text = platform::Utf8ToWide(w[2]);
            return TextOutW(dc, X(w[0]), Y(w[1]), text.c_str(), static_cast<INT>(text.size()));
        }
        if (n == "clip") {
            // Dropping the old region first makes "clip" replace it; "exclude" and "clipellipse"
            // cut further into the current one.
            SelectClipRgn(dc, nullptr);
            return IntersectClipRect(dc, X(w[0]), Y(w[1]), X(w[2]), Y(w[3])) != ERROR;
        }
        if (n == "exclude")
            return ExcludeClipRect(dc, X(w[0]), Y(w[1]), X(w[2]), Y(w[3])) != ERROR;
        if (n == "clipellipse") {
            // The page's coordinates are its device's: the region is made in them.
            HRGN ellipse = CreateEllipticRgn(X(w[0]), Y(w[1]), X(w[2]), Y(w[3]));
            const bool clipped = ellipse && ExtSelectClipRgn(dc, ellipse, RGN_AND) != ERROR;
            // The device context works with a copy of the region, so ours is deleted whether or
            // not the selection succeeded.
            if (ellipse)
                DeleteObject(ellipse);
            return clipped;
        }
        if (n == "noclip")
            return SelectClipRgn(dc, nullptr) != ERROR;
        return false;
    }

    LONG dotsX_ = 300, dotsY_ = 300;
    LONG penWidth_ = 1;
    COLORREF penColour_ = RGB(0, 0, 0);
    // Null means that no object of ours is selected and there is nothing to delete.
    HGDIOBJ pen_ = nullptr, brush_ = nullptr, font_ = nullptr;
};

}  // namespace

// A file that cannot be read or has another first line gives false with `error` untouched, while a
// bad line in a page file sets it. A caller can so tell another format from a broken page.
bool OpenTextPages(const std::string &hostPath, Pages &pages, std::string &error) {
    std::ifstream in(hostPath, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line != kFirstLine)
        return false;
    // Pages are gathered apart and handed over at the end, so a bad line late in the file adds
    // nothing to `pages`.
    Pages read;
    auto page = std::make_unique<TextPage>();
    for (int number = 2; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> words;
        if (!SplitWords(line, words)) {
            error = hostPath + ":" + std::to_string(number) + ": a text without its closing quote";
            return false;
        }
        // The first word may be empty when the line opens with two quotes; its [0] is then the
        // terminating null, and Check refuses it as an unknown command.
        if (words.empty() || words[0][0] == '#')
            continue;
        // The line separates pages rather than opening them: one "page" line gives two pages, and
        // a file without any gives one.
        if (words[0] == "page") {
            read.push_back(std::move(page));
            page = std::make_unique<TextPage>();
            continue;
        }
        Command command{words[0], {words.begin() + 1, words.end()}, number};
        const std::string reason = Check(command);
        if (!reason.empty()) {
            error = hostPath + ":" + std::to_string(number) + ": " + reason;
            return false;
        }
        page->commands.push_back(std::move(command));
    }
    // The last page has no line that closes it.
    read.push_back(std::move(page));
    for (auto &each : read)
        pages.push_back(std::move(each));
    return true;
}

}  // namespace r42print
