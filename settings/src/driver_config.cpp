// QueryDriverConfig: one spooler query per call for the installed driver's files, and the
// per-driver entries of the configuration file beside the graphics driver.
#include <cstring>

#include "platform/kernel.h"
#include "platform/spool.h"
#include "settings/driver_config.h"
#include "settings/global_block.h"

namespace {

// The shape of an answer.
enum class Shape {
    kNone,
    kWhole,       // the field as it stands
    kFileName,    // after the last backslash
    kDirectory,   // up to the last backslash, without it
    kIniName,     // the file name with its extension replaced by "INI"
    kIniPath,     // the full path with its extension replaced by "INI"
    kModelId,     // section "Model ID"
    kModuleName,  // a module section's value
    kModulePath,  // the configuration file's directory and that value
};

struct ConfigRequest {
    Shape shape;
    LPWSTR DRIVER_INFO_2W::*field;
    const WCHAR *section;
};

// Indexed by request code; row 0 is unused.
const ConfigRequest kConfigRequests[] = {
    {Shape::kNone, nullptr, nullptr},
    {Shape::kWhole, &DRIVER_INFO_2W::pName, nullptr},
    {Shape::kModelId, nullptr, u"Model ID"},
    {Shape::kDirectory, &DRIVER_INFO_2W::pDriverPath, nullptr},
    {Shape::kIniName, &DRIVER_INFO_2W::pDriverPath, nullptr},
    {Shape::kIniPath, &DRIVER_INFO_2W::pDriverPath, nullptr},
    {Shape::kFileName, &DRIVER_INFO_2W::pDriverPath, nullptr},
    {Shape::kWhole, &DRIVER_INFO_2W::pDriverPath, nullptr},
    {Shape::kFileName, &DRIVER_INFO_2W::pConfigFile, nullptr},
    {Shape::kWhole, &DRIVER_INFO_2W::pConfigFile, nullptr},
    {Shape::kModuleName, nullptr, u"UMPD Module"},
    {Shape::kModulePath, nullptr, u"UMPD Module"},
    {Shape::kModuleName, nullptr, u"FMRC Module"},
    {Shape::kModulePath, nullptr, u"FMRC Module"},
    {Shape::kModuleName, nullptr, u"Win9x 32bit Module"},
    {Shape::kModulePath, nullptr, u"Win9x 32bit Module"},
    {Shape::kFileName, &DRIVER_INFO_2W::pDataFile, nullptr},
    {Shape::kWhole, &DRIVER_INFO_2W::pDataFile, nullptr},
};
static_assert(sizeof kConfigRequests / sizeof kConfigRequests[0] == CONFIG_DATA_FILE_PATH + 1);

// A module entry that is absent reads as this, which means "not configured".
constexpr WCHAR kNotConfigured[] = u"VELMO";
// The driver name is read into 64 bytes for the per-driver sections, the file path into 520.
constexpr DWORD kDriverNameBytes = 64;
constexpr DWORD kIniPathBytes = 520;
constexpr DWORD kModuleChars = 32;

size_t Length(const WCHAR *text) {
    size_t length = 0;
    while (text[length])
        ++length;
    return length;
}

// Position just after the last backslash, or -1 without one.
long AfterLastBackslash(const WCHAR *text, size_t length) {
    for (size_t i = length; i > 0; --i)
        if (text[i - 1] == u'\\')
            return static_cast<long>(i);
    return -1;
}

// Writes `length` characters of `text`, then `suffix`, then the terminator, when they fit.
DWORD AnswerText(void *buffer, DWORD size, const WCHAR *text, size_t length,
                 const WCHAR *suffix = u"") {
    size_t suffixLength = Length(suffix);
    if ((length + suffixLength + 1) * sizeof(WCHAR) > size)
        return CONFIG_BUFFER_TOO_SMALL;
    WCHAR *out = static_cast<WCHAR *>(buffer);
    std::memcpy(out, text, length * sizeof(WCHAR));
    std::memcpy(out + length, suffix, (suffixLength + 1) * sizeof(WCHAR));
    return CONFIG_OK;
}

// The configuration file: the extension of the graphics driver's file name (the text after
// the last full stop of the name, never of a directory) replaced by "INI". The answer starts
// at `from`: the file name or the whole path.
DWORD AnswerIni(void *buffer, DWORD size, const WCHAR *path, size_t nameStart, size_t from) {
    size_t length = Length(path);
    for (size_t i = length; i > nameStart; --i)
        if (path[i - 1] == u'.')
            return AnswerText(buffer, size, path + from, i - from, u"INI");
    return CONFIG_FAILED;
}

DWORD AnswerFromDriverInfo(const DRIVER_INFO_2W &info, const ConfigRequest &request, void *buffer,
                           DWORD size) {
    const WCHAR *field = info.*request.field;
    if (!field)
        return CONFIG_FAILED;
    size_t length = Length(field);
    long nameStart = AfterLastBackslash(field, length);
    switch (request.shape) {
        case Shape::kWhole:
            return AnswerText(buffer, size, field, length);
        case Shape::kFileName:
            if (nameStart < 0)
                return CONFIG_FAILED;
            return AnswerText(buffer, size, field + nameStart, length - nameStart);
        case Shape::kDirectory:
            if (nameStart < 0)
                return CONFIG_FAILED;
            return AnswerText(buffer, size, field, nameStart - 1);
        case Shape::kIniName:
            if (nameStart < 0)
                return CONFIG_FAILED;
            return AnswerIni(buffer, size, field, nameStart, nameStart);
        case Shape::kIniPath:
            return AnswerIni(buffer, size, field, nameStart < 0 ? 0 : nameStart, 0);
        default:
            return CONFIG_FAILED;
    }
}

// The driver name and configuration file path every per-driver entry needs.
DWORD ReadConfigKey(const DRIVER_INFO_2W &info, WCHAR (&name)[kDriverNameBytes / 2],
                    WCHAR (&iniPath)[kIniPathBytes / 2]) {
    DWORD result =
        AnswerFromDriverInfo(info, kConfigRequests[CONFIG_DRIVER_NAME], name, sizeof name);
    if (result != CONFIG_OK)
        return result;
    return AnswerFromDriverInfo(info, kConfigRequests[CONFIG_INI_FILE_PATH], iniPath,
                                sizeof iniPath);
}

DWORD AnswerModelId(const DRIVER_INFO_2W &info, const ConfigRequest &request, void *buffer,
                    DWORD size) {
    WCHAR name[kDriverNameBytes / 2], iniPath[kIniPathBytes / 2];
    DWORD result = ReadConfigKey(info, name, iniPath);
    if (result != CONFIG_OK)
        return result;
    UINT model = GetPrivateProfileIntW(request.section, name, 0, iniPath);
    if (model == 0)
        return CONFIG_NOT_CONFIGURED;
    if (size < sizeof(LONG))
        return CONFIG_BUFFER_TOO_SMALL;
    LONG value = static_cast<LONG>(model);
    std::memcpy(buffer, &value, sizeof value);
    return CONFIG_OK;
}

DWORD AnswerModule(const DRIVER_INFO_2W &info, const ConfigRequest &request, void *buffer,
                   DWORD size) {
    WCHAR name[kDriverNameBytes / 2], iniPath[kIniPathBytes / 2];
    DWORD result = ReadConfigKey(info, name, iniPath);
    if (result != CONFIG_OK)
        return result;
    WCHAR value[kModuleChars];
    GetPrivateProfileStringW(request.section, name, kNotConfigured, value, kModuleChars, iniPath);
    if (std::memcmp(value, kNotConfigured, sizeof kNotConfigured) == 0)
        return CONFIG_NOT_CONFIGURED;
    if (value[0] == 0)
        return CONFIG_FAILED;
    if (request.shape == Shape::kModuleName)
        return AnswerText(buffer, size, value, Length(value));
    long directoryEnd = AfterLastBackslash(iniPath, Length(iniPath));
    if (directoryEnd < 0)
        return CONFIG_FAILED;
    size_t valueLength = Length(value);
    if ((directoryEnd + valueLength + 1) * sizeof(WCHAR) > size)
        return CONFIG_BUFFER_TOO_SMALL;
    WCHAR *out = static_cast<WCHAR *>(buffer);
    std::memcpy(out, iniPath, directoryEnd * sizeof(WCHAR));
    std::memcpy(out + directoryEnd, value, (valueLength + 1) * sizeof(WCHAR));
    return CONFIG_OK;
}

}  // namespace

DWORD QueryDriverConfig(HANDLE printer, void *buffer, DWORD size, DWORD request) {
    if (!printer || !buffer || size == 0)
        return CONFIG_MISSING_ARGUMENT;
    if (request < CONFIG_DRIVER_NAME || request > CONFIG_DATA_FILE_PATH)
        return CONFIG_BAD_REQUEST;
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    if (needed < sizeof(DRIVER_INFO_2W))
        return CONFIG_FAILED;
    settings::GlobalBlock block(needed);
    if (!block || !GetPrinterDriverW(printer, nullptr, 2, block.bytes(), needed, &needed))
        return CONFIG_FAILED;
    const DRIVER_INFO_2W &info = *reinterpret_cast<const DRIVER_INFO_2W *>(block.bytes());
    const ConfigRequest &row = kConfigRequests[request];
    switch (row.shape) {
        case Shape::kModelId:
            return AnswerModelId(info, row, buffer, size);
        case Shape::kModuleName:
        case Shape::kModulePath:
            return AnswerModule(info, row, buffer, size);
        default:
            return AnswerFromDriverInfo(info, row, buffer, size);
    }
}
