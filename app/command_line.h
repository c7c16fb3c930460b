// The program's command line, read the GNU way: long options, -h and -V,
// abbreviations, "--" ending the options. Every message is in Hungarian.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "classroom/serve_options.h"
#include "terminal/cell_look.h"

namespace szamolas {

struct CommandLine {
    enum class Action { Run, Help, Version, Summary, Serve };
    Action action = Action::Run;
    bool silent = false;                 // no sound device is opened
    std::optional<std::string> logPath;  // where every finished run is recorded
    std::string name;                    // the pupil's name in the record, in NFC
    std::string summaryPath;             // for Action::Summary
    CellLook cells = CellLook::Detect;
    ServeAddress serve;                         // for Action::Serve
    AdmissionLimits admission;                  // for Action::Serve
    std::optional<std::string> teacherKeyFile;  // for Action::Serve
};

// What is wrong with the command line, as one line for standard error (no
// newline); the caller exits with status 2.
struct UsageError {
    std::string message;
};

// Where the defaults come from: SZAMOLAS_LOG for the log, the login name for
// the pupil. Passed in, so that the parse depends on its arguments alone.
struct CommandLineDefaults {
    std::optional<std::string> logPath;
    std::string loginName;
};

// The defaults of this process: its environment and its account.
CommandLineDefaults processDefaults();

std::variant<CommandLine, UsageError> parseCommandLine(int argc, char* argv[],
                                                       const CommandLineDefaults& defaults);

// One line per option, for standard output.
std::string usageText();
// "szamolas X.Y.Z".
std::string versionText();

}  // namespace szamolas
