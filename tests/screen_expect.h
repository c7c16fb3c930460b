// Whole-screen comparisons: the expected screen as a table of rows, each with
// its text and a paint string that names the colours of every cell.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "screen/screen.h"

namespace szamolas::testing {

// The colours of a cell, as setColor takes them.
struct Paint {
    Ink fg;
    Color bg;
};

struct Row {
    Row() = default;
    Row(int r, std::string t, std::string p = "")
        : row(r), text(std::move(t)), paint(std::move(p)) {}

    int row = 0;
    std::string text;   // padded with blanks to 40 characters
    std::string paint;  // one legend character per cell; the last one fills the rest
};

struct Layout {
    using Legend = std::map<char, Paint>;
    Legend legend;
    char background;        // paint of every cell of an unlisted row, and of an empty paint
    std::vector<Row> rows;  // unlisted rows must be blank
};

::testing::AssertionResult screenMatches(const Screen& screen, const Layout& layout);

// Names parameterised cases after their `name` field.
struct ByCaseName {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    }
};

// The row's characters, trailing blanks removed.
std::string trimmedRow(const Screen& screen, int row);

}  // namespace szamolas::testing
