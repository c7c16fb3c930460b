#include "record/csv_reader.h"

#include <csv.h>

namespace szamolas {

namespace {

struct Fields {
    std::vector<std::string> values;
    int rows = 0;
};

void onField(void* text, size_t length, void* data) {
    static_cast<Fields*>(data)->values.emplace_back(static_cast<const char*>(text), length);
}

void onRowEnd(int, void* data) {
    ++static_cast<Fields*>(data)->rows;
}

// A blank is part of the field: names may begin or end with one.
int noSpace(unsigned char) {
    return 0;
}

}  // namespace

std::optional<std::vector<std::string>> parseCsvLine(std::string_view line) {
    csv_parser parser{};
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) return std::nullopt;
    csv_set_space_func(&parser, noSpace);
    Fields fields;
    const bool parsed =
        csv_parse(&parser, line.data(), line.size(), onField, onRowEnd, &fields) == line.size() &&
        csv_fini(&parser, onField, onRowEnd, &fields) == 0;
    csv_free(&parser);
    // A line break inside quotes would have made a second row.
    if (!parsed || fields.rows != 1) return std::nullopt;
    return fields.values;
}

}  // namespace szamolas
