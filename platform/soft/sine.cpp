/*
 * Takes the sine in long double, then converts it to ext.
 */
#include <cmath>

#include "soft.h"

ext sin_ext(double u)
{
    return ext(soft::from_long_double(sinl(static_cast<long double>(u))));
}
