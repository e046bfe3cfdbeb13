#pragma once

#include "numopt/options.h"

// --help or --version, as the settings ask, on standard output.
void write_help(const settings& s);
