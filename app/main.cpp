// Számolási készségmérés: a timed drill in mental arithmetic.
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>

#include "app/program_flow.h"
#include "console/alsa_speaker.h"
#include "console/cell_look.h"
#include "console/console.h"
#include "console/system_ports.h"
#include "console/terminal_session.h"

namespace {

constexpr int kUsageStatus = 2;

// --cells=single or --cells=double; nothing else is taken.
std::optional<szamolas::CellLook> cellLookOf(int argc, char** argv) {
    szamolas::CellLook look = szamolas::CellLook::Detect;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--cells=single") {
            look = szamolas::CellLook::Single;
        } else if (argument == "--cells=double") {
            look = szamolas::CellLook::Double;
        } else {
            return std::nullopt;
        }
    }
    return look;
}

int runOnTerminal(szamolas::CellLook look) {
    szamolas::SystemClock clock;
    szamolas::SystemRandom random;
    szamolas::AlsaSpeaker speaker;
    szamolas::TerminalSession terminal(look);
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

int main(int argc, char** argv) {
    const std::optional<szamolas::CellLook> look = cellLookOf(argc, argv);
    if (!look) {
        std::fprintf(stderr, "Használat: szamolas [--cells=single|--cells=double]\n");
        return kUsageStatus;
    }
    try {
        return runOnTerminal(*look);
    } catch (const szamolas::ProgramEnded& ended) {
        const int signal = ended.exitStatus() - 128;
        if (signal > 0) endBySignal(signal);
        return ended.exitStatus();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "szamolas: %s\n", error.what());
        return 1;
    }
}
