// A run's problem made from its settings, the same for the console and the
// library: the points read, the model or the functions compiled into what
// the methods take.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "methods/chords.h"
#include "methods/search.h"
#include "numopt/data.h"
#include "numopt/options.h"

// A model given as an expression, over a data table's constants.
struct expression_model {
    const expr::program* program;
    const double* constants;
    std::size_t per_point;
};

// W at the last points evaluated, for the search comes back to a point
// often (its current point after every probe, a probe point as the next
// pass's current point).  W is a function of the point alone, and a point
// remembered had no fault, so a value from here is the one W would give:
// only the time changes.  The search counts every evaluation all the same.
struct remembered_W {
    static constexpr std::size_t slots = 16;
    objective w{};  // the W remembered
    std::uint32_t key[slots][max_parameters]{};
    ext value[slots]{};
    std::size_t used = 0, next = 0;
};

// W of a remembered_W (the context) at p.
ext W_remembered(const void* memo, const single* p);

// The fit's objective over its points.  It points into itself: made in
// place, never copied.
struct fit_setup {
    data_table table;
    fit_data data{};
    expression_model em{};
    model m{};
    remembered_W memo{};
    objective w{};
    fit_setup() = default;
    fit_setup(const fit_setup&) = delete;
    fit_setup& operator=(const fit_setup&) = delete;
};

// The points of `s`: from `points`, the text of a data file named `name`,
// where it is given, else from the file s.data, else fitab's own (read as
// a file gives them for a model given as an expression).  False with the
// message (without the program's name) in `error`.  `between` (if any)
// is called before each piece of `points` is read, a few thousand points
// apart: a long text's reading gives its caller a word now and then, and
// what `between` throws ends the reading (the table is left half read).
bool setup_fit(const settings& s, fit_setup& f, std::string& error, const std::string* points = nullptr,
               const std::string& name = "", const std::function<void()>& between = nullptr);

// The model at data point i, and a function of L, as compiled: the node
// being evaluated is left pointing past the tree, so that a fault after
// the evaluation is not put down to the expression.
ext expression_f(const void* context, std::size_t i, const single* p);
// The same on another thread: no note of the node.
ext expression_f_elsewhere(const void* context, std::size_t i, const single* p);
// fitab's model at data point i of a fit_data (the context), as fitab's W
// takes it.
ext builtin_f(const void* context, std::size_t i, const single* p);
ext function_at(const void* context, single L);

// The chords' Pr_V and V of `s`: the cubic's, or --function's and
// --value's (none without it).
void setup_chord(const settings& s, chord_function& Pr_V, chord_function& V);
