// The pupil's page: every file that the server sends, built into the
// program from web/page/, so that nothing is read from the disk.
#pragma once

#include <span>
#include <string_view>

namespace szamolas {

struct PageFile {
    std::string_view path;  // as the browser asks for it: "/", "/szamolas.js"
    std::string_view contentType;
    std::string_view body;
};

std::span<const PageFile> pageFiles();

}  // namespace szamolas
