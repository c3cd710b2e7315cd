// The settings of a job as a person gives them: the printer's defaults, a settings record of
// another program's, and options by the device description's keywords (or the usual print
// dialog names), checked against the description so that anything unknown is refused with
// the valid choices listed.
#pragma once

#include <string>
#include <vector>

#include "settings/settings.h"

namespace r42print {

// Loads the printer's device description and starts from its default settings.
class JobSettings {
  public:
    ~JobSettings();
    [[nodiscard]] bool Load(HANDLE printer, const std::u16string &printerName, std::string &error);
    // Replaces the settings with a record another program wrote (merged into the defaults).
    [[nodiscard]] bool ReadRecord(const std::string &hostPath, std::string &error);
    // Applies one "-o" argument: NAME=VALUE, or one of the bare words "landscape", "portrait".
    [[nodiscard]] bool Apply(const std::string &argument, std::string &error);
    [[nodiscard]] bool SetCopies(const std::string &count, std::string &error);
    // Every option as "Keyword/Label: choice *current other ..." (lpoptions -l).
    std::string ListOptions() const;

    DRIVER_DEVMODE &record() { return record_; }
    const OPTION_TABLE *table() const { return table_; }

  private:
    [[nodiscard]] bool SetOption(const std::string &name, const std::string &value,
                                 std::string &error);
    [[nodiscard]] bool Follow(const std::string &name, LONG value, std::string &error);
    OPTION_TABLE *table_ = nullptr;
    DRIVER_DEVMODE record_{};
};

// One entry of a list option: its label and its value (a paper's value holds its identifier
// in the low 16 bits).
struct Choice {
    std::string label;
    LONG value;
};
std::vector<Choice> ChoicesOf(const OPTION_TABLE *table, const char *name);

// The bounds of a range option.
struct Range {
    LONG minimum, maximum;
};
Range RangeOf(const OPTION_TABLE *table, const char *name);

// How a photo meets the printable area.
enum class Placement { Fit, Fill };

}  // namespace r42print
