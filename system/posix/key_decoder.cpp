#include "key_decoder.h"

namespace {

bool is_continuation(unsigned char c)
{
    return (c & 0xc0) == 0x80;
}

// The rest of a control sequence after its introducer: parameter and
// intermediate bytes up to a final byte in @ .. ~.
void sequence_after(unsigned char n, byte_source& in)
{
    while (!(n >= 0x40 && n <= 0x7e))
        if (!in.next(n))
            return;
}

} // namespace

void take_rest_of_key(unsigned char c, byte_source& in)
{
    unsigned char n;
    if (c == 0x9b || c == 0x8f) {
        // CSI and SS3 as single 8-bit codes.
        if (in.next(n))
            sequence_after(n, in);
        return;
    }
    if (c == 0x1b) {
        // Esc alone, or the start of a sequence, or Alt with a key.
        if (!in.next(n))
            return;
        if (n == 0x1b && !in.next(n))  // Alt with a sequence
            return;
        if (n == '[') {
            // The Linux console's function keys add one letter after "[[".
            if (!in.next(n))
                return;
            if (n == '[') {
                in.next(n);
                return;
            }
            sequence_after(n, in);
            return;
        }
        if (n == 'O') {
            // SS3: a letter, or parameters and a letter (ESC O 1;2 P).
            if (in.next(n))
                sequence_after(n, in);
            return;
        }
        c = n;  // Alt with a character, possibly a multi-byte one
    }
    int more = c >= 0xf0 && c < 0xf8 ? 3 : c >= 0xe0 && c < 0xf0 ? 2 : c >= 0xc0 && c < 0xe0 ? 1 : 0;
    while (more-- > 0) {
        if (!in.next(n) || !is_continuation(n))
            return;
    }
}
