// The console as a person meets it on Windows: the standard streams
// redirected (files, pipes, none), and the key wait on a console of the
// test's own (a pseudo console), where the test writes the key events.
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <tuple>
#include <vector>
#include <windows.h>

#include "system/console.h"
#include "support.h"
#include "support_windows.h"

namespace {

using namespace std::chrono_literals;

// Both paths are macros set outside this file. The suites that take a program run once for each
// path, and name() turns a path into the test name, the golden file's name and the start of the
// expected error message.
const char* const programs[] = {FITAB_PATH, CHORDROOT_PATH};

// Keeps what follows the last slash of either kind and cuts at ".exe": "bin\a.exe" gives "a".
// Without a slash, npos + 1 wraps to 0 and the whole path is kept; without ".exe" nothing is cut.
std::string name(const std::string& path)
{
    std::string n = path.substr(path.find_last_of("/\\") + 1);
    return n.substr(0, n.rfind(".exe"));
}

std::string golden(const std::string& path)
{
    return read_file(std::string(GOLDEN_DIR) + "/" + name(path) + ".out");
}

// Owns both ends of an anonymous pipe. A closed end becomes null, so a test may close one early
// and the destructor passes over it.
struct pipe_ends {
    HANDLE read = nullptr, write = nullptr;
    // With null security attributes neither end is inheritable. The child gets a duplicate of the
    // one end named in child_io, so no stray copy in the child keeps the other end open.
    pipe_ends() { CreatePipe(&read, &write, nullptr, 0); }
    ~pipe_ends()
    {
        close_read();
        close_write();
    }
    void close_read()
    {
        if (read)
            CloseHandle(read);
        read = nullptr;
    }
    void close_write()
    {
        if (write)
            CloseHandle(write);
        write = nullptr;
    }
    std::string rest()
    {
        std::string s;
        DWORD n = 0, avail = 0;
        char buf[256];
        // ReadFile would block on an empty pipe whose writer is still open, so the loop peeks
        // first and stops when nothing is waiting. Call it after the child has ended, when no more
        // bytes will be taken.
        while (PeekNamedPipe(read, nullptr, 0, nullptr, &avail, nullptr) && avail &&
               ReadFile(read, buf, sizeof buf, &n, nullptr) && n)
            s.append(buf, n);
        return s;
    }
};

std::string program_name(const testing::TestParamInfo<const char*>& i)
{
    return name(i.param);
}

class WholeRun : public testing::TestWithParam<const char*> {};

// NUL gives end of input at once, so no key is needed. The outcome is raw bytes, hence the golden
// text goes through crlf(), and a bare LF from the program would fail the comparison.
TEST_P(WholeRun, IsTheReferenceRunWithCrLfLineEnds)
{
    const char* program = GetParam();
    child_io io;
    io.in = CreateFileW(L"NUL", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    raw_outcome o = run_program_with(program, io);
    CloseHandle(io.in);
    EXPECT_EQ(o.out, crlf(golden(program)));
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(Streams, WholeRun, testing::ValuesIn(programs), program_name);

enum class input_kind { nul, none, empty_file, file, pipe_held_open, pipe_closed };

// `shows` becomes part of the test's name, so it must differ between the rows of a table.
struct input_case {
    input_kind k;
    const char* shows;
};

const input_case input_cases[] = {
    {input_kind::nul, "the null device"},
    {input_kind::none, "no standard input at all"},
    {input_kind::empty_file, "an empty file"},
    {input_kind::file, "a file: one byte taken, the next one left"},
    {input_kind::pipe_held_open, "a pipe still open: one byte taken, the next one left"},
    {input_kind::pipe_closed, "an empty pipe closed by its writer"},
};

class RedirectedInput : public testing::TestWithParam<std::tuple<const char*, input_case>> {};

// The output must equal the golden run for every kind of input. What varies is the input left
// behind: of "kq" the program may take the k, and the q must still be there.
TEST_P(RedirectedInput, GivesOneByteOrEndsAtItsEnd)
{
    const char* program = std::get<0>(GetParam());
    const input_case& c = std::get<1>(GetParam());
    temp_input empty(""), two("kq");
    pipe_ends p;
    child_io io;
    switch (c.k) {
    case input_kind::nul:
        io.in = CreateFileW(L"NUL", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        break;
    // io.in stays null, which starts the child without a standard input handle.
    case input_kind::none:
        break;
    case input_kind::empty_file:
        io.in = empty.handle();
        break;
    case input_kind::file:
        io.in = two.handle();
        break;
    case input_kind::pipe_held_open:
    case input_kind::pipe_closed: {
        DWORD n;
        // In the first case the write end stays open here, so a program that read on to the end of
        // its input would hang until the time limit. In the second the child meets the end of the
        // input at once.
        if (c.k == input_kind::pipe_held_open)
            WriteFile(p.write, "kq", 2, &n, nullptr);
        else
            p.close_write();
        io.in = p.read;
        break;
    }
    }
    raw_outcome o = run_program_with(program, io);
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(o.out, crlf(golden(program)));
    EXPECT_EQ(o.err, "");
    // One byte taken leaves the offset at 1; a buffered read of the file would have moved it to 2.
    if (c.k == input_kind::file) {
        // The child's handle shared the file position with this one.
        EXPECT_EQ(SetFilePointer(io.in, 0, nullptr, FILE_CURRENT), 1u);
    }
    if (c.k == input_kind::pipe_held_open) {
        EXPECT_EQ(p.rest(), "q");
    }
    // The pipe's end belongs to p, which closes it. A file handle must be closed before
    // temp_input's destructor runs, because it was opened without delete sharing and the file
    // could not be removed.
    if (io.in && io.in != p.read)
        CloseHandle(io.in);
}

INSTANTIATE_TEST_SUITE_P(KeyWait, RedirectedInput,
                         testing::Combine(testing::ValuesIn(programs), testing::ValuesIn(input_cases)),
                         [](const testing::TestParamInfo<RedirectedInput::ParamType>& i) {
                             return case_name(name(std::get<0>(i.param)) + " " + std::get<1>(i.param).shows);
                         });

enum class output_kind { pipe_reader_gone, read_only_file, none };

// The test passes if the message names one of the causes, so a row can allow for runtimes that
// word the same failure differently.
struct output_case {
    output_kind k;
    std::vector<std::string> causes;  // the C runtime's text for the system's error
    const char* shows;
};

const output_case output_cases[] = {
    // ERROR_NO_DATA: EPIPE in the system's runtime, EINVAL in wine's.
    {output_kind::pipe_reader_gone, {"Broken pipe", "Invalid argument"}, "a pipe whose reader has gone"},
    {output_kind::read_only_file, {"Bad file descriptor"}, "a handle not open for writing"},
    {output_kind::none, {"Bad file descriptor"}, "no standard output at all"},
};

class WriteError : public testing::TestWithParam<std::tuple<const char*, output_case>> {};

// Standard error still goes to a file of its own, so the program can report that its standard
// output failed. The message must be the whole of standard error, and the status 1.
TEST_P(WriteError, EndsWithStatusOneAndItsCause)
{
    const char* program = std::get<0>(GetParam());
    const output_case& c = std::get<1>(GetParam());
    temp_input file("");
    pipe_ends p;
    child_io io;
    io.in = CreateFileW(L"NUL", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (c.k == output_kind::pipe_reader_gone) {
        // The reader goes before the child starts, so the child's first write to the pipe already
        // fails.
        p.close_read();
        io.out = p.write;
    } else if (c.k == output_kind::read_only_file) {
        // handle() asks for read access alone, and the inheritable duplicate keeps that access, so
        // writes through it are refused.
        io.out = file.handle();
    } else {
        // The default is `capture`, so having no output must be set explicitly.
        io.out = nullptr;
    }
    raw_outcome o = run_program_with(program, io);
    EXPECT_EQ(o.exit_code, 1);
    bool named = false;
    for (const std::string& cause : c.causes)
        named = named || o.err == name(program) + ": write error: " + cause + "\r\n";
    EXPECT_TRUE(named) << o.err;
    CloseHandle(io.in);
    if (c.k == output_kind::read_only_file)
        CloseHandle(io.out);
}

INSTANTIATE_TEST_SUITE_P(Streams, WriteError,
                         testing::Combine(testing::ValuesIn(programs), testing::ValuesIn(output_cases)),
                         [](const testing::TestParamInfo<WriteError::ParamType>& i) {
                             return case_name(name(std::get<0>(i.param)) + " " + std::get<1>(i.param).shows);
                         });

// A console of the test's own: no window, its input and output through pipes.
struct pseudo_console {
    using create_fn = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, void**);
    using close_fn = void(WINAPI*)(void*);
    pipe_ends input, output;
    void* console = nullptr;
    close_fn close = nullptr;

    // Both functions are looked up at run time, so the test binary still loads on a system that
    // lacks them. If either is absent or the creation fails, console stays null and the fixture
    // skips the test.
    pseudo_console()
    {
        HMODULE k = GetModuleHandleW(L"kernel32.dll");
        auto create = reinterpret_cast<create_fn>(reinterpret_cast<void*>(GetProcAddress(k, "CreatePseudoConsole")));
        close = reinterpret_cast<close_fn>(reinterpret_cast<void*>(GetProcAddress(k, "ClosePseudoConsole")));
        if (create && close && create(COORD{80, 25}, input.read, output.write, 0, &console) != S_OK)
            console = nullptr;
    }
    // This body runs before the members are destroyed, so the console is closed while its pipes
    // still exist.
    ~pseudo_console()
    {
        if (console)
            close(console);
    }
};

// CONIN$ and CONOUT$ name the console the process is attached to, wherever its standard handles
// point. Writing key events needs write access even on the input side.
HANDLE open_console(const wchar_t* name)
{
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

constexpr DWORD line_echo_processed = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;

// In the child: the console's input as standard input, in the mode a
// command prompt leaves it.  Returns the mode set.
DWORD console_as_input(HANDLE in)
{
    SetStdHandle(STD_INPUT_HANDLE, in);
    DWORD mode = 0;
    GetConsoleMode(in, &mode);
    // The mode is read back after it is set, because callers later compare for exact equality with
    // what the console really holds. The flush then drops earlier events, so the test's own come
    // first.
    SetConsoleMode(in, mode | line_echo_processed);
    GetConsoleMode(in, &mode);
    FlushConsoleInputBuffer(in);
    return mode;
}

// Waits until the key wait has set its mode; that mode, or the mode found
// if it never changed.
DWORD wait_mode(HANDLE in, DWORD before)
{
    DWORD mode = before;
    // At most 2500 sleeps of 2 ms, about 5 seconds at the least, which normally ends well before
    // the 60 second limit on a child.
    for (int i = 0; i < 2500 && mode == before; i++) {
        std::this_thread::sleep_for(2ms);
        GetConsoleMode(in, &mode);
    }
    return mode;
}

// `ch` stays 0 for keys without a character, such as arrows and F1; `state` holds the modifier
// flags, as in a real event.
INPUT_RECORD key(bool down, WORD vk, wchar_t ch = 0, DWORD state = 0)
{
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = vk;
    r.Event.KeyEvent.uChar.UnicodeChar = ch;
    r.Event.KeyEvent.dwControlKeyState = state;
    return r;
}

INPUT_RECORD mouse_move()
{
    INPUT_RECORD r{};
    r.EventType = MOUSE_EVENT;
    r.Event.MouseEvent.dwEventFlags = MOUSE_MOVED;
    return r;
}

INPUT_RECORD focus()
{
    INPUT_RECORD r{};
    r.EventType = FOCUS_EVENT;
    r.Event.FocusEvent.bSetFocus = TRUE;
    return r;
}

// The character of the next key pressed in the input left over, '-' if none.
char next_key(HANDLE in)
{
    DWORD n = 0;
    INPUT_RECORD r;
    // ReadConsoleInputW blocks on an empty queue, so the count is checked first. Releases are
    // passed over: after a plain X its release may still be queued, and the z behind it is
    // returned.
    while (GetNumberOfConsoleInputEvents(in, &n) && n && ReadConsoleInputW(in, &r, 1, &n) && n)
        if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown)
            return static_cast<char>(r.Event.KeyEvent.uChar.UnicodeChar);
    return '-';
}

COORD cursor(HANDLE out)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(out, &info);
    return info.dwCursorPosition;
}

// The events of a row must add up to exactly one key for the wait, since the test expects the z
// typed after them to be the next key.
struct console_key_case {
    std::vector<INPUT_RECORD> events;
    const char* shows;
};

const DWORD ctrl = LEFT_CTRL_PRESSED, shift = SHIFT_PRESSED;
// Modifier presses come before the key they change, and the wait must go past them. The last row
// is U+1F600 as its surrogate pair, d83d then de00; taking just the first half would leave the
// second in front of the z.
const console_key_case console_keys[] = {
    {{key(true, 'X', 'x'), key(false, 'X', 'x')}, "a plain key"},
    {{key(true, VK_RETURN, '\r'), key(false, VK_RETURN, '\r')}, "Enter"},
    {{key(true, VK_UP, 0, ENHANCED_KEY), key(false, VK_UP, 0, ENHANCED_KEY)}, "an arrow key"},
    {{key(true, VK_F1), key(false, VK_F1)}, "F1"},
    {{key(true, VK_CONTROL, 0, ctrl), key(true, 'C', 0x03, ctrl), key(false, 'C', 0x03, ctrl)}, "Ctrl-C"},
    {{key(true, VK_SHIFT, 0, shift), key(true, 'X', 'X', shift)}, "Shift alone is no key; Shift-X is one"},
    {{key(false, 'Q', 'q'), mouse_move(), focus(), key(true, 'X', 'x')}, "a release, the mouse, the focus are no keys"},
    {{key(true, 0, 0xd83d), key(true, 0, 0xde00)}, "a character outside the basic plane: two events, one key"},
};

// A child on a pseudo console of the test's own; skipped where the system
// has none.
class OnAConsole : public testing::Test {
protected:
    // The child runs the same test from its start, so this fixture is built there too, with
    // another pseudo console. CONIN$ in the child still opens the one the parent passed in io.
    void SetUp() override
    {
        if (!pc.console)
            GTEST_SKIP() << "no pseudo console on this system";
        io.pseudo_console = pc.console;
    }
    pseudo_console pc;
    child_io io;
};

// The parameter comes from WithParamInterface, because TestWithParam would bring in testing::Test
// a second time.
class KeyOnAConsole : public OnAConsole, public testing::WithParamInterface<console_key_case> {};

// In the child the main thread sits in key_wait while the typist thread waits for the mode to
// change and then types. The printed lines go to the capture file, not to the console, so they
// cannot move the cursor being checked.
TEST_P(KeyOnAConsole, OneKeyWholeNoEchoAndTheModePutBack)
{
    const console_key_case& c = GetParam();
    raw_outcome o = run_child_with(
        [&] {
            HANDLE in = open_console(L"CONIN$"), out = open_console(L"CONOUT$");
            DWORD before = console_as_input(in);
            COORD at = cursor(out);
            std::thread typist([&] {
                DWORD waiting = wait_mode(in, before), n;
                std::printf("wait mode: line %d, echo %d, processed %d\n", !!(waiting & ENABLE_LINE_INPUT),
                            !!(waiting & ENABLE_ECHO_INPUT), !!(waiting & ENABLE_PROCESSED_INPUT));
                std::vector<INPUT_RECORD> events = c.events;
                // The z marks the end: if the wait takes too little or too much, next_key gives
                // something else. All events go in with one call, so a key made of two events
                // arrives whole.
                events.push_back(key(true, 'Z', 'z'));
                WriteConsoleInputW(in, events.data(), static_cast<DWORD>(events.size()), &n);
            });
            key_wait();
            // The typist uses this function's locals and prints the first expected line, so it
            // must finish before the mode, the queue and the cursor are looked at.
            typist.join();
            DWORD after = 0;
            GetConsoleMode(in, &after);
            COORD now = cursor(out);
            std::printf("mode %s, next key %c, cursor %s\n", after == before ? "put back" : "changed",
                        next_key(in), now.X == at.X && now.Y == at.Y ? "still" : "moved");
            return 0;
        },
        io);
    EXPECT_EQ(o.out, crlf("wait mode: line 0, echo 0, processed 0\nmode put back, next key z, cursor still\n"));
    EXPECT_EQ(o.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(KeyWait, KeyOnAConsole, testing::ValuesIn(console_keys),
                         [](const testing::TestParamInfo<console_key_case>& i) { return case_name(i.param.shows); });

// The test's own control handler, registered before the wait's and so
// called after it: it shows the mode the process ends with.
HANDLE shown_in = nullptr;
// A control handler receives nothing but the event number, so the handle and the mode to compare
// with are globals, set before the handler is registered.
DWORD shown_before = 0;

BOOL WINAPI show_mode(DWORD event)
{
    DWORD mode = 0, n;
    GetConsoleMode(shown_in, &mode);
    char line[64];
    int len = std::snprintf(line, sizeof line, "event %lu, mode %s\r\n", event,
                            mode == shown_before ? "put back" : "changed");
    // The line goes straight to the handle, past stdio and its line end translation, so it carries
    // its own CR LF. ExitProcess does not return; status 40 marks this way of ending.
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(len), &n, nullptr);
    ExitProcess(40);
}

TEST_F(OnAConsole, CtrlBreakPutsTheModeBackBeforeTheProcessEnds)
{
    raw_outcome o = run_child_with(
        [] {
            shown_in = open_console(L"CONIN$");
            shown_before = console_as_input(shown_in);
            SetConsoleCtrlHandler(show_mode, TRUE);
            std::thread breaker([] {
                DWORD waiting = wait_mode(shown_in, shown_before);
                // The event is sent once the mode has changed, so it arrives during the wait.
                // Group 0 means every process on this console, which is the child's and not the
                // test runner's. Status 41 makes the parent skip the test.
                if (waiting == shown_before || !GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
                    std::printf("no Ctrl-Break: error %lu\n", GetLastError());
                    std::fflush(stdout);
                    ExitProcess(41);
                }
            });
            key_wait();
            std::printf("the wait returned\n");
            return 0;
        },
        io);
    if (o.exit_code == 41)
        GTEST_SKIP() << "this console cannot send Ctrl-Break: " << o.out;
    // CTRL_BREAK_EVENT has the value 1. "put back" proves that the mode was restored before
    // show_mode ran, while the process was already on its way out.
    EXPECT_EQ(o.out, "event 1, mode put back\r\n");
    EXPECT_EQ(o.exit_code, 40);
}

} // namespace
