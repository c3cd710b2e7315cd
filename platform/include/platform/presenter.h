// The one seam between the window system and a desktop. Windows paint into bitmaps of their
// own whatever presenter runs; a presenter only learns that a top-level window appeared, moved,
// changed or disappeared (and takes its picture with PlatformWindowPicture when it wants to
// show it), and hands the input it receives back as PLATFORM_INPUT records. The headless
// presenter, the default, shows nothing and has no input of its own; controls and dialogs
// never know which presenter runs. Not part of the Windows interface.
#pragma once

#include "platform/user.h"

// One event of a mouse or a keyboard, in screen coordinates.
#define PLATFORM_INPUT_MOUSE_MOVE 1
#define PLATFORM_INPUT_MOUSE_DOWN 2
#define PLATFORM_INPUT_MOUSE_UP 3
#define PLATFORM_INPUT_KEY_DOWN 4
#define PLATFORM_INPUT_KEY_UP 5
#define PLATFORM_INPUT_CHARACTER 6

#define PLATFORM_MOUSE_LEFT 0
#define PLATFORM_MOUSE_RIGHT 1

typedef struct _PLATFORM_INPUT {
    UINT kind;    // PLATFORM_INPUT_*
    POINT point;  // mouse events: where, on the screen
    UINT button;  // mouse buttons: PLATFORM_MOUSE_*
    UINT key;     // keys: the virtual key; characters: the UTF-16 unit typed
} PLATFORM_INPUT;

typedef struct _PLATFORM_PRESENTER {
    void (*appear)(HWND window, const RECT *screenRect);
    void (*move)(HWND window, const RECT *screenRect);
    void (*change)(HWND window);  // its picture (or a child's) is new
    void (*disappear)(HWND window);
    // The next input event the desktop has for the platform; FALSE when none is waiting.
    // Asked by every thread that looks for messages.
    BOOL (*nextInput)(PLATFORM_INPUT *input);
} PLATFORM_PRESENTER;

extern "C" {

// Installs a presenter (NULL: the headless one) and returns the one it replaces.
PLATFORM_API const PLATFORM_PRESENTER *PlatformSetPresenter(const PLATFORM_PRESENTER *presenter);

// Input as a desktop delivers it: the messages of a real mouse or keyboard (hit testing,
// capture, activation; key messages to the focus window), posted to the owning threads.
PLATFORM_API BOOL PlatformInput(const PLATFORM_INPUT *input);

}  // extern "C"
