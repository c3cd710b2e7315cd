// Kernel services of the platform: last error, code pages, global memory, files and paths,
// file mapping, mutexes, temporary files, profile (INI) files and modules.
//
// Paths are Windows paths (wide, backslashes, a drive letter); the platform maps them onto its
// platform root (see platform/host.h). Results follow the documented Windows conventions.
#pragma once

#include "platform/errors.h"
#include "platform/types.h"

extern "C" {

// ---- Last error (per thread) -------------------------------------------------------------------
PLATFORM_API DWORD GetLastError(void);
PLATFORM_API void SetLastError(DWORD error);

// ---- Code pages
// ----------------------------------------------------------------------------------
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

// The ANSI code page: 1252 unless the platform is configured for 932 (see platform/host.h).
PLATFORM_API UINT GetACP(void);
PLATFORM_API UINT GetOEMCP(void);
PLATFORM_API BOOL IsDBCSLeadByte(BYTE testChar);
PLATFORM_API BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar);
PLATFORM_API INT MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte,
                                     INT multiByteLength, LPWSTR wide, INT wideLength);
PLATFORM_API INT WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, INT wideLength,
                                     LPSTR multiByte, INT multiByteLength, LPCSTR defaultChar,
                                     LPBOOL usedDefaultChar);

// ---- Global memory
// -------------------------------------------------------------------------------
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_INVALID_HANDLE 0x8000
#define GMEM_LOCKCOUNT 0x00FF
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define LMEM_FIXED GMEM_FIXED
#define LMEM_MOVEABLE GMEM_MOVEABLE
#define LMEM_ZEROINIT GMEM_ZEROINIT
#define LPTR GPTR
#define LHND GHND

// Fixed blocks: the handle is the pointer. Movable blocks: an opaque handle, locked for use.
PLATFORM_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
PLATFORM_API HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags);
PLATFORM_API LPVOID GlobalLock(HGLOBAL memory);
PLATFORM_API BOOL GlobalUnlock(HGLOBAL memory);
PLATFORM_API HGLOBAL GlobalHandle(LPCVOID pointer);
PLATFORM_API HGLOBAL GlobalFree(HGLOBAL memory);  // NULL on success, the handle on failure
PLATFORM_API SIZE_T GlobalSize(HGLOBAL memory);
PLATFORM_API UINT GlobalFlags(HGLOBAL memory);
PLATFORM_API HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
PLATFORM_API HLOCAL LocalFree(HLOCAL memory);

// ---- Files
// ---------------------------------------------------------------------------------------
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define DELETE 0x00010000u

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000
#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;  // accepted and must be NULL

PLATFORM_API HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                                LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                                DWORD flagsAndAttributes, HANDLE templateFile);
PLATFORM_API HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                                LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                                DWORD flagsAndAttributes, HANDLE templateFile);
PLATFORM_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                           LPOVERLAPPED overlapped);
PLATFORM_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                            LPOVERLAPPED overlapped);
PLATFORM_API DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
PLATFORM_API BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPointer,
                                   DWORD moveMethod);
PLATFORM_API BOOL SetEndOfFile(HANDLE file);
PLATFORM_API BOOL FlushFileBuffers(HANDLE file);
PLATFORM_API DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
PLATFORM_API BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
PLATFORM_API BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess,
                              LPFILETIME lastWrite);
PLATFORM_API BOOL SetFileTime(HANDLE file, const FILETIME *creation, const FILETIME *lastAccess,
                              const FILETIME *lastWrite);
PLATFORM_API LONG CompareFileTime(const FILETIME *first, const FILETIME *second);
PLATFORM_API BOOL DeleteFileW(LPCWSTR fileName);
PLATFORM_API BOOL DeleteFileA(LPCSTR fileName);
#define MOVEFILE_REPLACE_EXISTING 0x00000001
PLATFORM_API BOOL MoveFileExW(LPCWSTR existingFile, LPCWSTR newFile, DWORD flags);
PLATFORM_API BOOL CopyFileW(LPCWSTR existingFile, LPCWSTR newFile, BOOL failIfExists);
PLATFORM_API BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES security);
PLATFORM_API DWORD GetFileAttributesW(LPCWSTR fileName);
PLATFORM_API BOOL CloseHandle(HANDLE object);

// ---- File mapping
// --------------------------------------------------------------------------------
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define FILE_MAP_COPY 0x0001
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_ALL_ACCESS 0x000F001F

PLATFORM_API HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect,
                                       DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR name);
PLATFORM_API LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh,
                                  DWORD fileOffsetLow, SIZE_T bytesToMap);
PLATFORM_API HANDLE OpenFileMappingW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
PLATFORM_API BOOL UnmapViewOfFile(LPCVOID baseAddress);

// ---- Mutexes and waiting
// --------------------------------------------------------------------------
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define SYNCHRONIZE 0x00100000u
#define MUTEX_MODIFY_STATE 0x0001u
#define MUTEX_ALL_ACCESS 0x001F0001u

// A named mutex is shared by every process of the platform root. WAIT_ABANDONED hands the
// mutex to a waiter when its owner ended without releasing it: what the owner protected may be
// half written.
PLATFORM_API HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCWSTR name);
PLATFORM_API HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
PLATFORM_API BOOL ReleaseMutex(HANDLE mutex);
PLATFORM_API DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);

// ---- Temporary files
// -----------------------------------------------------------------------------
PLATFORM_API DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
PLATFORM_API DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);
PLATFORM_API UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefix, UINT unique,
                                   LPWSTR tempFileName);
PLATFORM_API UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName);

// The system directory, C:\WINDOWS\system32, without a trailing backslash: its length, or the
// size the buffer needs (terminator included) when it is too small.
PLATFORM_API UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);

// ---- Profile (INI) files
// -------------------------------------------------------------------------
PLATFORM_API DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue,
                                            LPWSTR returned, DWORD size, LPCWSTR fileName);
PLATFORM_API UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue,
                                        LPCWSTR fileName);

// ---- Modules
// -------------------------------------------------------------------------------------
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1

// A module's entry point, exported as "DllInitialize": called at the first load (attach) and
// before the last FreeLibrary unloads it (detach). A FALSE at attach fails the load.
typedef BOOL (*DLL_ENTRY_POINT)(HINSTANCE module, DWORD reason, LPVOID reserved);

PLATFORM_API HMODULE LoadLibraryW(LPCWSTR fileName);
PLATFORM_API HMODULE LoadLibraryA(LPCSTR fileName);
PLATFORM_API BOOL FreeLibrary(HMODULE module);
PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
PLATFORM_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR moduleName);

// ---- Threads and time
// -----------------------------------------------------------------------------
#define STILL_ACTIVE 259
#define CREATE_SUSPENDED 0x00000004

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);

// A thread handle is signalled (WaitForSingleObject) once the thread has ended and the windows
// and message queue it owned are gone. A thread made with CREATE_SUSPENDED runs its routine
// once ResumeThread brought its suspend count to zero.
PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize,
                                 LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                                 LPDWORD threadId);
PLATFORM_API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
PLATFORM_API DWORD GetThreadId(HANDLE thread);
// Both return the previous suspend count, or (DWORD)-1 with the last error. SuspendThread
// suspends a thread that has not started its routine yet, or the calling thread itself (which
// then waits in the call until resumed); a thread running elsewhere cannot be stopped safely
// at an arbitrary point and is refused with ERROR_NOT_SUPPORTED. Above 127 suspensions it
// fails with ERROR_SIGNAL_REFUSED.
PLATFORM_API DWORD SuspendThread(HANDLE thread);
PLATFORM_API DWORD ResumeThread(HANDLE thread);
PLATFORM_API DWORD GetCurrentThreadId(void);
PLATFORM_API void Sleep(DWORD milliseconds);
PLATFORM_API DWORD GetTickCount(void);

}  // extern "C"
