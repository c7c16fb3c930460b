/*
 * Runs one pupil's session, from the name to the exit status. runPupilSession waits for a valid
 * name, opens the record under it when a path is set, and hands both to runProgramOnPage, which
 * builds the program's ports around the one PageSocket. Once a record is open, every way out, by
 * return or by a caught exception, goes through withUnwritten, so the record has the last word on
 * the status.
 */
#include "classroom/pupil_session.h"

#include <cstdio>
#include <exception>
#include <new>

#include "classroom/progress_reporter.h"
#include "console/console.h"
#include "console/silent_speaker.h"
#include "flow/program_flow.h"
#include "process/system_ports.h"
#include "record/csv_run_log.h"
#include "record/pupil_name.h"
#include "web/page_protocol.h"
#include "web/web_terminal.h"

namespace szamolas {

namespace {

// The program as the terminal edition runs it, on the page's ports, each
// moment and each run recorded told to the teacher's table on `channel`.
int runProgramOnPage(PageSocket& socket, const SessionSettings& settings, const std::string& name,
                     RunLog& log, int channel) {
    SystemClock clock;
    const std::unique_ptr<RandomSource> random = settings.random();
    WebTerminal terminal(socket, clock);
    SilentSpeaker silent;
    WebSpeaker web(socket);
    Speaker& speaker = settings.silent ? static_cast<Speaker&>(silent) : web;
    Console console({terminal, clock, *random, speaker});
    // The order matters: progress reads the run's clock through console, and reportedLog refers to
    // progress, so each must outlive the next.
    ChannelProgress progress(channel, name, console);
    ReportedRunLog reportedLog(log, progress);
    // With no record path the plain log is used, so runRecorded is not called and the row's
    // recorded count stays 0.
    RunLog& shownLog = settings.logPath ? static_cast<RunLog&>(reportedLog) : log;
    ProgramRecords records;
    socket.send(encodePalette());
    try {
        runProgram(console, records, shownLog, progress);
    } catch (const ProgramEnded& ended) {
        return ended.exitStatus();
    }
    // Reached only when the program returns normally; ProgramEnded skips both the message and the
    // close.
    socket.send(encodeEnded());
    socket.close();
    return 0;
}

// Records not confirmed written go to the server's standard error whole, as
// the terminal edition reports them.
int withUnwritten(std::optional<CsvRunLog>& log, int status) {
    return log ? log->endWith(status) : status;
}

}  // namespace

std::unique_ptr<RandomSource> systemRandom() {
    return std::make_unique<SystemRandom>();
}

std::string awaitPupilName(PageSocket& socket) {
    for (;;) {
        const auto message = decodePageMessage(socket.receive(std::nullopt).value_or(""));
        if (!message || !std::holds_alternative<NameGiven>(*message)) continue;
        auto checked = pupilName(std::get<NameGiven>(*message).name);
        if (auto* name = std::get_if<std::string>(&checked)) return std::move(*name);
        socket.send(encodeNameProblem(std::get<NameProblem>(checked).message));
    }
}

int runPupilSession(PageSocket& socket, const SessionSettings& settings, int channel) {
    // Declared outside the try so that the handlers can still end the record; it is empty if the
    // session ends before a name is accepted.
    std::optional<CsvRunLog> csvLog;
    NoRunLog noLog;
    try {
        const std::string name = awaitPupilName(socket);
        if (settings.logPath) csvLog.emplace(*settings.logPath, name);
        RunLog& log = csvLog ? static_cast<RunLog&>(*csvLog) : noLog;
        return withUnwritten(csvLog, runProgramOnPage(socket, settings, name, log, channel));
    } catch (const ProgramEnded& ended) {
        return withUnwritten(csvLog, ended.exitStatus());
    } catch (const std::bad_alloc&) {
        std::fputs("szamolas: nincs elég memória\n", stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "szamolas: %s\n", error.what());
    }
    return withUnwritten(csvLog, 1);
}

}  // namespace szamolas
