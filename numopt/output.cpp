#include "numopt/output.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "numopt/fault_note.h"
#include "numopt/progress.h"
#include "numopt/records.h"
#include "numopt/stops.h"
#include "system/console.h"
#include "system/interrupt.h"

namespace {

const settings* run = nullptr;
int stop_status = exit_done;
std::string stop_message;  // none for a success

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
    const stop_info stop = interrupt_stop_info(sig);
    records_interrupted(stop);
    int status = program_finish();
    if (status != 0)
        std::exit(status);
    std::fprintf(stderr, "%s: %s\n", name_of(run->cmd), stop.message.c_str());
    std::exit(stop.status);
}

// The report lines of the text format: fitab's, with a line per parameter
// at the end.
void report_lines(const fit_event& event)
{
    if (event.kind == fit_event::step) {
        report(" W = %e\n", to_double(event.W_at));
    } else if (event.kind == fit_event::end) {
        for (std::size_t k = 0; k < event.n; k++)
            report((" " + run->params[k] + " = %e\n").c_str(), to_double(event.p[k]));
        report(" W = %e\n", to_double(event.W_at));
    }
}

void stopped(const stop_info& stop)
{
    stop_status = stop.status;
    stop_message = stop.success ? std::string() : stop.message;
}

} // namespace

void out_start(const settings& s, const fit_data* data)
{
    interrupts_catch();
    records_start(s, data);
    run = &s;
    stop_status = exit_done;
    stop_message.clear();
    progress_start(name_of(s.cmd));
}

void out_fit_event(const fit_event& event)
{
    note_fit(event);
    progress_clear();
    records_fit(event);
    if (run->format == out_format::text)
        report_lines(event);
    if ((event.kind == fit_event::probe || event.kind == fit_event::trial) && progress_due())
        progress_show(event.counts.evaluations, "evaluations", "W", shown(event.W_current));
    note_written();
    if (event.kind == fit_event::end)
        stopped(fit_stop_info(event, run->params));
    act_on_interrupt();
}

void out_chord_event(const chord_event& event)
{
    note_chord(event);
    progress_clear();
    records_chord(event);
    if (run->format == out_format::text)
        chord_report(event);
    if (event.kind == chord_event::chord && progress_due())
        progress_show(event.number, "chords", "L11", to_double(event.L12));
    note_written();
    if (event.kind == chord_event::end)
        stopped(chord_stop_info(event, run->L10, run->L11));
    act_on_interrupt();
}

void out_grid(const objective& w)
{
    progress_clear();
    records_grid(w, act_on_interrupt);
}

void out_curve_fit(const curve_f& f)
{
    progress_clear();
    records_curve_fit(f, act_on_interrupt);
}

void out_curve_chord(const curve_L& f, bool has_V)
{
    progress_clear();
    records_curve_chord(f, has_V, act_on_interrupt);
}

int out_end()
{
    progress_clear();
    records_end();
    int status = program_finish();
    if (status != 0)
        return status;
    if (!stop_message.empty())
        std::fprintf(stderr, "%s: %s\n", name_of(run->cmd), stop_message.c_str());
    return stop_status;
}
