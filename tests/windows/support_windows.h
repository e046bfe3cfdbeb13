// Children on Windows: the test binary started again to run one body
// (run_child), or a program, with the standard handles the test chooses.
#pragma once

#include <functional>
#include <string>
#include <windows.h>

// In a child started by run_child: silences the test output and returns
// true; the caller then runs the tests as usual.
bool child_start(int argc, char** argv);

// What the child wrote, byte for byte: every line end as the system wrote it.
struct raw_outcome {
    int exit_code = -1;
    std::string out, err;
};

// Standard input and output of a child: a handle of the test's (made
// inheritable), none at all (nullptr), or a temporary file whose bytes come
// back in the outcome (output only, `capture`).
extern const HANDLE capture;

struct child_io {
    HANDLE in = nullptr;
    HANDLE out = capture;
    void* pseudo_console = nullptr;  // the child's console, if it is to have one
};

// Runs the program at `path` with no arguments.
raw_outcome run_program_with(const std::string& path, const child_io& io);

// Runs `body` in a child, the way run_child does, with the given handles.
raw_outcome run_child_with(const std::function<int()>& body, const child_io& io);

// A file holding `text`, removed when the object goes; `handle()` opens it
// for reading, inheritable, at its start.
struct temp_input {
    std::string path;
    explicit temp_input(const std::string& text);
    ~temp_input();
    HANDLE handle() const;
};

