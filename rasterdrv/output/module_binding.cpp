// Binding the image processor and the image editor by the paths the drawing side sent, the
// processor's parameter block, and the processor calls whose output goes to the printer as is.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "back_end.h"
#include "global_memory.h"
#include "plane_layout.h"
#include "platform/kernel.h"

namespace output {

namespace {

// The work area the editor may ask for; anything larger is not an editor of this driver.
constexpr LONG kLargestEditorWork = 0x100000;

template <auto member>
void Assign(BandProcessor &processor, FARPROC entry) {
    using Entry = std::remove_reference_t<decltype(processor.*member)>;
    // GetProcAddress answers with a generic function type; the entry's own type is the module's.
    processor.*member = reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(entry));
}

struct EntryPoint {
    const char *name;
    void (*assign)(BandProcessor &processor, FARPROC entry);
};

constexpr EntryPoint kProcessorEntries[] = {
    {"IPControl", Assign<&BandProcessor::IPControl>},
    {"IPProc", Assign<&BandProcessor::IPProc>},
};
static_assert(std::size(kProcessorEntries) == 2);

constexpr EntryPoint kEditorEntries[] = {
    {"IEInitialize", Assign<&BandProcessor::IEInitialize>},
    {"IEEditBitmapBits", Assign<&BandProcessor::IEEditBitmapBits>},
    {"IEEditBitmapBitsL", Assign<&BandProcessor::IEEditBitmapBitsL>},
    {"IEGetTempFileName", Assign<&BandProcessor::IEGetTempFileName>},
    {"IECreateBitmapFile", Assign<&BandProcessor::IECreateBitmapFile>},
    {"IEDeleteBitmapFile", Assign<&BandProcessor::IEDeleteBitmapFile>},
    {"IEWriteBitmapFile", Assign<&BandProcessor::IEWriteBitmapFile>},
    {"IEReadBitmapFile", Assign<&BandProcessor::IEReadBitmapFile>},
    {"IESearchDataBits", Assign<&BandProcessor::IESearchDataBits>},
    {"IEReadBitmapFileHeader", Assign<&BandProcessor::IEReadBitmapFileHeader>},
};
static_assert(std::size(kEditorEntries) == 10);

// Loads a module and binds every entry point of the table; none when one is missing.
template <size_t count>
HMODULE LoadAndBind(BandProcessor &processor, const WCHAR *path,
                    const EntryPoint (&entries)[count]) {
    if (!path[0])
        return nullptr;
    HMODULE module = LoadLibraryW(path);
    if (!module)
        return nullptr;
    for (const EntryPoint &entry : entries) {
        FARPROC address = GetProcAddress(module, entry.name);
        if (!address) {
            for (const EntryPoint &bound : entries)
                bound.assign(processor, nullptr);
            FreeLibrary(module);
            return nullptr;
        }
        entry.assign(processor, address);
    }
    return module;
}

// The processor's classes of halftoning and paper, by the settings' values.
DWORD DitherClass(SHORT dither) {
    return dither == 1 ? 1 : dither == 3 ? 2 : 0;
}

DWORD PaperClass(SHORT paperKind) {
    constexpr DWORD kClassByKind[] = {0, 2, 2, 1, 0, 1, 1, 0, 0, 3, 3};
    static_assert(std::size(kClassByKind) == 11);
    return paperKind >= 0 && paperKind < static_cast<SHORT>(std::size(kClassByKind))
               ? kClassByKind[paperKind]
               : 0;
}

}  // namespace

void FillParams(BandProcessor &processor, SHORT colourMode) {
    const DEVMODEW &dm = processor.settings.dm;
    const DRIVER_EXTRA &extra = processor.settings.extra;
    IP_PARAMS &params = processor.ipParams;
    params.PaperId = extra.PaperSize;
    params.PaperHeight = static_cast<SHORT>(extra.MediaHeight * 10);
    params.PaperWidth = static_cast<SHORT>(extra.MediaWidth * 10);
    params.Resolution = dm.dmPrintQuality;
    params.YResolution = dm.dmYResolution;
    params.IcmMethod = dm.dmICMMethod;
    params.IcmIntent = dm.dmICMIntent;
    params.MediaType = dm.dmMediaType;
    params.PrintModeFlag = extra.PrintMode == 2;
    params.DitherClass = DitherClass(extra.Dither);
    params.ColourPage = colourMode == 2;
    params.PaperClass = PaperClass(extra.PaperKind);
    params.PrintableWidth = processor.printableW & 0xFFFF;
    params.PrintableHeight = processor.printableH & 0xFFFF;
    params.Duplex = dm.dmDuplex == 1 ? 0 : 1;
    params.CopyCount = dm.dmCopies < 2 || extra.Collate == 1 ? 1 : dm.dmCopies;
    params.Landscape = dm.dmOrientation == 2;
    params.SourceFour = dm.dmDefaultSource == 4;
    params.Text[0] = 0;
    params.Brightness = extra.Brightness;
    params.Contrast = extra.Contrast;
    params.Saturate = extra.Saturate;
    params.Gamma = extra.Gamma;
    params.Sharpness = extra.Sharpness;
    params.Copies = dm.dmCopies;
    params.Range = extra.Range;
    // The sheet set-up announces the images per sheet that are sent: the unedged area sends one
    // full-size image whatever Separate says.
    params.Separate = extra.Range == 2 ? 1 : extra.Separate;
    params.Overcoat = extra.Overcoat;
    PlaneGeometry plane = PlaneGeometryFor(processor.settings);
    params.PlaneWidth = plane.width;
    params.PlaneLines = plane.lines;
    params.Color_R = extra.Color_R;
    params.Color_G = extra.Color_G;
    params.Color_B = extra.Color_B;
    params.Invert = static_cast<LONG>(extra.Invert);
    params.Mirror = extra.Mirror != 0;
    params.MicroWeave = extra.MicroWeave == 1;
    params.Bidirectional = extra.BidirectionHead == 1;
}

bool EmitProcessorOutput(BackEnd &backEnd, DWORD length) {
    return length <= kBandBufferBytes &&
           Emit(backEnd.sink, backEnd.processor.bufferA, length) == static_cast<LONG>(length);
}

LONG ControlAndEmit(BackEnd &backEnd, DWORD request) {
    BandProcessor &processor = backEnd.processor;
    if (!processor.IPControl)
        return -1;
    processor.ipControl.ContentKind = IP_CONTENT_EMPTY;
    processor.ipControl.LineExtents = nullptr;
    DWORD length = 0;
    if (!processor.IPControl(&processor.ipControl, request, processor.bufferA, &length,
                             &processor.ipParams)) {
        ReleaseProcessor(processor);
        return -1;
    }
    // The context is gone once the job end was answered; it must not be ended twice.
    if (request == IP_REQUEST_END_JOB)
        processor.ipControl.JobContext = nullptr;
    return EmitProcessorOutput(backEnd, length) ? static_cast<LONG>(length) : -1;
}

bool LoadModules(BackEnd &backEnd) {
    BandProcessor &processor = backEnd.processor;
    // Binding twice would send a second job header.
    if (processor.hProcessor || processor.hEditor)
        return false;
    processor.hProcessor = LoadAndBind(processor, processor.processorPath, kProcessorEntries);
    if (!processor.hProcessor)
        return false;
    std::memset(&processor.ipControl, 0, sizeof processor.ipControl);
    processor.ipControl.SourceMode = IP_SOURCE_PLAIN;
    processor.ipControl.SourceFactor = 1;
    FillParams(processor, processor.settings.dm.dmColor);
    // The job header: both land in the section the drawing side selected.
    if (ControlAndEmit(backEnd, IP_REQUEST_LOAD) < 0 ||
        ControlAndEmit(backEnd, IP_REQUEST_START_JOB) < 0)
        return false;

    processor.hEditor = LoadAndBind(processor, processor.editorPath, kEditorEntries);
    if (!processor.hEditor)
        return false;
    EDITOR_CONTEXT query = {};
    LONG workSize = processor.IEInitialize(&query, nullptr);
    // The editor copies a whole context into its work area, whatever size it asked for.
    workSize = std::max<LONG>(workSize, sizeof(EDITOR_CONTEXT));
    if (workSize > kLargestEditorWork ||
        !(processor.editorWork = static_cast<EDITOR_CONTEXT *>(GlobalAllocLocked(workSize)))) {
        ReleaseEditor(processor);
        return false;
    }
    for (int place = 0; place < kSheetPlaces; ++place) {
        processor.IEGetTempFileName(processor.tempName[place]);
        processor.tempFile[place] = nullptr;
    }
    return true;
}

void ReleaseProcessor(BandProcessor &processor) {
    if (processor.hProcessor && processor.IPControl && processor.ipControl.JobContext) {
        // A job that ends early still gives the processor its job context back.
        DWORD length = 0;
        processor.IPControl(&processor.ipControl, IP_REQUEST_END_JOB, processor.bufferA, &length,
                            &processor.ipParams);
        processor.IPControl(&processor.ipControl, IP_REQUEST_UNLOAD, processor.bufferA, &length,
                            &processor.ipParams);
    }
    if (processor.hProcessor)
        FreeLibrary(processor.hProcessor);
    processor.hProcessor = nullptr;
    for (const EntryPoint &entry : kProcessorEntries)
        entry.assign(processor, nullptr);
}

void ReleaseEditor(BandProcessor &processor) {
    if (processor.hEditor) {
        // The page bitmap files of the job, named at binding, go with it.
        for (int place = 0; place < kSheetPlaces; ++place) {
            CHAR *name = processor.tempName[place][0] ? processor.tempName[place] : nullptr;
            if (name || processor.tempFile[place])
                processor.IEDeleteBitmapFile(processor.tempFile[place], name);
            processor.tempFile[place] = nullptr;
            processor.tempName[place][0] = 0;
        }
        FreeLibrary(processor.hEditor);
    }
    processor.hEditor = nullptr;
    for (const EntryPoint &entry : kEditorEntries)
        entry.assign(processor, nullptr);
    FreeBlock(processor.editorWork);
}

}  // namespace output
