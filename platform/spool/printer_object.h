// An open printer handle and the job it may be sending.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/fileobject.h"
#include "kernel/handles.h"
#include "platform/spool.h"

namespace platform::spool {

// The job in progress on a printer handle: where its bytes go.
struct PortJob {
    DWORD id = 0;
    int output = -1;    // file or the program's standard input
    pid_t program = 0;  // the program at a PIPE: port, 0 for a file
    // The program's own writer at an "APP:" port, with its context.
    PLATFORM_PORT_WRITER writer = nullptr;
    void *writerContext = nullptr;
    DWORD timeout = 0;  // milliseconds the program may take no byte, or take to end
    bool failed = false;
    // What the port took so far; a file port may still hold the last of it in `gathered`.
    ULONGLONG bytesSent = 0;
    // A file port's bytes not yet written: the driver hands pieces of at most 0x7FFF bytes, and
    // a write call per piece costs the file system more than the bytes themselves. Written when
    // full and when the job ends; a program port is written piece by piece as it reads.
    std::vector<BYTE> gathered;
    // A file port's open file: it holds the file's place in the process's table of open files
    // (others may read it, not write or delete it) until the job ends.
    std::shared_ptr<FileObject> file;
};

// Every call reads the database afresh by the printer's name, so a printer changed by another
// program is seen as it is now.
class PrinterObject : public KernelObject {
  public:
    explicit PrinterObject(std::u16string name)
        : KernelObject(ObjectKind::Printer), name(std::move(name)) {}
    ~PrinterObject() override;  // a job still open is abandoned
    std::u16string name;
    PortJob job;
};

// Ends a job: closes its output and waits for its program (an abandoned job's program is ended).
// False when the job failed, the program failed or had to be ended; `error` then tells why
// (ERROR_TIMEOUT: the program did not end within the port timeout).
bool FinishJob(PortJob &job, DWORD *error = nullptr);

}  // namespace platform::spool
