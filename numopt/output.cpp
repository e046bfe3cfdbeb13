#include "numopt/output.h"

#include <cstdio>

#include "platform/console.h"

namespace {

const settings* run = nullptr;
int stop_status = exit_done;
const char* stop_message = nullptr;

} // namespace

void out_start(const settings& s)
{
    run = &s;
    stop_status = exit_done;
    stop_message = nullptr;
}

void out_fit_event(const fit_event& event)
{
    fit_report(event);
    if (event.kind == fit_event::end) {
        switch (event.why) {
        case fit_stop::tolerance:
            break;
        case fit_stop::evaluations:
            stop_status = exit_limit;
            stop_message = "stopped at the limit on evaluations of W (--max-evaluations)";
            break;
        case fit_stop::stall:
            stop_status = exit_stall;
            stop_message = "stalled: the step no longer moves a or b in single precision";
            break;
        }
    }
}

void out_chord_event(const chord_event& event)
{
    chord_report(event);
    if (event.kind == chord_event::end) {
        switch (event.why) {
        case chord_stop::tolerance:
            break;
        case chord_stop::chords:
            stop_status = exit_limit;
            stop_message = "stopped at the limit on chords (--max-chords)";
            break;
        case chord_stop::stall:
            stop_status = exit_stall;
            stop_message = "stalled: the chord point no longer moves while |Pr_V| is above the tolerance";
            break;
        case chord_stop::no_sign_change:
            stop_status = exit_no_sign_change;
            stop_message = "Pr_V does not change sign over the interval";
            break;
        }
    }
}

int out_end()
{
    int status = program_finish();
    if (status != 0)
        return status;
    if (stop_message)
        std::fprintf(stderr, "%s: %s\n", name_of(run->cmd), stop_message);
    return stop_status;
}
