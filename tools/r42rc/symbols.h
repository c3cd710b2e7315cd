// The system constants resource scripts use without defining them (WS_CHILD, BS_PUSHBUTTON,
// IDOK ...), as the system's headers give them.
#pragma once

#include <cstdint>
#include <string>

namespace r42rc {

bool FindSymbol(const std::string &name, uint32_t &value);

}  // namespace r42rc
