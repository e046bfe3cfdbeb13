// How many bytes make one key: the first byte of a key and, from `next`, the
// bytes that follow it, taken until the key is whole.  `next` gives the next
// byte if one arrives in time; false ends the key where it stands (a lone
// Esc, or a sequence cut short).
#pragma once

//
// The source is a function and its context, not a virtual class: type
// information would make fitab and chordroot load the C++ runtime library
// at every start for this one call.
struct byte_source {
    bool (*take)(void* context, unsigned char& c);
    void* context;
    bool next(unsigned char& c) { return take(context, c); }
};

void take_rest_of_key(unsigned char first, byte_source& next);
