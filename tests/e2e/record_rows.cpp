/*
 * Splits text into lines and has the program's parser turn each into fields; a malformed line
 * still adds an empty row, so rows and lines keep the same numbering.
 */
#include "record_rows.h"

#include <gtest/gtest.h>

#include "record/csv_reader.h"

namespace szamolas::e2e {

std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    for (size_t from = 0; from < text.size();) {
        // A last line without LF ends at the text's end.
        const size_t end = std::min(text.find('\n', from), text.size());
        std::string_view line(text.data() + from, end - from);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const auto fields = parseCsvLine(line);
        if (!fields) ADD_FAILURE() << "no CSV line: " << line;
        rows.push_back(fields.value_or(std::vector<std::string>{}));
        from = end + 1;
    }
    return rows;
}

}  // namespace szamolas::e2e
