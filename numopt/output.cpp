#include "numopt/output.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "numopt/progress.h"
#include "numopt/records.h"
#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/number.h"

namespace {

const settings* run = nullptr;
int stop_status = exit_done;
const char* stop_message = nullptr;
std::string stop_text;  // a stop's message made from the run's values

std::string decimal(single v)
{
    char t[number::shortest_max];
    return std::string(t, number::shortest(v, t));
}

// W narrowed for the progress line without the fault of an overflow: a W
// that reaches this point was compared, so it is a number, and it is not
// negative.
double shown(ext W)
{
    const double largest = 1.7976931348623157e308;
    return W < ext(largest) ? to_double(W) : largest;
}

// A signal noted since the last event ends the run here, between two
// records: the summary so far, a line on standard error, and the shell's
// status for a death by that signal.
void act_on_interrupt()
{
    int sig = interrupted();
    if (sig == 0)
        return;
    progress_clear();
    records_interrupted();
    int status = program_finish();
    if (status != 0)
        std::exit(status);
    std::fprintf(stderr, "%s: interrupted by %s\n", name_of(run->cmd), signal_name(sig));
    std::exit(128 + sig);
}

} // namespace

void out_start(const settings& s, const fit_data* data)
{
    interrupts_catch();
    records_start(s, data);
    run = &s;
    stop_status = exit_done;
    stop_message = nullptr;
    progress_start(name_of(s.cmd));
}

void out_fit_event(const fit_event& event)
{
    progress_clear();
    records_fit(event);
    if (run->format == out_format::text)
        fit_report(event);
    if ((event.kind == fit_event::probe || event.kind == fit_event::trial) && progress_due())
        progress_show(event.counts.evaluations, "evaluations", "W", shown(event.W_current));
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
    act_on_interrupt();
}

void out_chord_event(const chord_event& event)
{
    progress_clear();
    records_chord(event);
    if (run->format == out_format::text)
        chord_report(event);
    if (event.kind == chord_event::chord && progress_due())
        progress_show(event.number, "chords", "L11", to_double(event.L12));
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
            stop_text = "stalled: chord " + std::to_string(event.number) + " gave L12 = " + decimal(event.L12) +
                        ", a point visited before, while |Pr_V| is above the tolerance";
            stop_message = stop_text.c_str();
            break;
        case chord_stop::no_sign_change:
            stop_status = exit_no_sign_change;
            stop_message = "Pr_V does not change sign over the interval";
            break;
        case chord_stop::left_interval:
            stop_status = exit_left_interval;
            stop_text = "the chord point left the interval: chord " + std::to_string(event.number) + " gave L12 = " +
                        decimal(event.L12) + ", outside [" + decimal(run->L10) + ", " + decimal(run->L11) + "]";
            stop_message = stop_text.c_str();
            break;
        }
    }
    act_on_interrupt();
}

void out_grid(const fit_data& data)
{
    progress_clear();
    records_grid(data, act_on_interrupt);
}

int out_end()
{
    progress_clear();
    records_end();
    int status = program_finish();
    if (status != 0)
        return status;
    if (stop_message)
        std::fprintf(stderr, "%s: %s\n", name_of(run->cmd), stop_message);
    return stop_status;
}
