// Exact products of a read number: a derived constant is rounded once, from
// the exact product of the digits as written.
#include "platform/number.h"

#include "big.h"

namespace number {
namespace {

const std::int64_t exponent_max = std::int64_t(1) << 61;

std::int64_t clamp(std::int64_t e)
{
    return e > exponent_max ? exponent_max : e < -exponent_max ? -exponent_max : e;
}

} // namespace

status square(const exact& x, exact& out)
{
    if (x.truncated)
        return status::too_long;
    exact r;
    r.hex = x.hex;
    r.digits_or_limbs = big::mul(x.digits_or_limbs, x.digits_or_limbs);
    // |exponent| <= 2^61 here, so the double fits before it is clamped.
    r.exponent = r.digits_or_limbs.empty() ? 0 : clamp(2 * clamp(x.exponent));
    out = r;
    return status::ok;
}

status times(const exact& x, std::uint32_t k, exact& out)
{
    if (x.truncated)
        return status::too_long;
    exact r = x;
    big::mul_small(r.digits_or_limbs, k);
    if (r.digits_or_limbs.empty()) {
        r.exponent = 0;
        r.negative = x.negative;
    }
    out = r;
    return status::ok;
}

} // namespace number
