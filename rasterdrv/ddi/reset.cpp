// DrvResetPDEV: an application changed its settings inside a document. The running job, its
// page counters and its document name move to the new device context; a sheet of several
// pages that the new settings cannot continue is finished first.
#include <cstring>

#include "entry_points.h"
#include "pdev.h"

namespace {

using namespace ddi;

// Pages a sheet of the layout holds: 2 for two pages per sheet, 4 for four, else 1.
int SheetPages(SHORT layout) {
    return layout == 2 ? 2 : layout == 3 ? 4 : 1;
}

// The settings a partly filled sheet shares with every page on it.
bool SheetCanContinue(const PDEV &before, const PDEV &after) {
    const DEVMODEW &a = before.settings.dm, &b = after.settings.dm;
    const DRIVER_EXTRA &x = before.settings.extra, &y = after.settings.extra;
    if (x.Nup_Layout != y.Nup_Layout)
        return false;
    if ((y.Nup_Layout == 2 && x.Nup_OrderB != y.Nup_OrderB) ||
        (y.Nup_Layout == 3 && x.Nup_OrderC != y.Nup_OrderC))
        return false;
    if (before.outPrintable.cx != after.outPrintable.cx ||
        before.outPrintable.cy != after.outPrintable.cy)
        return false;
    const bool publicSame = a.dmDefaultSource == b.dmDefaultSource &&
                            a.dmPrintQuality == b.dmPrintQuality && a.dmColor == b.dmColor &&
                            a.dmDuplex == b.dmDuplex && a.dmYResolution == b.dmYResolution &&
                            a.dmCollate == b.dmCollate;
    const bool privateSame =
        x.PrintMode == y.PrintMode && x.Dither == y.Dither && x.IcmIntent == y.IcmIntent &&
        x.Brightness == y.Brightness && x.Contrast == y.Contrast && x.Saturate == y.Saturate &&
        x.Copies == y.Copies && x.WtmLeft == y.WtmLeft && x.WtmUpper == y.WtmUpper &&
        x.PaperKind == y.PaperKind && x.PageOrder == y.PageOrder && x.PosOffsetX == y.PosOffsetX &&
        x.PosOffsetY == y.PosOffsetY && x.ErrorBirth == y.ErrorBirth && x.PrintEnd == y.PrintEnd &&
        std::strncmp(x.MailAddress, y.MailAddress, sizeof x.MailAddress) == 0;
    return publicSame && privateSame;
}

BOOL WritePlain(RecordWriter *stream, DWORD operation) {
    WRITER_ARGS args = {stream};
    return output::WriteRecord(operation, &args);
}

}  // namespace

extern "C" BOOL DrvResetPDEV(DHPDEV oldPdev, DHPDEV newPdev) {
    PDEV *before = reinterpret_cast<PDEV *>(oldPdev);
    PDEV *after = reinterpret_cast<PDEV *>(newPdev);
    if (!before || !after || !(before->flags & kDocStarted))
        return TRUE;
    after->pagesPrinted = before->pagesPrinted;

    const SHORT oldLayout = before->settings.extra.Nup_Layout;
    const int oldPerSheet = SheetPages(oldLayout);
    if (oldPerSheet > 1 && before->pagesPrinted % oldPerSheet != 0 &&
        !SheetCanContinue(*before, *after)) {
        (void)WritePlain(before->recordStream, STREAM_FINISH_SHEET);
        const int newPerSheet = SheetPages(after->settings.extra.Nup_Layout);
        if (after->settings.extra.Nup_Layout != 1 && newPerSheet > 1) {
            const int pages = after->pagesPrinted;
            after->pagesPrinted = static_cast<USHORT>(pages - pages % newPerSheet + newPerSheet);
        }
    }

    if (after->docName)
        BlockFree(after->allocChain, after->docName);
    after->docName = nullptr;
    if (before->docName) {
        size_t length = 0;
        while (before->docName[length])
            length += 1;
        const DWORD bytes = static_cast<DWORD>((length + 1) * sizeof(WCHAR));
        after->docName = static_cast<WCHAR *>(BlockAlloc(after->allocChain, bytes));
        if (after->docName)
            std::memcpy(after->docName, before->docName, bytes);
    }

    // The job moves: the old device context no longer owns it.
    after->recordStream = before->recordStream;
    before->recordStream = nullptr;
    if (after->settings.extra.Nup_Layout != oldLayout) {
        (void)WritePlain(after->recordStream, STREAM_LAYOUT_CHANGED);
        after->pagesPrinted = 0;
    }
    after->flags = before->flags | kFromReset;
    after->pagesStarted = before->pagesStarted;
    return TRUE;
}
