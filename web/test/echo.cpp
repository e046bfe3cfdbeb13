// A command for the tests of the WASI hosts: its arguments, one a line,
// then the whole of standard input, then the exit status named by its
// first argument.  The input is held whole first, so that a large one
// makes the memory grow while the command runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::string out;
    for (int i = 0; i < argc; i++) {
        out += argv[i];
        out += '\n';
    }
    std::string in;
    char buf[65536];
    for (;;) {
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0)
            break;
        in.append(buf, static_cast<std::size_t>(n));
    }
    out += in;
    for (std::size_t at = 0; at < out.size();) {
        ssize_t n = write(STDOUT_FILENO, out.data() + at, out.size() - at);
        if (n <= 0)
            return 1;
        at += static_cast<std::size_t>(n);
    }
    std::fputs("to standard error\n", stderr);
    return argc > 1 ? std::atoi(argv[1]) : 0;
}
