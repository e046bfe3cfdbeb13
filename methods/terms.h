// W's terms on several threads: each thread computes the residuals of
// chunks of the data, rounded to double, and the calling thread squares and
// sums them in data order, as model_W does, so that W has the same bits
// whatever the number of threads.
//
// A fault on another thread does not end the program there: that thread
// only marks its chunk, and the calling thread evaluates W again in order
// from the first chunk so marked, trapped and with the note of each point,
// so the first fault in data order ends the run exactly where one thread
// would end it.
#pragma once

#include <cstddef>

#include "methods/search.h"

// Below this many points the threads cost more than they save (measured in
// bench/README.md): W stays on the calling thread.
constexpr std::size_t threads_from_points = 2048;

// The threads a process may run at once: the processors it may use (its
// affinity on Linux), at least 1; 1 where the build has no threads.
unsigned threads_available();

// The threads for the rest of the run over `points` data points, the calling
// thread among them: n - 1 are started once and wait between evaluations.
// Called once, before the first W.  None is started below
// threads_from_points points, where W would not use them (starting one per
// processor took longer than a small run's whole computation), nor where
// the build has no threads.
void threads_start(unsigned n, std::size_t points);

// The threads in use: 1 until threads_start, and in a build without threads.
unsigned threads_in_use();

// W of m at p with the terms on the threads: as an objective's W through
// model::W_threaded.  On the calling thread alone below
// threads_from_points points or with one thread.
ext threaded_W(const model& m, const single* p);

// Runs job(context) on n threads at once, the calling thread among them,
// and returns when every one has returned: for work shared out by the job
// itself (an atomic counter of its pieces), so that fewer threads, where
// no more can be started, only take longer.  The threads are the job's
// alone and end with it; they take no signal sent to the process.  Where
// the build has no threads, the calling thread alone runs the job.
void threads_run(unsigned n, void (*job)(void*), void* context);
