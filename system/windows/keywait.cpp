// The final key wait on Windows.
//
// On a console: one key press read as an input event, so that a key without
// a character (an arrow, a function key) is one event like any other; no
// line input, no echo, and Ctrl-C a key rather than an interrupt.  The input
// mode found is put back on every way out: after the key, and before the
// process ends by Ctrl-Break, by the console being closed, or by the session
// ending.  Otherwise: the next byte of standard input, if there is one.
#include <windows.h>

#include "system/console.h"

namespace {

HANDLE in = INVALID_HANDLE_VALUE;
DWORD found = 0;  // the input mode as the wait found it

// Signalled by the control handler: the process is to end.
HANDLE ending = nullptr;
// Signalled by the waiting loop once the mode is back.
HANDLE restored = nullptr;

// Runs on a thread of its own, started by the system: it only signals the
// waiting loop and waits for it to put the mode back, then lets the next
// handler (in the end the system's: the process ends) have the event.
BOOL WINAPI on_control(DWORD)
{
    SetEvent(ending);
    WaitForSingleObject(restored, 4000);
    return FALSE;
}

bool is_modifier(WORD key)
{
    switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
        return true;
    default:
        return false;
    }
}

bool is_high_surrogate(WCHAR c)
{
    return c >= 0xd800 && c < 0xdc00;
}

// Reads input events until a key is pressed; a modifier alone, a key
// released, the mouse and a change of the window are not keys.  A character
// outside the basic plane comes as two events, one per half: both are taken.
// False when the control handler asked the process to end.
bool read_key()
{
    const HANDLE objects[] = {ending, in};
    bool second_half = false;
    for (;;) {
        DWORD r = WaitForMultipleObjects(2, objects, FALSE, INFINITE);
        if (r == WAIT_OBJECT_0)
            return false;
        if (r != WAIT_OBJECT_0 + 1)
            return true;
        INPUT_RECORD e;
        DWORD n = 0;
        if (!ReadConsoleInputW(in, &e, 1, &n))
            return true;
        if (n != 1 || e.EventType != KEY_EVENT || !e.Event.KeyEvent.bKeyDown)
            continue;
        const KEY_EVENT_RECORD& k = e.Event.KeyEvent;
        if (is_modifier(k.wVirtualKeyCode) && k.uChar.UnicodeChar == 0)
            continue;
        if (second_half || !is_high_surrogate(k.uChar.UnicodeChar))
            return true;
        second_half = true;
    }
}

void wait_on_console()
{
    ending = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    restored = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_control, TRUE);
    // Keys as events: no line editing, no echo, no Ctrl-C interrupt, no
    // escape sequences in place of the keys without a character.
    DWORD mode = found & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                                             ENABLE_VIRTUAL_TERMINAL_INPUT);
    SetConsoleMode(in, mode);
    bool key = read_key();
    SetConsoleMode(in, found);
    SetEvent(restored);
    if (!key) {
        // The handler returns now, and the system ends the process.
        Sleep(INFINITE);
    }
    SetConsoleCtrlHandler(on_control, FALSE);
    CloseHandle(ending);
    CloseHandle(restored);
}

} // namespace

void key_wait()
{
    in = GetStdHandle(STD_INPUT_HANDLE);
    if (in == nullptr || in == INVALID_HANDLE_VALUE)
        return;
    if (GetConsoleMode(in, &found)) {
        wait_on_console();
        return;
    }
    // Redirected: the next byte, if any.  End of input (a pipe whose writer
    // has closed it included) or a read error ends the wait at once.
    unsigned char c;
    DWORD n;
    ReadFile(in, &c, 1, &n, nullptr);
}
