// Fuzz target: the status monitor's command line and a run of status blocks as another process
// may leave them. The first byte chooses the ANSI code page (document names are ANSI, and a
// double-byte code page changes where a long name is cut); the second, the length of the
// command line (UTF-8, as the monitor's arguments arrive); what follows is read as blocks, one
// poll each. Every rule the monitor's display takes from a block is checked against what it
// promises.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "monitor_rules.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "resource_ids.h"

namespace {

constexpr size_t kControlBytes = 2;
constexpr size_t kShownNameBytes = 22;  // of a long document name, before "..."

void Check(bool promise) {
    if (!promise)
        std::abort();
}

// The shown name is the name itself when it is short, else its first 22 bytes (23 so as not to
// split a double-byte character, which may be the whole name) and "...".
void CheckShownName(const CHAR *name, size_t capacity) {
    const std::string shown = jobmonitor::ShownDocumentName(name, capacity);
    const std::string whole(name, strnlen(name, capacity));
    if (whole.size() <= kShownNameBytes) {
        Check(shown == whole);
        return;
    }
    // A 23-byte name whose double-byte character ends it is kept whole.
    if (whole.size() == kShownNameBytes + 1 && shown == whole)
        return;
    const size_t kept = shown.size() - 3;
    Check(shown.size() > 3 && shown.compare(kept, 3, "...") == 0 && kept < whole.size() &&
          (kept == kShownNameBytes || kept == kShownNameBytes + 1) &&
          whole.compare(0, kept, shown, 0, kept) == 0);
}

// The command line splits into the mapping name, the kept field and the default document,
// and those with their separators are the whole line.
void CheckCommandLine(const std::string &utf8) {
    const std::u16string line = platform::Utf8ToWide(utf8);
    (void)jobmonitor::NamesThisProgram(line);
    jobmonitor::CommandLine parsed;
    if (!jobmonitor::ParseCommandLine(line, parsed)) {
        Check(line.find(u'!') == std::u16string::npos);
        return;
    }
    Check(parsed.mapping.find(u'!') == std::u16string::npos &&
          parsed.field.find(u'/') == std::u16string::npos);
    const std::u16string joined =
        parsed.mapping + u'!' + parsed.field +
        (line.size() > parsed.mapping.size() + 1 + parsed.field.size() ? u"/" + parsed.document
                                                                       : std::u16string());
    Check(joined == line);
    // The default document is shown as the ANSI text of the line's name.
    std::string ansi(parsed.document.size() * 2, '\0');
    const INT length =
        parsed.document.empty()
            ? 0
            : WideCharToMultiByte(CP_ACP, 0, parsed.document.data(),
                                  static_cast<INT>(parsed.document.size()), ansi.data(),
                                  static_cast<INT>(ansi.size()), nullptr, nullptr);
    Check(length >= 0 && static_cast<size_t>(length) <= ansi.size());
    CheckShownName(ansi.data(), static_cast<size_t>(length));
}

void CheckBlock(const STATUS_BLOCK &block, bool aborting) {
    CheckShownName(block.DocumentName, sizeof block.DocumentName);
    const int percent = jobmonitor::ProgressPercent(block.Progress, block.ProgressTotal);
    const bool nothingToShow =
        block.Progress == 0 || block.ProgressTotal == 0 || block.Progress > block.ProgressTotal;
    Check(nothingToShow ? percent == -1 : percent >= 0 && percent <= 100);
    const UINT text = jobmonitor::ProgressTextId(block.Pass, aborting);
    Check(text == IDS_RED_PASS || text == IDS_GREEN_PASS || text == IDS_BLUE_PASS ||
          text == IDS_ABORTING || text == IDS_NO_PASS);
    const int pass = jobmonitor::DrawnPass(block.Pass);
    Check(pass >= 0 && pass <= 3);
    if (const char16_t *message = jobmonitor::ErrorMessage(block.ErrorCode, block.StatusKind)) {
        const std::u16string text16(message);
        Check(!text16.empty() && text16.size() < 200);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kControlBytes)
        return 0;
    PlatformSetAnsiCodePage(data[0] & 1 ? 932 : 1252);
    const bool aborting = data[0] & 2;
    const size_t lineBytes = std::min<size_t>(data[1], size - kControlBytes);
    CheckCommandLine(std::string(reinterpret_cast<const char *>(data + kControlBytes), lineBytes));
    // The blocks, the last one completed with zeros as a fresh mapping would be.
    for (size_t at = kControlBytes + lineBytes; at < size; at += sizeof(STATUS_BLOCK)) {
        STATUS_BLOCK block{};
        std::memcpy(&block, data + at, std::min(sizeof block, size - at));
        CheckBlock(block, aborting);
    }
    return 0;
}
