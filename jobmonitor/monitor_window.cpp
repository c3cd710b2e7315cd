// The status monitor's main window, dialog and worker.
//
// The worker polls the status block under its named mutex, acts on the block (the abort
// request, acknowledging errors, the error message boxes) and copies it. It never touches the
// dialog's windows: it hands each copy to the dialog's own thread with a posted message, so
// the dialog's thread may wait for the worker to end (when the dialog is destroyed) without
// either waiting for the other.
#include "monitor_window.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "jobmonitor/status_block.h"
#include "monitor_rules.h"
#include "monitor_trace.h"
#include "platform/resource.h"
#include "platform/text.h"
#include "resource_ids.h"

namespace jobmonitor {

namespace {

// The worker's snapshot is ready for the dialog.
constexpr UINT kSnapshotMessage = WM_APP + 1;
// While the worker waits for the next poll it looks this often whether it is to stop.
constexpr DWORD kStopCheck = 20;
// The reference picture: its BITMAPINFOHEADER follows the 14-byte file header.
constexpr char16_t kReferencePicture[] = u"\\RED.BMP";
constexpr LONG kInfoHeaderOffset = 14;
// The header is read whole; ReadPictureSize() takes the width at byte 4 and the height at byte 8
// of it.
constexpr DWORD kInfoHeaderSize = 40;
// The picture's shadow and frame lie this far from its centred place.
constexpr int kShadowOffset = 4;

// Atomic so that MonitorDialog() and MainWindow() can be called from any thread. Both are null
// while their window is not in use.
std::atomic<HWND> gDialog{nullptr}, gMainWindow{nullptr};

// Everything one dialog needs, allocated by InitDialog() and deleted by DestroyState() once the
// worker has ended. The worker holds a plain pointer to it, so it must not be freed earlier.
struct MonitorState {
    HINSTANCE instance = nullptr;
    HWND dialog = nullptr;
    const CommandLine *command = nullptr;
    Trace *trace = nullptr;
    DWORD pollPeriod = 1000;

    HANDLE mutex = nullptr, mapping = nullptr, worker = nullptr;
    DWORD workerId = 0;
    // Set by DestroyState(). The worker looks at it in its main loop and while it waits for the
    // mutex.
    std::atomic<bool> stop{false};

    // Written by the worker, taken by the dialog's thread, under `latestLock`.
    std::mutex latestLock;
    // Holds just the newest poll. If the dialog falls behind, older snapshots are overwritten and
    // skipped, not queued.
    STATUS_BLOCK latest{};
    // The worker's own.
    DWORD lastJobSeen = 0;
    // Limits the message boxes to one per job; Poll() clears it when the job changes.
    bool errorReported = false;
    // The dialog thread's copy and what it shows.
    STATUS_BLOCK snapshot{};
    // The progress at the last repaint. TakeSnapshot() compares against it, so an unchanged value
    // does not repaint the controls each poll.
    DWORD lastProgressDrawn = 0;
    DWORD shownPage = 1, shownPass = STATUS_PASS_RED;
    // False until the first TakePageAndPass(), and true from then on, so the command line's name
    // does not come back.
    bool nameFromSnapshot = false;
    std::string defaultDocument;  // ANSI, from the command line

    // Set by the button (dialog thread), read and cleared by the worker; `refreshTexts` tells
    // the dialog that the worker left the aborting state.
    std::atomic<bool> abortPending{false}, aborting{false}, refreshTexts{false};

    int pictureWidth = 0, pictureHeight = 0, planes = 0, bitsPerPixel = 0;
    HBRUSH red = nullptr, green = nullptr, blue = nullptr, face = nullptr, shadow = nullptr,
           white = nullptr;
    // Indexed by pass - 1, in the order red, green, blue.
    HBITMAP passBitmaps[3] = {};
    HBITMAP offscreen = nullptr;
    // The picture control's own procedure. Being non-null also tells DestroyState() that there is
    // a replacement to undo.
    WNDPROC pictureProcedure = nullptr;
};

// Null before InitDialog() has stored the state and after DestroyState() has cleared it, so
// callers handling messages have to test it.
MonitorState *StateOf(HWND dialog) {
    return reinterpret_cast<MonitorState *>(GetWindowLongPtrW(dialog, DWLP_USER));
}

std::u16string LoadText(HINSTANCE instance, UINT id) {
    WCHAR buffer[128];
    // The buffer cuts longer strings at 127 characters. A missing string has length 0 and gives an
    // empty text.
    const INT length = LoadStringW(instance, id, buffer, 128);
    return std::u16string(buffer, static_cast<size_t>(std::max<INT>(length, 0)));
}

std::u16string AnsiToWide(const std::string &ansi) {
    if (ansi.empty())
        return {};
    // One unit per byte is room enough, as a double-byte character uses two bytes and yields one
    // unit. A failed conversion returns 0 and leaves an empty text.
    std::u16string wide(ansi.size(), u'\0');
    const INT length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<INT>(ansi.size()),
                                           wide.data(), static_cast<INT>(wide.size()));
    wide.resize(static_cast<size_t>(std::max<INT>(length, 0)));
    return wide;
}

std::string WideToAnsi(const std::u16string &wide) {
    if (wide.empty())
        return {};
    // Two bytes per unit hold any text in a single-byte or double-byte code page. If the call
    // fails, the length is 0 and the result is empty.
    std::string ansi(wide.size() * 2, '\0');
    const INT length =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<INT>(wide.size()), ansi.data(),
                            static_cast<INT>(ansi.size()), nullptr, nullptr);
    ansi.resize(static_cast<size_t>(std::max<INT>(length, 0)));
    return ansi;
}

// Reads back what the control really holds, so the trace records the displayed text and not what
// was meant to be shown.
std::string ControlText(HWND dialog, INT id) {
    WCHAR buffer[128];
    const UINT length = GetDlgItemTextW(dialog, id, buffer, 128);
    return platform::WideToUtf8(std::u16string(buffer, length));
}

// ---- Texts ----------------------------------------------------------------------------------

void RefreshTexts(MonitorState &state) {
    // Both sources pass through the same shortening, which counts ANSI bytes, so the conversion to
    // wide text has to come after it. The field's size is passed as the limit because the name in
    // the block may lack a terminator.
    const std::string name =
        state.nameFromSnapshot
            ? ShownDocumentName(state.snapshot.DocumentName, sizeof state.snapshot.DocumentName)
            : ShownDocumentName(state.defaultDocument.data(), state.defaultDocument.size());
    SetDlgItemTextW(state.dialog, IDC_DOCUMENT_NAME, AnsiToWide(name).c_str());

    std::u16string pages = LoadText(state.instance, IDS_NO_PASS);
    // Page 0 shows the text for no pass; page 3 shows "3 " followed by the page string.
    if (state.shownPage != 0) {
        char number[16];
        std::snprintf(number, sizeof number, "%u ", static_cast<unsigned>(state.shownPage));
        pages = platform::Utf8ToWide(number) + LoadText(state.instance, IDS_PAGE);
    }
    SetDlgItemTextW(state.dialog, IDC_PAGE_COUNT, pages.c_str());
    SetDlgItemTextW(
        state.dialog, IDC_PROGRESS_TEXT,
        LoadText(state.instance, ProgressTextId(state.shownPass, state.aborting)).c_str());
}

void TakePageAndPass(MonitorState &state) {
    // The fields have to be set before RefreshTexts(), which builds the three texts from them.
    state.shownPage = state.snapshot.Page;
    state.shownPass = state.snapshot.Pass;
    state.nameFromSnapshot = true;
    RefreshTexts(state);
}

void TraceDisplay(MonitorState &state, bool repainted) {
    if (!state.trace)
        return;
    const std::string picture = repainted ? state.trace->Picture(state.dialog) : "";
    // Uses the same conditions as DrawProgressBar(), so the logged value is -1 exactly when the
    // bar is left empty.
    const int percent =
        state.aborting || !DrawnPass(state.snapshot.Pass)
            ? -1
            : ProgressPercent(state.snapshot.Progress, state.snapshot.ProgressTotal);
    state.trace->Line("display job=" + std::to_string(state.snapshot.JobId) + " pass=" +
                      std::to_string(state.snapshot.Pass) + " bar=" + std::to_string(percent) +
                      " picture=" + (picture.empty() ? "-" : picture) +
                      " | document=" + ControlText(state.dialog, IDC_DOCUMENT_NAME) +
                      " | pages=" + ControlText(state.dialog, IDC_PAGE_COUNT) +
                      " | progress=" + ControlText(state.dialog, IDC_PROGRESS_TEXT));
}

// ---- Drawing --------------------------------------------------------------------------------

HBRUSH PassBrush(const MonitorState &state, int pass) {
    // `pass` has to be a result of DrawnPass(). Index 0 has no brush, and DrawProgressBar()
    // returns before asking for it.
    const HBRUSH brushes[] = {nullptr, state.red, state.green, state.blue};
    return brushes[pass];
}

void DrawProgressBar(const MonitorState &state, const DRAWITEMSTRUCT &item) {
    // The background is painted before any test, so that a bar from an earlier state is erased
    // when there is nothing to show now.
    FillRect(item.hDC, &item.rcItem, state.white);
    const int pass = DrawnPass(state.snapshot.Pass);
    const int percent = ProgressPercent(state.snapshot.Progress, state.snapshot.ProgressTotal);
    if (state.aborting || pass == 0 || percent < 0)
        return;
    RECT filled = item.rcItem;
    // A bar 200 pixels wide at 45 percent is filled for 200 * 45 / 100 = 90 pixels.
    filled.right = filled.left + (item.rcItem.right - item.rcItem.left) * percent / 100;
    FillRect(item.hDC, &filled, PassBrush(state, pass));
    char label[16];
    std::snprintf(label, sizeof label, "%d%%", percent);
    const std::u16string text = platform::Utf8ToWide(label);
    RECT area = item.rcItem;
    // Transparent mode lets the colour show behind the label's letters. The old mode is put back
    // because the device context belongs to the caller.
    const INT oldMode = SetBkMode(item.hDC, TRANSPARENT);
    DrawTextW(item.hDC, text.c_str(), -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SetBkMode(item.hDC, oldMode);
}

// Copies a whole bitmap onto a rectangle of `dc`.
void DrawBitmap(HDC dc, HDC scratch, HBITMAP bitmap, const RECT &to, int width) {
    BITMAP info{};
    // A width of 0 ends here, which covers both the very start of a pass and a picture whose size
    // could not be read.
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info) || width <= 0)
        return;
    HGDIOBJ old = SelectObject(scratch, bitmap);
    // COLORONCOLOR drops surplus pixels when shrinking instead of combining them with their
    // neighbours.
    SetStretchBltMode(dc, COLORONCOLOR);
    // The part shown is the same part of the picture, whatever the picture's own size.
    const int sourceWidth = static_cast<int>(static_cast<long long>(info.bmWidth) * width /
                                             std::max<LONG>(to.right - to.left, 1));
    StretchBlt(dc, to.left, to.top, width, to.bottom - to.top, scratch, 0, 0, sourceWidth,
               info.bmHeight, SRCCOPY);
    // A bitmap can be selected into only one device context at a time, and ComposePicture() uses
    // this scratch context for two bitmaps in turn.
    SelectObject(scratch, old);
}

// Needs a ProgressTotal other than 0, since it divides by it; PictureProcedure() checks that
// first. Everything is drawn into the off-screen bitmap and copied over in one step, so no
// half-drawn state is visible.
void ComposePicture(const MonitorState &state, HDC target, const RECT &control) {
    HDC canvas = CreateCompatibleDC(target), scratch = CreateCompatibleDC(target);
    HGDIOBJ old = SelectObject(canvas, state.offscreen);
    FillRect(canvas, &control, state.face);
    RECT frame = {0, 0, state.pictureWidth, state.pictureHeight};
    // In a control 100 wide, a picture 80 wide starts at 10. The frame then moves to 6 and the
    // shadow to 14, leaving 8 pixels of shadow visible on the right.
    OffsetRect(&frame, (control.right - state.pictureWidth) / 2,
               (control.bottom - state.pictureHeight) / 2);
    RECT shadow = frame;
    OffsetRect(&shadow, kShadowOffset, kShadowOffset);
    FillRect(canvas, &shadow, state.shadow);
    OffsetRect(&frame, -kShadowOffset, -kShadowOffset);
    FillRect(canvas, &frame, state.shadow);

    const int pass = DrawnPass(state.snapshot.Pass);
    const DWORD total = state.snapshot.ProgressTotal;
    // A remainder of 0 stands for a complete pass, not for an empty one.
    const unsigned long long done =
        state.snapshot.Progress % total ? state.snapshot.Progress % total : total;
    const int frameWidth = frame.right - frame.left;
    // With 150 of 600 done and a frame of 200, this is 25 percent, so 50 pixels. Working in whole
    // percent keeps the picture in step with the number on the bar.
    const int builtWidth = static_cast<int>(done * 100 / total * frameWidth / 100);
    // The layer below is what earlier passes left: blank paper for the first pass, otherwise the
    // finished picture of the pass before. In pass 2 that is passBitmaps[0].
    if (pass == STATUS_PASS_RED)
        FillRect(canvas, &frame, state.white);
    else if (pass != 0)
        DrawBitmap(canvas, scratch, state.passBitmaps[pass - 2], frame, frameWidth);
    // The current pass covers the layer below from the left edge up to the built width.
    if (pass != 0)
        DrawBitmap(canvas, scratch, state.passBitmaps[pass - 1], frame, builtWidth);

    BitBlt(target, 0, 0, control.right, control.bottom, canvas, 0, 0, SRCCOPY);
    // The off-screen bitmap must leave the canvas before the canvas is deleted; it is kept for the
    // next paint.
    SelectObject(canvas, old);
    DeleteDC(scratch);
    DeleteDC(canvas);
}

// The picture control paints the print while a pass is under way, and as a plain static
// otherwise.
LRESULT PictureProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The state hangs on the dialog, not on this control, hence the step to the parent.
    MonitorState *state = StateOf(GetParent(window));
    if (!state)
        return DefWindowProcW(window, message, wParam, lParam);
    // ComposePicture() depends on these tests: a total of 0 would divide by zero. Other messages,
    // and painting while nothing is printed or an abort is under way, go to the control's own
    // procedure.
    const bool drawing = message == WM_PAINT && state->snapshot.Progress != 0 &&
                         state->snapshot.ProgressTotal != 0 && !state->aborting && state->offscreen;
    if (!drawing)
        return CallWindowProcW(state->pictureProcedure, window, message, wParam, lParam);
    PAINTSTRUCT paint;
    // BeginPaint also marks the area as painted; without it the system would keep sending
    // WM_PAINT.
    HDC dc = BeginPaint(window, &paint);
    RECT control;
    GetClientRect(window, &control);
    ComposePicture(*state, dc, control);
    EndPaint(window, &paint);
    return 0;
}

// Repaints a control and a strip of the dialog around it at once.
void RepaintAround(HWND dialog, INT id, int margin) {
    HWND control = GetDlgItem(dialog, id);
    RECT area;
    GetWindowRect(control, &area);
    // The rectangle arrives in screen coordinates, while RedrawWindow expects those of the dialog.
    // A RECT is converted as two points.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&area), 2);
    area.left -= margin;
    area.top -= margin;
    // RDW_ALLCHILDREN is needed because the controls draw the content, not the dialog.
    // RDW_UPDATENOW paints before the call returns, so a trace picture taken afterwards shows the
    // new state.
    RedrawWindow(dialog, &area, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// ---- The display update on the dialog's thread ----------------------------------------------

void TakeSnapshot(MonitorState &state) {
    {
        // Held for the copy alone, so the worker is not kept waiting while the dialog paints.
        std::lock_guard<std::mutex> hold(state.latestLock);
        state.snapshot = state.latest;
    }
    bool changed = false;
    // Reading and clearing in one step means that a request set by the worker in between is not
    // lost.
    if (state.refreshTexts.exchange(false)) {
        TakePageAndPass(state);
        changed = true;
    }
    const STATUS_BLOCK &block = state.snapshot;
    const bool aborting = state.aborting;
    // Nothing to draw, or the same progress as last time: the controls are left alone. While
    // aborting, an unchanged progress still goes on to the repaint.
    if (block.Progress == 0 || block.ProgressTotal == 0 ||
        (block.Progress == state.lastProgressDrawn && !aborting)) {
        // The texts may have been refreshed above even though nothing is repainted, so that is
        // logged without a picture.
        if (changed)
            TraceDisplay(state, false);
        return;
    }
    state.lastProgressDrawn = block.Progress;
    // The texts are brought up to date before the repaint, so the traced picture and the logged
    // texts belong to the same snapshot.
    if (block.Page != state.shownPage || block.Pass != state.shownPass || aborting)
        TakePageAndPass(state);
    RepaintAround(state.dialog, IDC_PROGRESS_BAR, 1);
    RepaintAround(state.dialog, IDC_PICTURE, 3);
    TraceDisplay(state, true);
}

// ---- The worker ---------------------------------------------------------------------------

void ReportError(MonitorState &state, const STATUS_BLOCK &block) {
    const char16_t *message = ErrorMessage(block.ErrorCode, block.StatusKind);
    // A code without a message opens no box. Poll() still counts it as reported and acknowledges
    // it.
    if (message)
        MessageBoxW(state.dialog, message, kErrorTitle, MB_OK);
}

// One poll, steps in the order the block's writer expects them; false when the block cannot
// be mapped any more.
bool Poll(MonitorState &state, STATUS_BLOCK &copy) {
    // The block is mapped anew for each poll, so each way out of this function below has to unmap
    // it.
    auto *block = static_cast<STATUS_BLOCK *>(
        MapViewOfFile(state.mapping, FILE_MAP_WRITE, 0, 0, sizeof(STATUS_BLOCK)));
    if (!block)
        return false;
    // An abandoned mutex hands over a block its writer may have left half written; every field
    // is read as untrusted anyway, so the poll goes on.
    // The wait has no time-out, but it gives way when the dialog closes: a writer that keeps
    // the mutex must not keep the monitor from ending.
    DWORD waited = WAIT_TIMEOUT;
    while (waited == WAIT_TIMEOUT && !state.stop)
        waited = WaitForSingleObject(state.mutex, kStopCheck);
    // The mutex is not held here, because the dialog is closing or the wait failed. The block is
    // left untouched and nothing is released.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        UnmapViewOfFile(block);
        return true;
    }
    // lastJobSeen still holds the job of the previous poll, since Worker() updates it after this
    // call. Job id 0 counts as a change each time.
    const bool jobChanged = block->JobId == 0 || block->JobId != state.lastJobSeen;
    // A request made while the block does not allow an abort stays pending and is tried again at
    // each poll. Once written it is cleared, so it is passed on once per click.
    if (state.aborting && state.abortPending && (block->Control & STATUS_CONTROL_MAY_ABORT)) {
        block->Flags |= STATUS_FLAG_ABORT_REQUESTED;
        state.abortPending = false;
    }
    // An abort ends with its job: after a change from job 7 to job 8, the dialog returns to the
    // normal texts and drawing.
    if (state.aborting && jobChanged) {
        state.aborting = false;
        state.abortPending = false;
        state.refreshTexts = true;
    }
    // A new job re-arms reporting before its own error is looked at, so that error is shown.
    if (state.errorReported && jobChanged)
        state.errorReported = false;
    if (block->Flags & STATUS_FLAG_ERROR_PENDING) {
        // The abort flag may have been set a few lines above, so an error arriving together with
        // the user's abort opens no box.
        if (!state.errorReported && !(block->Flags & STATUS_FLAG_ABORT_REQUESTED)) {
            ReportError(state, *block);
            state.errorReported = true;
        }
        // Acknowledged in every case: the writer waits for it, also for a second error of a
        // job that is reported once.
        block->Flags &= static_cast<BYTE>(~STATUS_FLAG_ERROR_PENDING);
    }
    // Copied after the changes above and before the release, so the dialog gets the flags as this
    // poll left them and the writer cannot alter the block midway.
    std::memcpy(&copy, block, sizeof copy);
    ReleaseMutex(state.mutex);
    UnmapViewOfFile(block);
    return true;
}

DWORD Worker(LPVOID parameter) {
    MonitorState &state = *static_cast<MonitorState *>(parameter);
    auto *copy = new (std::nothrow) STATUS_BLOCK;
    if (!copy)
        return 0;
    // Lets the first poll run at once; lastPoll has no meaningful value until then.
    bool first = true;
    DWORD lastPoll = 0;
    while (!state.stop) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 32.
        const DWORD elapsed = GetTickCount() - lastPoll;
        if (!first && elapsed < state.pollPeriod) {
            // Sleeps in pieces of at most 20 ms so that a stop request is noticed soon, even with
            // a poll period of a minute.
            Sleep(std::min(kStopCheck, state.pollPeriod - elapsed));
            continue;
        }
        first = false;
        if (!Poll(state, *copy)) {
            // The dialog stays with its last display.
            CloseHandle(state.mapping);
            // Cleared so that DestroyState() does not close the same handle again.
            state.mapping = nullptr;
            break;
        }
        lastPoll = GetTickCount();
        // Has to follow Poll(), which compares the block's job with the one from the poll before.
        state.lastJobSeen = copy->JobId;
        {
            std::lock_guard<std::mutex> hold(state.latestLock);
            state.latest = *copy;
        }
        // The message carries no data. The dialog fetches `latest` itself, so a message handled
        // late still picks up the newest snapshot.
        PostMessageW(state.dialog, kSnapshotMessage, 0, 0);
    }
    delete copy;
    return 0;
}

// ---- The dialog -----------------------------------------------------------------------------

void PlaceBottomRight(HWND dialog) {
    RECT work, window;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(dialog, &window);
    // With a work area ending at 1920 and a window 300 wide, the left edge is 1620. SWP_NOSIZE
    // makes the two zeros for the size irrelevant.
    SetWindowPos(dialog, HWND_TOPMOST, work.right - (window.right - window.left),
                 work.bottom - (window.bottom - window.top), 0, 0, SWP_NOSIZE);
}

// The drawn picture's size from the header of the reference picture; 0 x 0 without it.
void ReadPictureSize(MonitorState &state) {
    WCHAR folder[MAX_PATH];
    // A result of MAX_PATH or more is the length that would be needed, not text in the buffer, so
    // it cannot be used as a path.
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    const std::u16string path = std::u16string(folder, length) + kReferencePicture;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    BYTE header[kInfoHeaderSize];
    DWORD read = 0;
    // The size is taken only if the whole header was read; a shorter file leaves it at 0 x 0.
    if (SetFilePointer(file, kInfoHeaderOffset, nullptr, FILE_BEGIN) == kInfoHeaderOffset &&
        ReadFile(file, header, sizeof header, &read, nullptr) && read == sizeof header) {
        LONG width, height;
        std::memcpy(&width, header + 4, 4);
        std::memcpy(&height, header + 8, 4);
        // A bottom-up picture has a negative height; a size past the screen is nonsense.
        constexpr LONG kLargest = 4096;
        state.pictureWidth = static_cast<int>(std::clamp<LONG>(width, 0, kLargest));
        // A height of -600 counts as 600 and one of 10000 as 4096. INT32_MIN is handled apart
        // because its absolute value does not fit the type.
        state.pictureHeight = static_cast<int>(
            std::clamp<LONG>(height == INT32_MIN ? 0 : std::abs(height), 0, kLargest));
    }
    CloseHandle(file);
}

// Returns false if even one object is missing. Those already created stay in the state and are
// deleted by DestroyState().
bool CreateDrawingObjects(MonitorState &state) {
    state.red = CreateSolidBrush(RGB(255, 0, 0));
    state.green = CreateSolidBrush(RGB(0, 255, 0));
    state.blue = CreateSolidBrush(RGB(0, 0, 255));
    state.face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    state.shadow = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    state.white = CreateSolidBrush(RGB(255, 255, 255));
    const UINT bitmaps[] = {IDB_RED_PASS, IDB_GREEN_PASS, IDB_BLUE_PASS};
    for (int i = 0; i < 3; ++i)
        state.passBitmaps[i] = LoadBitmapW(state.instance, MAKEINTRESOURCEW(bitmaps[i]));
    RECT control{};
    GetClientRect(GetDlgItem(state.dialog, IDC_PICTURE), &control);
    HDC screen = GetDC(state.dialog);
    state.planes = GetDeviceCaps(screen, PLANES);
    state.bitsPerPixel = GetDeviceCaps(screen, BITSPIXEL);
    // Made from the dialog's own device context to get its colour format. At least 1 x 1 is asked
    // for, in case the control has no area.
    state.offscreen = CreateCompatibleBitmap(screen, std::max<LONG>(control.right, 1),
                                             std::max<LONG>(control.bottom, 1));
    ReleaseDC(state.dialog, screen);
    return state.red && state.green && state.blue && state.face && state.shadow && state.white &&
           state.passBitmaps[0] && state.passBitmaps[1] && state.passBitmaps[2] && state.offscreen;
}

// `state` may be null when its own allocation failed. Cleanup is left to the WM_DESTROY that
// follows the end of the dialog, so the caller has to return straight away and must not free
// anything.
void Fail(MonitorState *state, HWND dialog, const char *step) {
    if (state && state->trace)
        state->trace->Line(std::string("failed ") + step);
    EndDialog(dialog, 0);
}

void InitDialog(HWND dialog, const CommandLine *command, Trace *trace) {
    ShowWindow(dialog, SW_HIDE);
    auto *state = new (std::nothrow) MonitorState;
    if (!state) {
        Fail(nullptr, dialog, "memory");
        return;
    }
    state->instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE));
    state->dialog = dialog;
    state->command = command;
    state->trace = trace;
    state->pollPeriod = PollPeriod();
    // Matches the initial shownPage and shownPass. Progress is still 0, so neither the bar nor the
    // picture draws anything before the first poll.
    state->snapshot.Pass = STATUS_PASS_RED;
    state->snapshot.Page = 1;
    state->defaultDocument = WideToAnsi(command->document);
    // Stored before the remaining steps, so that a failure in any of them finds the state again in
    // DestroyState().
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
    PlaceBottomRight(dialog);
    RefreshTexts(*state);
    ReadPictureSize(*state);
    if (!CreateDrawingObjects(*state)) {
        Fail(state, dialog, "drawing");
        return;
    }
    HWND picture = GetDlgItem(dialog, IDC_PICTURE);
    // Replaced only after the drawing objects exist. The previous procedure is kept for the
    // messages that PictureProcedure() passes on.
    state->pictureProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(picture, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PictureProcedure)));
    // The bar is a list box with one item; drawing that item is what brings WM_DRAWITEM to the
    // dialog.
    SendDlgItemMessageW(dialog, IDC_PROGRESS_BAR, LB_ADDSTRING, 0, 0);

    // The mutex name is derived from the mapping name, so each status block has its own mutex.
    // CreateMutexW opens the existing one if the writer has already made it, and FALSE means it is
    // not taken here.
    const std::u16string mutexName = STATUS_MUTEX_PREFIX + command->mapping;
    state->mutex = CreateMutexW(nullptr, FALSE, mutexName.c_str());
    if (!state->mutex) {
        Fail(state, dialog, "mutex");
        return;
    }
    // Opened, not created: if no block of that name exists, there is no job to watch and the
    // dialog ends.
    state->mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, command->mapping.c_str());
    if (!state->mapping) {
        Fail(state, dialog, "mapping");
        return;
    }
    // Started last because the worker uses the mutex, the mapping and the dialog straight away. If
    // no thread can be created, `worker` is null and DestroyState() skips the wait.
    state->worker = CreateThread(nullptr, 0, Worker, state, 0, &state->workerId);
    gDialog = dialog;
    if (trace) {
        RECT placed;
        GetWindowRect(dialog, &placed);
        const bool topmost = (GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        trace->Line(
            "opened picture=" + std::to_string(state->pictureWidth) + "x" +
            std::to_string(state->pictureHeight) + " right=" + std::to_string(placed.right) +
            " bottom=" + std::to_string(placed.bottom) + " topmost=" + (topmost ? "1" : "0"));
    }
}

// The order matters: the worker is ended first, then the handles it used are closed, then the
// drawing objects go, and the state itself is last.
void DestroyState(HWND dialog) {
    MonitorState *state = StateOf(dialog);
    if (!state)
        return;
    gDialog = nullptr;
    bool joined = false;
    if (state->worker) {
        state->stop = true;
        joined = WaitForSingleObject(state->worker, INFINITE) == WAIT_OBJECT_0;
        CloseHandle(state->worker);
    }
    // Null if the worker closed the mapping after a failed poll. Reading it here needs no lock,
    // because the worker has already ended.
    if (state->mapping)
        CloseHandle(state->mapping);
    if (state->mutex)
        CloseHandle(state->mutex);
    // WM_DESTROY reaches the dialog while its child windows still exist, so the control gets its
    // own procedure back before the state that PictureProcedure() needs is deleted.
    if (state->pictureProcedure)
        SetWindowLongPtrW(GetDlgItem(dialog, IDC_PICTURE), GWLP_WNDPROC,
                          reinterpret_cast<LONG_PTR>(state->pictureProcedure));
    for (HGDIOBJ object :
         {static_cast<HGDIOBJ>(state->red), static_cast<HGDIOBJ>(state->green),
          static_cast<HGDIOBJ>(state->blue), static_cast<HGDIOBJ>(state->face),
          static_cast<HGDIOBJ>(state->shadow), static_cast<HGDIOBJ>(state->white),
          static_cast<HGDIOBJ>(state->passBitmaps[0]), static_cast<HGDIOBJ>(state->passBitmaps[1]),
          static_cast<HGDIOBJ>(state->passBitmaps[2]), static_cast<HGDIOBJ>(state->offscreen)})
        if (object)
            DeleteObject(object);
    // The worker handle is already closed at this point; its value only tells whether there was a
    // thread.
    if (state->trace)
        state->trace->Line(std::string("closed worker=") +
                           (state->worker ? (joined ? "joined" : "lost") : "none"));
    // Cleared before the delete, so that a later message finds no state instead of a freed one.
    SetWindowLongPtrW(dialog, DWLP_USER, 0);
    delete state;
}

// Passed through DialogBoxParamW and read once in WM_INITDIALOG; the command line it points to has
// to outlive the dialog.
struct DialogStart {
    const CommandLine *command;
    Trace *trace;
};

INT_PTR MonitorDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // May be null: some messages, WM_MEASUREITEM among them, arrive before WM_INITDIALOG. The
    // cases that use the state test it first.
    MonitorState *state = StateOf(dialog);
    switch (message) {
        case WM_INITDIALOG: {
            const auto *start = reinterpret_cast<const DialogStart *>(lParam);
            InitDialog(dialog, start->command, start->trace);
            return TRUE;
        }
        case WM_MEASUREITEM: {
            auto *measure = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam);
            RECT client;
            if (HWND list = GetDlgItem(dialog, static_cast<INT>(measure->CtlID));
                list && GetClientRect(list, &client)) {
                // The single item is made as large as the list box's client area, so the bar fills
                // the whole control.
                measure->itemWidth = static_cast<UINT>(client.right);
                measure->itemHeight = static_cast<UINT>(std::max<LONG>(client.bottom, 1));
            }
            return TRUE;
        }
        case WM_DRAWITEM:
            if (state && wParam == IDC_PROGRESS_BAR)
                DrawProgressBar(*state, *reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
            return TRUE;
        case WM_COMMAND:
            if (state && LOWORD(wParam) == IDC_ABORT && HIWORD(wParam) == BN_CLICKED) {
                // Set before `aborting`, because the worker acts on a request only while aborting:
                // once it sees that state, the request is there too. The block itself is changed
                // by the next poll, not here.
                state->abortPending = true;
                state->aborting = true;
                RefreshTexts(*state);
                // With `aborting` set, these repaints empty the bar and return the picture control
                // to its plain look.
                RepaintAround(dialog, IDC_PROGRESS_BAR, 1);
                RepaintAround(dialog, IDC_PICTURE, 3);
                TraceDisplay(*state, false);
            }
            return TRUE;
        case kSnapshotMessage:
            if (state)
                TakeSnapshot(*state);
            return TRUE;
        case kClickAbortMessage:
            if (HWND button = GetDlgItem(dialog, IDC_ABORT)) {
                RECT area;
                GetClientRect(button, &area);
                // Clicks the middle of the button, so the request takes the same path through
                // WM_COMMAND as a user's click.
                PlatformClick(button, area.right / 2, area.bottom / 2);
            }
            return TRUE;
        case WM_DESTROY:
            DestroyState(dialog);
            return TRUE;
        default:
            return FALSE;
    }
}

// ---- The main window and the one-instance rule -------------------------------------------

struct MainStart {
    // Points into the caller of CreateMainWindow() and is read only while WM_CREATE is handled.
    const std::u16string *commandLine;
    Trace *trace;
};

// Front requests from later instances, counted in a shared block of this name.
constexpr char16_t kInstanceBlock[] = u"R42StMonInstance";
constexpr UINT_PTR kFrontTimer = 1;
// Kept open while the program runs: the named block, and with it the mark that an instance exists,
// lasts as long as a handle or a view of it.
HANDLE gInstanceMapping = nullptr;
std::atomic<DWORD> *gFrontRequests = nullptr;
// The count already acted on; a difference from the shared counter means a new request.
DWORD gFrontSeen = 0;
Trace *gTrace = nullptr;

LRESULT MainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
            const auto *start = static_cast<const MainStart *>(create->lpCreateParams);
            auto *command = new (std::nothrow) CommandLine;
            // Returning -1 from WM_CREATE makes CreateWindowExW destroy the window and return
            // null, so a line without a mapping name opens no dialog.
            if (!command || !ParseCommandLine(*start->commandLine, *command)) {
                delete command;
                return -1;
            }
            // From here on the window owns the command line, which WM_DESTROY deletes. The dialog
            // only borrows it.
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(command));
            // Stored here because CreateWindowExW does not return its handle until the dialog
            // below has ended.
            gMainWindow = window;
            gTrace = start->trace;
            // The dialog's modal loop delivers these timer messages too, so front requests are
            // noticed while the dialog is open.
            SetTimer(window, kFrontTimer, PollPeriod(), nullptr);
            DialogStart dialogStart{command, start->trace};
            // Runs the whole dialog before returning, which is why `dialogStart` can live on the
            // stack.
            DialogBoxParamW(create->hInstance, MAKEINTRESOURCEW(IDD_MONITOR), window,
                            MonitorDialogProcedure, reinterpret_cast<LPARAM>(&dialogStart));
            return 0;
        }
        case WM_TIMER:
            // Compares for any difference, so a wrapped counter works as well. If the count went
            // from 2 to 5 between two ticks, the dialog is brought forward once.
            if (wParam == kFrontTimer && gFrontRequests && gFrontRequests->load() != gFrontSeen) {
                gFrontSeen = gFrontRequests->load();
                if (HWND dialog = gDialog)
                    SetForegroundWindow(dialog);
                if (gTrace)
                    gTrace->Line("front");
            }
            return 0;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            gMainWindow = nullptr;
            KillTimer(window, kFrontTimer);
            // Null when the command line could not be parsed; deleting null does nothing.
            delete reinterpret_cast<CommandLine *>(GetWindowLongPtrW(window, GWLP_USERDATA));
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

// Has to succeed before CreateMainWindow(), which refers to the class by name.
bool RegisterMainClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = MainProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_MONITOR));
    windowClass.lpszClassName = kMainClass;
    return RegisterClassExW(&windowClass) != 0;
}

// Returns only after the dialog has closed, since MainProcedure() runs it inside WM_CREATE. The
// window has no size and is not made visible.
HWND CreateMainWindow(HINSTANCE instance, const std::u16string &commandLine, Trace *trace) {
    MainStart start{&commandLine, trace};
    return CreateWindowExW(0, kMainClass, kMainTitle, WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                           instance, &start);
}

HWND MainWindow() {
    return gMainWindow;
}

// Null until InitDialog() has finished all its steps, and again as soon as DestroyState() begins.
HWND MonitorDialog() {
    return gDialog;
}

// The first instance returns true and remembers the current count. A later one adds 1 to it and
// returns false, and the first instance's timer then brings its dialog forward. If the block
// cannot be created, the result is true and the monitor runs without front requests.
bool ClaimSingleInstance() {
    gInstanceMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                          sizeof(DWORD), kInstanceBlock);
    // Read straight after the creation, before another call can replace the error value. An
    // existing block also yields a valid handle, so the handle alone does not tell the two cases
    // apart.
    const bool other = gInstanceMapping && GetLastError() == ERROR_ALREADY_EXISTS;
    void *view =
        gInstanceMapping ? MapViewOfFile(gInstanceMapping, FILE_MAP_WRITE, 0, 0, 0) : nullptr;
    // The counter is laid directly over memory shared between processes. It therefore needs the
    // size of a plain DWORD and must work without a lock, which would be private to one process.
    static_assert(sizeof(std::atomic<DWORD>) == sizeof(DWORD) &&
                  std::atomic<DWORD>::is_always_lock_free);
    gFrontRequests = static_cast<std::atomic<DWORD> *>(view);
    if (other) {
        if (gFrontRequests)
            gFrontRequests->fetch_add(1);
        return false;
    }
    // Requests counted before this instance started are taken as seen, so they do not raise its
    // dialog.
    if (gFrontRequests)
        gFrontSeen = gFrontRequests->load();
    return true;
}

}  // namespace jobmonitor
