// Loads colorproc.so the way the graphics driver does: by its file name from the driver
// directory of a fresh platform root, with both exports bound through GetProcAddress.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "colorproc/imageprocessor.h"
#include "platform/kernel.h"
#include "platform_root.h"

namespace colorproctest {

class ColorprocModule {
  public:
    ColorprocModule();
    ~ColorprocModule();
    ColorprocModule(const ColorprocModule &) = delete;
    ColorprocModule &operator=(const ColorprocModule &) = delete;

    bool Loaded() const { return ipControl != nullptr && ipProc != nullptr; }

    testsupport::PlatformRoot root;
    HMODULE module = nullptr;
    IP_CONTROL_FUNCTION ipControl = nullptr;
    IP_PROC_FUNCTION ipProc = nullptr;
};

// A fixture whose tests each get the module loaded afresh.
class ColorprocTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(processor.Loaded()); }
    ColorprocModule processor;
};

// A command request's written bytes, or nothing when it failed.
struct RequestResult {
    BOOL result;
    DWORD byteCount;
    std::vector<BYTE> bytes;
};

RequestResult Request(const ColorprocModule &processor, IP_CONTROL &control, DWORD request,
                      const IP_PARAMS &params);

}  // namespace colorproctest
