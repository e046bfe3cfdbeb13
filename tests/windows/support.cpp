// Children on Windows.  There is no fork: run_child starts the test binary
// again with the running test as its only test and the number of the
// run_child call to carry out; the child runs the test up to that call, and
// the call runs the body and ends the process with its value.  The calls
// before it in the child return at once, and the child's own test output is
// silenced, so that the child writes only what the body writes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

#include "support.h"
#include "support_windows.h"

const HANDLE capture = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-100));

namespace {

int child_call = 0;  // in a child: the call that runs its body
int calls = 0;       // run_child calls so far in this test

constexpr DWORD limit_ms = 60000;  // a child that runs longer has hung

std::wstring wide_text(const std::string& s)
{
    std::wstring w;
    for (unsigned char c : s)
        w += static_cast<wchar_t>(c);
    return w;
}

std::string temp_name()
{
    wchar_t dir[MAX_PATH], name[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"nt", 0, name);
    std::string s;
    for (const wchar_t* p = name; *p; ++p)
        s += static_cast<char>(*p);
    return s;
}

HANDLE inheritable(HANDLE h)
{
    if (h == nullptr)
        return nullptr;
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
    return copy;
}

HANDLE create_file(const std::string& path)
{
    return CreateFileW(wide_text(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

// Both lines ends of a text stream are there only as CR LF: any other line
// end is a fault of the program and shows as one.
std::string as_text(const std::string& raw, const char* stream)
{
    std::string s;
    for (size_t i = 0; i < raw.size(); i++) {
        if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) {
            ADD_FAILURE() << stream << " holds a line end without CR: \"" << raw << "\"";
            return raw;
        }
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        s += raw[i];
    }
    return s;
}

raw_outcome run_command(const std::wstring& application, std::wstring command, const child_io& io)
{
    raw_outcome o;
    std::string out_file = temp_name(), err_file = temp_name();
    HANDLE out = io.out == capture ? create_file(out_file) : io.out;
    HANDLE err = create_file(err_file);

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = inheritable(io.in);
    si.StartupInfo.hStdOutput = inheritable(out);
    si.StartupInfo.hStdError = inheritable(err);
    DWORD flags = 0;
    std::string attributes;
    if (io.pseudo_console) {
        const DWORD_PTR pseudo_console_attribute = 0x00020016;
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributes.resize(size);
        si.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(&attributes[0]);
        InitializeProcThreadAttributeList(si.lpAttributeList, 1, 0, &size);
        UpdateProcThreadAttribute(si.lpAttributeList, 0, pseudo_console_attribute, io.pseudo_console,
                                  sizeof io.pseudo_console, nullptr, nullptr);
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION pi{};
    std::fflush(nullptr);
    BOOL started = CreateProcessW(application.c_str(), &command[0], nullptr, nullptr, TRUE, flags, nullptr,
                                  nullptr, &si.StartupInfo, &pi);
    for (HANDLE h : {si.StartupInfo.hStdInput, si.StartupInfo.hStdOutput, si.StartupInfo.hStdError})
        if (h)
            CloseHandle(h);
    if (si.lpAttributeList)
        DeleteProcThreadAttributeList(si.lpAttributeList);
    if (!started) {
        ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
    } else {
        if (WaitForSingleObject(pi.hProcess, limit_ms) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the child did not end within " << limit_ms << " ms";
            TerminateProcess(pi.hProcess, 255);
            WaitForSingleObject(pi.hProcess, INFINITE);
        }
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        o.exit_code = static_cast<int>(code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    if (io.out == capture)
        CloseHandle(out);
    CloseHandle(err);
    o.out = read_file(out_file);
    o.err = read_file(err_file);
    DeleteFileW(wide_text(out_file).c_str());
    DeleteFileW(wide_text(err_file).c_str());
    return o;
}

std::wstring self()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

bool bytes_out = false;  // standard output as written, for run_program_bytes

outcome text_outcome(const raw_outcome& r)
{
    outcome o;
    o.exit_code = r.exit_code;
    o.out = bytes_out ? r.out : as_text(r.out, "standard output");
    o.err = as_text(r.err, "standard error");
    return o;
}

HANDLE standard_input(input in, const std::string& path)
{
    if (in == input::closed)
        return nullptr;
    return CreateFileW(in == input::null ? L"NUL" : wide_text(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

outcome run_text(const std::function<raw_outcome(const child_io&)>& run, input in, const std::string& text)
{
    temp_input file(text);
    child_io io;
    io.in = standard_input(in, file.path);
    outcome o = text_outcome(run(io));
    if (io.in)
        CloseHandle(io.in);
    return o;
}

} // namespace

bool child_start(int argc, char** argv)
{
    const char flag[] = "--numopt-child=";
    for (int i = 1; i < argc; i++)
        if (std::strncmp(argv[i], flag, sizeof flag - 1) == 0)
            child_call = std::atoi(argv[i] + sizeof flag - 1);
    if (child_call == 0)
        return false;
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
    return true;
}

raw_outcome run_child_with(const std::function<int()>& body, const child_io& io)
{
    if (child_call) {
        if (++calls == child_call) {
            std::fflush(nullptr);
            std::exit(body());
        }
        return raw_outcome{};
    }
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    std::wstring path = self();
    std::wstring command = L"\"" + path + L"\" --gtest_filter=" + wide_text(filter) +
                           L" --numopt-child=" + std::to_wstring(++calls);
    return run_command(path, command, io);
}

raw_outcome run_program_with(const std::string& path, const child_io& io)
{
    if (child_call)
        return raw_outcome{};
    return run_command(wide_text(path), L"\"" + wide_text(path) + L"\"", io);
}

namespace {

// One argument as the C runtime splits a command line: in quotes, a quote
// escaped, and the backslashes before a quote doubled.
std::wstring quoted_argument(const std::string& arg)
{
    std::wstring w = L"\"";
    std::size_t backslashes = 0;
    for (unsigned char c : arg) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        if (c == '"')
            backslashes = backslashes * 2 + 1;
        w.append(backslashes, L'\\');
        backslashes = 0;
        w += static_cast<wchar_t>(c);
    }
    w.append(backslashes * 2, L'\\');
    return w + L"\"";
}

} // namespace

outcome run_program(const std::string& path, const std::vector<std::string>& args, input in, const std::string& text)
{
    return run_text([&](const child_io& io) {
        if (child_call)
            return raw_outcome{};
        std::wstring command = L"\"" + wide_text(path) + L"\"";
        for (const std::string& a : args)
            command += L" " + quoted_argument(a);
        return run_command(wide_text(path), command, io);
    }, in, text);
}

outcome run_program_bytes(const std::string& path, const std::vector<std::string>& args, input in,
                          const std::string& text)
{
    bytes_out = true;
    outcome o = run_program(path, args, in, text);
    bytes_out = false;
    return o;
}

outcome run_child(const std::function<int()>& body, input in, const std::string& text)
{
    return run_text([&](const child_io& io) { return run_child_with(body, io); }, in, text);
}

outcome run_program(const std::string& path, input in, const std::string& text)
{
    return run_text([&](const child_io& io) { return run_program_with(path, io); }, in, text);
}

// No exec on Windows: the program runs as a child with this process's
// standard handles, and its status becomes this process's.
void exec_program(const char* path)
{
    std::wstring p = wide_text(path);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring command = L"\"" + p + L"\"";
    if (!CreateProcessW(p.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 127;
    GetExitCodeProcess(pi.hProcess, &code);
    ExitProcess(code);
}

temp_input::temp_input(const std::string& text)
{
    if (child_call)
        return;
    path = temp_name();
    std::ofstream(path, std::ios::binary) << text;
}

temp_input::~temp_input()
{
    if (!path.empty())
        DeleteFileW(wide_text(path).c_str());
}

HANDLE temp_input::handle() const
{
    return CreateFileW(wide_text(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

