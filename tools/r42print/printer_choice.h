// The printer a job goes to and what to tell the person when its bytes do not arrive: shared by
// every program that prints through an installed printer (r42print, the CUPS filter, the
// printer application).
#pragma once

#include <string>

#include "platform/types.h"

namespace r42print {

// The printer `asked` for by name, or, when `asked` is empty, the only one installed.
// False with `error` naming the printers to choose from, or saying none is installed.
[[nodiscard]] bool ChoosePrinter(const std::string &asked, std::u16string &name,
                                 std::string &error);

// The printer's port as the spooler names it, for messages ("?" when it cannot be read).
std::string PortOf(const std::u16string &printerName);

// Why bytes did not reach the printer, in the user's words, from the cause of the last failed
// port write: ": disk full", " (error 5)", or "" when nothing is known.
std::string CauseOfFailedOutput();

}  // namespace r42print
