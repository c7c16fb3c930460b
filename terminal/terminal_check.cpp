#include "terminal/terminal_check.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace szamolas {

namespace {

std::string capability(const char* name) {
    const char* text = tigetstr(name);
    if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return {};
    // Padding ("$<5>") is for tputs; written raw it would show.
    std::string bytes;
    for (const char* at = text; *at != '\0'; ++at) {
        if (at[0] == '$' && at[1] == '<') {
            if (const char* end = std::strchr(at, '>')) {
                at = end;
                continue;
            }
        }
        bytes += *at;
    }
    return bytes;
}

}  // namespace

std::string checkTerminal() {
    const char* term = std::getenv("TERM");
    const std::string named = std::string("TERM=") + (term ? term : "");
    const std::string cannotPlace = "a terminál nem tudja a kurzort mozgatni: " + named;
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
        // 1: a hard-copy terminal
        throw std::runtime_error(error == 1 ? cannotPlace : "ismeretlen terminál: " + named);
    }
    const bool placesCursor = !capability("cup").empty();
    const std::string restore =
        capability("sgr0") + capability("cnorm") + capability("rmkx") + capability("rmcup");
    del_curterm(cur_term);
    if (!placesCursor) throw std::runtime_error(cannotPlace);
    return restore;
}

}  // namespace szamolas
