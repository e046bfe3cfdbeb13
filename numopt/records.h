// The records of a run: the trace lines of the text format, and every
// record of csv and json.  Values are exact: single and double values as
// the shortest decimal that reads back to them, extended values with 21
// significant digits and their 80 bits in hexadecimal.
#pragma once

#include <cstddef>
#include <functional>

#include "chordroot/chordroot.h"
#include "methods/search.h"
#include "numopt/options.h"
#include "numopt/stops.h"

// Before the run: the csv header, the start record and (fit) the data
// records; from here on a fault writes a summary record of its own.
void records_start(const settings& s, const fit_data* data);

// One event of the run, as a record where the format and --trace ask for
// one.  Text without --trace writes nothing.
void records_fit(const fit_event& event);
void records_chord(const chord_event& event);

// After the search: W on the --grid over a box around the points it
// visited in the first two parameters, the others at their final values;
// `before_each` is called before each point's W.
void records_grid(const objective& w, void (*before_each)());

// After the run (and the grid), with --curve: the model at N points from
// the least to the greatest x of the data, at the start and the final
// point, or Pr_V (and V where `has_V`) at N points of the interval.
// `f` gives the value at point k, x and the parameters p (`start` for the
// start point), false where the model has none there; `before_each` is
// called before each point.
using curve_f = std::function<bool(std::size_t k, double x, const single* p, bool start, ext& f)>;
using curve_L = std::function<ext(std::size_t k, single L, bool value)>;
void records_curve_fit(const curve_f& f, void (*before_each)());
void records_curve_chord(const curve_L& f, bool has_V, void (*before_each)());

// The summary record, last.
void records_end();

// Instead of records_end, for a run ended by a signal between two events:
// the summary as of the last event, with stop "interrupted".
void records_interrupted(const stop_info& stop);
