// The line numopt adds to a floating-point fault: which operation faulted,
// at which data point or chord, with the values.  The fault handler can
// write only text made in advance, so the text is made before each
// evaluation of W (its point), once per data point, and after each event.
#pragma once

#include <cstddef>
#include <vector>

#include "chordroot/chordroot.h"
#include "methods/expression.h"
#include "methods/search.h"
#include "numopt/data.h"
#include "numopt/options.h"

// Before the run: `data` and `w` (fit) get the note's hooks; `lines` holds
// each point's line in the data file, empty for the built-in points.
// A model given as an expression (`program`, else null) has its
// operations named: its `at` is set to the note's.
void note_start(const settings& s, fit_data* data, objective* w, const column<std::size_t>& lines,
                expr::program* program);

// Before an event is written: the note for a report line's narrowing of a
// step's or the end's W (fit) or the end's V (chord); in csv and json the
// value is narrowed here, so that a run faults there in every format.
void note_fit(const fit_event& event);
void note_chord(const chord_event& event);

// A run on --function (and --value, null for none), before note_start:
// every node of the expressions described, and the programs told where to
// keep the node being evaluated, so that a fault inside names it.
void note_functions(expr::program& function, expr::program* value);

// Before --value is evaluated at the point found: its note.
void note_value(single L);

// Before the model is evaluated at curve point k, x, at the start point or
// the final point p; before Pr_V (or V, `value`) at curve point k, L.
void note_curve(std::size_t k, double x, const single* p, bool start);
void note_chord_curve(std::size_t k, single L, bool value);

// After the event is written: the note of the method again.
void note_written();
