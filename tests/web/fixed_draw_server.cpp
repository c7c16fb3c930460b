// The classroom server as `szamolas --serve ADDRESS:PORT [--silent]` runs it,
// but every session draws the same random numbers (FixedDraws), so that a
// test can hold each page against the terminal edition given the same keys.
#include <cstdio>
#include <cstring>
#include <memory>
#include <variant>

#include "classroom/serve_classroom.h"
#include "fixed_draws.h"

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ADDRESS:PORT [--silent]\n", argv[0]);
        return 2;
    }
    const auto address = szamolas::parseServeAddress(argv[1]);
    if (const auto* problem = std::get_if<std::string>(&address)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 2;
    }
    szamolas::ServeOptions options;
    options.address = std::get<szamolas::ServeAddress>(address);
    options.silent = argc > 2 && std::strcmp(argv[2], "--silent") == 0;
    return szamolas::serveClassroom(
        options, [] { return std::make_unique<szamolas::web_tests::FixedDraws>(); });
}
