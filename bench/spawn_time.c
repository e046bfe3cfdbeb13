/* Times whole processes: runs two programs alternately, each with standard
 * input from /dev/null and output discarded, and prints the median of the
 * paired ratios and the medians of each.  spawn_time RUNS PROGRAM BASELINE
 * [ARG...]: the arguments are the program's. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

/* Stays null when no ARG is given; run then builds an argv of the path alone. */
static char** program_args;

/* Wall time in microseconds from just before the spawn until the child is reaped. A failed spawn,
   a signal or a nonzero exit status ends the whole benchmark with 2, so no failed run enters the
   medians. */
static double run(const char* path, char** args)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    char* no_args[] = {(char*)path, NULL};
    char** argv = args ? args : no_args;
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pid_t pid;
    int status;
    if (posix_spawn(&pid, path, &fa, NULL, argv, environ) != 0) {
        perror(path);
        exit(2);
    }
    waitpid(pid, &status, 0);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    posix_spawn_file_actions_destroy(&fa);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s: did not end normally\n", path);
        exit(2);
    }
    /* The nanosecond difference may be negative: from 1 s 999500000 ns to 2 s 500000 ns is 1000000
       - 999000 = 1000 us. */
    return (t1.tv_sec - t0.tv_sec) * 1e6 + (t1.tv_nsec - t0.tv_nsec) / 1e3;
}

static int cmp(const void* x, const void* y)
{
    double a = *(const double*)x, b = *(const double*)y;
    return (a > b) - (a < b);
}

/* Sorts v in place, so the pairing by index is lost afterwards. With n = 4 the result is the mean
   of v[1] and v[2]. */
static double median(double* v, int n)
{
    qsort(v, n, sizeof *v, cmp);
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: spawn_time RUNS PROGRAM BASELINE [ARG...]\n");
        return 2;
    }
    int n = atoi(argv[1]);
    if (argc > 4) {
        /* The program, argc - 4 arguments and the closing NULL: for argc = 6, four slots with NULL
           at index 3. */
        program_args = malloc((size_t)(argc - 2) * sizeof *program_args);
        program_args[0] = argv[2];
        for (int i = 4; i < argc; i++)
            program_args[i - 3] = argv[i];
        program_args[argc - 3] = NULL;
    }
    double* p = malloc(n * sizeof *p);
    double* b = malloc(n * sizeof *b);
    double* r = malloc(n * sizeof *r);
    for (int i = 0; i < 20; i++) { /* warm the caches */
        run(argv[2], program_args);
        run(argv[3], NULL);
    }
    for (int i = 0; i < n; i++) {
        /* The order within a pair alternates, so an effect of running second falls on both
           programs. */
        if (i % 2) {
            p[i] = run(argv[2], program_args);
            b[i] = run(argv[3], NULL);
        } else {
            b[i] = run(argv[3], NULL);
            p[i] = run(argv[2], program_args);
        }
        /* Taken while p[i] and b[i] still belong to the same pair, before median reorders them. */
        r[i] = p[i] / b[i];
    }
    printf("%s", argv[2]);
    for (int i = 4; i < argc; i++)
        printf(" %s", argv[i]);
    printf(": median %.0f us, baseline median %.0f us, median paired ratio %.3f over %d runs\n",
           median(p, n), median(b, n), median(r, n), n);
    return 0;
}
