// What a fatal signal gives back before the program dies by it. A fault
// cannot wait for the next wait: the handler puts the terminal's modes back
// and writes the bytes that leave its full screen, from what was prepared
// here, with nothing but async-signal-safe calls, and then the program dies
// by the same signal.
#pragma once

#include <termios.h>

#include <csignal>
#include <string_view>
#include <vector>

#include "process/end_signals.h"

namespace szamolas {

// A signal stack of the calling thread's own (each thread has its own), so
// that even a stack overflow runs the fatal handler. Put back as it was.
class AlternateSignalStack {
public:
    AlternateSignalStack();
    ~AlternateSignalStack();
    AlternateSignalStack(const AlternateSignalStack&) = delete;
    AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;

private:
    std::vector<char> stack_;
    stack_t saved_{};
    bool set_ = false;
};

// Installs the fatal handler for kFatalSignals while it lives; one at a time.
// What it gives back is armed separately, by those who took it over.
class FatalSignalHandlers {
public:
    FatalSignalHandlers();

private:
    const SignalHandlers handlers_;
};

// The terminal modes that a fatal signal puts back on standard input, from
// now until disarmed. Armed before any helper thread can fault, and read by
// the handler on whichever thread faults.
void armFatalRestoreModes(const termios& modes);
void disarmFatalRestoreModes();
// The bytes a fatal signal writes to standard output; false when they do
// not fit the prepared buffer, and nothing is armed.
bool armFatalRestoreBytes(std::string_view bytes);
void disarmFatalRestoreBytes();

}  // namespace szamolas
