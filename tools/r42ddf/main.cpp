// r42ddf: compiles a device description (or loads it from its cache by the driver's own
// rules), reports the lines it refused, prints the option table readably, and answers one
// QueryOption request given on the command line.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "settings/settings.h"

namespace {

const char kUsage[] =
    "usage: r42ddf [options] DESCRIPTION [--query OPTION REQUEST [INDEX [WIDTH]]]\n"
    "\n"
    "DESCRIPTION is a host path (its folder becomes drive C:) or a Windows path such as\n"
    "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\R42.DDF in the platform root.\n"
    "\n"
    "  --root DIR   the platform root for Windows paths (default: the platform's own)\n"
    "  --compile    compile the text only; neither read nor write the BDF cache\n"
    "  --dpi N      show papers in pixels at N dots per inch (default: the resolution the\n"
    "               driver renders each paper at with the default print area)\n"
    "  --query      answer one request: REQUEST is 1 to 19 or its name (count, labels, label,\n"
    "               default-label, values, value, default-value, minimum, maximum, level,\n"
    "               minimum-label, maximum-label, level-label, sizes, size, default-size,\n"
    "               areas, area, default-area); INDEX is the entry id, WIDTH the slot or item\n"
    "               size (default 64)\n";

// Indexed by request code. Codes start at 1, so the empty entry at 0 keeps the names aligned, and
// ParseRequest never matches it.
const char *const kRequestNames[] = {
    "",       "count",         "labels",        "label",       "default-label",
    "values", "value",         "default-value", "minimum",     "maximum",
    "level",  "minimum-label", "maximum-label", "level-label", "sizes",
    "size",   "default-size",  "areas",         "area",        "default-area",
};
// Stops the build when a request code is added at the end without its name, which would otherwise
// make AnswerQuery read past the array.
static_assert(sizeof kRequestNames / sizeof kRequestNames[0] == OQ_DEFAULT_AREA + 1);

const char *FaultText(DESCRIPTION_LINE_FAULT fault) {
    switch (fault) {
        case LINE_TOO_LONG:
            return "cut at 160 characters before its semicolon";
        case LINE_NO_KEYWORD:
            return "no keyword before a colon";
        case LINE_KEYWORD_TOO_LONG:
            return "keyword over 15 characters";
        case LINE_LABEL_TOO_LONG:
            return "quoted text over 63 characters";
        case LINE_BAD_QUOTE:
            return "quoted text without its closing quote";
        case LINE_BAD_KIND:
            return "unknown kind token, or not the option's kind";
        case LINE_BAD_BOUND:
            return "unknown range bound (Maximum, Minimum, Level, Default)";
        case LINE_BAD_NUMBERS:
            return "malformed size or area, or a number over 32 bits";
        case LINE_TOO_MANY_OPTIONS:
            return "more than 127 named options";
        case LINE_DEFAULT_UNKNOWN:
            return "\"Default\" names no option met so far";
    }
    return "refused";
}

const char *LoadFaultText(DESCRIPTION_LOAD_FAULT fault) {
    switch (fault) {
        case LOAD_OK:
            return "loaded";
        case LOAD_NO_FILES:
            return "neither the description nor its cache can be opened";
        case LOAD_UNREADABLE:
            return "the description cannot be read, or is empty";
        case LOAD_BAD_VERSION:
            return "FileVersion is not \"1.01\"";
        case LOAD_TOO_LARGE:
            return "the table would reach 64 KiB";
        case LOAD_NO_MEMORY:
            return "out of memory";
        case LOAD_BAD_CACHE:
            return "only a cache exists, and it is not sound";
    }
    return "failed";
}

// The callback for refused lines. `count` is the caller's int, raised once per refused line so
// that main can print a total. The text is printed by its length, not up to a terminator, and cut
// to 80 characters.
void ReportLine(void *count, DWORD line, DESCRIPTION_LINE_FAULT fault, const CHAR *text,
                DWORD length) {
    ++*static_cast<int *>(count);
    std::printf("line %u: %s: %.*s\n", line, FaultText(fault),
                static_cast<int>(length > 80 ? 80 : length), text);
}

// Lengths are worked in 64 bits: a description may give any 32-bit size, and a user any
// 32-bit resolution, and their products must neither wrap nor overflow.
using Length = long long;

// The sign is written separately because the whole part alone can lose it: -50 divides to 0, yet
// has to show as -0.50.
std::string Millimetres(Length hundredths) {
    char text[32];
    Length magnitude = hundredths < 0 ? -hundredths : hundredths;
    std::snprintf(text, sizeof text, "%s%lld.%02lld", hundredths < 0 ? "-" : "", magnitude / 100,
                  magnitude % 100);
    return text;
}

// Lengths are in hundredths of a millimetre, 2540 to the inch, and the result is rounded down:
// 21000 at 600 dpi is 4960.6, so 4960 pixels.
Length Pixels(Length dpi, Length length) {
    return dpi * length / 2540;
}
// Margins are rounded up instead, so the printable area never reaches into one: 423 at 600 dpi is
// 99.9 and becomes 100 pixels, while an exact result stays as it is.
Length MarginPixels(Length dpi, Length margin) {
    return (dpi * margin + 2539) / 2540;
}

// The description's defaults with `paper` chosen, as the driver renders from them. The private
// PaperSize goes with dmPaperSize: for the user-defined size the normalisation keeps both as
// they are given, and the resolution depends on PaperSize.
DRIVER_DEVMODE SettingsFor(const OPTION_TABLE *table, SHORT paper) {
    // The record starts uninitialised, so the defaults have to be filled in first. Normalising
    // comes last because it works from the paper chosen here; earlier, it would settle the record
    // for the default paper.
    DRIVER_DEVMODE record;
    BuildDefaultSettings(table, &record, nullptr, nullptr);
    record.dm.dmPaperSize = paper;
    record.extra.PaperSize = paper;
    NormalizeSettings(table, &record);
    return record;
}

// For requests whose answer is the return value itself, so no buffer is passed. Labels, sizes and
// areas need a buffer and go to QueryOption directly.
DWORD Ask(const OPTION_TABLE *table, const char *name, WORD request, WORD index = 0) {
    return QueryOption(table, name, request, nullptr, 0, index, 0);
}

// An entry's label in double quotes, as the listings show it.
std::string QuotedLabel(const OPTION_TABLE *table, const char *name, WORD index) {
    // Zeroed beforehand, so a request that writes nothing yields an empty pair of quotes rather
    // than stray bytes.
    char label[OPTION_LABEL_MAX + 1] = {};
    (void)QueryOption(table, name, OQ_LABEL, label, sizeof label, index, sizeof label);
    std::string quoted = "\"";
    quoted += label;
    quoted += '"';
    return quoted;
}

void PrintPapers(const OPTION_TABLE *table, const OPTION_HEADER *header, DWORD count,
                 LONG fixedDpi) {
    const char *name = header->Name;
    for (WORD id = 0; id < count; ++id) {
        // Zeroed for the same reason as the labels: the results of these two requests are ignored,
        // and an unanswered one then prints as zeros.
        LONG sizeAnswer[2] = {}, areaAnswer[4] = {};
        (void)QueryOption(table, name, OQ_SIZE, sizeAnswer, sizeof sizeAnswer, id, 0);
        (void)QueryOption(table, name, OQ_AREA, areaAnswer, sizeof areaAnswer, id, 0);
        Length size[2] = {sizeAnswer[0], sizeAnswer[1]};
        Length area[4] = {areaAnswer[0], areaAnswer[1], areaAnswer[2], areaAnswer[3]};
        SHORT paper = static_cast<SHORT>(Ask(table, name, OQ_VALUE, id));
        DRIVER_DEVMODE settings = SettingsFor(table, paper);
        // A fixed resolution of 0 means that --dpi was not given; the resolution then comes from
        // the normalised settings and can differ from paper to paper.
        Length dpi = fixedDpi ? fixedDpi : settings.dm.dmPrintQuality;
        // Compared as an unsigned WORD, because a paper number above 32767 is negative in a SHORT
        // and would not equal the constant once both are widened.
        bool userDefined = static_cast<WORD>(paper) == PAPER_USER_DEFINED;
        if (userDefined) {
            // The page is MediaWidth x MediaHeight (mm); right and bottom of the printable
            // area move with width and height.
            Length width = settings.extra.MediaWidth * Length{100},
                   height = settings.extra.MediaHeight * Length{100};
            // The far edges move by the change in size, which keeps their margins. With a listed
            // width of 21000 and a right edge at 20500, a MediaWidth of 100 mm gives 20500 + 10000
            // - 21000 = 9500, again 500 from the edge. This has to happen before the listed size
            // is overwritten below.
            area[2] += width - size[0];
            area[3] += height - size[1];
            size[0] = width;
            size[1] = height;
        }
        // The area holds the positions of its edges from the paper's top left corner, so the right
        // and bottom margins are what remains up to the paper's size.
        Length right = size[0] - area[2], bottom = size[1] - area[3];
        Length left = MarginPixels(dpi, area[0]), top = MarginPixels(dpi, area[1]);
        // The paper is rounded down and each margin up, separately. A 21000 wide paper with
        // margins of 423 on both sides at 600 dpi gives 4960 - 100 - 100 = 4760 pixels, which can
        // be less than converting the printable width in one step.
        Length width = Pixels(dpi, size[0]) - MarginPixels(dpi, right) - left;
        Length height = Pixels(dpi, size[1]) - MarginPixels(dpi, bottom) - top;
        std::printf("    %2u%s %-30s paper %u\n", id, id == header->DefaultEntry ? "*" : " ",
                    QuotedLabel(table, name, id).c_str(), static_cast<WORD>(paper));
        std::printf("        size %s x %s mm, printable %s,%s to %s,%s mm%s\n",
                    Millimetres(size[0]).c_str(), Millimetres(size[1]).c_str(),
                    Millimetres(area[0]).c_str(), Millimetres(area[1]).c_str(),
                    Millimetres(area[2]).c_str(), Millimetres(area[3]).c_str(),
                    userDefined ? " (MediaWidth x MediaHeight)" : "");
        std::printf(
            "        at %lld dpi: paper %lld x %lld px, printable %lld x %lld px from (%lld, "
            "%lld)\n",
            dpi, Pixels(dpi, size[0]), Pixels(dpi, size[1]), width, height, left, top);
    }
}

// Prints one heading line and then a body that depends on the option's kind. Ranges and papers
// return early; what is left is listed as plain entries with their labels and values, the default
// marked by an asterisk.
void PrintOption(const OPTION_TABLE *table, const OPTION_HEADER *header, LONG dpi) {
    const char *name = header->Name;
    DWORD count = Ask(table, name, OQ_COUNT);
    const char *kind = header->Kind == DDF_STRUCT_RNGE   ? "range"
                       : header->Kind == DDF_STRUCT_PPER ? "papers"
                                                         : "list";
    std::printf("%-16s %-6s %u entr%s, default entry %u\n", name, kind, count,
                count == 1 ? "y" : "ies", header->DefaultEntry);
    if (header->Kind == DDF_STRUCT_RNGE) {
        // Answers come back as unsigned DWORDs; the casts let negative bounds print with their
        // sign.
        std::printf("    minimum %d, maximum %d, level %d, default %d\n",
                    static_cast<int>(Ask(table, name, OQ_MINIMUM)),
                    static_cast<int>(Ask(table, name, OQ_MAXIMUM)),
                    static_cast<int>(Ask(table, name, OQ_LEVEL)),
                    static_cast<int>(Ask(table, name, OQ_DEFAULT_VALUE)));
        return;
    }
    if (header->Kind == DDF_STRUCT_PPER) {
        PrintPapers(table, header, count, dpi);
        return;
    }
    for (WORD id = 0; id < count; ++id)
        std::printf("    %2u%s %-36s %d\n", id, id == header->DefaultEntry ? "*" : " ",
                    QuotedLabel(table, name, id).c_str(),
                    static_cast<int>(Ask(table, name, OQ_VALUE, id)));
}

void PrintTable(const OPTION_TABLE *table, LONG dpi) {
    std::printf("printer \"%s\", %s, %u named options, %u bytes\n\n", table->PrinterId,
                table->Version == OPTION_TABLE_VERSION ? "version 1.01" : "no FileVersion",
                table->NamedCount, table->TotalSize);
    // The table is one block of memory, and its slots hold byte offsets from its start, so options
    // are reached from this byte pointer.
    const unsigned char *image = reinterpret_cast<const unsigned char *>(table);
    // An offset of 0 marks a fixed option that the description does not have. It is skipped and
    // the search goes on, unlike in the named slots below.
    for (int slot = 0; slot < OPTION_FIXED_SLOTS; ++slot)
        if (WORD offset = table->FixedSlots[slot])
            PrintOption(table, reinterpret_cast<const OPTION_HEADER *>(image + offset), dpi);
    // The offsets of the named options are 16-bit values packed right behind the fixed header:
    // slot 3 lies 6 bytes after it. The first zero ends the list, even before NamedCount is
    // reached.
    for (DWORD slot = 0; slot < table->NamedCount; ++slot) {
        WORD offset;
        std::memcpy(&offset, image + OPTION_TABLE_FIXED_HEADER + 2 * slot, sizeof offset);
        if (offset == 0)
            break;
        PrintOption(table, reinterpret_cast<const OPTION_HEADER *>(image + offset), dpi);
    }
}

// Sends one request and prints the raw result first, both unsigned and signed, since its meaning
// depends on the request: a value, a number of entries or a number of bytes. Data returned in the
// buffer is then decoded by request.
int AnswerQuery(const OPTION_TABLE *table, const std::string &name, WORD request, WORD index,
                WORD width) {
    // Zero-filled, so where the request writes nothing the label cases print an empty string and
    // the size cases print zeros.
    std::vector<unsigned char> buffer(OPTION_IMAGE_MAX + 1);
    DWORD result = QueryOption(table, name.c_str(), request, buffer.data(),
                               static_cast<DWORD>(buffer.size()), index, width);
    std::printf("%s %s: %u (%d)\n", name.c_str(), kRequestNames[request], result,
                static_cast<int>(result));
    // Reads the 32-bit number at position `i`. It is copied out because the buffer is only an
    // array of bytes.
    auto longAt = [&](size_t i) {
        LONG value;
        std::memcpy(&value, buffer.data() + i * 4, 4);
        return static_cast<int>(value);
    };
    switch (request) {
        case OQ_LABELS:
            // For labels the result is used as a byte count, stepped through in slots of `width`.
            // The test for a zero width prevents an endless loop, and the precision keeps a label
            // that fills its slot from running into the next one.
            for (DWORD at = 0; width && at < result; at += width)
                std::printf("  \"%.*s\"\n", width,
                            reinterpret_cast<const char *>(buffer.data() + at));
            break;
        case OQ_LABEL:
        case OQ_DEFAULT_LABEL:
        case OQ_MINIMUM_LABEL:
        case OQ_MAXIMUM_LABEL:
        case OQ_LEVEL_LABEL:
            std::printf("  \"%s\"\n", reinterpret_cast<const char *>(buffer.data()));
            break;
        case OQ_VALUES:
            // Here the result counts entries. A width of 2 means packed 16-bit values; any other
            // width is read as 32-bit ones.
            for (DWORD i = 0; i < result; ++i) {
                WORD narrow;
                std::memcpy(&narrow, buffer.data() + i * 2, 2);
                if (width == 2)
                    std::printf("  %u\n", narrow);
                else
                    std::printf("  %d\n", longAt(i));
            }
            break;
        case OQ_SIZES:
        case OQ_AREAS: {
            // A size is two numbers and an area four, packed without gaps, so the area of entry 2
            // starts at number 8.
            DWORD numbers = request == OQ_SIZES ? 2 : 4;
            for (DWORD i = 0; i < result; ++i) {
                std::printf(" ");
                for (DWORD n = 0; n < numbers; ++n)
                    std::printf(" %s", Millimetres(longAt(i * numbers + n)).c_str());
                std::printf(" mm\n");
            }
            break;
        }
        case OQ_SIZE:
        case OQ_DEFAULT_SIZE:
            std::printf("  %s x %s mm\n", Millimetres(longAt(0)).c_str(),
                        Millimetres(longAt(1)).c_str());
            break;
        case OQ_AREA:
        case OQ_DEFAULT_AREA:
            std::printf("  %s,%s to %s,%s mm\n", Millimetres(longAt(0)).c_str(),
                        Millimetres(longAt(1)).c_str(), Millimetres(longAt(2)).c_str(),
                        Millimetres(longAt(3)).c_str());
            break;
        // The remaining requests have their whole answer in the result line already printed.
        default:
            break;
    }
    return 0;
}

// Accepts a request by name or by code, names first. `request` is written only on success.
bool ParseRequest(const char *text, WORD &request) {
    for (WORD code = OQ_COUNT; code <= OQ_DEFAULT_AREA; ++code)
        if (std::strcmp(text, kRequestNames[code]) == 0)
            return request = code, true;
    char *end;
    long number = std::strtol(text, &end, 10);
    // Trailing characters are refused, as in "3x". An empty text parses as 0 and fails the lower
    // bound, since the first code is 1.
    if (*end || number < OQ_COUNT || number > OQ_DEFAULT_AREA)
        return false;
    request = static_cast<WORD>(number);
    return true;
}

// The bytes of the description at the Windows path `description`; false when unreadable. Read
// through the platform's own file functions, like the driver reads it, so a link swapped into
// the path cannot lead the tool outside the platform root.
bool ReadDescription(const std::string &description, std::string &bytes) {
    std::u16string wide = platform::Utf8ToWide(description);
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Emptied only once the file is open, so a failed open leaves the caller's bytes alone. A read
    // that fails midway can leave part of the file in them, so the result has to be checked before
    // they are used.
    bytes.clear();
    char buffer[65536];
    DWORD got = 0;
    bool ok;
    // The loop stops on a failed read or at the end of the file, where a read succeeds with no
    // bytes. `ok` tells the two apart, so an empty file counts as read.
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return ok;
}

// Why the loader refused the cache beside `description`, read before the load replaces it: a
// cache of an earlier release carries no seal and is only old; a sealed one that names another
// text is out of date; anything else is damaged.
const char *RefusedCacheFate(const std::string &cacheBytes) {
    OPTION_TABLE *table =
        ReadOptionCache(cacheBytes.data(), static_cast<DWORD>(cacheBytes.size()), nullptr);
    if (!table)
        return "was damaged";
    // Without a seal the file is exactly as long as its table; the seal adds to that length. The
    // comparison has to come before the table is freed.
    const bool sealed = cacheBytes.size() != table->TotalSize;
    FreeOptionTable(&table);
    return sealed ? "was made from another version of the text"
                  : "was from an earlier release without a seal";
}

// A resolution given on the command line: a whole number from 1 to the largest 32-bit one.
bool ParseDpi(const char *text, LONG &dpi) {
    char *end;
    // strtoll sets errno when a number overflows but does not clear it otherwise, so an older
    // ERANGE would refuse a good number.
    errno = 0;
    long long number = std::strtoll(text, &end, 10);
    // The empty text needs its own test, because its end pointer also stands on the terminator.
    // "600dpi" is refused since parsing stops at the "d". The upper bound keeps the cast to LONG
    // from changing the number.
    if (*text == 0 || *end != 0 || errno == ERANGE || number < 1 || number > INT32_MAX)
        return false;
    dpi = static_cast<LONG>(number);
    return true;
}

// Needs a letter, a colon and a backslash; "C:/x" and "C:x" are treated as host paths. The cast
// matters because isalpha is undefined for negative characters.
bool IsWindowsPath(const std::string &path) {
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
           path[1] == ':' && path[2] == '\\';
}

}  // namespace

// Exit status 2 stands for a bad command line or an unusable root, and 1 for a description that
// cannot be read or gives no table.
int main(int argc, char **argv) {
    std::string root, description, queryName;
    bool compileOnly = false, query = false;
    // 0 stands for "not given"; ParseDpi refuses it as input, so the two cannot be confused.
    LONG dpi = 0;
    WORD request = 0, index = 0, width = OPTION_LABEL_MAX + 1;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // When an option's argument is missing, the index test fails and the option falls through
        // to the last branch, which prints the usage, because a word with a leading dash is never
        // taken as the description.
        if (argument == "--root" && i + 1 < argc)
            root = argv[++i];
        else if (argument == "--compile")
            compileOnly = true;
        else if (argument == "--dpi" && i + 1 < argc) {
            if (!ParseDpi(argv[++i], dpi)) {
                std::fprintf(stderr,
                             "r42ddf: --dpi wants a whole number from 1 to %d, not \"%s\"\n",
                             INT32_MAX, argv[i]);
                return 2;
            }
        } else if (argument == "--query" && i + 2 < argc) {
            query = true;
            queryName = argv[++i];
            if (!ParseRequest(argv[++i], request)) {
                std::fprintf(stderr, "r42ddf: unknown request \"%s\"\n", argv[i]);
                return 2;
            }
            // The index and then the width are optional. A following word is taken for them unless
            // it begins with a dash, so a DESCRIPTION directly after the request would be read as
            // the index.
            if (i + 1 < argc && argv[i + 1][0] != '-')
                index = static_cast<WORD>(std::atoi(argv[++i]));
            if (i + 1 < argc && argv[i + 1][0] != '-')
                width = static_cast<WORD>(std::atoi(argv[++i]));
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (description.empty() && argument[0] != '-')
            description = argument;
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (description.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // A host path: its folder is drive C:, so the cache lands beside the file as the driver
    // would put it.
    if (!IsWindowsPath(description)) {
        // Made absolute first, because a bare file name has no parent folder to use as the root.
        std::filesystem::path host = std::filesystem::absolute(description);
        if (root.empty()) {
            // With no --root, /tmp/x/R42.DDF makes /tmp/x the root and C:\R42.DDF the description.
            root = host.parent_path().string();
            description = "C:\\" + host.filename().string();
        } else {
            std::u16string windows;
            if (!platform::UnmapPath(host.string(), windows)) {
                std::fprintf(stderr, "r42ddf: %s is not inside the platform root %s\n",
                             host.c_str(), root.c_str());
                return 2;
            }
            description = platform::WideToUtf8(windows);
        }
    }
    // Has to precede the reads and the load below, which resolve their Windows paths within the
    // root. With no root given, the platform keeps its own.
    if (!root.empty() && !PlatformSetRoot(root.c_str())) {
        std::fprintf(stderr, "r42ddf: cannot use %s as the platform root\n", root.c_str());
        return 2;
    }

    int rejected = 0;
    OPTION_TABLE *table = nullptr;
    // Reads and compiles the text directly without going through the loader, which is what leaves
    // the cache out of it.
    if (compileOnly) {
        std::string bytes;
        if (!ReadDescription(description, bytes)) {
            std::fprintf(stderr, "r42ddf: cannot read %s\n", description.c_str());
            return 1;
        }
        DESCRIPTION_LOAD_FAULT fault;
        table = CompileOptionText(bytes.data(), static_cast<DWORD>(bytes.size()), ReportLine,
                                  &rejected, &fault);
        std::printf("%s: %s\n", description.c_str(),
                    table ? "compiled (cache untouched)" : LoadFaultText(fault));
    } else {
        CHAR cachePath[MAX_PATH + 8];
        std::string cacheBefore;
        // The old cache is kept in memory because the load below may overwrite the file, and
        // RefusedCacheFate needs the refused bytes. The bytes are cleared after a failed read so
        // that half a file is not judged.
        if (OptionCachePath(description.c_str(), cachePath, sizeof cachePath) &&
            !ReadDescription(cachePath, cacheBefore))
            cacheBefore.clear();
        OPTION_LOAD_RESULT result;
        table = LoadOptionTableReport(description.c_str(), ReportLine, &rejected, &result);
        // A table from the cache says nothing about the text's lines: the text is compiled
        // once more only to report the lines it refuses.
        std::string bytes;
        // Limited to tables from the cache: a compiling load has already passed its refused lines
        // to ReportLine, and a second pass would print and count them twice.
        if (result.Source == OPTION_SOURCE_CACHE && ReadDescription(description, bytes)) {
            OPTION_TABLE *check = CompileOptionText(bytes.data(), static_cast<DWORD>(bytes.size()),
                                                    ReportLine, &rejected, nullptr);
            FreeOptionTable(&check);
        }
        const char *source = result.Source == OPTION_SOURCE_CACHE      ? "loaded from its cache"
                             : result.Source == OPTION_SOURCE_COMPILED ? "compiled, cache written"
                             : result.Source == OPTION_SOURCE_COMPILED_UNCACHED
                                 ? "compiled, no cache written"
                                 : LoadFaultText(result.Fault);
        std::string cache;
        // Mentioned only when a compilation took the refused cache's place. If the load failed
        // altogether, the fault text already gives the reason.
        if (result.CacheRejected && (result.Source == OPTION_SOURCE_COMPILED ||
                                     result.Source == OPTION_SOURCE_COMPILED_UNCACHED))
            cache = std::string(" (the cache ") + RefusedCacheFate(cacheBefore) +
                    (result.Source == OPTION_SOURCE_COMPILED ? " and has been replaced)"
                                                             : " and could not be replaced)");
        std::printf("%s: %s%s\n", description.c_str(), source, cache.c_str());
    }
    // The reason has been printed above, on the line with the description's path.
    if (!table)
        return 1;
    if (rejected)
        std::printf("%d line%s refused\n", rejected, rejected == 1 ? "" : "s");
    std::printf("\n");
    // The comma expression gives the listing a status of 0, as PrintTable returns nothing. Both
    // branches read the table, so it is freed only afterwards.
    int status =
        query ? AnswerQuery(table, queryName, request, index, width) : (PrintTable(table, dpi), 0);
    FreeOptionTable(&table);
    return status;
}
