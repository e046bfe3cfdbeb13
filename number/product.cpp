// Exact products of a read number: a derived constant is rounded once, from
// the exact product of the digits as written.
#include "number/number.h"

#include "big.h"
#include "real/w128.h"

#include <cstring>

namespace number {
namespace {

const std::int64_t exponent_max = std::int64_t(1) << 61;

std::int64_t clamp(std::int64_t e)
{
    return e > exponent_max ? exponent_max : e < -exponent_max ? -exponent_max : e;
}

// Of a number cut short, the true x lies strictly between N and N + 1
// (times its power), so its square lies strictly between N^2 and
// (N + 1)^2 = N (N + 2) + 1, and k x between k N and k N + (k - 1) + 1.
// Read with `truncated`, the two ends stand for a value just above N^2
// and just above N (N + 2), whose roundings are those of the ends of that
// interval: no rounding boundary of a single or a double lies strictly
// between two integers at this scale (a boundary has fewer than 800
// significant digits, the ends at least 1100).  Where both ends round
// alike in both widths, so does every value between them, the true one
// too, and the lower end is the result; otherwise the digits kept cannot
// tell, and the status is too_long.
status of_bounds(const exact& low, const exact& high, exact& out)
{
    single sl = 0.0f, sh = 0.0f;
    double dl = 0.0, dh = 0.0;
    status a = to_single(low, sl), b = to_single(high, sh);
    status c = to_double(low, dl), d = to_double(high, dh);
    std::uint32_t ul, uh;
    std::uint64_t vl, vh;
    std::memcpy(&ul, &sl.f, sizeof ul);
    std::memcpy(&uh, &sh.f, sizeof uh);
    std::memcpy(&vl, &dl, sizeof vl);
    std::memcpy(&vh, &dh, sizeof vh);
    if (a != b || c != d || ul != uh || vl != vh)
        return status::too_long;
    out = low;
    return status::ok;
}

} // namespace

status square(const exact& x, exact& out)
{
    if (!x.truncated && &out != &x) {
        // Straight into out, whose limbs keep their storage between calls.
        out.negative = false;
        out.hex = x.hex;
        out.truncated = false;
        const big::limbs& n = x.digits_or_limbs;
        big::limbs& r = out.digits_or_limbs;
        if (n.size() <= 2) {
            // Below 2^64, as most numbers written are: one product.
            const std::uint64_t v = (n.size() > 1 ? std::uint64_t(n[1]) << 32 : 0) | (n.empty() ? 0 : n[0]);
            const w128::u128 p = w128::mul(v, v);
            const std::uint32_t w[4] = {static_cast<std::uint32_t>(p.lo), static_cast<std::uint32_t>(p.lo >> 32),
                                        static_cast<std::uint32_t>(p.hi), static_cast<std::uint32_t>(p.hi >> 32)};
            std::size_t k = 4;
            while (k > 0 && w[k - 1] == 0)
                k--;
            r.assign(w, w + k);
        } else {
            big::mul_into(n, n, r);
        }
        out.exponent = out.digits_or_limbs.empty() ? 0 : clamp(2 * clamp(x.exponent));
        return status::ok;
    }
    exact r;
    r.hex = x.hex;
    r.digits_or_limbs = big::mul(x.digits_or_limbs, x.digits_or_limbs);
    // |exponent| <= 2^61 here, so the double fits before it is clamped.
    r.exponent = r.digits_or_limbs.empty() ? 0 : clamp(2 * clamp(x.exponent));
    if (!x.truncated) {
        out = r;
        return status::ok;
    }
    r.truncated = true;
    exact high = r;
    big::limbs n2 = x.digits_or_limbs;
    big::add_small(n2, 2);
    high.digits_or_limbs = big::mul(x.digits_or_limbs, n2);
    return of_bounds(r, high, out);
}

status times(const exact& x, std::uint32_t k, exact& out)
{
    exact r = x;
    big::mul_small(r.digits_or_limbs, k);
    if (r.digits_or_limbs.empty()) {
        r.exponent = 0;
        r.negative = x.negative;
    }
    if (!x.truncated || k == 0) {
        r.truncated = false;
        out = r;
        return status::ok;
    }
    exact high = r;
    big::add_small(high.digits_or_limbs, k - 1);
    return of_bounds(r, high, out);
}

} // namespace number
