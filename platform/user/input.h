// Input state of the desktop (cursor, keys) and turning input into the messages a real mouse
// and keyboard give; the presenter and the simulated input both come through here.
#pragma once

#include "platform/user.h"

namespace platform::user {

POINT CursorPosition();
void SetCursorPosition(POINT point);
// The character a key types, or 0; `flags` is the key message's lParam, whose kShiftBit and
// kControlBit tell whether Shift and Ctrl were held when the key went down (a letter with Ctrl
// types its control character, Ctrl+Z 0x1A).
constexpr LPARAM kShiftBit = 1 << 25;
constexpr LPARAM kControlBit = 1 << 26;
WCHAR CharacterOfKey(UINT virtualKey, LPARAM flags);
// A key message taken from a queue: GetKeyState follows the keys as the thread takes them,
// while the input itself is ahead of it.
void NoteInputTaken(const MSG &message);
// Takes the input a presenter has waiting and queues its messages; false when there was none.
bool PollPresenterInput();

}  // namespace platform::user
