// The "r42" device scheme: a printer whose bytes go to a file of the application's platform
// root, written through the platform's own file functions (so no link swapped into the root
// can lead the bytes elsewhere), and the printer status a port component keeps in its status
// block.
#include <cstring>
#include <string>

#include "app.h"
#include "jobmonitor/status_block.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace printerapp {
namespace {

// The parts of an "r42" URI: the Windows path of the port file and the status block's name.
struct DeviceAddress {
    std::u16string path;
    std::u16string statusBlock;
};

bool ParseAddress(const char *uri, DeviceAddress &address) {
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, user, sizeof user, host,
                        sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK ||
        std::strcmp(scheme, kDeviceScheme) != 0)
        return false;
    std::string path = resource, status;
    if (const size_t query = path.find('?'); query != std::string::npos) {
        const std::string options = path.substr(query + 1);
        path.erase(query);
        if (options.rfind("status=", 0) == 0)
            status = options.substr(7);
    }
    if (path.size() < 2 || path[0] != '/')
        return false;
    std::string windows = "C:";
    for (char c : path)
        windows += c == '/' ? '\\' : c;
    address.path = platform::Utf8ToWide(windows);
    address.statusBlock = platform::Utf8ToWide(status);
    return true;
}

bool ListDevices(pappl_device_cb_t, void *, pappl_deverror_cb_t, void *) {
    return false;  // port files are named by the person who adds the printer
}

// The port file takes job after job, as a printer's input does: PAPPL may keep a device open
// from one job to the next, so each opening goes on at the end.
HANDLE CreatePortFile(const std::u16string &path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER none{};
        if (!SetFilePointerEx(file, none, nullptr, FILE_END)) {
            CloseHandle(file);
            return INVALID_HANDLE_VALUE;
        }
    }
    return file;
}

bool OpenDevice(pappl_device_t *device, const char *uri, const char *) {
    DeviceAddress address;
    if (!ParseAddress(uri, address)) {
        papplDeviceError(device, "\"%s\" names no file of the platform root.", uri);
        return false;
    }
    HANDLE file = CreatePortFile(address.path);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
        // The folders of a port file are made as the file is first written.
        for (size_t at = address.path.find(u'\\', 3); at != std::u16string::npos;
             at = address.path.find(u'\\', at + 1))
            CreateDirectoryW(address.path.substr(0, at).c_str(), nullptr);
        file = CreatePortFile(address.path);
    }
    if (file == INVALID_HANDLE_VALUE) {
        papplDeviceError(device, "Cannot open %s (error %u).",
                         platform::WideToUtf8(address.path).c_str(), unsigned(GetLastError()));
        return false;
    }
    papplDeviceSetData(device, file);
    return true;
}

void CloseDevice(pappl_device_t *device) {
    if (HANDLE file = papplDeviceGetData(device))
        CloseHandle(file);
    papplDeviceSetData(device, nullptr);
}

ssize_t ReadDevice(pappl_device_t *, void *, size_t) {
    return -1;  // a port file says nothing back
}

ssize_t WriteDevice(pappl_device_t *device, const void *bytes, size_t count) {
    HANDLE file = papplDeviceGetData(device);
    DWORD written = 0;
    if (!file || count > 0x7FFFFFFF ||
        !WriteFile(file, bytes, static_cast<DWORD>(count), &written, nullptr))
        return -1;
    return static_cast<ssize_t>(written);
}

pappl_preason_t DeviceStatus(pappl_device_t *) {
    return PAPPL_PREASON_NONE;
}

// The printer errors of the status block as printer-state-reasons.
struct ErrorReason {
    BYTE error;  // high byte of the block's ErrorCode
    pappl_preason_t reason;
};
constexpr ErrorReason kErrorReasons[] = {
    {STATUS_ERROR_RIBBON_MISSING, PAPPL_PREASON_MARKER_SUPPLY_EMPTY},
    {STATUS_ERROR_RIBBON_OUT, PAPPL_PREASON_MARKER_SUPPLY_EMPTY},
    {STATUS_ERROR_TRAY_MISSING, PAPPL_PREASON_INPUT_TRAY_MISSING},
    {STATUS_ERROR_PAPER_OUT, PAPPL_PREASON_MEDIA_EMPTY},
    {STATUS_ERROR_PAPER_RIBBON_MISMATCH, PAPPL_PREASON_MEDIA_NEEDED},
};
constexpr pappl_preason_t kStatusReasons = static_cast<pappl_preason_t>(
    PAPPL_PREASON_MARKER_SUPPLY_EMPTY | PAPPL_PREASON_INPUT_TRAY_MISSING |
    PAPPL_PREASON_MEDIA_EMPTY | PAPPL_PREASON_MEDIA_NEEDED | PAPPL_PREASON_OTHER);

// A copy of the status block read under its mutex; false when no port component keeps it.
bool ReadStatusBlock(const std::u16string &name, STATUS_BLOCK &block) {
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    if (!mapping)
        return false;
    const std::u16string mutexName = STATUS_MUTEX_PREFIX + name;
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, mutexName.c_str());
    const void *view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(STATUS_BLOCK));
    bool read = false;
    if (view && mutex) {
        const DWORD waited = WaitForSingleObject(mutex, 1000);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
            std::memcpy(&block, view, sizeof block);
            ReleaseMutex(mutex);
            read = true;
        }
    }
    if (view)
        UnmapViewOfFile(view);
    if (mutex)
        CloseHandle(mutex);
    CloseHandle(mapping);
    return read;
}

}  // namespace

void AddPlatformDeviceScheme() {
    papplDeviceAddScheme(kDeviceScheme, PAPPL_DEVTYPE_CUSTOM_LOCAL, ListDevices, OpenDevice,
                         CloseDevice, ReadDevice, WriteDevice, DeviceStatus, nullptr);
}

bool UpdatePrinterStatus(pappl_printer_t *printer) {
    DeviceAddress address;
    const char *uri = papplPrinterGetDeviceURI(printer);
    pappl_supply_t ribbon{};
    ribbon.color = PAPPL_SUPPLY_COLOR_MULTIPLE;
    std::strncpy(ribbon.description, "Ink Ribbon", sizeof ribbon.description - 1);
    ribbon.is_consumed = true;
    ribbon.level = -1;  // the R-42 tells only whether a ribbon is there and not used up
    ribbon.type = PAPPL_SUPPLY_TYPE_INK_RIBBON;
    STATUS_BLOCK block{};
    if (!uri || !ParseAddress(uri, address) || address.statusBlock.empty() ||
        !ReadStatusBlock(address.statusBlock, block)) {
        papplPrinterSetSupplies(printer, 1, &ribbon);
        return true;
    }
    pappl_preason_t reasons = PAPPL_PREASON_NONE;
    const BYTE error = static_cast<BYTE>(block.ErrorCode >> 8);
    for (const ErrorReason &known : kErrorReasons)
        if (known.error == error)
            reasons = known.reason;
    if (error >= STATUS_ERROR_PRINTER_FIRST && error <= STATUS_ERROR_PRINTER_LAST)
        reasons = PAPPL_PREASON_OTHER;
    ribbon.level =
        error == STATUS_ERROR_RIBBON_OUT || error == STATUS_ERROR_RIBBON_MISSING ? 0 : 100;
    papplPrinterSetSupplies(printer, 1, &ribbon);
    papplPrinterSetReasons(printer, reasons,
                           static_cast<pappl_preason_t>(kStatusReasons & ~reasons));
    return true;
}

}  // namespace printerapp
