// The console as a person meets it: the key wait on a terminal (through a
// pseudo-terminal of the test's own) and the standard streams redirected.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "support.h"

namespace {

using namespace std::chrono_literals;

const char* const programs[] = {FITAB_PATH, CHORDROOT_PATH};

// The golden file is named after the program's last path component: a path ending in "/chordroot"
// reads "chordroot.out" in GOLDEN_DIR.
std::string golden(const std::string& path)
{
    return read_file(std::string(GOLDEN_DIR) + "/" + path.substr(path.rfind('/') + 1) + ".out");
}

// What a terminal shows of the program's output: each line end as CR LF.
std::string on_screen(const std::string& text)
{
    std::string s;
    for (char c : text) {
        if (c == '\n')
            s += '\r';
        s += c;
    }
    return s;
}

bool same(const termios& x, const termios& y)
{
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// A program on a pseudo-terminal, started the way a shell starts a job: a
// session of its own whose leader waits for it, the program in its own
// foreground process group, the terminal as its standard input and, unless
// `output_file` is given, its standard output and error.
struct terminal_run {
    // The test keeps both ends open until the destructor. With the slave still open, the settings
    // and any unread input can be examined after the program has ended.
    int master = -1, slave = -1;
    pid_t leader = -1, pid = -1;
    termios before{};

    // Forks twice: the leader, then the program as the leader's child. The constructor returns
    // once the pid is known, which may be before the program has started, so a test first waits
    // for the state it needs.
    explicit terminal_run(const char* path, const char* output_file = nullptr)
    {
        openpty(&master, &slave, nullptr, nullptr, nullptr);
        before = now();
        // The program is a grandchild, so fork() does not give the test its pid; the leader sends
        // it through this pipe.
        int pid_pipe[2];
        pipe(pid_pipe);
        leader = fork();
        if (leader == 0) {
            // Only a session leader without a controlling terminal can acquire one, so setsid()
            // has to come before TIOCSCTTY.
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            // Keeps the leader from being stopped for acting on the terminal from the background.
            // An ignored signal stays ignored across fork and exec, so the program's branch puts
            // SIGTTOU back to its default.
            signal(SIGTTOU, SIG_IGN);
            // A gate that holds the program back until it is in the foreground. No byte is ever
            // written: the read ends at end of file when the leader closes its write end, which is
            // why the child must first close its own copy.
            int go[2];
            pipe(go);
            pid_t p = fork();
            if (p == 0) {
                char c;
                close(go[1]);
                read(go[0], &c, 1);
                setpgid(0, 0);
                signal(SIGTTOU, SIG_DFL);
                dup2(slave, 0);
                if (output_file) {
                    int f = open(output_file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
                    dup2(f, 1);
                    close(f);
                } else {
                    dup2(slave, 1);
                }
                dup2(slave, 2);
                close(master);
                close(slave);
                exec_program(path);
                _exit(127);
            }
            // The group must exist before it can be made the foreground one, and both steps must
            // precede the close that opens the gate; otherwise the program could touch the
            // terminal while still in the background.
            setpgid(p, p);
            tcsetpgrp(slave, p);
            close(go[1]);
            write(pid_pipe[1], &p, sizeof p);
            int st = 0;
            // Without WUNTRACED this returns only when the program ends, so a stop and a continue
            // in between go unnoticed by the leader. An end by SIGTERM (15) becomes exit status
            // 115.
            waitpid(p, &st, 0);
            _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 100 + WTERMSIG(st));
        }
        read(pid_pipe[0], &pid, sizeof pid);
        close(pid_pipe[0]);
        close(pid_pipe[1]);
    }

    ~terminal_run()
    {
        // Still positive only if end() was not called, as after a failed ASSERT. Killing the
        // program lets the leader's own wait return, so that the leader exits and can be reaped
        // here.
        if (leader > 0) {
            kill(pid, SIGKILL);
            waitpid(leader, nullptr, 0);
        }
        close(master);
        close(slave);
    }

    // The settings, padding zeroed, so that two of them compare byte for byte.
    termios now() const
    {
        termios t;
        std::memset(&t, 0, sizeof t);
        tcgetattr(slave, &t);
        return t;
    }

    // The wait mode in force: no echo, no line editing, no signal keys.
    bool waiting() const
    {
        termios t = now();
        // True only when all three flags are clear; one still set means the wait mode is not fully
        // in force.
        return !(t.c_lflag & (ECHO | ICANON | ISIG));
    }

    // Looks every 2 ms, since the program changes state in its own time; false once the limit has
    // passed.
    bool wait_until(bool (terminal_run::*what)() const, std::chrono::milliseconds limit = 5000ms) const
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if ((this->*what)())
                return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    bool stopped() const
    {
        // The state letter follows the command name in parentheses, as in "1234 (chordroot) T
        // ...". The search is for the last ')' because the name may itself contain one.
        std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        size_t p = stat.rfind(')');
        return p != std::string::npos && p + 2 < stat.size() && stat[p + 2] == 'T';
    }

    // Bytes written to the master pass through the terminal's input processing like typed keys:
    // "\x03" raises SIGINT if ISIG is set and is an ordinary byte if not.
    void type(const std::string& keys) const
    {
        write(master, keys.data(), keys.size());
    }

    // The program's end as the leader saw it: the exit status, or 100 + the signal.
    int end()
    {
        int st = 0;
        waitpid(leader, &st, 0);
        // Tells the destructor that nothing is left to kill or reap; the pid may by then belong to
        // another process.
        leader = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

    // Everything the terminal has shown.
    std::string screen() const
    {
        std::string s;
        char buf[4096];
        pollfd p{master, POLLIN, 0};
        // Takes the output as finished after 50 ms of silence. Reading consumes it, so a second
        // call returns only what came since the first.
        while (poll(&p, 1, 50) > 0) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            s.append(buf, static_cast<size_t>(n));
        }
        return s;
    }

    // Input typed but never read: what the shell would get next.
    std::string left_over() const
    {
        // In canonical mode a read would not deliver bytes that have no line end yet. VMIN and
        // VTIME of 0 make it return 0 at once when nothing is left, and TCSANOW keeps the pending
        // input, which TCSAFLUSH would discard. The terminal stays in this mode, so compare its
        // settings with `before` first.
        termios raw = now();
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        tcsetattr(slave, TCSANOW, &raw);
        std::string s;
        char buf[256];
        ssize_t n;
        while ((n = read(slave, buf, sizeof buf)) > 0)
            s.append(buf, static_cast<size_t>(n));
        return s;
    }
};

struct key_case {
    const char* keys;
    const char* name;
};

// One key may send several bytes, and the wait must take them all: after "\x1b[A" a program that
// read one byte would leave "[A" for the shell. Esc alone is the first byte of the longer
// sequences, so it must end the wait with nothing following it.
const key_case keys[] = {
    {"x", "a plain key"},
    {"\r", "Enter"},
    {"\x1b[A", "an arrow key"},
    {"\x1bOP", "F1"},
    {"\x1b[15~", "F5"},
    {"\x1b[1;5C", "Ctrl+Right"},
    {"\x1bx", "Alt+x"},
    {"\x03", "Ctrl-C"},
    {"\x1c", "Ctrl-\\"},
    {"\x1a", "Ctrl-Z"},
    {"\x13", "Ctrl-S"},
    {"\x11", "Ctrl-Q"},
    {"\xc3\xa9", "a two-byte UTF-8 character"},
    {"\xe2\x82\xac", "a three-byte UTF-8 character"},
    {"\xf0\x9f\x98\x80", "a four-byte UTF-8 character"},
    {"\x1b", "Esc alone"},
};

TEST(KeyWait, AnyKeyEndsTheWaitAndLeavesTheTerminalAsItWas)
{
    for (const char* program : programs) {
        for (const key_case& k : keys) {
            terminal_run run(program);
            ASSERT_TRUE(run.wait_until(&terminal_run::waiting)) << program << ": " << k.name;
            // Drained before the clock starts, so the 50 ms of silence that screen() waits for
            // does not count against the 400 ms limit.
            std::string shown = run.screen();
            auto typed = std::chrono::steady_clock::now();
            run.type(k.keys);
            EXPECT_EQ(run.end(), 0) << program << ": " << k.name;
            auto took = std::chrono::steady_clock::now() - typed;
            EXPECT_LT(took, 400ms) << program << ": " << k.name;
            shown += run.screen();
            EXPECT_EQ(shown, on_screen(golden(program))) << program << ": " << k.name << " (nothing echoed)";
            EXPECT_TRUE(same(run.now(), run.before)) << program << ": " << k.name;
            EXPECT_EQ(run.left_over(), "") << program << ": " << k.name;
        }
    }
}

TEST(KeyWait, ASignalFromOutsideRestoresTheTerminalAndEndsTheProgramByIt)
{
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        terminal_run run(FITAB_PATH);
        ASSERT_TRUE(run.wait_until(&terminal_run::waiting));
        kill(run.pid, sig);
        EXPECT_EQ(run.end(), 100 + sig) << strsignal(sig);
        EXPECT_TRUE(same(run.now(), run.before)) << strsignal(sig);
    }
}

TEST(KeyWait, AStopRestoresTheTerminalAndAContinueWaitsOn)
{
    terminal_run run(CHORDROOT_PATH);
    ASSERT_TRUE(run.wait_until(&terminal_run::waiting));
    // Sent with kill() because a typed Ctrl-Z raises no signal while ISIG is off.
    kill(run.pid, SIGTSTP);
    ASSERT_TRUE(run.wait_until(&terminal_run::stopped));
    EXPECT_TRUE(same(run.now(), run.before)) << "settings while stopped";
    kill(run.pid, SIGCONT);
    ASSERT_TRUE(run.wait_until(&terminal_run::waiting)) << "wait mode after the continue";
    // Leaves time for a second stop to show: after the continue the program must keep running, not
    // merely pass through the wait mode once.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(run.stopped());
    run.type("q");
    EXPECT_EQ(run.end(), 0);
    EXPECT_TRUE(same(run.now(), run.before));
    EXPECT_EQ(run.left_over(), "");
}

TEST(KeyWait, OutputRedirectedTheWaitStillHappensOnTheTerminal)
{
    std::string file = "/tmp/numopt-console-" + std::to_string(getpid());
    terminal_run run(FITAB_PATH, file.c_str());
    ASSERT_TRUE(run.wait_until(&terminal_run::waiting));
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(run.stopped());
    // Read while the program is still waiting. Output to a file is normally fully buffered, so
    // text flushed only at exit would be absent here.
    EXPECT_EQ(read_file(file), golden(FITAB_PATH)) << "every line written before the wait";
    run.type("\x1b[B");
    EXPECT_EQ(run.end(), 0);
    EXPECT_EQ(run.screen(), "");
    EXPECT_TRUE(same(run.now(), run.before));
    EXPECT_EQ(run.left_over(), "");
    unlink(file.c_str());
}

// Standard streams that are not a terminal.

enum class output { file, full, closed, pipe_closed_early };

struct stream_case {
    input in;
    output out;
    bool ignore_sigpipe;
    int exit_code;  // -1: ended by a signal
    const char* err;  // after the program's name
    const char* shows;
};

// The body runs in the child after its output has been sent to a file, and replaces descriptor 1
// again for every case but output::file. The status 127 is seen only if the program could not be
// started.
outcome run_streams(const char* path, const stream_case& c)
{
    return run_child(
        [&] {
            if (c.out == output::full) {
                int f = open("/dev/full", O_WRONLY);
                dup2(f, 1);
                close(f);
            } else if (c.out == output::closed) {
                close(1);
            } else if (c.out == output::pipe_closed_early) {
                int p[2];
                pipe(p);
                dup2(p[1], 1);
                // With the read end closed, descriptor 1 is a pipe without a reader: a write
                // raises SIGPIPE, or fails with EPIPE if that signal is ignored.
                close(p[0]);
                close(p[1]);
            }
            // Both dispositions survive exec, so the case does not depend on what the test process
            // inherited.
            signal(SIGPIPE, c.ignore_sigpipe ? SIG_IGN : SIG_DFL);
            exec_program(path);
            return 127;
        },
        c.in, "k");
}

TEST(Streams, RedirectedInputAndOutput)
{
    const stream_case cases[] = {
        {input::null, output::file, false, 0, "", "input at its end: no wait"},
        {input::closed, output::file, false, 0, "", "input a closed descriptor: no wait"},
        {input::text, output::file, false, 0, "", "input holding one byte"},
        {input::null, output::full, false, 1, ": write error: No space left on device\n", "output to a full disk"},
        {input::null, output::closed, false, 1, ": write error: Bad file descriptor\n", "output a closed descriptor"},
        {input::null, output::pipe_closed_early, true, 1, ": write error: Broken pipe\n", "a closed pipe, SIGPIPE ignored"},
        {input::null, output::pipe_closed_early, false, -1, "", "a closed pipe, SIGPIPE at its default"},
    };
    for (const char* program : programs) {
        std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
        for (const stream_case& c : cases) {
            outcome o = run_streams(program, c);
            EXPECT_EQ(o.exit_code, c.exit_code) << name << ": " << c.shows;
            // An exit code of -1 says only that the child did not exit normally; the signal shows
            // that the broken pipe ended it.
            if (c.exit_code < 0) {
                EXPECT_EQ(o.signal, SIGPIPE) << name << ": " << c.shows;
            }
            EXPECT_EQ(o.err, *c.err ? name + c.err : "") << name << ": " << c.shows;
            // In the other cases descriptor 1 no longer leads to the file that run_child reads
            // back, so there is no output to compare.
            if (c.out == output::file) {
                EXPECT_EQ(o.out, golden(program)) << name << ": " << c.shows;
            }
        }
    }
}

} // namespace
