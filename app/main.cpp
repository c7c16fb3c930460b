// Számolási készségmérés: a timed drill in mental arithmetic.
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <system_error>
#include <variant>

#include "app/command_line.h"
#include "app/program_stages.h"
#include "app/summary_command.h"
#include "classroom/serve_classroom.h"
#include "console/console.h"
#include "console/silent_speaker.h"
#include "flow/program_flow.h"
#include "process/end_signals.h"
#include "process/handback.h"
#include "process/system_ports.h"
#include "record/csv_run_log.h"
#include "speaker/alsa_speaker.h"
#include "terminal/terminal_session.h"

namespace {

void runOnTerminal(const szamolas::CommandLine& line, szamolas::RunLog& log) {
    using szamolas::ProgramStage;
    szamolas::SystemClock clock;
    szamolas::SystemRandom random;
    szamolas::Handback<ProgramStage> owners;
    szamolas::Terminal& terminal =
        owners.take<szamolas::TerminalSession>(ProgramStage::Terminal, line.cells);
    // --silent opens no sound device at all, not even to find that there is none.
    szamolas::Speaker& speaker =
        line.silent ? static_cast<szamolas::Speaker&>(
                          owners.take<szamolas::SilentSpeaker>(ProgramStage::Speaker))
                    : owners.take<szamolas::AlsaSpeaker>(ProgramStage::Speaker);
    szamolas::Console console({terminal, clock, random, speaker});
    szamolas::ProgramRecords records;
    szamolas::runProgram(console, records, log);
}

// After the terminal is given back, end as the signal would have ended us,
// so that the shell sees what happened.
[[noreturn]] void endBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

// Records that are not confirmed written go to standard error whole; then
// the program cannot end as a success.
int withUnwritten(std::optional<szamolas::CsvRunLog>& log, int status) {
    return log ? log->endWith(status) : status;
}

int run(const szamolas::CommandLine& line) {
    const szamolas::WriteFailuresNotFatal writeFailures;
    // The log is opened before anything is drawn, so that a wrong path is
    // found while the terminal is still untouched.
    std::optional<szamolas::CsvRunLog> csvLog;
    szamolas::NoRunLog noLog;
    try {
        if (line.logPath) csvLog.emplace(*line.logPath, line.name);
    } catch (const std::exception& error) {  // RecordFileError, or no writer thread
        std::fprintf(stderr, "szamolas: %s\n", error.what());
        return 1;
    }
    szamolas::RunLog& log = csvLog ? static_cast<szamolas::RunLog&>(*csvLog) : noLog;
    try {
        runOnTerminal(line, log);
        return withUnwritten(csvLog, 0);
    } catch (const szamolas::ProgramEnded& ended) {
        const int status = withUnwritten(csvLog, ended.exitStatus());
        const int signal = ended.exitStatus() - 128;
        if (signal > 0) endBySignal(signal);
        return status;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "szamolas: nincs elég memória\n");
        return withUnwritten(csvLog, 1);
    } catch (const std::system_error& error) {
        // A thread or a buffer that cannot be had for want of memory.
        const bool noMemory = error.code() == std::errc::not_enough_memory ||
                              error.code() == std::errc::resource_unavailable_try_again;
        std::fprintf(stderr, "szamolas: %s\n", noMemory ? "nincs elég memória" : error.what());
        return withUnwritten(csvLog, 1);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "szamolas: %s\n", error.what());
        return withUnwritten(csvLog, 1);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    const auto parsed = szamolas::parseCommandLine(argc, argv, szamolas::processDefaults());
    if (const auto* error = std::get_if<szamolas::UsageError>(&parsed)) {
        std::fprintf(stderr, "%s\n", error->message.c_str());
        return 2;
    }
    const auto& line = std::get<szamolas::CommandLine>(parsed);
    switch (line.action) {
        case szamolas::CommandLine::Action::Help:
            std::fputs(szamolas::usageText().c_str(), stdout);
            return 0;
        case szamolas::CommandLine::Action::Version:
            std::printf("%s\n", szamolas::versionText().c_str());
            return 0;
        case szamolas::CommandLine::Action::Summary:
            return szamolas::printSummary(line.summaryPath);
        case szamolas::CommandLine::Action::Serve:
            return szamolas::serveClassroom(
                {line.serve, line.logPath, line.silent, line.admission, line.teacherKeyFile});
        case szamolas::CommandLine::Action::Run:
            break;
    }
    return run(line);
}
