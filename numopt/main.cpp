// numopt: fitab's search and chordroot's chords on the user's own problem.
#include <cstdio>
#include <string>

#include "numopt/data.h"
#include "numopt/help.h"
#include "numopt/output.h"
#include "platform/console.h"

namespace {

int usage_error(const settings& s, const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", name_of(s.cmd), text.c_str());
    return exit_usage;
}

} // namespace

int main(int argc, char** argv)
{
    settings s;
    s.cmd = command_of(argc, argv);
    program_start(name_of(s.cmd));
    std::string error;
    if (!parse_arguments(argc, argv, s, error))
        return usage_error(s, error);
    if (s.help || s.version) {
        write_help(s);
        return program_finish();
    }
    data_table table;
    if (s.cmd == command::fit && !s.data.empty() && !read_data(s.data, table, error))
        return usage_error(s, error);

    if (s.cmd == command::fit) {
        const fit_data data = s.data.empty() ? builtin_data : table.view();
        out_start(s, &data);
        Poisk(data, s.a, s.b, s.d0, s.e, s.max_evaluations, out_fit_event);
        if (s.grid)
            out_grid(data);
    } else {
        out_start(s, nullptr);
        Hord(s.coefficients, s.L10, s.L11, s.e, s.fixed, s.max_chords, out_chord_event);
    }
    return out_end();
}
