// Loads colorproc.so by file name into a fresh platform root and binds both exports.
#include "colorproc_module.h"

namespace colorproctest {
namespace {
constexpr BYTE kUnwritten = 0xCD;
}  // namespace

ColorprocModule::ColorprocModule() {
    module = testsupport::LoadModuleFromRoot(root, "colorproc.so");
    if (module == nullptr)
        return;
    ipControl = testsupport::BindExport<IP_CONTROL_FUNCTION>(module, "IPControl");
    ipProc = testsupport::BindExport<IP_PROC_FUNCTION>(module, "IPProc");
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
