// Fuzz target: any bytes as a profile file, read through every form of lookup.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_root.h"
#include "platform/kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = FuzzRoot() + "/fuzz.ini";
    if (FILE *file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    // The first byte chooses the ANSI code page, so both single- and double-byte decoding run.
    PlatformSetAnsiCodePage(size && (data[0] & 1) ? 932 : 1252);
    WCHAR sections[512], keys[512], value[64];
    GetPrivateProfileStringW(nullptr, nullptr, u"", sections, 512, u"C:\\fuzz.ini");
    // Look up the first listed sections and the first keys of each, with a small buffer. Every
    // lookup reads and parses the whole file again, so a few of them reach every path of the
    // reader; all of them made an input with many keys cost hundreds of file readings.
    constexpr int kSections = 4, kKeys = 3;
    int sectionsLeft = kSections;
    for (const WCHAR *section = sections; *section && sectionsLeft-- > 0;
         section += std::char_traits<char16_t>::length(section) + 1) {
        GetPrivateProfileStringW(section, nullptr, u"d", keys, 512, u"C:\\fuzz.ini");
        int keysLeft = kKeys;
        for (const WCHAR *key = keys; *key && keysLeft-- > 0;
             key += std::char_traits<char16_t>::length(key) + 1) {
            GetPrivateProfileStringW(section, key, u"default ", value, 64, u"C:\\fuzz.ini");
            GetPrivateProfileIntW(section, key, 7, u"C:\\fuzz.ini");
        }
    }
    GetPrivateProfileStringW(nullptr, nullptr, u"", sections, 3, u"C:\\fuzz.ini");
    return 0;
}
