#include "fitab/fitab.h"

#include "platform/console.h"

single d;
std::int16_t napr_a, napr_b;

namespace {

// The data: abscissae, their squares (constants of their own, not x*x) and
// ordinates, as doubles.  The ordinates 1 are exact in any width.
const double x[4] = {0.2, 0.4, 0.7, 0.9};
const double X[4] = {0.04, 0.16, 0.49, 0.81};
const double y[4] = {0.4, 1.0, 1.0, 0.8};

const single factor = 2.0f;  // of the repeated step, and divisor of the halving

} // namespace

ext W(single a, single b)
{
    ext S = 0.0;  // 0 + t_1 is t_1 exactly: the sum starts at the first term
    for (int i = 0; i < 4; i++) {
        double u = to_double(a * X[i]);  // the sine's argument, rounded to double
        ext s = sin_ext(u);
        ext D = 1.0 + b * x[i];  // b x_i kept extended: D_i is never zero
        ext q = s / D;
        double r = to_double(y[i] - q);  // the residual, rounded to double for its square
        ext t = ext(r) * ext(r);
        S = S + t;
    }
    return S;
}

void Poisk_Napr(single a, single b)
{
    ext Wp = W(to_single(a + d), b);
    if (Wp < W(a, b))
        napr_a = 1;
    else
        napr_a = 0;

    Wp = W(to_single(a - d), b);
    if (Wp < W(a, b))
        napr_a = -1;

    Wp = W(a, to_single(b + d));
    if (Wp < W(a, b))
        napr_b = 1;
    else
        napr_b = 0;

    Wp = W(a, to_single(b - d));
    if (Wp < W(a, b))
        napr_b = -1;
}

void Poisk(single a, single b, single d0, single e)
{
    single a_n, b_n, a_s, b_s;
    std::int16_t Iter1, Iter2;

    d = d0;
    Iter2 = 0;
    while (!(d < e)) {
        Poisk_Napr(a, b);
        a_n = to_single(napr_a * d + a);
        b_n = to_single(napr_b * d + b);
        Iter1 = Iter2;
        for (;;) {
            ext Wn = W(a_n, b_n);
            if (!(Wn < W(a, b)))
                break;
            a_s = a;
            b_s = b;
            a = a_n;
            b = b_n;
            a_n = to_single(factor * a - a_s);
            b_n = to_single(factor * b - b_s);
            report(" W = %e\n", to_double(W(a, b)));
            Iter2 = static_cast<std::int16_t>(Iter2 + 1);
        }
        if (Iter1 == Iter2)
            d = to_single(d / factor);
        Iter2 = 0;
    }
    report(" a = %e\n", to_double(a));
    report(" b = %e\n", to_double(b));
    report(" W = %e\n", to_double(W(a, b)));
}
