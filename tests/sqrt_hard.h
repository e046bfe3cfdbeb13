// Doubles whose square root lies within 2^-48 units of the last place of
// a midpoint between two extended values.  For x odd in [2^64, 2^65) with
// x^2 = m 2^n + c (n = 77 or 76, m of 53 bits, |c| < 2^17; x a 2-adic root
// of c), u = m 2^e with e - n even has the root (x/2 - c/(4x)) 2^((e - n)/2
// + 1): x/2 is a midpoint of that grid and c/(4x) < 2^-49.  Scaling u by a
// power of 4 keeps the nearness.
#pragma once

namespace sqrt_hard {

const double near_midpoint[] = {
    0x1.0cb6898d5cdc5p-51,
    0x1.6af61008a6842p-51,
    0x1.1a301725c2b44p-51,
    0x1.773ca88d64f72p-51,
    0x1.ecbba092fa700p-51,
    0x1.16be76c4dc419p-51,
    0x1.3b7daeffc1997p-51,
    0x1.193a8f3afb69ep-51,
    0x1.15f502f2734ebp-52,
    0x1.dec9566e6e2b7p-52,
    0x1.68ec05cbe428ep-52,
    0x1.d0feade34e8b5p-52,
    0x1.e930cad8a533fp-52,
    0x1.c58cb8163f2b8p-52,
    0x1.2e19081c44cbcp-52,
    0x1.dd70c5143d905p-52,
};

} // namespace sqrt_hard
