// A program of a library user's own, built against the installed header
// and library: fitab's fit and chordroot's chords with their defaults, a
// refused value and a fault, each as one line.
#include <cstdio>

#include <numopt/numopt.h>

int main()
{
    const numopt::fit_result f = numopt::fit(numopt::fit_problem{});
    std::printf("fit %.9g %.9g %s %s %d\n", f.x[0], f.x[1], f.W.hex.c_str(), f.stop.c_str(), f.status);

    unsigned long events = 0;
    const numopt::chord_result c =
        numopt::chord(numopt::chord_problem{}, [&](const numopt::chord_event&) { events++; });
    std::printf("chord %.9g %s %llu %lu\n", c.L, c.V.hex.c_str(), static_cast<unsigned long long>(c.chords), events);

    numopt::fit_problem bad;
    bad.step = -1.0f;
    try {
        numopt::fit(bad);
    } catch (const numopt::bad_input& e) {
        std::printf("%s (%d)\n", e.what(), e.status);
    }

    numopt::chord_problem faulty;
    faulty.function = "L-3";
    faulty.value = "1/(L-3)";
    try {
        numopt::chord(faulty);
    } catch (const numopt::fault& e) {
        std::printf("%s %zu events (%d)\n", e.what(), e.chord_events.size(), e.status);
    }
    return 0;
}
