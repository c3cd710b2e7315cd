#include "font_file.h"

#include <fontconfig/fontconfig.h>

namespace testsupport {

std::string FontFile(const char *pattern) {
    FcPattern *asked = FcNameParse(reinterpret_cast<const FcChar8 *>(pattern));
    if (!asked)
        return std::string();
    FcConfigSubstitute(nullptr, asked, FcMatchPattern);
    FcDefaultSubstitute(asked);
    FcResult result;
    FcPattern *match = FcFontMatch(nullptr, asked, &result);
    FcChar8 *file = nullptr;
    std::string path;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
        path = reinterpret_cast<const char *>(file);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(asked);
    return path;
}

}  // namespace testsupport
