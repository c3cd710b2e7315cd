// Colour translation objects: from indexed, bit-field, RGB and BGR source palettes into a
// destination palette, as a table for indexed sources and by conversion otherwise.
#include <atomic>

#include "ddi/objects.h"
#include "platform/kernel.h"

namespace platform::ddi {
namespace {

// The translation keeps copies of both palettes, so it stays valid when they are deleted.
struct XlateObject {
    XLATEOBJ xlate{};  // first member: the XLATEOBJ pointer handed out is this object's address
    Palette source;
    Palette destination;
    std::vector<ULONG> table;
};

ObjectRegistry<XLATEOBJ> &Registry() {
    static auto *registry = new ObjectRegistry<XLATEOBJ>;  // lives until the process ends
    return *registry;
}

const XlateObject *FindXlate(const XLATEOBJ *xlate) {
    return Registry().Find<XlateObject>(xlate);
}

std::atomic<ULONG> nextUnique{1};

bool SamePalette(const Palette &first, const Palette &second) {
    if (first.mode != second.mode)
        return false;
    if (first.mode == PAL_INDEXED)
        return first.colours == second.colours;
    if (first.mode == PAL_BITFIELDS)
        return first.masks[0] == second.masks[0] && first.masks[1] == second.masks[1] &&
               first.masks[2] == second.masks[2];
    return true;
}

}  // namespace
}  // namespace platform::ddi

extern "C" {

PLATFORM_API XLATEOBJ *PlatformCreateXlate(HPALETTE source, HPALETTE destination) {
    using namespace platform::ddi;
    const Palette *from = FindPalette(source);
    const Palette *to = FindPalette(destination);
    if (!from || !to) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    XlateObject *object = new XlateObject;
    object->source = *from;
    object->destination = *to;
    XLATEOBJ &xlate = object->xlate;
    xlate.iSrcType = static_cast<USHORT>(from->mode);
    xlate.iDstType = static_cast<USHORT>(to->mode);
    if (SamePalette(*from, *to))
        xlate.flXlate |= XO_TRIVIAL;
    if (from->mode == PAL_INDEXED) {
        object->table.resize(from->colours.size());
        for (size_t i = 0; i < object->table.size(); ++i)
            object->table[i] = PaletteValue(*to, PaletteColour(*from, static_cast<ULONG>(i)));
        xlate.flXlate |= XO_TABLE;
        xlate.cEntries = static_cast<ULONG>(object->table.size());
        xlate.pulXlate = object->table.data();
    }
    xlate.iUniq = nextUnique++;
    Registry().Insert(&object->xlate);
    return &object->xlate;
}

PLATFORM_API void PlatformDeleteXlate(XLATEOBJ *xlate) {
    using namespace platform::ddi;
    if (!Registry().Erase(xlate))
        return;
    delete reinterpret_cast<XlateObject *>(xlate);
}

// Works on any XLATEOBJ, including those a driver fills itself: a trivial one passes the colour
// through, a table one looks it up, and one made by the platform converts between palettes.
PLATFORM_API ULONG XLATEOBJ_iXlate(XLATEOBJ *xlate, ULONG colour) {
    return platform::ddi::ColourTranslation(xlate)(colour);
}

PLATFORM_API ULONG XLATEOBJ_cGetPalette(XLATEOBJ *xlate, ULONG which, ULONG count, ULONG *colours) {
    using namespace platform::ddi;
    const XlateObject *object = FindXlate(xlate);
    if (!object || (which != XO_SRCPALETTE && which != XO_DESTPALETTE))
        return 0;
    const Palette &palette = which == XO_SRCPALETTE ? object->source : object->destination;
    ULONG available = static_cast<ULONG>(palette.colours.size());
    if (!colours)
        return available;
    ULONG copied = count < available ? count : available;
    for (ULONG i = 0; i < copied; ++i)
        colours[i] = palette.colours[i];
    return copied;
}

}  // extern "C"

namespace platform::ddi {

ColourTranslation::ColourTranslation(XLATEOBJ *xlate) : xlate_(xlate) {
    const XlateObject *object =
        xlate && !(xlate->flXlate & XO_TRIVIAL) ? FindXlate(xlate) : nullptr;
    if (!object)
        return;
    palettes_[0] = &object->source;
    palettes_[1] = &object->destination;
    if (!((xlate->flXlate & XO_TABLE) && xlate->pulXlate && xlate->cEntries)) {
        source_ = &object->source;
        destination_ = &object->destination;
    }
}

ULONG ColourTranslation::operator()(ULONG colour) const {
    if (!xlate_ || (xlate_->flXlate & XO_TRIVIAL))
        return colour;
    if ((xlate_->flXlate & XO_TABLE) && xlate_->pulXlate && xlate_->cEntries)
        return colour < xlate_->cEntries ? xlate_->pulXlate[colour] : 0;
    if (source_)
        return PaletteValue(*destination_, PaletteColour(*source_, colour));
    return colour;
}

}  // namespace platform::ddi
