// QueryDriverConfig: the driver's name, model number, file paths and module names, from the
// spooler's description of the installed driver and the configuration file beside the
// graphics driver (its path with the extension replaced by "INI").
#pragma once

#include "platform/types.h"

// Requests.
enum DRIVER_CONFIG_REQUEST : DWORD {
    CONFIG_DRIVER_NAME = 1,          // pName
    CONFIG_MODEL_ID = 2,             // section "Model ID", a 32-bit number
    CONFIG_DRIVER_DIRECTORY = 3,     // pDriverPath without its file name and backslash
    CONFIG_INI_FILE_NAME = 4,        // the configuration file's name
    CONFIG_INI_FILE_PATH = 5,        // the configuration file's full path
    CONFIG_DRIVER_FILE_NAME = 6,     // pDriverPath after its last backslash
    CONFIG_DRIVER_FILE_PATH = 7,     // pDriverPath
    CONFIG_INTERFACE_FILE_NAME = 8,  // pConfigFile after its last backslash
    CONFIG_INTERFACE_FILE_PATH = 9,  // pConfigFile
    CONFIG_UMPD_MODULE_NAME = 10,    // section "UMPD Module"
    CONFIG_UMPD_MODULE_PATH = 11,
    CONFIG_FMRC_MODULE_NAME = 12,  // section "FMRC Module"
    CONFIG_FMRC_MODULE_PATH = 13,
    CONFIG_WIN9X_MODULE_NAME = 14,  // section "Win9x 32bit Module"
    CONFIG_WIN9X_MODULE_PATH = 15,
    CONFIG_DATA_FILE_NAME = 16,  // pDataFile after its last backslash
    CONFIG_DATA_FILE_PATH = 17,  // pDataFile: the device description
};

// Results.
enum DRIVER_CONFIG_RESULT : DWORD {
    CONFIG_OK = 0,                // the answer is in the buffer
    CONFIG_MISSING_ARGUMENT = 1,  // printer handle, buffer or size missing
    CONFIG_BAD_REQUEST = 2,       // request outside 1 to 17
    CONFIG_BUFFER_TOO_SMALL = 3,
    CONFIG_NOT_CONFIGURED = 4,  // model number 0, or a module entry "VELMO" or absent
    CONFIG_FAILED = 5,          // spooler or memory failure, a path without backslash or
                                // extension, or a module entry present but empty
};

// Text answers are wide strings with their terminator; `size` is in bytes and must hold both.
[[nodiscard]] DWORD QueryDriverConfig(HANDLE printer, void *buffer, DWORD size, DWORD request);
