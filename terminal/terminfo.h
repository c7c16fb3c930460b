// The terminal's description from the terminfo database, looked up without
// curses taking the terminal over. One lookup at a time.
#pragma once

#include <optional>
#include <string>

namespace szamolas {

class TerminfoEntry {
public:
    // The entry of TERM for the terminal on `fd`; empty when it cannot be
    // had, with the reason in `error` (setupterm's: 1 hard-copy, 0 unknown).
    static std::optional<TerminfoEntry> lookUp(int fd, int& error);
    ~TerminfoEntry();
    TerminfoEntry(TerminfoEntry&& other) noexcept;
    TerminfoEntry(const TerminfoEntry&) = delete;
    TerminfoEntry& operator=(const TerminfoEntry&) = delete;
    TerminfoEntry& operator=(TerminfoEntry&&) = delete;

    // The bytes of a string capability, with tputs' padding ("$<5>") taken
    // out so that they can be written raw; empty when the terminal lacks it.
    std::string capability(const char* name) const;

private:
    explicit TerminfoEntry(void* entry) : entry_(entry) {}
    void* entry_;  // TERMINAL*, kept out of this header with curses' macros
};

}  // namespace szamolas
