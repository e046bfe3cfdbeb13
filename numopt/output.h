// Everything numopt writes about a run: the observers' events, the end of
// the run and its exit status.
#pragma once

#include "chordroot/chordroot.h"
#include "methods/search.h"
#include "numopt/options.h"
#include "numopt/records.h"

// The exit statuses.
enum exit_status {
    exit_done = 0,         // the tolerance was reached
    exit_write_error = 1,  // a line could not be written
    exit_usage = 2,        // bad input or usage
    exit_fault = 3,        // a floating-point fault (the platform's fault handler)
    exit_limit = 4,        // the limit on evaluations or chords
    exit_stall = 5,        // a stall
    exit_no_sign_change = 6,
    exit_left_interval = 7,  // a chord point outside the interval
};

// Before the first event; `data` is the fit's table (null for chord).
void out_start(const settings& s, const fit_data* data);

// The observers of the two methods.
void out_fit_event(const fit_event& event);
void out_chord_event(const chord_event& event);

// After the search, for --grid.
void out_grid(const objective& w);

// After the run (and the grid), for --curve.
void out_curve_fit(const curve_f& f);
void out_curve_chord(const curve_L& f, bool has_V);

// After the last event (and the grid): the output closed, the stop's message on standard
// error, and the exit status.
int out_end();
