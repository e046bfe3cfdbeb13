// Running code that ends the process (a fault, the key wait) or a whole
// program in a child, and reading back what it wrote.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "number/number.h"
#include "real/real.h"

struct outcome {
    int exit_code = -1;  // -1 when the child did not exit normally
    int signal = 0;      // the signal that ended it, if one did
    std::string out, err;
};

// Where the child's standard input comes from.
enum class input { null, closed, text };

// Runs `body` in a child with standard output and standard error in files
// (the redirected case); the child ends with `body`'s return value.
outcome run_child(const std::function<int()>& body, input in = input::null, const std::string& text = "");

// True when the programs run through an emulator (a cross build).
bool emulated();

// Replaces the process by the program at `path` (through the emulator of a
// cross build), with no arguments.
void exec_program(const char* path);
#ifndef _WIN32
// The same with arguments (POSIX only: exec in a child the test forked,
// whether its streams are a pseudo-terminal or redirected).
void exec_program(const std::string& path, const std::vector<std::string>& args);
#endif

// Runs the program at `path` the same way.
outcome run_program(const std::string& path, input in = input::null, const std::string& text = "");

// Runs it with the arguments `args`.
outcome run_program(const std::string& path, const std::vector<std::string>& args, input in = input::null,
                    const std::string& text = "");

// The same with standard output as the bytes written: on Windows the
// other reads it as a text stream, every line end CR LF.
outcome run_program_bytes(const std::string& path, const std::vector<std::string>& args, input in = input::null,
                          const std::string& text = "");

std::string read_file(const std::string& path);

// A file in the tests' working directory holding `content`, removed at the
// end of the test.
struct temp_file {
    std::string name;
    temp_file(const std::string& n, const std::string& content);
    ~temp_file();
};

// number::square and number::times of a number read whole; a failure of the
// test when either refuses it.
number::exact squared(const number::exact& x);
number::exact multiplied(const number::exact& x, std::uint32_t k);

// Numbers of more digits than the reader keeps whose derived constant lies
// too near a rounding boundary to be told from the digits kept: the first
// 1150 decimals of the square root of 1 + 2^-53, the midpoint of 1 and the
// double after it (its square is below the midpoint by about 1.4e-1150),
// and the first 1150 decimals of (1 + 3 2^-53) / 3, whose triple is the
// midpoint of the doubles 1 + 2^-52 and 1 + 2^-51 less 1e-1150.
extern const std::string root_of_midpoint;
extern const std::string third_of_midpoint;

// A double and its encoding, either way.
double double_from_bits(std::uint64_t b);
std::uint64_t bits_of(double v);

// Each "\n" as CR LF: a Windows text stream's line end, and what a terminal
// shows of one.
std::string crlf(const std::string& text);

// A case's description as the name of its test: letters and digits, every
// other character an underscore.
std::string case_name(const std::string& text);

// An extended value printed from its bits alone, the same on every machine,
// whatever its long double: "%La" as the x87 format gives it
// ("0xc.ccccccccccccccdp-6"), so that a one-bit difference shows.
std::string hex(ext x);

// The exact value rounded to `n` significant digits, as "%.*Lg" prints an
// extended long double.
std::string digits(ext x, int n);
