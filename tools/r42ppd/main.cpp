// r42ppd: writes the PPD of the R-42 for CUPS from a device description (the shipped one by
// default), so print dialogs offer exactly the options, papers and ranges the driver knows.
//
//   r42ppd [DESCRIPTION] [-o FILE]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "installer.h"
#include "ppd_model.h"

namespace {

int Usage() {
    std::fputs(
        "usage: r42ppd [DESCRIPTION] [-o FILE]\n"
        "  DESCRIPTION  a device description (default: the R42.DDF shipped with the\n"
        "               package this program belongs to)\n"
        "  -o FILE      write the PPD there (default: standard output)\n",
        stderr);
    return 2;
}

int Fail(const std::string &message) {
    std::fprintf(stderr, "r42ppd: %s\n", message.c_str());
    return 1;
}

std::string ShippedDescription() {
    const installer::Options package = installer::ProgramPackage();
    const std::filesystem::path data =
        package.dataDirectory.empty()
            ? std::filesystem::path(package.packageDirectory) / "driver-data"
            : std::filesystem::path(package.dataDirectory);
    return (data / "R42.DDF").string();
}

}  // namespace

int main(int argc, char **argv) {
    std::string description, output;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-o") && i + 1 < argc)
            output = argv[++i];
        else if (argv[i][0] == '-' || !description.empty())
            return Usage();
        else
            description = argv[i];
    }
    if (description.empty())
        description = ShippedDescription();

    // The description is a file of the host here, not one inside a platform root.
    std::ifstream in(description, std::ios::binary);
    if (!in)
        return Fail("cannot read the device description " + description);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty() || text.size() > 0x7FFFFFFF)
        return Fail(description + " is no device description");
    DESCRIPTION_LOAD_FAULT fault = LOAD_OK;
    OPTION_TABLE *table =
        CompileOptionText(text.data(), static_cast<DWORD>(text.size()), nullptr, nullptr, &fault);
    if (!table)
        return Fail(description + " is no device description the driver reads (fault " +
                    std::to_string(fault) + ")");
    std::string ppd, error;
    const bool made = r42ppd::WritePpd(table, ppd, error);
    FreeOptionTable(&table);
    if (!made)
        return Fail(description + ": " + error);

    if (output.empty()) {
        std::fwrite(ppd.data(), 1, ppd.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : Fail("cannot write the PPD");
    }
    // Written beside the target and renamed, so a failed write leaves no half PPD.
    const std::string scratch = output + ".part";
    std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
    out.write(ppd.data(), static_cast<std::streamsize>(ppd.size()));
    out.close();
    std::error_code failure;
    if (!out || (std::filesystem::rename(scratch, output, failure), failure)) {
        std::filesystem::remove(scratch, failure);
        return Fail("cannot write " + output);
    }
    return 0;
}
