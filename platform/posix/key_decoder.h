// How many bytes make one key: the first byte of a key and, from `next`, the
// bytes that follow it, taken until the key is whole.  `next` gives the next
// byte if one arrives in time; false ends the key where it stands (a lone
// Esc, or a sequence cut short).
#pragma once

class byte_source {
public:
    virtual bool next(unsigned char& c) = 0;

protected:
    ~byte_source() = default;
};

void take_rest_of_key(unsigned char first, byte_source& next);
