// libFuzzer: the data reader's chunks joined, cut where the input chooses,
// against the one-stream reader on the same bytes.  Real chunks are at
// least 64 KiB, so a small input is cut here at its own line ends: every
// one, every k-th, or those a mask of bits picks.  The table (x, X, y, the
// line numbers, the model's constants) must be the stream's bit for bit,
// and a refusal its message.
//
// Input: a mode byte, 8 mask bytes, then the data file.  Mode bit 0: with
// a model of data constants (it refuses some x); bit 1: 3 threads, else 1;
// bits 2-3: cut at every line end, at every (mask[0] + 1)-th, or where the
// mask's bits, repeated, say.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "methods/expression.h"
#include "numopt/data.h"

namespace {

bool same(const column<double>& u, const column<double>& v)
{
    return u.size() == v.size() && (u.empty() || std::memcmp(u.data(), v.data(), u.size() * sizeof(double)) == 0);
}

const expr::program* constants_model()
{
    static expr::program p;
    static const bool ok = [] {
        expr::names n;
        n.data = "x";
        n.parameters = {"a", "b"};
        expr::error err;
        // Constants 1/(x-1) and x^3: a refusal at x = 1 and for large x.
        return expr::compile("a/(x-1) + b*x^3", n, p, err);
    }();
    if (!ok)
        __builtin_trap();
    return &p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 9)
        return 0;
    const unsigned mode = data[0];
    const std::uint8_t* mask = data + 1;
    const char* text = reinterpret_cast<const char*>(data + 9);
    const std::size_t n = size - 9;
    const expr::program* m = mode & 1 ? constants_model() : nullptr;
    const unsigned threads = mode & 2 ? 3 : 1;
    const unsigned scheme = (mode >> 2) & 3;

    std::vector<std::size_t> ends;
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < n; i++) {
        if (text[i] != '\n')
            continue;
        bool cut = true;
        if (scheme == 1)
            cut = count % (std::size_t(mask[0]) + 1) == 0;
        else if (scheme >= 2)
            cut = (mask[count / 8 % 8] >> (count % 8)) & 1;
        count++;
        if (cut)
            ends.push_back(i + 1);
    }
    ends.push_back(n);

    std::size_t at = 0;
    data_table one;
    std::string one_error;
    const bool one_ok = parse_data("in", [&](char* buffer, std::size_t room) -> long {
        const std::size_t k = n - at < room ? n - at : room;
        std::memcpy(buffer, text + at, k);
        at += k;
        return static_cast<long>(k);
    }, one, one_error, m);

    data_table t;
    std::string error;
    const bool ok = parse_chunks("in", text, ends, threads, t, error, m);
    if (ok != one_ok || error != one_error)
        __builtin_trap();
    if (ok && (!same(t.x, one.x) || !same(t.X, one.X) || !same(t.y, one.y) || !same(t.constants, one.constants) ||
               t.line != one.line || t.per_point != one.per_point))
        __builtin_trap();
    return 0;
}
