/*
 * Holds the terminfo entry that setupterm allocates until it is destroyed, and makes it the
 * current one around each query, then puts the previous one back.
 */
#include "terminal/terminfo.h"

#include <cstring>

#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace szamolas {

std::optional<TerminfoEntry> TerminfoEntry::lookUp(int fd, int& error) {
    error = 0;
    // Given a place for the error, setupterm returns instead of printing a message and exiting.
    if (setupterm(nullptr, fd, &error) != OK) return std::nullopt;
    return TerminfoEntry(cur_term);
}

TerminfoEntry::TerminfoEntry(TerminfoEntry&& other) noexcept : entry_(other.entry_) {
    other.entry_ = nullptr;
}

TerminfoEntry::~TerminfoEntry() {
    if (entry_ == nullptr) return;
    TERMINAL* const entry = static_cast<TERMINAL*>(entry_);
    if (cur_term == entry) set_curterm(nullptr);
    del_curterm(entry);
}

std::string TerminfoEntry::capability(const char* name) const {
    TERMINAL* const previous = set_curterm(static_cast<TERMINAL*>(entry_));
    const char* text = tigetstr(name);
    set_curterm(previous);
    // tigetstr gives -1 for a name that is no string capability, null for one the terminal lacks.
    if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return {};
    std::string bytes;
    for (const char* at = text; *at != '\0'; ++at) {
        if (at[0] == '$' && at[1] == '<') {
            // "\033[m$<2>" gives "\033[m"; a "$<" never closed stays as text.
            if (const char* end = std::strchr(at, '>')) {
                at = end;
                continue;
            }
        }
        bytes += *at;
    }
    return bytes;
}

}  // namespace szamolas
