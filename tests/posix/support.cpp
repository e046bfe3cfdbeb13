/*
 * Runs a function or a program in a forked child and gathers its exit status or signal and both
 * output streams. The public calls wrap their work in a closure for `run`, which owns the fork and
 * the temporary files. Output goes to files rather than pipes, so the parent can wait first and
 * read afterwards without the child blocking on a full pipe.
 */
#include "support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string temp_name()
{
    char name[] = "/tmp/numopt-test-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0)
        close(fd);
    return name;
}

void redirect(int fd, const std::string& path, int flags)
{
    int f = open(path.c_str(), flags, 0600);
    dup2(f, fd);
    // If standard input was closed beforehand, `open` may return descriptor 0; this leaves it
    // closed again.
    close(f);
}

outcome run(const std::function<void()>& child, input in, const std::string& text)
{
    std::string out = temp_name(), err = temp_name(), inp = temp_name();
    {
        std::ofstream(inp) << text;
    }
    // Text still buffered here would be copied into the child and written a second time, into its
    // captured output, when it exits.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (in == input::closed)
            close(STDIN_FILENO);
        else
            redirect(STDIN_FILENO, in == input::null ? "/dev/null" : inp, O_RDONLY);
        redirect(STDOUT_FILENO, out, O_WRONLY | O_TRUNC);
        redirect(STDERR_FILENO, err, O_WRONLY | O_TRUNC);
        child();
        // Reached when `child` returns, as after a failed exec; `_exit` skips the exit handlers
        // and buffers inherited from the parent.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    outcome o;
    if (WIFEXITED(status))
        o.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        o.signal = WTERMSIG(status);
    o.out = read_file(out);
    o.err = read_file(err);
    unlink(out.c_str());
    unlink(err.c_str());
    unlink(inp.c_str());
    return o;
}

} // namespace

outcome run_child(const std::function<int()>& body, input in, const std::string& text)
{
    // `std::exit` flushes what `body` printed, which `_exit` would lose.
    return run([&] { std::exit(body()); }, in, text);
}

bool emulated()
{
    return *LAUNCHER != 0;
}

void exec_program(const std::string& path, const std::vector<std::string>& args)
{
    std::vector<std::string> words;
    if (emulated())
        words.push_back(LAUNCHER);
    words.push_back(path);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers stay good because `words` no longer grows.
    for (std::string& w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
}

outcome run_program(const std::string& path, const std::vector<std::string>& args, input in, const std::string& text)
{
    return run([&] { exec_program(path, args); }, in, text);
}

void exec_program(const char* path)
{
    exec_program(path, {});
}

outcome run_program(const std::string& path, input in, const std::string& text)
{
    return run_program(path, {}, in, text);
}

// Standard output is bytes as written on POSIX systems: no line ends to undo.
outcome run_program_bytes(const std::string& path, const std::vector<std::string>& args, input in,
                          const std::string& text)
{
    return run_program(path, args, in, text);
}
