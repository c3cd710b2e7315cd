// The printer's platform root: chosen, locked, and installed from the filter's own package.
#include "filter_root.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "installer.h"
#include "platform/host.h"
#include "platform/spool.h"

namespace rastertor42 {
namespace {

constexpr char kPackageFolder[] = "kestron-r42";

// A queue name as a folder name: CUPS's names are printable already; anything that could
// climb out of the cache folder or name a hidden file becomes '_'.
std::string FolderName(const std::string &queue) {
    std::string name;
    for (char c : queue)
        name += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
    return name.empty() ? std::string("default") : name;
}

// What the root was installed from: the package's folders and its files' sizes and times. A
// new or rebuilt package installs again.
std::string PackageIdentity(const installer::Options &package) {
    namespace fs = std::filesystem;
    const fs::path data = package.dataDirectory.empty()
                              ? fs::path(package.packageDirectory) / "driver-data"
                              : fs::path(package.dataDirectory);
    std::string identity = package.packageDirectory + "\n" + data.string() + "\n";
    for (const fs::path &file : {fs::path(package.packageDirectory) / "rasterdrv.so",
                                 fs::path(package.packageDirectory) / "colorproc.so",
                                 fs::path(package.packageDirectory) / "pageart.so",
                                 data / "R42.DDF", data / "rasterdrv.INI"}) {
        struct stat status {};
        if (stat(file.c_str(), &status) == 0)
            identity += file.filename().string() + " " + std::to_string(status.st_size) + " " +
                        std::to_string(status.st_mtim.tv_sec) + "." +
                        std::to_string(status.st_mtim.tv_nsec) + "\n";
    }
    return identity;
}

std::string ReadSmallFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool PrinterInstalled() {
    std::u16string name = installer::kPrinterName;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr))
        return false;
    ClosePrinter(printer);
    return true;
}

// Held for the life of the object: one filter at a time sets the root up.
class FolderLock {
  public:
    explicit FolderLock(const std::string &path)
        : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool held() const { return fd_ >= 0; }

  private:
    int fd_;
};

}  // namespace

std::string RootFolder(const RootChoice &choice) {
    if (!choice.ppdRoot.empty())
        return choice.ppdRoot;
    if (!choice.cacheDir.empty())
        return choice.cacheDir + "/" + kPackageFolder + "/" + FolderName(choice.queue);
    // A temporary folder is shared with other users: the folder is the user's own.
    const std::string base = choice.tmpDir.empty() ? std::string("/tmp") : choice.tmpDir;
    return base + "/" + kPackageFolder + "-" + std::to_string(geteuid()) + "/" +
           FolderName(choice.queue);
}

bool PrepareRoot(const std::string &folder, std::string &error) {
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure) {
        error = "cannot make the printer's folder " + folder + ": " + failure.message();
        return false;
    }
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != geteuid()) {
        error = "the printer's folder " + folder + " is not a folder of this user's own";
        return false;
    }
    if (!PlatformSetRoot(folder.c_str())) {
        error = "cannot use " + folder + " as the printer's platform root";
        return false;
    }
    // The lock and the record of what was installed lie beside the root, outside it.
    FolderLock lock(folder + ".lock");
    if (!lock.held()) {
        error = "cannot lock " + folder + ".lock: " + std::strerror(errno);
        return false;
    }
    const installer::Options package =
        installer::ProgramPackage(R42_FILTER_TO_MODULES, R42_FILTER_TO_DATA);
    const std::string identity = PackageIdentity(package);
    const std::string stamp = folder + ".installed";
    if (PrinterInstalled() && ReadSmallFile(stamp) == identity)
        return true;
    installer::Report report;
    if (!installer::InstallPrinter(package, report)) {
        error = "cannot install the driver into " + folder + ": " + report.error;
        return false;
    }
    std::ofstream(stamp, std::ios::binary | std::ios::trunc) << identity;
    return true;
}

}  // namespace rastertor42
