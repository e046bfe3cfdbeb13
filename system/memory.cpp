/*
 * Hands over the held lines before its diagnostic, then exits with status 1.
 */
#include <cstdio>
#include <cstdlib>

#include "memory.h"
#include "output.h"
#include "system/console.h"

const char* memory_program_name = "";

void out_of_memory()
{
    output_end();
    std::fprintf(stderr, "%s: out of memory\n", memory_program_name);
    std::exit(1);
}
