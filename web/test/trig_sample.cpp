// Not in the site: the digest lines of the sine, the cosine and the
// tangent over the fixed sample (tests/trig_sample.h), for the commands'
// test to hold against the reference that the native tests check.
#include <cstdio>

#include "trig_sample.h"

int main()
{
    std::fputs(trig_sample::lines(trig_sample::arguments()).c_str(), stdout);
    return 0;
}
