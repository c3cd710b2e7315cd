// Plays the status monitor for the emulator's tests: reads its command line as the monitor does,
// opens the status block and its mutex by the mapping name, acknowledges pending errors as the
// monitor does once it has reported them, and (when asked) requests the abort as soon as the
// control bit allows it. Everything it sees goes, one line each, to the file named by
// R42_MONITOR_DOUBLE_RECORD. It runs until it is ended.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "jobmonitor/status_block.h"
#include "platform/kernel.h"
#include "platform/text.h"

int main(int argc, char **argv) {
    const char *recordPath = std::getenv("R42_MONITOR_DOUBLE_RECORD");
    if (argc != 2 || !recordPath)
        return 2;
    FILE *record = std::fopen(recordPath, "w");
    if (!record)
        return 2;
    const std::string commandLine = argv[1];
    std::fprintf(record, "command %s\n", commandLine.c_str());
    std::fflush(record);
    const std::u16string mapping =
        platform::Utf8ToWide(commandLine.substr(0, commandLine.find(STATUS_COMMAND_MAPPING_END)));
    HANDLE mutex = CreateMutexW(nullptr, FALSE, (STATUS_MUTEX_PREFIX + mapping).c_str());
    HANDLE block = OpenFileMappingW(FILE_MAP_WRITE, FALSE, mapping.c_str());
    auto *status = block
                       ? static_cast<STATUS_BLOCK *>(MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, 0))
                       : nullptr;
    if (!mutex || !status) {
        std::fprintf(record, "no block\n");
        return 1;
    }
    const bool abort = std::getenv("R42_MONITOR_DOUBLE_ABORT") != nullptr;
    bool abortRequested = false;
    for (;;) {
        if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0)
            return 1;
        if (status->Flags & STATUS_FLAG_ERROR_PENDING) {
            std::fprintf(record, "error %04X kind %u page %u pass %u\n", status->ErrorCode,
                         status->StatusKind, status->Page, status->Pass);
            status->Flags &= static_cast<BYTE>(~STATUS_FLAG_ERROR_PENDING);
        }
        if (abort && !abortRequested && status->JobId != 0 &&
            (status->Control & STATUS_CONTROL_MAY_ABORT) && status->Progress > 0) {
            status->Flags |= STATUS_FLAG_ABORT_REQUESTED;
            abortRequested = true;
            std::fprintf(record, "abort requested at page %u pass %u\n", status->Page,
                         status->Pass);
        }
        std::fflush(record);
        ReleaseMutex(mutex);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
