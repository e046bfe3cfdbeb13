#include "methods/terms.h"

#include <algorithm>

#include "real/fault.h"

#ifndef NUMOPT_NO_THREADS
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>
#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#include <signal.h>
#endif
#endif

namespace {

unsigned in_use = 1;

} // namespace

unsigned threads_in_use()
{
    return in_use;
}

#ifdef NUMOPT_NO_THREADS

unsigned threads_available()
{
    return 1;
}

void threads_start(unsigned, std::size_t)
{
}

ext threaded_W(const model& m, const single* p)
{
    return model_W_from(m, p, 0, ext(0.0));
}

void threads_run(unsigned, void (*job)(void*), void* context)
{
    job(context);
}

#else

namespace {

// While it lives, the thread's signals are held back but for those of a
// faulting instruction, so that a thread started then takes no signal sent
// to the process: its handlers run on the main thread, as with one thread.
struct signals_held_back {
#if defined(__unix__) || defined(__APPLE__)
    sigset_t old;
    signals_held_back()
    {
        sigset_t all;
        sigfillset(&all);
        for (int s : {SIGFPE, SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGABRT})
            sigdelset(&all, s);
        pthread_sigmask(SIG_BLOCK, &all, &old);
    }
    ~signals_held_back() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
#else
    signals_held_back() {}  // no signals to hold back
#endif
};

// The points of a chunk.  The sum in data order is one chain of additions
// on the calling thread, about a third of that thread's time at 8 threads
// (perf): small chunks let it sum each one soon after it is done, so that
// little is left to sum when the last is computed, and a thread slowed by
// the others on the machine holds up the sum by a small share.  2048 to
// 8192 points did alike (bench/README.md, "W on several threads").
constexpr std::size_t chunk_points = 4096;

enum : int { pending, done, faulted };

struct pool {
    std::mutex mu;
    std::condition_variable go;
    std::atomic<std::uint64_t> generation{0};  // one per evaluation
    std::atomic<unsigned> running{0};          // the other threads not yet through this one

    // The evaluation, set while no other thread works on one.
    const model* m = nullptr;
    const single* p = nullptr;
    std::size_t n = 0, chunk = 0, chunks = 0;
    std::atomic<std::size_t> next{0};  // the next chunk to claim
    std::unique_ptr<std::atomic<int>[]> state;
    std::size_t state_size = 0;
    // The residuals, rounded to double: squared as they are summed.  Not
    // written when made, so that each page is first touched by a thread
    // that computes its chunk, not all of them by the calling thread.
    std::unique_ptr<double[]> r;
    std::size_t r_size = 0;
};

// Never destroyed: the other threads wait on it until the process ends.
pool* shared = nullptr;

struct chunk_fault {};

[[noreturn]] void leave_chunk(fp_kind)
{
    throw chunk_fault{};
}

// The terms of chunk c, with the faults flagged or diverted: false where
// one happened (the values then are of no use).
bool compute(pool& P, std::size_t c)
{
    const std::size_t i0 = c * P.chunk, i1 = std::min(i0 + P.chunk, P.n);
    bool ok = true;
    try {
        for (std::size_t i = i0; i < i1; i++)
            P.r[i] = model_residual(*P.m, i, P.p);
    } catch (const chunk_fault&) {
        ok = false;
    }
    return fpu_raised() == 0 && ok;
}

// Claims the next chunk and computes it; false when none is left.  After a
// fault nothing more is claimed: the sum stops at that chunk anyway.
bool one_chunk(pool& P)
{
    const std::size_t c = P.next.fetch_add(1, std::memory_order_relaxed);
    if (c >= P.chunks)
        return false;
    const bool ok = compute(P, c);
    if (!ok)
        P.next.store(P.chunks, std::memory_order_relaxed);
    P.state[c].store(ok ? done : faulted, std::memory_order_release);
    return true;
}

// The search asks for the next W within microseconds of the last: a thread
// waits that long awake, and only then sleeps, for waking a sleeping thread
// takes longer than a small W.
constexpr int awake_checks = 2000;

void work(pool* P)
{
    fpu_quiet();
    fp_fault_divert(leave_chunk);
    std::uint64_t seen = 0;
    for (;;) {
        for (int k = 0; k < awake_checks && P->generation.load(std::memory_order_acquire) == seen; k++)
            std::this_thread::yield();
        if (P->generation.load(std::memory_order_acquire) == seen) {
            std::unique_lock<std::mutex> lock(P->mu);
            P->go.wait(lock, [&] { return P->generation.load(std::memory_order_acquire) != seen; });
        }
        seen = P->generation.load(std::memory_order_acquire);
        while (one_chunk(*P)) {
        }
        P->running.fetch_sub(1, std::memory_order_acq_rel);
    }
}

// S and the terms of chunk c in order: each residual squared, rounded to
// extended, then added, as model_W does.  The threads keep the residual
// rather than its square: half the memory to write and read again, and the
// product is off the chain of additions.  Not inlined, so that the sum
// stays in a register of the x87 unit: inlined into threaded_W, g++ stored
// it and loaded it again at every term (objdump), and W at 8 threads took
// 5 to 48 % longer (bench/w_threads, ten alternated rounds).
#if defined(__GNUC__)
__attribute__((noinline))
#endif
ext add_chunk(const pool& P, std::size_t c, ext S)
{
    const std::size_t i0 = c * P.chunk, i1 = std::min(i0 + P.chunk, P.n);
    const double* const r = P.r.get();
    for (std::size_t i = i0; i < i1; i++)
        S = add_square(S, r[i]);  // r^2 rounded to extended, then the sum
    return S;
}

} // namespace

unsigned threads_available()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int k = CPU_COUNT(&set);
        if (k > 0)
            return static_cast<unsigned>(k);
    }
#endif
    const unsigned k = std::thread::hardware_concurrency();
    return k ? k : 1;
}

void threads_start(unsigned n, std::size_t points)
{
    if (shared || n < 2 || points < threads_from_points)
        return;
    shared = new pool;
    unsigned started = 0;
    {
        signals_held_back held;
        for (; started + 1 < n; started++) {
            try {
                std::thread(work, shared).detach();
            } catch (const std::system_error&) {
                break;  // no more threads: fewer do the work
            }
        }
    }
    in_use = started + 1;
}

ext threaded_W(const model& m, const single* p)
{
    const std::size_t n = m.data->n;
    if (!shared || in_use < 2 || n < threads_from_points)
        return model_W_from(m, p, 0, ext(0.0));
    pool& P = *shared;
    if (P.r_size < n) {
        P.r.reset(new double[n]);  // once for the run's data
        P.r_size = n;
    }
    const std::size_t chunk = chunk_points, chunks = (n + chunk - 1) / chunk;
    if (P.state_size < chunks) {
        P.state.reset(new std::atomic<int>[chunks]);
        P.state_size = chunks;
    }
    for (std::size_t c = 0; c < chunks; c++)
        P.state[c].store(pending, std::memory_order_relaxed);
    P.m = &m;
    P.p = p;
    P.n = n;
    P.chunk = chunk;
    P.chunks = chunks;
    P.next.store(0, std::memory_order_relaxed);
    P.running.store(in_use - 1, std::memory_order_relaxed);
    {
        // Under the lock: a thread about to sleep sees the new evaluation
        // or is woken for it.
        std::lock_guard<std::mutex> hold(P.mu);
        P.generation.fetch_add(1, std::memory_order_release);
    }
    P.go.notify_all();

    // This thread's share: the chunks ready in order summed first, and a
    // chunk computed only while the next to sum is not ready.  A sum of squares of doubles never faults (each is
    // below 2^2048), so the sum needs no note of its point.
    ext S = 0.0;  // 0 + t_1 is t_1 exactly: the sum starts at the first term
    std::size_t summed = 0;
    bool redo = false;
    const std::uint16_t control = fpu_quiet();
    fp_fault_divert(leave_chunk);
    for (;;) {
        for (; summed < chunks; summed++) {
            const int st = P.state[summed].load(std::memory_order_acquire);
            if (st != done)
                break;
            S = add_chunk(P, summed, S);
        }
        if (!one_chunk(P))
            break;
    }
    fp_fault_divert(nullptr);
    fpu_restore(control);
    for (; summed < chunks; summed++) {
        int st;
        while ((st = P.state[summed].load(std::memory_order_acquire)) == pending)
            std::this_thread::yield();
        if (st == faulted) {
            redo = true;
            break;
        }
        S = add_chunk(P, summed, S);
    }
    // A fault in a chunk: this thread evaluates W on from that chunk as one
    // thread does, trapped, each point in the note, so that the first fault
    // in data order ends the run there.
    if (redo)
        S = model_W_from(m, p, summed * chunk, S);
    // The other threads through with this evaluation before the next
    // changes what they read.
    while (P.running.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
    if (m.data->at)
        *m.data->at = n;
    return S;
}

void threads_run(unsigned n, void (*job)(void*), void* context)
{
    std::vector<std::thread> others;
    {
        signals_held_back held;
        try {
            others.reserve(n > 1 ? n - 1 : 0);
            while (others.size() + 1 < n)
                others.emplace_back(job, context);
        } catch (const std::system_error&) {
            // no more threads: fewer do the work
        } catch (const std::bad_alloc&) {
        }
    }
    job(context);
    for (std::thread& t : others)
        t.join();
}

#endif
