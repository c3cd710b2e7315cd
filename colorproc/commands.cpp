// IPControl: the printer's command language. Writes the job, sheet, plane and sheet-end commands
// and creates and frees the job context.
#include <array>
#include <initializer_list>

#include "colorproc/imageprocessor.h"
#include "colorproc/printer_commands.h"
#include "jobcontext.h"
#include "platform/kernel.h"

namespace {

using namespace printercommands;

// Writes one command after another at the start of the caller's output buffer.
class CommandWriter {
  public:
    // The buffer's size is not known here, so the caller must provide room for the longest command
    // sequence it requests. A null buffer is accepted as long as nothing is written.
    explicit CommandWriter(BYTE *output) : start_(output), cursor_(output) {}
    void Command(BYTE code) {
        *cursor_++ = kEscape;
        *cursor_++ = code;
    }
    void Byte(BYTE value) { *cursor_++ = value; }
    // Numbers go to the printer little-endian, whatever the machine.
    void Word(SHORT value) {
        // Going through the unsigned type keeps the bit pattern of negative values: -2 becomes
        // 0xFFFE and is sent as FE, then FF.
        const WORD bits = static_cast<WORD>(value);
        *cursor_++ = static_cast<BYTE>(bits & 0xFF);
        *cursor_++ = static_cast<BYTE>(bits >> 8);
    }
    DWORD Written() const { return static_cast<DWORD>(cursor_ - start_); }

  private:
    BYTE *start_;
    BYTE *cursor_;
};

// These tie the sizes callers see to the printer's own constants. They compare constants only and
// do not count what the handlers write, so a handler that gains a command needs its size changed
// too.
static_assert(kSheetSetupBytes == IP_SHEET_SETUP_BYTES &&
              kPlaneHeaderBytes == IP_PLANE_HEADER_BYTES);
static_assert(kCommandBytes == IP_JOB_START_BYTES && kCommandBytes == IP_SHEET_END_BYTES);

// Maps the separation setting to an image count through kImagesPerSheet. A negative or too large
// setting yields 1 and never reaches the table.
BYTE ImagesPerSheet(SHORT separate) {
    if (separate < 0 || separate >= static_cast<SHORT>(std::size(kImagesPerSheet)))
        return 1;
    return kImagesPerSheet[static_cast<size_t>(separate)];
}

// What a request needs from the caller beyond the control record and the byte count.
enum class Needs { Nothing, Output, OutputAndParams };

using RequestHandler = BOOL (*)(IP_CONTROL *control, CommandWriter &writer,
                                const IP_PARAMS *params);

// Only forgets the handle and frees nothing; releasing a context is EndJob's work.
BOOL ClearJobContext(IP_CONTROL *control, CommandWriter &, const IP_PARAMS *) {
    control->JobContext = nullptr;
    return TRUE;
}

BOOL NoCommand(IP_CONTROL *, CommandWriter &, const IP_PARAMS *) {
    return TRUE;
}

// Allocates before writing, so a failed allocation leaves the control record and the output
// untouched. GHND zeroes the record, and EndJob relies on this to tell which handles were never
// filled in.
BOOL StartJob(IP_CONTROL *control, CommandWriter &writer, const IP_PARAMS *) {
    HGLOBAL context = GlobalAlloc(GHND, sizeof(colorproc::JobContextRecord));
    if (context == nullptr)
        return FALSE;
    control->JobContext = context;
    writer.Command(kJobStart);
    return TRUE;
}

// Frees the job context with the colour adjustment's table and the line buffers that IPProc may
// have hung into it.
BOOL EndJob(IP_CONTROL *control, CommandWriter &, const IP_PARAMS *) {
    if (control->JobContext != nullptr) {
        auto *context = static_cast<colorproc::JobContextRecord *>(GlobalLock(control->JobContext));
        if (context != nullptr) {
            // These handles are read from the context record, so they have to be freed while it is
            // still locked and before it is freed itself.
            for (HGLOBAL *held : {&context->toneTable, &context->rings}) {
                if (*held != nullptr)
                    GlobalFree(*held);
                *held = nullptr;
            }
            GlobalUnlock(control->JobContext);
        }
        GlobalFree(control->JobContext);
    }
    // With the handle cleared, a repeated end of job skips the freeing and still succeeds.
    control->JobContext = nullptr;
    return TRUE;
}

// Writes 17 bytes: six two-byte commands and five single-byte values, each value directly after
// the command it belongs to except the closing 0.
BOOL StartSheet(IP_CONTROL *, CommandWriter &writer, const IP_PARAMS *params) {
    writer.Command(kSheetBegin);
    writer.Command(kSheetFormat);
    writer.Byte(params->PaperId == IP_PAPER_SECOND_FORMAT ? kSheetFormatSecond : kSheetFormatFirst);
    writer.Command(kCopies);
    // Only the low byte is sent, so counts from 0 to 255 pass unchanged.
    writer.Byte(static_cast<BYTE>(params->Copies & 0xFF));
    writer.Command(kImages);
    writer.Byte(ImagesPerSheet(params->Separate));
    writer.Command(kOvercoat);
    writer.Byte(params->Overcoat != 0 ? kOvercoatOn : kOvercoatOff);
    writer.Command(kSheetSetupEnd);
    writer.Byte(0);
    return TRUE;
}

// Writes 11 bytes: the command, the plane number and four little-endian words for position and
// size.
BOOL PlaneHeader(IP_CONTROL *, CommandWriter &writer, const IP_PARAMS *params) {
    writer.Command(kPlane);
    writer.Byte(static_cast<BYTE>(params->PlaneNumber & 0xFF));
    writer.Word(params->PlaneX);
    writer.Word(params->PlaneY);
    writer.Word(params->PlaneWidth);
    writer.Word(params->PlaneLines);
    return TRUE;
}

BOOL EndSheet(IP_CONTROL *, CommandWriter &writer, const IP_PARAMS *) {
    writer.Command(kSheetEnd);
    return TRUE;
}

// The needs are checked by IPControl before the handler runs, which is why handlers use the writer
// and params without null tests.
struct RequestRow {
    RequestHandler handler;
    Needs needs;
};

// Indexed by request code; row 0 is no request.
constexpr std::array<RequestRow, 10> kRequests = {{
    {nullptr, Needs::Nothing},
    {ClearJobContext, Needs::Nothing},      // IP_REQUEST_LOAD
    {StartJob, Needs::Output},              // IP_REQUEST_START_JOB
    {StartSheet, Needs::OutputAndParams},   // IP_REQUEST_START_SHEET
    {NoCommand, Needs::Nothing},            // IP_REQUEST_END_PAGE
    {EndJob, Needs::Nothing},               // IP_REQUEST_END_JOB
    {ClearJobContext, Needs::Nothing},      // IP_REQUEST_UNLOAD
    {NoCommand, Needs::Nothing},            // IP_REQUEST_RESERVED
    {PlaneHeader, Needs::OutputAndParams},  // IP_REQUEST_PLANE_HEADER
    {EndSheet, Needs::Output},              // IP_REQUEST_END_SHEET
}};
// Catches a missing or extra row, but not rows in the wrong order.
static_assert(kRequests.size() == IP_REQUEST_END_SHEET + 1);

}  // namespace

// Looks up the request's row, checks the pointers it needs and runs its handler. The byte count is
// set only on success, and is 0 for requests that write no command.
DRIVER_EXPORT BOOL IPControl(IP_CONTROL *control, DWORD request, BYTE *output, DWORD *byteCount,
                             const IP_PARAMS *params) {
    if (control == nullptr || byteCount == nullptr)
        return FALSE;
    // Row 0 has a null handler, so it must be turned away before the call below.
    if (request == 0 || request >= kRequests.size())
        return FALSE;
    const RequestRow &row = kRequests[request];
    if (row.needs != Needs::Nothing && output == nullptr)
        return FALSE;
    if (row.needs == Needs::OutputAndParams && params == nullptr)
        return FALSE;
    CommandWriter writer(output);
    if (!row.handler(control, writer, params))
        return FALSE;
    *byteCount = writer.Written();
    return TRUE;
}
