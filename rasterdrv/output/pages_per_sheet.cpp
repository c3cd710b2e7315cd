// Pages per sheet: pages that share a sheet are kept as page bitmap files until the sheet is
// full, then composed band by band into one sheet image.
//
// The page bitmap files and the composition are not part of this driver yet. Until they are, a
// page that shares its sheet is refused at its start and at its end (it has no page bitmap file),
// so a job of two or four pages per sheet fails visibly instead of printing nothing while
// reporting success. What needs no composition is done: the place
// counter restarts on a layout change, and the page files named at binding are deleted.
#include "back_end.h"

namespace output {

namespace {

bool SheetPartlyFilled(const BandProcessor &processor) {
    return SeveralPagesPerSheet(processor) && processor.nupCount % PagesPerSheet(processor) != 0;
}

}  // namespace

int PagesPerSheet(const BandProcessor &processor) {
    return processor.settings.extra.Nup_Layout == 3 ? 4 : 2;
}

bool PageBitmapOpen(const BandProcessor &processor) {
    return processor.tempFile[processor.nupCount % PagesPerSheet(processor)] != nullptr;
}

bool SeveralPagesPerSheet(const BandProcessor &processor) {
    SHORT layout = processor.settings.extra.Nup_Layout;
    return layout == 2 || layout == 3;
}

bool CreatePageBitmap(BackEnd &, SHORT) {
    return false;
}

bool WritePageBand(BackEnd &, const BYTE *, const BITMAP_DESC &) {
    return false;
}

bool ComposeSheet(BackEnd &) {
    return false;
}

bool FinishSheet(BackEnd &backEnd) {
    BandProcessor &processor = backEnd.processor;
    if (SheetPartlyFilled(processor) && !ComposeSheet(backEnd))
        return false;
    if (processor.IEDeleteBitmapFile)
        for (int place = 0; place < kSheetPlaces; ++place)
            if (processor.tempName[place][0])
                processor.IEDeleteBitmapFile(nullptr, processor.tempName[place]);
    return true;
}

bool LayoutChanged(BackEnd &backEnd) {
    backEnd.processor.nupCount = 0;
    return true;
}

// The page files themselves go when the editor is released (ReleaseEditor).
bool EndOfJob(BackEnd &backEnd) {
    return !SheetPartlyFilled(backEnd.processor) || ComposeSheet(backEnd);
}

}  // namespace output
