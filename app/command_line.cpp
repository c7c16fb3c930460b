#include "app/command_line.h"

#include <getopt.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "record/pupil_name.h"

#ifndef SZAMOLAS_VERSION
#error "SZAMOLAS_VERSION must come from the build"
#endif

namespace szamolas {

namespace {

constexpr const char* kSeeHelp = "; lásd: szamolas --help";

// Values of the long options that have no short form.
enum LongOnly : int { kSilent = 256, kLog, kName, kSummary, kCells, kServe };

constexpr option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"silent", no_argument, nullptr, kSilent},
    {"log", required_argument, nullptr, kLog},
    {"name", required_argument, nullptr, kName},
    {"summary", required_argument, nullptr, kSummary},
    {"cells", required_argument, nullptr, kCells},
    {"serve", required_argument, nullptr, kServe},
    {nullptr, 0, nullptr, 0},
};

UsageError usageError(const std::string& what) {
    return UsageError{"szamolas: " + what + kSeeHelp};
}

// The full name of an option, for messages: "--log" or "-h".
std::string optionName(int value) {
    for (const option& known : kOptions) {
        if (known.name != nullptr && known.val == value) return std::string("--") + known.name;
    }
    if (value > 0 && value < 256) return std::string("-") + static_cast<char>(value);
    return "?";
}

std::optional<CellLook> cellLook(std::string_view word) {
    if (word == "single") return CellLook::Single;
    if (word == "double") return CellLook::Double;
    return std::nullopt;
}

}  // namespace

CommandLineDefaults processDefaults() {
    CommandLineDefaults defaults;
    if (const char* log = std::getenv("SZAMOLAS_LOG"); log != nullptr && *log != '\0') {
        defaults.logPath = log;
    }
    // LOGNAME is the login name as the session set it; the account's name when unset.
    if (const char* login = std::getenv("LOGNAME"); login != nullptr && *login != '\0') {
        defaults.loginName = login;
    } else if (const passwd* account = getpwuid(getuid()); account != nullptr) {
        defaults.loginName = account->pw_name;
    }
    return defaults;
}

std::variant<CommandLine, UsageError> parseCommandLine(int argc, char* argv[],
                                                       const CommandLineDefaults& defaults) {
    CommandLine line;
    line.logPath = defaults.logPath;
    std::optional<std::string> name;
    bool help = false, version = false;
    std::optional<std::string> summary;
    std::optional<std::string> serve;

    // getopt_long keeps its place in globals: start afresh, and let it print nothing.
    optind = 0;
    opterr = 0;
    // The leading ':' tells a missing argument (':') from an unknown option ('?').
    for (;;) {
        const int value = getopt_long(argc, argv, ":hV", kOptions, nullptr);
        if (value == -1) break;
        switch (value) {
            case 'h':
                help = true;
                break;
            case 'V':
                version = true;
                break;
            case kSilent:
                line.silent = true;
                break;
            case kLog:
                line.logPath = optarg;
                break;
            case kName:
                name = optarg;
                break;
            case kSummary:
                summary = optarg;
                break;
            case kCells: {
                const auto look = cellLook(optarg);
                if (!look) {
                    return usageError("a --cells értéke single vagy double lehet, nem „" +
                                      std::string(optarg) + "”");
                }
                line.cells = *look;
                break;
            }
            case kServe:
                serve = optarg;
                break;
            case ':':
                return usageError("a(z) " + optionName(optopt) + " kapcsolóhoz érték kell");
            default: {
                const std::string typed = argv[optind - 1];
                if (!typed.starts_with("--")) {
                    return usageError(std::string("ismeretlen kapcsoló: -") +
                                      static_cast<char>(optopt));
                }
                if (optopt != 0) {
                    return usageError("a(z) " + optionName(optopt) + " kapcsoló nem kap értéket");
                }
                return usageError("ismeretlen vagy nem egyértelmű kapcsoló: " +
                                  typed.substr(0, typed.find('=')));
            }
        }
    }
    if (optind < argc) return usageError(std::string("fölösleges argumentum: ") + argv[optind]);

    line.name = name.value_or(defaults.loginName);
    if (name) {
        if (const auto problem = nameProblem(*name)) return usageError(*problem);
    }
    if (help) {
        line.action = CommandLine::Action::Help;
    } else if (version) {
        line.action = CommandLine::Action::Version;
    } else if (summary) {
        line.action = CommandLine::Action::Summary;
        line.summaryPath = *summary;
    } else if (serve) {
        // Each pupil gives a name on the page; the server has none of its own.
        if (name) return usageError("a --name a --serve mellett nem adható meg");
        auto address = parseServeAddress(*serve);
        if (const auto* problem = std::get_if<std::string>(&address)) return usageError(*problem);
        line.action = CommandLine::Action::Serve;
        line.serve = std::get<ServeAddress>(address);
    } else if (!name && line.logPath) {
        // Only a run that is recorded needs the login name to be fit for the record.
        if (const auto problem = nameProblem(line.name)) {
            return usageError("a bejelentkezési név nem használható a naplóban (" + *problem +
                              "); add meg a --name kapcsolóval");
        }
    }
    return line;
}

std::string usageText() {
    return "Használat: szamolas [KAPCSOLÓ]...\n"
           "Fejszámolás gyakorlása időre, értékeléssel és érdemjeggyel.\n"
           "  -h, --help               ez a súgó\n"
           "  -V, --version            a változat\n"
           "      --silent             hang nélkül (a cím a dallam idejéig villog)\n"
           "      --log FÁJL           minden befejezett menet egy CSV-sora a FÁJL végére "
           "(különben a SZAMOLAS_LOG változó)\n"
           "      --name NÉV           a tanuló neve a naplóban (különben a bejelentkezési név)\n"
           "      --summary FÁJL       a napló összesítése tanulónként, majd kilépés\n"
           "      --cells=single|double  egy vagy két termináloszlop a képernyő egy cellájára\n"
           "      --serve [CÍM:]PORT   tantermi szerver: a program a tanulók böngészőjében\n"
           "                           (a cím alapból 127.0.0.1; --log és --silent is vele)\n"
           "Kilépési érték: 0 rendben, 1 fájlhiba, 2 hibás parancssor.\n";
}

std::string versionText() {
    return std::string("szamolas ") + SZAMOLAS_VERSION;
}

}  // namespace szamolas
