// libFuzzer: numopt's command line and data file readers on any bytes.
// The first byte chooses the reader; for the command line the rest is the
// arguments, separated by NUL bytes, after "numopt fit" or "numopt chord".
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "numopt/data.h"
#include "numopt/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = size - 1;
    if (data[0] & 1) {
        std::size_t at = 0;
        data_table table;
        std::string error;
        parse_data("in", [&](char* buffer, std::size_t room) -> long {
            // Small pieces, so that lines cross the reader's chunks.
            std::size_t k = n - at < room ? n - at : room;
            if (k > 7)
                k = 7;
            std::memcpy(buffer, text + at, k);
            at += k;
            return static_cast<long>(k);
        }, table, error);
        if (table.x.size() != table.X.size() || table.x.size() != table.y.size())
            __builtin_trap();
        return 0;
    }
    std::vector<std::string> words{"numopt", data[0] & 2 ? "chord" : "fit"};
    std::string word;
    for (std::size_t i = 0; i < n; i++) {
        if (text[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += text[i];
        }
    }
    words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    settings s;
    std::string error;
    bool ok = parse_arguments(static_cast<int>(argv.size()), argv.data(), s, error);
    if (ok == !error.empty())
        __builtin_trap();
    return 0;
}
