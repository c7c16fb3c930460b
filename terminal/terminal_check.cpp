#include "terminal/terminal_check.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "terminal/terminfo.h"

namespace szamolas {

std::string checkTerminal() {
    const char* term = std::getenv("TERM");
    const std::string named = std::string("TERM=") + (term ? term : "");
    const std::string cannotPlace = "a terminál nem tudja a kurzort mozgatni: " + named;
    int error = 0;
    const auto entry = TerminfoEntry::lookUp(STDOUT_FILENO, error);
    if (!entry) {
        // 1: a hard-copy terminal
        throw std::runtime_error(error == 1 ? cannotPlace : "ismeretlen terminál: " + named);
    }
    if (entry->capability("cup").empty()) throw std::runtime_error(cannotPlace);
    // The terminal's own colours too ("oc"), where the program may have
    // redefined them.
    return entry->capability("sgr0") + entry->capability("oc") + entry->capability("cnorm") +
           entry->capability("rmkx") + entry->capability("rmcup");
}

}  // namespace szamolas
