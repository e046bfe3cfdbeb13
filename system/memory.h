// The program's name for the out-of-memory line, set at the start of main.
#pragma once

extern const char* memory_program_name;
