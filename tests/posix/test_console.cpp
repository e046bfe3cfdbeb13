// The console as a person meets it: the key wait on a terminal (through a
// pseudo-terminal of the test's own) and the standard streams redirected.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <system_error>
#include <termios.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "support.h"

namespace {

using namespace std::chrono_literals;

const char* const programs[] = {FITAB_PATH, CHORDROOT_PATH};

std::string base_name(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// A failed system call of the harness, in the test: the test fails at once
// with its cause, rather than later by a timeout.
int check(int result, const char* call)
{
    if (result < 0)
        throw std::system_error(errno, std::generic_category(), call);
    return result;
}

// The same in a child of the harness, which cannot throw to the test: the
// cause on standard error, and an exit status no program gives.
int must(int result, const char* call)
{
    if (result < 0) {
        std::string line = std::string("test harness: ") + call + ": " + std::strerror(errno) + "\n";
        ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
        (void)ignored;
        _exit(125);
    }
    return result;
}

std::string golden(const std::string& path)
{
    return read_file(std::string(GOLDEN_DIR) + "/" + base_name(path) + ".out");
}


// The settings a program can change and a user notices.  The line speeds
// are left out: an emulator may report them differently from call to call.
bool same(const termios& x, const termios& y)
{
    return x.c_iflag == y.c_iflag && x.c_oflag == y.c_oflag && x.c_cflag == y.c_cflag && x.c_lflag == y.c_lflag &&
           std::memcmp(x.c_cc, y.c_cc, sizeof x.c_cc) == 0;
}

// A shell's own mode while it reads a command line: no echo, no line editing
// by the terminal, signal keys still on (so it is not the wait mode).
termios line_editor(termios t)
{
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

// How the program is started on the terminal.
enum class job {
    foreground,      // the terminal's foreground job, as a shell runs `fitab`
    background,      // a background job, as `fitab &`
    own_session,     // a session of its own with no controlling terminal (`setsid fitab`)
    other_terminal,  // a job of another terminal, this one its standard input (`fitab < /dev/pts/N`)
};

struct start {
    job as = job::foreground;
    const char* output_file = nullptr;
    bool nonblocking = false;   // standard input opened with O_NONBLOCK
    tcflag_t iflag_on = 0;      // input flags set on the terminal beforehand
    bool at_prompt = false;     // the shell's line-editor mode in force when the program starts
    int ignored = 0;            // a signal ignored from the start
    int alarm_ms = 0;           // an alarm set before exec
};

// A program on a pseudo-terminal, started the way a shell starts a job: a
// session of its own whose leader waits for it, the program in its own
// process group, the terminal as its standard input and, unless
// `output_file` is given, its standard output and error.  The leader takes
// the terminal back (`take_terminal`) or gives it to the program and
// continues it (`bring_to_foreground`) when told.
struct terminal_run {
    int master = -1, slave = -1;
    int other_master = -1, other_slave = -1;  // the controlling terminal of job::other_terminal
    int to_leader = -1, from_leader = -1;
    pid_t leader = -1, pid = -1;
    int code = -3;  // the leader's exit status once it has ended
    termios before{}, prompt{};

    explicit terminal_run(const char* path, const start& how = {})
    {
        check(openpty(&master, &slave, nullptr, nullptr, nullptr), "openpty");
        if (how.iflag_on) {
            termios t = now();
            t.c_iflag |= how.iflag_on;
            set(t);
        }
        before = now();
        prompt = line_editor(before);
        if (how.at_prompt)
            set(prompt);
        if (how.as == job::other_terminal)
            check(openpty(&other_master, &other_slave, nullptr, nullptr, nullptr), "openpty");
        const int ctty = how.as == job::other_terminal ? other_slave : slave;
        int pid_pipe[2], commands[2], replies[2];
        check(pipe(pid_pipe), "pipe");
        check(pipe(commands), "pipe");
        check(pipe(replies), "pipe");
        const char* tty_name = ttyname(slave);
        check(tty_name ? 0 : -1, "ttyname");
        std::string name = tty_name;
        std::fflush(nullptr);
        leader = check(fork(), "fork");
        if (leader == 0) {
            must(setsid(), "setsid");
            must(ioctl(ctty, TIOCSCTTY, 0), "ioctl TIOCSCTTY");
            signal(SIGTTOU, SIG_IGN);
            int go[2];
            must(pipe(go), "pipe");
            pid_t p = must(fork(), "fork");
            if (p == 0) {
                char c;
                close(go[1]);
                must(static_cast<int>(read(go[0], &c, 1)), "read");
                if (how.as == job::own_session)
                    must(setsid(), "setsid");
                else
                    must(setpgid(0, 0), "setpgid");
                signal(SIGTTOU, SIG_DFL);
                int in = slave;
                if (how.nonblocking)
                    in = must(open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK), "open the terminal");
                must(dup2(in, 0), "dup2");
                int out = how.as == job::other_terminal ? other_slave : slave;
                if (how.output_file) {
                    int f = must(open(how.output_file, O_WRONLY | O_CREAT | O_TRUNC, 0600), "open the output file");
                    must(dup2(f, 1), "dup2");
                    close(f);
                } else {
                    must(dup2(out, 1), "dup2");
                }
                must(dup2(out, 2), "dup2");
                for (int fd = 3; fd < 256; fd++)
                    close(fd);
                if (how.ignored)
                    signal(how.ignored, SIG_IGN);
                rlimit no_core{0, 0};
                must(setrlimit(RLIMIT_CORE, &no_core), "setrlimit");
                if (how.alarm_ms) {
                    itimerval t{};
                    t.it_value.tv_usec = how.alarm_ms * 1000;
                    must(setitimer(ITIMER_REAL, &t, nullptr), "setitimer");
                }
                exec_program(path);
                _exit(127);
            }
            // Both sides set the group, as shells do, so that neither waits
            // for the other; a session of its own is the child's to make.
            if (how.as != job::own_session)
                must(setpgid(p, p), "setpgid");
            if (how.as == job::foreground || how.as == job::other_terminal)
                must(tcsetpgrp(ctty, p), "tcsetpgrp");
            close(go[1]);
            must(write(pid_pipe[1], &p, sizeof p) == sizeof p ? 0 : -1, "write");
            int st = 0;
            for (;;) {
                if (waitpid(p, &st, WNOHANG) == p)
                    break;
                pollfd q{commands[0], POLLIN, 0};
                if (poll(&q, 1, 1) <= 0)
                    continue;
                char c = 0;
                if (read(commands[0], &c, 1) != 1) {
                    close(commands[0]);
                    commands[0] = -1;
                    continue;
                }
                // The reply is the command done, or '!' if it failed.
                char reply = c;
                if (c == 'f') {
                    if (tcsetpgrp(ctty, p) != 0 || kill(-p, SIGCONT) != 0)
                        reply = '!';
                } else if (c == 't') {
                    if (tcsetpgrp(ctty, getpgrp()) != 0)
                        reply = '!';
                }
                must(write(replies[1], &reply, 1) == 1 ? 0 : -1, "write");
            }
            _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 100 + WTERMSIG(st));
        }
        close(pid_pipe[1]);
        close(commands[0]);
        close(replies[1]);
        to_leader = commands[1];
        from_leader = replies[0];
        // The leader sends the program's id, or ends (and closes the pipe)
        // having said why on standard error.
        ssize_t n = read(pid_pipe[0], &pid, sizeof pid);
        close(pid_pipe[0]);
        if (n != sizeof pid) {
            int st = 0;
            waitpid(leader, &st, 0);
            leader = -1;
            throw std::runtime_error("the test harness could not start " + base_name(path) + ": leader status " +
                                     std::to_string(WIFEXITED(st) ? WEXITSTATUS(st) : -1));
        }
    }

    ~terminal_run()
    {
        if (leader > 0) {
            kill(pid, SIGKILL);
            waitpid(leader, nullptr, 0);
        }
        for (int fd : {master, slave, other_master, other_slave, to_leader, from_leader})
            if (fd >= 0)
                close(fd);
    }

    // The settings, padding zeroed.
    termios now() const
    {
        termios t;
        std::memset(&t, 0, sizeof t);
        check(tcgetattr(slave, &t), "tcgetattr");
        return t;
    }

    void set(const termios& t) const
    {
        check(tcsetattr(slave, TCSANOW, &t), "tcsetattr");
    }

    // The wait mode in force: no echo, no line editing, no signal keys.
    bool waiting() const
    {
        termios t = now();
        return !(t.c_lflag & (ECHO | ICANON | ISIG));
    }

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
        std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        size_t p = stat.rfind(')');
        return p != std::string::npos && p + 2 < stat.size() && stat[p + 2] == 'T';
    }

    void type(const std::string& keys) const
    {
        if (check(static_cast<int>(write(master, keys.data(), keys.size())), "write") != static_cast<int>(keys.size()))
            throw std::runtime_error("the keys were not all written to the terminal");
    }

    // Tells the leader to act as a shell does, and waits until it has.
    bool tell(char what) const
    {
        if (write(to_leader, &what, 1) != 1)
            return false;
        pollfd p{from_leader, POLLIN, 0};
        char c = 0;
        return poll(&p, 1, 5000) > 0 && read(from_leader, &c, 1) == 1 && c == what;
    }
    bool bring_to_foreground() const { return tell('f'); }
    bool take_terminal() const { return tell('t'); }

    // The program has ended; its status is then in `code`.
    bool ended()
    {
        if (leader < 0)
            return true;
        int st = 0;
        if (waitpid(leader, &st, WNOHANG) != leader)
            return false;
        leader = -1;
        code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return true;
    }

    // The program's end as the leader saw it: the exit status, or 100 + the
    // signal; -2 if it had not ended within `limit` (it is killed then).
    int end(std::chrono::milliseconds limit = 10000ms)
    {
        auto stop = std::chrono::steady_clock::now() + limit;
        while (!ended()) {
            if (std::chrono::steady_clock::now() > stop) {
                kill(pid, SIGKILL);
                waitpid(leader, nullptr, 0);
                leader = -1;
                return code = -2;
            }
            std::this_thread::sleep_for(1ms);
        }
        return code;
    }

    // Everything the terminal has shown.
    std::string screen() const
    {
        std::string s;
        char buf[4096];
        pollfd p{master, POLLIN, 0};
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
        termios raw = now();
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        set(raw);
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
    tcflag_t iflag_on;  // set on the terminal before the run
};


const key_case keys[] = {
    {"x", "a plain key", 0},
    {"\r", "Enter", 0},
    {"\r", "Enter, the terminal set to ignore CR", IGNCR},
    {"\x1b[A", "an arrow key", 0},
    {"\x1bOP", "F1", 0},
    {"\x1bO1;2P", "Shift+F1 as SS3 with parameters", 0},
    {"\x1b[15~", "F5", 0},
    {"\x1b[1;5C", "Ctrl+Right", 0},
    {"\x9b" "1;5C", "Ctrl+Right with the 8-bit CSI", 0},
    {"\x8f" "P", "F1 with the 8-bit SS3", 0},
    {"\x1b[[A", "the Linux console's F1", 0},
    {"\x1bx", "Alt+x", 0},
    {"\x1b\x1b[A", "Alt with an arrow key", 0},
    {"\x03", "Ctrl-C", 0},
    {"\x1c", "Ctrl-\\", 0},
    {"\x1a", "Ctrl-Z", 0},
    {"\x13", "Ctrl-S", 0},
    {"\x11", "Ctrl-Q", 0},
    {"\xc3\xa9", "a two-byte UTF-8 character", 0},
    {"\xc3\xa9", "a two-byte UTF-8 character, the terminal set to strip the eighth bit", ISTRIP},
    {"\xe2\x82\xac", "a three-byte UTF-8 character", 0},
    {"\xf0\x9f\x98\x80", "a four-byte UTF-8 character", 0},
    {"\x1b", "Esc alone", 0},
};

class AnyKey : public testing::TestWithParam<std::tuple<const char*, key_case>> {};

TEST_P(AnyKey, EndsTheWaitAndLeavesTheTerminalAsItWas)
{
    const char* program = std::get<0>(GetParam());
    const key_case& k = std::get<1>(GetParam());
    start how;
    how.iflag_on = k.iflag_on;
    terminal_run run(program, how);
    ASSERT_TRUE(run.wait_until(&terminal_run::waiting));
    std::string shown = run.screen();
    run.type(k.keys);
    EXPECT_EQ(run.end(), 0);
    shown += run.screen();
    EXPECT_EQ(shown, crlf(golden(program))) << "nothing echoed";
    EXPECT_TRUE(same(run.now(), run.before));
    EXPECT_EQ(run.left_over(), "");
}

INSTANTIATE_TEST_SUITE_P(KeyWait, AnyKey, testing::Combine(testing::ValuesIn(programs), testing::ValuesIn(keys)),
                         [](const testing::TestParamInfo<AnyKey::ParamType>& i) {
                             return case_name(base_name(std::get<0>(i.param)) + "_" + std::get<1>(i.param).name);
                         });

// What a signal from outside does to the wait.
struct signal_case {
    int sig;
    bool ends;       // the program ends by it; otherwise it waits on for the key
    int ignored;     // ignored from the start
    int alarm_ms;    // sent by an alarm set before exec rather than by kill
    std::string what;
};

// The signal can be sent here: an emulator may have no host signal to carry
// it (qemu-user 7.2 the two highest real-time ones).
bool can_be_sent(int sig)
{
    sigset_t one, old;
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(SIG_BLOCK, &one, &old);
    bool sent = raise(sig) == 0;
    sigset_t p;
    sigpending(&p);
    sent = sent && sigismember(&p, sig);
    if (sent) {
        timespec none{0, 0};
        sigtimedwait(&one, nullptr, &none);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return sent;
}

std::vector<signal_case> signal_cases()
{
    std::vector<signal_case> v;
    const int ending[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
                          SIGSEGV, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGXCPU, SIGXFSZ,
                          SIGVTALRM, SIGPROF, SIGSYS, SIGSTKFLT, SIGIO, SIGPWR};
    // An emulator keeps the signals of a faulting instruction for itself: sent
    // with kill they may end it by another signal or none.
    const int synchronous[] = {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV};
    for (int sig : ending) {
        if (emulated() && std::find(std::begin(synchronous), std::end(synchronous), sig) != std::end(synchronous))
            std::fprintf(stderr, "not tried: %s (%d), which the emulator takes for its own\n", strsignal(sig), sig);
        else
            v.push_back({sig, true, 0, 0, strsignal(sig)});
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) {
        std::string name = "real-time signal SIGRTMIN+" + std::to_string(sig - SIGRTMIN);
        if (can_be_sent(sig))
            v.push_back({sig, true, 0, 0, name});
        else
            std::fprintf(stderr, "not tried: %s (%d), which this system cannot send\n", name.c_str(), sig);
    }
    v.push_back({SIGALRM, true, 0, 300, "an alarm set before exec"});
    for (int sig : {SIGWINCH, SIGCHLD, SIGURG})
        v.push_back({sig, false, 0, 0, std::string(strsignal(sig)) + " (ignored by default)"});
    for (int sig : {SIGTERM, SIGUSR1})
        v.push_back({sig, false, sig, 0, std::string(strsignal(sig)) + ", ignored from the start"});
    return v;
}

class SignalFromOutside : public testing::TestWithParam<std::tuple<const char*, signal_case>> {};

TEST_P(SignalFromOutside, EndsTheProgramByItWithTheTerminalRestoredOrIsWaitedThrough)
{
    const char* program = std::get<0>(GetParam());
    const signal_case& c = std::get<1>(GetParam());
    start how;
    how.ignored = c.ignored;
    how.alarm_ms = c.alarm_ms;
    terminal_run run(program, how);
    ASSERT_TRUE(run.wait_until(&terminal_run::waiting));
    if (!c.alarm_ms) {
        ASSERT_EQ(kill(run.pid, c.sig), 0) << std::strerror(errno);
    }
    if (c.ends) {
        EXPECT_EQ(run.end(), 100 + c.sig);
    } else {
        std::this_thread::sleep_for(100ms);
        EXPECT_FALSE(run.ended());
        EXPECT_TRUE(run.waiting());
        run.type("k");
        EXPECT_EQ(run.end(), 0);
    }
    EXPECT_TRUE(same(run.now(), run.before));
}

INSTANTIATE_TEST_SUITE_P(KeyWait, SignalFromOutside,
                         testing::Combine(testing::ValuesIn(programs), testing::ValuesIn(signal_cases())),
                         [](const testing::TestParamInfo<SignalFromOutside::ParamType>& i) {
                             return case_name(base_name(std::get<0>(i.param)) + "_" + std::get<1>(i.param).what);
                         });

class StopSignal : public testing::TestWithParam<int> {};

TEST_P(StopSignal, RestoresTheTerminalAndAContinueWaitsOn)
{
    const int sig = GetParam();
    terminal_run run(sig == SIGTTIN ? FITAB_PATH : CHORDROOT_PATH);
    ASSERT_TRUE(run.wait_until(&terminal_run::waiting));
    ASSERT_EQ(kill(run.pid, sig), 0) << std::strerror(errno);
    ASSERT_TRUE(run.wait_until(&terminal_run::stopped));
    EXPECT_TRUE(same(run.now(), run.before)) << "settings while stopped";
    ASSERT_EQ(kill(run.pid, SIGCONT), 0) << std::strerror(errno);
    ASSERT_TRUE(run.wait_until(&terminal_run::waiting)) << "wait mode after the continue";
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(run.stopped());
    run.type("q");
    EXPECT_EQ(run.end(), 0);
    EXPECT_TRUE(same(run.now(), run.before));
    EXPECT_EQ(run.left_over(), "");
}

INSTANTIATE_TEST_SUITE_P(KeyWait, StopSignal, testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         [](const testing::TestParamInfo<int>& i) { return case_name(strsignal(i.param)); });

// SIGSTOP cannot be caught: the terminal stays in the wait mode while the
// program is stopped, and the shell puts its own settings meanwhile.  On the
// continue the wait takes the wait mode again, and the key puts back the
// settings found at the start, not the shell's.
TEST(KeyWait, AfterSIGSTOPAndSIGCONTTheWaitModeIsTakenAgain)
{
    terminal_run run(FITAB_PATH);
    ASSERT_TRUE(run.wait_until(&terminal_run::waiting));
    std::string shown = run.screen();
    ASSERT_EQ(kill(run.pid, SIGSTOP), 0) << std::strerror(errno);
    ASSERT_TRUE(run.wait_until(&terminal_run::stopped));
    run.set(run.prompt);
    EXPECT_FALSE(run.waiting()) << "the shell's settings while stopped";
    ASSERT_EQ(kill(run.pid, SIGCONT), 0) << std::strerror(errno);
    ASSERT_TRUE(run.wait_until(&terminal_run::waiting)) << "the wait mode after the continue";
    EXPECT_FALSE(run.stopped());
    run.type("q");
    EXPECT_EQ(run.end(), 0);
    shown += run.screen();
    EXPECT_EQ(shown.find('q'), std::string::npos) << "the key echoed";
    EXPECT_TRUE(same(run.now(), run.before)) << "the settings found at the start put back";
    EXPECT_EQ(run.left_over(), "");
}

// A sanitizer's leak check at exit stops the program through ptrace, and a
// stream of SIGCONT cancels that stop: programs started meanwhile go without.
struct leak_check_off {
    bool had = std::getenv("ASAN_OPTIONS") != nullptr;
    std::string saved = had ? std::getenv("ASAN_OPTIONS") : "";
    leak_check_off()
    {
        setenv("ASAN_OPTIONS", (saved.empty() ? saved : saved + ":").append("detect_leaks=0").c_str(), 1);
    }
    ~leak_check_off()
    {
        if (had)
            setenv("ASAN_OPTIONS", saved.c_str(), 1);
        else
            unsetenv("ASAN_OPTIONS");
    }
};

// The key arrives in a stream of SIGCONT: whichever comes last, the terminal
// is left as it was found.
TEST(KeyWait, AStreamOfContinuesNeverLeavesTheWaitModeBehind)
{
    const int runs = 200;
    int changed = 0, not_ended = 0;
    leak_check_off sanitizer;
    for (int i = 0; i < runs; i++) {
        terminal_run run(programs[i % 2]);
        ASSERT_TRUE(run.wait_until(&terminal_run::waiting)) << "run " << i;
        for (int k = 0; k < 20; k++)
            kill(run.pid, SIGCONT);
        run.type("k");
        auto limit = std::chrono::steady_clock::now() + 10s;
        while (!run.ended() && std::chrono::steady_clock::now() < limit)
            kill(run.pid, SIGCONT);
        if (run.end() != 0)
            not_ended++;
        if (!same(run.now(), run.before))
            changed++;
    }
    EXPECT_EQ(not_ended, 0) << "of " << runs << " runs, not ended with status 0";
    EXPECT_EQ(changed, 0) << "of " << runs << " runs, the terminal left changed";
}

// A job in the background is ended as a shell's kill ends a stopped job
// (SIGTERM, then SIGCONT): it ends by SIGTERM and leaves the terminal to the
// job in the foreground.
TEST(KeyWait, ABackgroundJobToldToEndEndsWithoutTouchingTheTerminal)
{
    {
        terminal_run run(FITAB_PATH, {job::background});
        ASSERT_TRUE(run.wait_until(&terminal_run::stopped)) << "a read in the background stops the job";
        EXPECT_TRUE(same(run.now(), run.before)) << "started in the background";
        kill(run.pid, SIGTERM);
        kill(run.pid, SIGCONT);
        EXPECT_EQ(run.end(), 100 + SIGTERM) << "started in the background";
        EXPECT_TRUE(same(run.now(), run.before)) << "started in the background";
    }
    {
        terminal_run run(CHORDROOT_PATH);
        ASSERT_TRUE(run.wait_until(&terminal_run::waiting));
        kill(run.pid, SIGTSTP);
        ASSERT_TRUE(run.wait_until(&terminal_run::stopped));
        ASSERT_TRUE(run.take_terminal());
        run.set(run.prompt);
        kill(run.pid, SIGTERM);
        kill(run.pid, SIGCONT);
        EXPECT_EQ(run.end(), 100 + SIGTERM) << "stopped, then the shell took the terminal";
        EXPECT_TRUE(same(run.now(), run.prompt)) << "the shell's own settings left alone";
    }
}

// Started while the shell's line editor had the terminal, brought to the
// foreground with the settings the shell hands over: those are put back.
TEST(KeyWait, StartedInTheBackgroundTheSettingsHandedOverAtForegroundAreRestored)
{
    start how;
    how.as = job::background;
    how.at_prompt = true;
    terminal_run run(FITAB_PATH, how);
    ASSERT_TRUE(run.wait_until(&terminal_run::stopped));
    EXPECT_TRUE(same(run.now(), run.prompt)) << "the terminal untouched from the background";
    run.set(run.before);
    ASSERT_TRUE(run.bring_to_foreground());
    ASSERT_TRUE(run.wait_until(&terminal_run::waiting));
    run.type("k");
    EXPECT_EQ(run.end(), 0);
    EXPECT_TRUE(same(run.now(), run.before)) << "the settings handed over, not those of the line editor";
    EXPECT_EQ(run.left_over(), "");
}

// Standard input a terminal that is not the controlling one: the program may
// always change it, so after a stop, or a stop discarded, the wait goes on in
// the wait mode.
class NotTheControllingTerminal : public testing::TestWithParam<job> {};

TEST_P(NotTheControllingTerminal, KeepsTheWaitModeAfterAStop)
{
    const job as = GetParam();
    terminal_run run(FITAB_PATH, {as});
    ASSERT_TRUE(run.wait_until(&terminal_run::waiting));
    std::string shown = run.screen();
    ASSERT_EQ(kill(run.pid, SIGTSTP), 0) << std::strerror(errno);
    if (as == job::other_terminal)
        EXPECT_TRUE(run.wait_until(&terminal_run::stopped));
    else
        std::this_thread::sleep_for(100ms);  // an orphaned process group: the stop is discarded
    if (run.stopped()) {
        EXPECT_TRUE(same(run.now(), run.before)) << "settings while stopped";
        ASSERT_EQ(kill(run.pid, SIGCONT), 0) << std::strerror(errno);
    }
    ASSERT_TRUE(run.wait_until(&terminal_run::waiting)) << "the wait mode again";
    std::this_thread::sleep_for(20ms);
    run.type("q");
    EXPECT_EQ(run.end(), 0);
    shown += run.screen();
    EXPECT_EQ(shown.find('q'), std::string::npos) << "the key echoed";
    EXPECT_TRUE(same(run.now(), run.before));
    EXPECT_EQ(run.left_over(), "");
}

INSTANTIATE_TEST_SUITE_P(KeyWait, NotTheControllingTerminal, testing::Values(job::own_session, job::other_terminal),
                         [](const testing::TestParamInfo<job>& i) {
                             return std::string(i.param == job::own_session ? "SessionOfItsOwn" : "JobOfAnotherTerminal");
                         });

TEST(KeyWait, OutputRedirectedTheWaitStillHappensOnTheTerminal)
{
    std::string file = "/tmp/numopt-console-" + std::to_string(getpid());
    start how;
    how.output_file = file.c_str();
    terminal_run run(FITAB_PATH, how);
    ASSERT_TRUE(run.wait_until(&terminal_run::waiting));
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(run.stopped());
    EXPECT_EQ(read_file(file), golden(FITAB_PATH)) << "every line written before the wait";
    run.type("\x1b[B");
    EXPECT_EQ(run.end(), 0);
    EXPECT_EQ(run.screen(), "");
    EXPECT_TRUE(same(run.now(), run.before));
    EXPECT_EQ(run.left_over(), "");
    unlink(file.c_str());
}

// Standard input with O_NONBLOCK waits for its key or byte like any other.
TEST(KeyWait, NonBlockingInputIsWaitedFor)
{
    {
        start how;
        how.nonblocking = true;
        terminal_run run(CHORDROOT_PATH, how);
        EXPECT_TRUE(run.wait_until(&terminal_run::waiting)) << "a terminal";
        std::this_thread::sleep_for(100ms);
        EXPECT_FALSE(run.ended()) << "a terminal";
        run.type("k");
        EXPECT_EQ(run.end(), 0) << "a terminal";
        EXPECT_TRUE(same(run.now(), run.before)) << "a terminal";
        EXPECT_EQ(run.left_over(), "") << "a terminal";
    }
    {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        fcntl(p[0], F_SETFL, fcntl(p[0], F_GETFL) | O_NONBLOCK);
        pid_t child = fork();
        if (child == 0) {
            dup2(p[0], 0);
            close(p[0]);
            close(p[1]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            close(null);
            exec_program(FITAB_PATH);
            _exit(127);
        }
        close(p[0]);
        std::this_thread::sleep_for(300ms);
        int st = 0;
        pid_t r = waitpid(child, &st, WNOHANG);
        EXPECT_EQ(r, 0) << "a pipe whose writer is open: ended before its byte";
        if (r == 0) {
            write(p[1], "k", 1);
            auto limit = std::chrono::steady_clock::now() + 10s;
            while ((r = waitpid(child, &st, WNOHANG)) == 0 && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(1ms);
            if (r == 0) {
                kill(child, SIGKILL);
                waitpid(child, &st, 0);
            }
            EXPECT_EQ(r, child) << "a pipe: not ended by its byte";
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "a pipe";
        }
        close(p[1]);
    }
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

outcome run_streams(const char* path, const stream_case& c, const std::vector<std::string>& args = {})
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
                close(p[0]);
                close(p[1]);
            }
            signal(SIGPIPE, c.ignore_sigpipe ? SIG_IGN : SIG_DFL);
            exec_program(path, args);
            return 127;
        },
        c.in, "k");
}

// Output to a place that cannot take it: an error and status 1, or SIGPIPE.
const stream_case full_disk = {input::null, output::full, false, 1, ": write error: No space left on device\n",
                               "output to a full disk"};
const stream_case closed_output = {input::null, output::closed, false, 1, ": write error: Bad file descriptor\n",
                                   "output a closed descriptor"};
const stream_case closed_pipe_ignored = {input::null, output::pipe_closed_early, true, 1, ": write error: Broken pipe\n",
                                         "a closed pipe, SIGPIPE ignored"};
const stream_case closed_pipe_default = {input::null, output::pipe_closed_early, false, -1, "",
                                         "a closed pipe, SIGPIPE at its default"};

const stream_case stream_cases[] = {
    {input::null, output::file, false, 0, "", "input at its end: no wait"},
    {input::closed, output::file, false, 0, "", "input a closed descriptor: no wait"},
    {input::text, output::file, false, 0, "", "input holding one byte"},
    full_disk,
    closed_output,
    closed_pipe_ignored,
    closed_pipe_default,
};

class Redirected : public testing::TestWithParam<std::tuple<const char*, stream_case>> {};

TEST_P(Redirected, InputAndOutput)
{
    const char* program = std::get<0>(GetParam());
    const stream_case& c = std::get<1>(GetParam());
    std::string name = base_name(program);
    outcome o = run_streams(program, c);
    EXPECT_EQ(o.exit_code, c.exit_code);
    if (c.exit_code < 0) {
        EXPECT_EQ(o.signal, SIGPIPE);
    }
    EXPECT_EQ(o.err, *c.err ? name + c.err : "");
    if (c.out == output::file) {
        EXPECT_EQ(o.out, golden(program));
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, Redirected, testing::Combine(testing::ValuesIn(programs), testing::ValuesIn(stream_cases)),
                         [](const testing::TestParamInfo<Redirected::ParamType>& i) {
                             return case_name(base_name(std::get<0>(i.param)) + "_" + std::get<1>(i.param).shows);
                         });

// numopt's output, in each format and with the most of it (a trace and a
// grid), into the same broken places: one line on standard error naming the
// command and the cause, status 1; or SIGPIPE at its default.  The first
// failed write ends the run: a stop's status or message after it, or a
// fault later in the run, would hide it.
struct numopt_output_case {
    std::vector<std::string> args;
    const char* shows;
};

const numopt_output_case numopt_outputs[] = {
    {{"fit"}, "fit"},
    {{"chord", "--format=json"}, "chord_json"},
    {{"fit", "--trace", "--format=csv", "--grid=200"}, "fit_trace_csv_grid"},
    {{"chord", "--trace"}, "chord_trace"},
    {{"fit", "--max-evaluations=50"}, "fit_stopped_by_its_limit"},
    {{"chord", "--format=csv", "--interval=0,1", "--cubic=0,0.5,-1"}, "chord_csv_faulting_after_its_first_line"},
};

const stream_case broken_outputs[] = {full_disk, closed_output, closed_pipe_ignored, closed_pipe_default};

class NumoptRedirected : public testing::TestWithParam<std::tuple<numopt_output_case, stream_case>> {};

TEST_P(NumoptRedirected, WriteErrorEndsTheRun)
{
    const numopt_output_case& run = std::get<0>(GetParam());
    const stream_case& c = std::get<1>(GetParam());
    outcome o = run_streams(NUMOPT_PATH, c, run.args);
    EXPECT_EQ(o.exit_code, c.exit_code);
    if (c.exit_code < 0) {
        EXPECT_EQ(o.signal, SIGPIPE);
    }
    EXPECT_EQ(o.err, *c.err ? "numopt " + run.args[0] + c.err : "");
}

INSTANTIATE_TEST_SUITE_P(Streams, NumoptRedirected,
                         testing::Combine(testing::ValuesIn(numopt_outputs), testing::ValuesIn(broken_outputs)),
                         [](const testing::TestParamInfo<NumoptRedirected::ParamType>& i) {
                             return case_name(std::string(std::get<0>(i.param).shows) + "_" + std::get<1>(i.param).shows);
                         });

} // namespace
