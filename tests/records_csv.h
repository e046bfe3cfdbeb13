// The csv records of numopt, read back by column name, for the tests.
#pragma once

#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The fields of a csv line; a field in quotes (a sentence, which holds no
// quote itself) may hold commas.
inline std::vector<std::string> fields_of(const std::string& line)
{
    std::vector<std::string> fields;
    std::string::size_type from = 0;
    for (;;) {
        if (from < line.size() && line[from] == '"') {
            auto close = line.find('"', from + 1);
            fields.push_back(line.substr(from + 1, close - from - 1));
            from = close == std::string::npos ? line.size() : close + 1;
            if (from >= line.size())
                return fields;
            from++;  // the comma after it
            continue;
        }
        auto comma = line.find(',', from);
        fields.push_back(line.substr(from, comma - from));
        if (comma == std::string::npos)
            return fields;
        from = comma + 1;
    }
}

using csv_record = std::map<std::string, std::string>;

// The records of a csv output by column name; every line as many fields as
// the header.
inline std::vector<csv_record> csv_records(const std::string& text)
{
    std::vector<std::string> lines = lines_of(text);
    std::vector<csv_record> records;
    if (lines.empty())
        return records;
    std::vector<std::string> names = fields_of(lines[0]);
    for (std::size_t k = 1; k < lines.size(); k++) {
        std::vector<std::string> fields = fields_of(lines[k]);
        EXPECT_EQ(fields.size(), names.size()) << "line " << k + 1 << ": " << lines[k];
        csv_record r;
        for (std::size_t c = 0; c < fields.size() && c < names.size(); c++)
            r[names[c]] = fields[c];
        records.push_back(r);
    }
    return records;
}
