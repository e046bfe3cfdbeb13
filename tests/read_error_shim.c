// Loaded before the C library by a test: reads of the file named by
// NUMOPT_FAIL_FILE (its full path) give its first NUMOPT_FAIL_AT bytes and
// then a read error, as a failing disk would.  The stream is made
// unbuffered at its first read, so that no byte past the point is read
// ahead; the error is a directory's descriptor put in the file's place,
// whose read fails (EISDIR).  A read at an offset (pread, from any thread)
// gives the bytes before the point and fails from there with EISDIR, the
// descriptor left as it is.
#define _GNU_SOURCE
// pread and pread64 each its own symbol, whatever the compiler's default
// offsets: both are defined below.
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static size_t given;
static int failed;

static int is_the_descriptor(int fd)
{
    const char* name = getenv("NUMOPT_FAIL_FILE");
    char link[64], path[PATH_MAX];
    if (!name)
        return 0;
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t k = readlink(link, path, sizeof path - 1);
    if (k < 0)
        return 0;
    path[k] = 0;
    return strcmp(path, name) == 0;
}

static int is_the_file(FILE* f)
{
    return is_the_descriptor(fileno(f));
}

// n cut to the bytes before the point, or -1 with EISDIR from it on.
static ssize_t before_the_point(int fd, size_t* n, long long offset)
{
    const char* at = getenv("NUMOPT_FAIL_AT");
    if (!at || !is_the_descriptor(fd))
        return 0;
    const unsigned long long limit = strtoull(at, NULL, 10);
    if (offset < 0 || (unsigned long long)offset >= limit) {
        errno = EISDIR;
        return -1;
    }
    if (*n > limit - (unsigned long long)offset)
        *n = (size_t)(limit - (unsigned long long)offset);
    return 0;
}

// The real functions found once, when the shim is loaded, before any
// thread reads at an offset.
static ssize_t (*real_pread)(int, void*, size_t, off_t);
static ssize_t (*real_pread64)(int, void*, size_t, off64_t);

__attribute__((constructor)) static void find_the_real_ones(void)
{
    real_pread = (ssize_t (*)(int, void*, size_t, off_t))dlsym(RTLD_NEXT, "pread");
    real_pread64 = (ssize_t (*)(int, void*, size_t, off64_t))dlsym(RTLD_NEXT, "pread64");
}

ssize_t pread(int fd, void* b, size_t n, off_t offset)
{
    if (before_the_point(fd, &n, (long long)offset) < 0)
        return -1;
    return real_pread(fd, b, n, offset);
}

ssize_t pread64(int fd, void* b, size_t n, off64_t offset)
{
    if (before_the_point(fd, &n, (long long)offset) < 0)
        return -1;
    return real_pread64(fd, b, n, offset);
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
