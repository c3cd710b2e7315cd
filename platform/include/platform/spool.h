// The spooler: the printer database of the platform root, printer handles, driver information,
// the printer's default settings and its data, and the output of a job to the printer's port.
#pragma once

#include "platform/devmode.h"
#include "platform/kernel.h"

extern "C" {

#define PRINTER_ENV_DEFAULT u"Windows NT x86"

typedef struct _PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    LPDEVMODEW pDevMode;
    DWORD DesiredAccess;
} PRINTER_DEFAULTSW, *PPRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;

#define PRINTER_ACCESS_ADMINISTER 0x00000004
#define PRINTER_ACCESS_USE 0x00000008
#define PRINTER_ALL_ACCESS 0x000F000C

typedef struct _DRIVER_INFO_2W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
} DRIVER_INFO_2W, *PDRIVER_INFO_2W, *LPDRIVER_INFO_2W;

typedef struct _DRIVER_INFO_3W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;  // a list of file names, each terminated, the list ending in an empty one
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
} DRIVER_INFO_3W, *PDRIVER_INFO_3W, *LPDRIVER_INFO_3W;

typedef struct _PRINTER_INFO_2W {
    LPWSTR pServerName;
    LPWSTR pPrinterName;
    LPWSTR pShareName;
    LPWSTR pPortName;
    LPWSTR pDriverName;
    LPWSTR pComment;
    LPWSTR pLocation;
    LPDEVMODEW pDevMode;
    LPWSTR pSepFile;
    LPWSTR pPrintProcessor;
    LPWSTR pDatatype;
    LPWSTR pParameters;
    LPVOID pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
} PRINTER_INFO_2W, *PPRINTER_INFO_2W, *LPPRINTER_INFO_2W;

PLATFORM_API BOOL OpenPrinterW(LPWSTR printerName, LPHANDLE printer, LPPRINTER_DEFAULTSW defaults);
PLATFORM_API BOOL ClosePrinter(HANDLE printer);

// Levels 2 and 3. With a buffer that is missing or too small: FALSE, ERROR_INSUFFICIENT_BUFFER,
// and *needed holds the bytes the record and its strings take.
PLATFORM_API BOOL GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE driverInfo,
                                    DWORD bufferSize, LPDWORD needed);
// Level 2, with the same size protocol. pDevMode is the printer's default settings record, or
// NULL when none has been stored.
PLATFORM_API BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE printerInfo, DWORD bufferSize,
                              LPDWORD needed);
// Level 2 changes the port, comment and default settings record; level 0 with command 0 only.
PLATFORM_API BOOL SetPrinterW(HANDLE printer, DWORD level, LPBYTE printerInfo, DWORD command);

// Installing and removing printers, as an installation program does.
PLATFORM_API BOOL GetPrinterDriverDirectoryW(LPWSTR name, LPWSTR environment, DWORD level,
                                             LPBYTE directory, DWORD bufferSize, LPDWORD needed);
// Level 3. Replaces a driver of the same name and environment.
PLATFORM_API BOOL AddPrinterDriverW(LPWSTR name, DWORD level, LPBYTE driverInfo);
PLATFORM_API BOOL DeletePrinterDriverW(LPWSTR name, LPWSTR environment, LPWSTR driverName);
// Level 2: pPrinterName, pDriverName (an installed driver) and pPortName are required. Returns an
// open handle of the new printer; ERROR_PRINTER_ALREADY_EXISTS when the name is taken.
PLATFORM_API HANDLE AddPrinterW(LPWSTR name, DWORD level, LPBYTE printerInfo);
PLATFORM_API BOOL DeletePrinter(HANDLE printer);

#define PRINTER_ENUM_LOCAL 0x00000002
// Level 2 records of every printer in the database, with the same size protocol.
PLATFORM_API BOOL EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE printerEnum,
                                DWORD bufferSize, LPDWORD needed, LPDWORD returned);

}  // extern "C"
