// A run that a person or a supervisor ends (SIGINT, SIGTERM, SIGHUP): the
// signal only noted, the program acting on it where its output is whole.
#pragma once

// From now on those signals set a note instead of ending the process; one
// that the program was started to ignore stays ignored.
void interrupts_catch();

// The first of them that came, 0 while none has.
int interrupted();

// Its name, "SIGINT" and the like.
const char* signal_name(int sig);
