// The expression compiler: the parser, the code, the data constants.
#include "methods/expression.h"

namespace expr {

std::string describe(const program& p, std::size_t node)
{
    (void)p;
    (void)node;
    return std::string();
}

bool compile(const std::string& text, const names& n, program& out, error& err)
{
    (void)n;
    out = program();
    out.text = text;
    err.at = 0;
    err.what = "the expression compiler is not built yet";
    return false;
}

std::string message(const std::string& text, const error& err)
{
    return "'" + text + "' at " + std::to_string(err.at) + ": " + err.what;
}

std::size_t constant_count(const program& p)
{
    return p.constants.size();
}

bool constants_at(const program& p, const number::exact& x, double* out, std::string& what)
{
    (void)p;
    (void)x;
    (void)out;
    what = "the expression compiler is not built yet";
    return false;
}

ext evaluate(const program& p, const single* parameters, const double* constants, single v)
{
    (void)p;
    (void)parameters;
    (void)constants;
    (void)v;
    return ext(0.0);
}

std::string tree_text(const program& p)
{
    (void)p;
    return std::string();
}

} // namespace expr
