// A command for the tests of the WASI hosts: reads standard input with
// readv into several buffers of unequal sizes (one empty) until its end,
// and prints for each call the count it returned and what each buffer
// received, "16 abc||defgh|i|jklmnop".
#include <cstdio>
#include <string>
#include <sys/uio.h>
#include <unistd.h>

int main()
{
    char b[4][8];
    const std::size_t sizes[] = {3, 0, 5, 1, 7};
    for (;;) {
        iovec iov[5];
        char* at = &b[0][0];
        for (int i = 0; i < 5; i++) {
            iov[i].iov_base = at;
            iov[i].iov_len = sizes[i];
            at += sizes[i];
        }
        ssize_t n = readv(STDIN_FILENO, iov, 5);
        if (n < 0)
            return 1;
        std::string line = std::to_string(n) + " ";
        std::size_t left = static_cast<std::size_t>(n);
        for (int i = 0; i < 5; i++) {
            std::size_t k = left < sizes[i] ? left : sizes[i];
            line.append(static_cast<const char*>(iov[i].iov_base), k);
            left -= k;
            if (i < 4)
                line += '|';
        }
        std::printf("%s\n", line.c_str());
        if (n == 0)
            return 0;
    }
}
