// numopt: fitab's search and chordroot's chords on the user's own problem.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "fitab/fitab.h"
#include "methods/terms.h"
#include "numopt/data.h"
#include "numopt/fault_note.h"
#include "numopt/help.h"
#include "numopt/option_table.h"
#include "numopt/output.h"
#include "numopt/progress.h"
#include "numopt/setup.h"
#include "number/number.h"
#include "system/console.h"

namespace {

const char* command_name = "numopt";

int usage_error(const settings& s, const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", name_of(s.cmd), text.c_str());
    return exit_usage;
}

// Memory refused: one line, formatted without the heap.  While the data
// are read it is the input that is too big for this machine, as bad input
// is; later, the run cannot go on.
[[noreturn]] void memory_refused()
{
    progress_clear();
    char line[600];
    const char* name;
    std::size_t at, points;
    int status = exit_write_error;
    if (data_reading_at(name, at, points)) {
        std::snprintf(line, sizeof line, "%s: %.400s:%llu: out of memory after %llu points\n", command_name, name,
                      static_cast<unsigned long long>(at), static_cast<unsigned long long>(points));
        status = exit_usage;
    } else {
        std::snprintf(line, sizeof line, "%s: out of memory\n", command_name);
    }
    std::fputs(line, stderr);
    std::exit(status);
}

// --value, evaluated once, at the point found, under a note of its own.
ext value_at(const void* context, single L)
{
    note_value(L);
    return function_at(context, L);
}

} // namespace

int main(int argc, char** argv)
{
    settings s;
    s.cmd = command_of(argc, argv);
    command_name = name_of(s.cmd);
    std::set_new_handler(memory_refused);
    program_start(name_of(s.cmd));
    write_errors_end_the_run();
    std::string error;
    if (!parse_arguments(argc, argv, s, error))
        return usage_error(s, error);
    if (s.help || s.version) {
        write_help(s);
        return program_finish();
    }
    if (s.cmd == command::fit) {
        const bool own_model = !s.model.empty();
        fit_setup problem;
        if (!setup_fit(s, problem, error))
            return usage_error(s, error);
        fit_data& data = problem.data;
        objective& w = problem.w;
        threads_start(s.threads ? s.threads : threads_available(), data.n);
        out_start(s, &data);
        note_start(s, &data, &w, problem.table.line, own_model ? &s.program : nullptr);
        Poisk(w, s.start.data(), s.d0, s.e, s.max_evaluations, nullptr, out_fit_event);
        if (s.grid)
            out_grid(w);
        if (s.curve) {
            // The model as W evaluates it, at x's exact value: an
            // expression's constants from it, the built-in model's X the
            // double nearest its square.
            std::vector<double> c(own_model ? expr::constant_count(s.program) : 0);
            out_curve_fit([&](std::size_t k, double x, const single* p, bool start, ext& f) {
                const number::exact ex = number::exactly(x);
                if (own_model) {
                    std::string what;
                    if (!expr::constants_at(s.program, ex, c.data(), what))
                        return false;
                    note_curve(k, x, p, start);
                    f = expr::evaluate(s.program, p, c.empty() ? nullptr : c.data(), single(0.0f));
                    return true;
                }
                number::exact square;
                double X;
                if (number::square(ex, square) != number::status::ok ||
                    number::to_double(square, X) != number::status::ok)
                    return false;
                note_curve(k, x, p, start);
                f = model_f(p[0], p[1], x, X);
                return true;
            });
        }
    } else {
        chord_function Pr_V, V;
        setup_chord(s, Pr_V, V);
        if (s.by_function) {
            note_functions(s.function, s.has_value ? &s.value : nullptr);
            if (s.has_value)
                V = chord_function{value_at, &s.value};
        }
        out_start(s, nullptr);
        note_start(s, nullptr, nullptr, {}, nullptr);
        Hord(Pr_V, V, s.L10, s.L11, s.e, s.fixed, s.max_chords, out_chord_event);
        if (s.curve) {
            // V as the run's own, without the note of the point found.
            const chord_function V_curve = s.by_function ? chord_function{function_at, &s.value} : V;
            out_curve_chord(
                [&](std::size_t k, single L, bool value) {
                    note_chord_curve(k, L, value);
                    const chord_function& g = value ? V_curve : Pr_V;
                    return g.at(g.context, L);
                },
                V.at != nullptr);
        }
    }
    return out_end();
}
