// Számolási készségmérés: a timed drill in mental arithmetic.
#include <csignal>
#include <cstdio>
#include <exception>

#include "app/program_flow.h"
#include "console/alsa_speaker.h"
#include "console/console.h"
#include "console/system_ports.h"
#include "console/terminal_session.h"

namespace {

int runOnTerminal() {
    szamolas::SystemClock clock;
    szamolas::SystemRandom random;
    szamolas::TerminalSession terminal;
    // Made after the terminal so that it is closed before the terminal gives
    // the signals back: a late second SIGHUP cannot cut its ending short.
    szamolas::AlsaSpeaker speaker;
    szamolas::Console console({terminal, clock, random, speaker});
    szamolas::runProgram(console);
    return 0;
}

// After the terminal is given back, end as the signal would have ended us,
// so that the shell sees what happened.
[[noreturn]] void endBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace

int main() {
    try {
        return runOnTerminal();
    } catch (const szamolas::ProgramEnded& ended) {
        const int signal = ended.exitStatus() - 128;
        if (signal > 0) endBySignal(signal);
        return ended.exitStatus();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "szamolas: %s\n", error.what());
        return 1;
    }
}
