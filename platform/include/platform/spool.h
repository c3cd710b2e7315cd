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
    LPWSTR
    pDependentFiles;  // a list of file names, each terminated, the list ending in an empty one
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
PLATFORM_API BOOL GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level,
                                    LPBYTE driverInfo, DWORD bufferSize, LPDWORD needed);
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

// ---- Jobs: the bytes of a document on their way to the printer's port -------------------------
//
// The port is the printer's "Port" in the database:
//   "FILE:<Windows path>" or a Windows path   the job's bytes go to that file (made anew per job);
//   "PIPE:<host program> [arguments]"          the program is started for the job (no shell: the
//                                              words are split at blanks) and reads the job's
//                                              bytes on its standard input; EndDocPrinter waits
//                                              for it to finish.
//   "APP:"                                     the program takes the bytes itself, as a port
//                                              monitor would: they go to the writer the thread
//                                              that starts the job set (PlatformSetThreadPort).
// DOC_INFO_1W's pOutputFile, when given, is a Windows path that takes the job instead.
typedef struct _DOC_INFO_1W {
    LPWSTR pDocName;
    LPWSTR pOutputFile;
    LPWSTR pDatatype;
} DOC_INFO_1W, *PDOC_INFO_1W, *LPDOC_INFO_1W;

#define ERROR_SPL_NO_STARTDOC 3003L
#define ERROR_PRINT_CANCELLED 63L

// Returns the job's identifier (nonzero), or 0 on failure. One job per printer handle at a time.
PLATFORM_API DWORD StartDocPrinterW(HANDLE printer, DWORD level, LPBYTE docInfo);
PLATFORM_API BOOL StartPagePrinter(HANDLE printer);
PLATFORM_API BOOL EndPagePrinter(HANDLE printer);
// Writes all bytes or reports how many went out before the port failed.
PLATFORM_API BOOL WritePrinter(HANDLE printer, LPVOID buffer, DWORD bytes, LPDWORD written);
// Ends the job: closes the file, or the program's input and waits for it. FALSE when the program
// reported failure (a nonzero exit).
PLATFORM_API BOOL EndDocPrinter(HANDLE printer);
PLATFORM_API BOOL AbortPrinter(HANDLE printer);

// Not part of the Windows interface: the bytes of the open job that reached the port so far, so
// a printing program can report progress.
PLATFORM_API BOOL PlatformGetJobBytes(HANDLE printer, ULONGLONG *bytes);

// Not part of the Windows interface: the writer of the "APP:" port for the jobs this thread
// starts from now on (NULL: none, such a job then fails with ERROR_NOT_READY). The writer takes
// all `count` bytes or returns FALSE, and the job fails as at a port that is gone. A program
// that prints on several threads sets one writer on each.
typedef BOOL (*PLATFORM_PORT_WRITER)(void *context, const void *bytes, DWORD count);
PLATFORM_API void PlatformSetThreadPort(PLATFORM_PORT_WRITER writer, void *context);

}  // extern "C"
