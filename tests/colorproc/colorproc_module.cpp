// Loads colorproc.so by file name into a fresh platform root and binds both exports.
#include "colorproc_module.h"

#include <filesystem>

namespace colorproctest {
namespace {
constexpr char kDriverDirectory[] = "WINDOWS/system32/spool/drivers/w32x86/3";
constexpr char16_t kModulePath[] =
    u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\colorproc.so";
constexpr BYTE kUnwritten = 0xCD;

// GetProcAddress returns a generic function pointer; the export's real type is cast back from
// the untyped form.
template <typename Function>
Function Bind(HMODULE module, const char *name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}
}  // namespace

ColorprocModule::ColorprocModule() {
    std::filesystem::create_directories(root.Host(kDriverDirectory));
    std::error_code error;
    std::filesystem::copy_file(testsupport::OutputDir() + "/colorproc.so",
                               root.Host(std::string(kDriverDirectory) + "/colorproc.so"), error);
    if (error) {
        ADD_FAILURE() << "cannot copy colorproc.so from " << testsupport::OutputDir();
        return;
    }
    module = LoadLibraryW(kModulePath);
    if (module == nullptr) {
        ADD_FAILURE() << "LoadLibraryW failed with error " << GetLastError();
        return;
    }
    ipControl = Bind<IP_CONTROL_FUNCTION>(module, "IPControl");
    ipProc = Bind<IP_PROC_FUNCTION>(module, "IPProc");
}

ColorprocModule::~ColorprocModule() {
    if (module != nullptr)
        FreeLibrary(module);
}

RequestResult Request(const ColorprocModule &processor, IP_CONTROL &control, DWORD request,
                      const IP_PARAMS &params) {
    std::vector<BYTE> output(64, kUnwritten);
    DWORD byteCount = 0xFFFF;
    RequestResult result{
        processor.ipControl(&control, request, output.data(), &byteCount, &params), byteCount, {}};
    if (result.result && byteCount <= output.size())
        result.bytes.assign(output.begin(), output.begin() + byteCount);
    // Nothing may be written past the bytes reported.
    for (size_t index = result.bytes.size(); index < output.size(); ++index)
        EXPECT_EQ(output[index], kUnwritten) << "request " << request << " byte " << index;
    return result;
}

}  // namespace colorproctest
