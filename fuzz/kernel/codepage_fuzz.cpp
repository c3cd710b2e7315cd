// Fuzz target: any bytes converted from and back to a code page, checking that the size query
// and the conversion agree and that a round trip through Windows-1252 is exact.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/kernel.h"

namespace {
constexpr UINT kCodePages[] = {1252, 932, CP_UTF8, 437};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size > 1 << 16)
        return 0;
    const UINT codePage = kCodePages[data[0] % 4];
    const DWORD flags = (data[0] & 4) ? MB_ERR_INVALID_CHARS : 0;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const INT length = static_cast<INT>(size - 1);
    INT needed = MultiByteToWideChar(codePage, flags, bytes, length, nullptr, 0);
    if (needed == 0)
        return 0;
    std::vector<WCHAR> wide(static_cast<size_t>(needed));
    if (MultiByteToWideChar(codePage, flags, bytes, length, wide.data(), needed) != needed)
        std::abort();
    if (needed > 1 &&
        MultiByteToWideChar(codePage, flags, bytes, length, wide.data(), needed - 1) != 0)
        std::abort();

    INT back = WideCharToMultiByte(codePage, 0, wide.data(), needed, nullptr, 0, nullptr, nullptr);
    std::vector<char> again(static_cast<size_t>(back) + 1);
    if (WideCharToMultiByte(codePage, 0, wide.data(), needed, again.data(), back, nullptr,
                            nullptr) != back)
        std::abort();
    if (codePage == 1252 &&
        (back != length || !std::equal(again.begin(), again.begin() + back, bytes)))
        std::abort();
    return 0;
}
