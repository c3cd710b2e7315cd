// Text between the wide strings of the system and the ANSI texts of the device description
// and the settings record, in the ANSI code page. A text that does not fit is cut between
// whole characters, so a double-byte character is never split.
#include "platform/kernel.h"
#include "settings/settings_record.h"

namespace {

bool IsHighSurrogate(WCHAR c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(WCHAR c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

INT WideToAnsi(CHAR *out, const WCHAR *text, INT outSize) {
    if (!out || outSize < 1)
        return 0;
    out[0] = 0;
    if (!text)
        return 0;
    INT whole = WideCharToMultiByte(CP_ACP, 0, text, -1, out, outSize, nullptr, nullptr);
    if (whole > 0)
        return whole - 1;
    // Too long: convert character by character while the next one still fits.
    INT written = 0;
    for (INT i = 0; text[i];) {
        INT units = IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1]) ? 2 : 1;
        CHAR bytes[8];
        INT length =
            WideCharToMultiByte(CP_ACP, 0, text + i, units, bytes, sizeof bytes, nullptr, nullptr);
        if (length <= 0 || written + length > outSize - 1)
            break;
        for (INT b = 0; b < length; ++b)
            out[written + b] = bytes[b];
        written += length;
        i += units;
    }
    out[written] = 0;
    return written;
}

INT AnsiToWide(WCHAR *out, const CHAR *text, INT outSize) {
    if (!out || outSize < 1)
        return 0;
    out[0] = 0;
    if (!text)
        return 0;
    INT whole = MultiByteToWideChar(CP_ACP, 0, text, -1, out, outSize);
    if (whole > 0)
        return whole - 1;
    INT written = 0;
    for (INT i = 0; text[i];) {
        INT bytes = IsDBCSLeadByte(static_cast<BYTE>(text[i])) && text[i + 1] ? 2 : 1;
        WCHAR units[4];
        INT length = MultiByteToWideChar(CP_ACP, 0, text + i, bytes, units, 4);
        if (length <= 0 || written + length > outSize - 1)
            break;
        for (INT u = 0; u < length; ++u)
            out[written + u] = units[u];
        written += length;
        i += bytes;
    }
    out[written] = 0;
    return written;
}

// Each component accumulates its decimal digits in 8 bits, as the watermark colour labels of
// the device description are written ("255,128,0"). A fourth component is not the format and
// gives black, like any other character.
COLORREF ParseRgbTriple(const CHAR *text) {
    if (!text)
        return 0;
    BYTE components[3] = {0, 0, 0};
    int component = 0;
    for (const CHAR *at = text; *at; ++at) {
        if (*at >= '0' && *at <= '9') {
            components[component] = static_cast<BYTE>(components[component] * 10 + (*at - '0'));
        } else if (*at == ',' && component < 2) {
            ++component;
        } else {
            return 0;
        }
    }
    return components[0] | (components[1] << 8) | (components[2] << 16);
}
