// The fixture of the resource tests: a fresh platform root with the resource test module
// installed and loaded by its Windows path, as a driver's modules are.
#pragma once

#include "platform/kernel.h"
#include "platform_root.h"

namespace resourcetest {

class ModuleTest : public testsupport::PlatformTest {
  protected:
    void SetUp() override {
        module = testsupport::LoadModuleFromRoot(root, "resourcetestmodule.so");
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override {
        if (module)
            FreeLibrary(module);
    }

    HMODULE module = nullptr;
};

}  // namespace resourcetest
