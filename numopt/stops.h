// How a run ended, in one place for each way of ending: its word in the
// records, its exit status, whether it is a success, and its message (the
// summary's, and on standard error the line of a run that did not
// succeed).
#pragma once

#include <string>
#include <vector>

#include "chordroot/chordroot.h"
#include "methods/search.h"

struct stop_info {
    const char* word;
    int status;
    bool success;
    std::string message;
};

// `params`: the parameters' names, for a stall's message.
stop_info fit_stop_info(const fit_event& end, const std::vector<std::string>& params);
// L0 and L1: the interval, for a point that left it.
stop_info chord_stop_info(const chord_event& end, single L0, single L1);

// A run ended by the signal `sig` between two events: the shell's status
// for a death by it.
stop_info interrupt_stop_info(int sig);

// The least positive step d for which p + d or p - d, rounded to single,
// is not p: below it the probes of p stay at p.
single least_moving_step(single p);

// The least single not below |v|; false when |v| is above the largest.
bool single_at_least(double v, single& out);
