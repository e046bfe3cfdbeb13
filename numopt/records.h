// The records of a run: the trace lines of the text format, and every
// record of csv and json.  Values are exact: single and double values as
// the shortest decimal that reads back to them, extended values with 21
// significant digits and their 80 bits in hexadecimal.
#pragma once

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

// The summary record, last.
void records_end();

// Instead of records_end, for a run ended by a signal between two events:
// the summary as of the last event, with stop "interrupted".
void records_interrupted(const stop_info& stop);
