// Loaded before the C library by a test: reads of the file named by
// NUMOPT_FAIL_FILE (its full path) give its first NUMOPT_FAIL_AT bytes and
// then a read error, as a failing disk would.  The stream is made
// unbuffered at its first read, so that no byte past the point is read
// ahead; the error is a directory's descriptor put in the file's place,
// whose read fails (EISDIR).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static size_t given;
static int failed;

static int is_the_file(FILE* f)
{
    const char* name = getenv("NUMOPT_FAIL_FILE");
    char link[64], path[PATH_MAX];
    if (!name)
        return 0;
    snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(f));
    ssize_t k = readlink(link, path, sizeof path - 1);
    if (k < 0)
        return 0;
    path[k] = 0;
    return strcmp(path, name) == 0;
}

size_t fread(void* b, size_t size, size_t n, FILE* f)
{
    static size_t (*real)(void*, size_t, size_t, FILE*);
    if (!real)
        real = (size_t (*)(void*, size_t, size_t, FILE*))dlsym(RTLD_NEXT, "fread");
    const char* at = getenv("NUMOPT_FAIL_AT");
    if (size != 1 || !at || failed || !is_the_file(f))
        return real(b, size, n, f);
    if (given == 0)
        setvbuf(f, NULL, _IONBF, 0);
    const size_t limit = strtoull(at, NULL, 10);
    size_t m = 0;
    if (given < limit) {
        const size_t want = n < limit - given ? n : limit - given;
        m = real(b, 1, want, f);
        given += m;
        if (m < want || m == n)
            return m;  // the end came first, or the point is not reached
    }
    const int d = open("/", O_RDONLY | O_DIRECTORY);
    dup2(d, fileno(f));
    close(d);
    failed = 1;
    return m + real((char*)b + m, 1, n - m, f);
}
