// The bytes that make one key, decoded from a table of byte strings: each
// string is what a terminal sends, the key followed where it matters by the
// first byte of the next key ('Z'), which must not be taken.
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "posix/key_decoder.h"

namespace {

// The bytes of a string, one per call, then none (the pause after a key).
struct string_bytes {
    std::string bytes;
    std::size_t taken = 0;
};

bool next_of_string(void* context, unsigned char& c)
{
    string_bytes& s = *static_cast<string_bytes*>(context);
    if (s.taken == s.bytes.size())
        return false;
    c = static_cast<unsigned char>(s.bytes[s.taken++]);
    return true;
}

struct key_case {
    const char* label;
    const char* sent;
    std::size_t key_length;  // the bytes of `sent` that are one key
};

std::size_t taken_as_one_key(const std::string& sent)
{
    string_bytes s{sent};
    byte_source in{next_of_string, &s};
    unsigned char first = 0;
    if (!in.next(first))
        return 0;
    take_rest_of_key(first, in);
    return s.taken;
}

class KeyDecoder : public testing::TestWithParam<key_case> {};

TEST_P(KeyDecoder, TakesTheWholeKeyAndNothingAfterIt)
{
    const key_case& k = GetParam();
    EXPECT_EQ(taken_as_one_key(k.sent), k.key_length) << k.label;
}

const key_case keys[] = {
    {"plain_key", "xZ", 1},
    {"Enter", "\rZ", 1},
    {"CtrlC", "\x03Z", 1},
    {"Esc_alone", "\x1b", 1},
    {"Alt_x", "\x1bxZ", 2},
    {"Alt_Esc_alone", "\x1b\x1b", 2},
    {"arrow", "\x1b[AZ", 3},
    {"F1_as_SS3", "\x1bOPZ", 3},
    {"ShiftF1_as_SS3_with_parameters", "\x1bO1;2PZ", 6},
    {"F5", "\x1b[15~Z", 5},
    {"CtrlRight", "\x1b[1;5CZ", 6},
    {"CtrlRight_8bit_CSI", "\x9b" "1;5CZ", 5},
    {"F1_8bit_SS3", "\x8f" "PZ", 2},
    {"Linux_console_F1", "\x1b[[AZ", 4},
    {"Linux_console_F1_without_its_letter", "\x1b[[", 3},
    {"Alt_arrow", "\x1b\x1b[AZ", 4},
    {"CSI_cut_short", "\x1b[1;5", 5},
    {"SS3_cut_short", "\x1bO", 2},
    {"CSI_8bit_alone", "\x9b", 1},
    {"utf8_two_bytes", "\xc3\xa9Z", 2},
    {"utf8_three_bytes", "\xe2\x82\xacZ", 3},
    {"utf8_four_bytes", "\xf0\x9f\x98\x80Z", 4},
    {"Alt_utf8", "\x1b\xc3\xa9Z", 3},
    {"utf8_cut_short", "\xe2\x82", 2},
    // A lead byte whose continuation does not come: the byte that came
    // instead ends the key with it.
    {"utf8_lead_then_other_key", "\xc3Z", 2},
    {"lone_continuation_byte", "\xa9Z", 1},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoder, testing::ValuesIn(keys),
                         [](const testing::TestParamInfo<key_case>& i) { return std::string(i.param.label); });

} // namespace
