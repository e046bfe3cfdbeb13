#include "numopt/stops.h"

#include <cstdint>
#include <cstring>

#include "numopt/output.h"
#include "system/interrupt.h"
#include "number/number.h"

namespace {

std::uint32_t bits_of(single v)
{
    std::uint32_t u;
    std::memcpy(&u, &v.f, sizeof u);
    return u;
}

single from_bits(std::uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return single(f);
}

// The exponent k of the spacing 2^k of the singles at the magnitude with
// these bits (sign cleared), from the largest subnormal spacing 2^-149 up.
int spacing(std::uint32_t magnitude)
{
    int field = static_cast<int>(magnitude >> 23);
    return (field == 0 ? 1 : field) - 127 - 23;
}

std::string text(single v)
{
    char t[number::shortest_max];
    return std::string(t, number::shortest(v, t));
}

} // namespace

// p + d and p - d rounded to single stay at p while d is below half the gap
// g between p and its nearer neighbour (the one toward zero when |p| is a
// power of two, where the spacing halves).  At d = g/2 exactly the tie goes
// to the even one of the two: to the neighbour when p's last significand
// bit is 1, so g/2 moves p; otherwise only the next single above g/2 does.
// Where g/2 is below the least subnormal 2^-149, that one moves p exactly.
single least_moving_step(single p)
{
    const std::uint32_t m = bits_of(p) & 0x7fffffffu;
    int below = m == 0 ? -149 : spacing(m - 1);  // the gap toward zero (0: to 2^-149)
    int above = m >= 0x7f7fffffu ? below : spacing(m);
    int g = below < above ? below : above;
    int half = g - 1;
    if (half < -149)
        return from_bits(1);
    // 2^half as a single: a subnormal below 2^-126.
    std::uint32_t step = half >= -126 ? static_cast<std::uint32_t>(half + 127) << 23 : 1u << (half + 149);
    if ((m & 1u) == 0)
        step += 1;  // the next single above g/2
    return from_bits(step);
}

bool single_at_least(double v, single& out)
{
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    u &= 0x7fffffffffffffffull;
    int field = static_cast<int>(u >> 52);
    std::uint64_t significand = u & ((std::uint64_t(1) << 52) - 1);
    if (field == 0x7ff)
        return false;
    if (u == 0) {
        out = single(0.0f);
        return true;
    }
    // v = s 2^(k-52) with the 53-bit s (the implicit bit set for normals).
    std::uint64_t s = field ? significand | (std::uint64_t(1) << 52) : significand;
    int k = (field ? field : 1) - 1023;
    // The single's significand of 24 bits at the exponent of v (its
    // subnormal spacing 2^-149 below 2^-126), truncated, then raised by one
    // unit when bits were dropped.
    int lowest = k - 23 < -149 ? -149 : k - 23;  // the exponent of the single's last bit
    int drop = lowest - (k - 52);
    std::uint64_t q, rest;
    if (drop >= 64) {
        q = 0;
        rest = s;
    } else {
        q = s >> drop;
        rest = s & ((std::uint64_t(1) << drop) - 1);
    }
    if (rest)
        q += 1;
    // q 2^lowest, q at most 2^24: normalise and pack.
    int e = lowest;
    if (q == (std::uint64_t(1) << 24)) {
        q >>= 1;
        e += 1;
    }
    if (q < (std::uint64_t(1) << 23)) {
        out = from_bits(static_cast<std::uint32_t>(q));  // subnormal, e is -149
        return true;
    }
    int field_s = e + 23 + 127;
    if (field_s >= 255)
        return false;
    out = from_bits(static_cast<std::uint32_t>(field_s) << 23 | (static_cast<std::uint32_t>(q) & 0x7fffffu));
    return true;
}

stop_info fit_stop_info(const fit_event& end, const std::vector<std::string>& params)
{
    switch (end.why) {
    case fit_stop::tolerance:
        return {"tolerance", exit_done, true, "the step length fell below the tolerance"};
    case fit_stop::evaluations:
        return {"limit", exit_limit, false, "stopped at the limit on evaluations of W (--max-evaluations)"};
    case fit_stop::stall: {
        // "a = 1 or b = 2", "a = 1, b = 2 or c = 3": every parameter, none
        // of which the step moves.
        std::string where;
        single t = least_moving_step(end.p[0]);
        for (std::size_t k = 0; k < end.n; k++) {
            if (k)
                where += k + 1 == end.n ? " or " : ", ";
            where += params[k] + " = " + text(end.p[k]);
            single tk = least_moving_step(end.p[k]);
            if (tk < t)
                t = tk;
        }
        return {"stall", exit_stall, false,
                "stalled: the step " + text(end.d) + " no longer moves " + where +
                    " in single precision; the smallest tolerance it resolves there is " + text(t)};
    }
    }
    return {"", exit_done, false, ""};
}

stop_info chord_stop_info(const chord_event& end, single L0, single L1)
{
    switch (end.why) {
    case chord_stop::tolerance:
        return {"tolerance", exit_done, true, "|Pr_V| at the point found is within the tolerance"};
    case chord_stop::chords:
        return {"limit", exit_limit, false, "stopped at the limit on chords (--max-chords)"};
    case chord_stop::stall: {
        std::string m = "stalled: chord " + std::to_string(end.number) + " gave L12 = " + text(end.L12) +
                        ", a point visited before, while |Pr_V| is above the tolerance; ";
        single t;
        // Pr_V at L12, which the stop test narrowed to double when it was
        // there, without a fault.
        if (single_at_least(to_double(end.P11), t))
            m += "the smallest tolerance it resolves there is " + text(t);
        else
            m += "|Pr_V| there is above every single-precision tolerance";
        return {"stall", exit_stall, false, m};
    }
    case chord_stop::no_sign_change:
        return {"no_sign_change", exit_no_sign_change, false, "Pr_V does not change sign over the interval"};
    case chord_stop::left_interval:
        return {"left_interval", exit_left_interval, false,
                "the chord point left the interval: chord " + std::to_string(end.number) + " gave L12 = " +
                    text(end.L12) + ", outside [" + text(L0) + ", " + text(L1) + "]"};
    }
    return {"", exit_done, false, ""};
}

stop_info interrupt_stop_info(int sig)
{
    return {"interrupted", 128 + sig, false, std::string("interrupted by ") + signal_name(sig)};
}
