/*
 * Turns argv into a CommandLine or a one-line UsageError, and supplies the defaults, the help text
 * and the version text. parseCommandLine first lets getopt_long collect the options, and judges
 * combinations only once all have been seen, so their order on the line does not matter to those
 * checks. The environment and the account are read in processDefaults alone, whose result the
 * caller passes in. Messages composed here show typed text through shownArgument.
 */
#include "app/command_line.h"

#include <getopt.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "record/pupil_name.h"
#include "screen/text.h"

#ifndef SZAMOLAS_VERSION
#error "SZAMOLAS_VERSION must come from the build"
#endif

namespace szamolas {

namespace {

constexpr const char* kSeeHelp = "; lásd: szamolas --help";

// Values of the long options that have no short form.
enum LongOnly : int {
    // Starts above every char value, so that no long-only option can collide with a short option's
    // letter. optionName and isLongOptionValue rely on this split at 256.
    kSilent = 256,
    kLog,
    kName,
    kSummary,
    kCells,
    kServe,
    kTeacherKeyFile,
    kMaxSessions,
    kMaxPerAddress
};

// With a null third field getopt_long returns the fourth, so --help and -h arrive in the same case
// of the parser. The row of zeros ends the table for getopt_long; optionName must skip it because
// its name is null.
constexpr option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"silent", no_argument, nullptr, kSilent},
    {"log", required_argument, nullptr, kLog},
    {"name", required_argument, nullptr, kName},
    {"summary", required_argument, nullptr, kSummary},
    {"cells", required_argument, nullptr, kCells},
    {"serve", required_argument, nullptr, kServe},
    {"teacher-key-file", required_argument, nullptr, kTeacherKeyFile},
    {"max-sessions", required_argument, nullptr, kMaxSessions},
    {"max-per-address", required_argument, nullptr, kMaxPerAddress},
    {nullptr, 0, nullptr, 0},
};

// An argument as a message may show it: a control byte, and every byte of
// text that is not UTF-8, as \xHH, so that nothing typed acts on the terminal.
std::string shownArgument(std::string_view text) {
    // Text counts as UTF-8 only if the round trip gives back the same bytes. A single bad byte
    // therefore makes every byte from 0x80 up appear as \xHH, in the whole argument.
    const bool utf8 = encodeUtf8(decodeUtf8(text)) == text;
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The C1 controls U+0080 to U+009F are 0xC2 and then 0x80 to 0x9F in UTF-8. They have to
        // be recognised as a pair: C2 9B becomes \xC2\x9B, while C3 A9 (é) is copied as it is.
        const bool c1 = utf8 && byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && !utf8) || c1) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            const size_t count = c1 ? 2 : 1;
            for (size_t k = 0; k < count; ++k) {
                const auto b = static_cast<unsigned char>(text[i + k]);
                shown += "\\x";
                shown += kHex[b >> 4];
                shown += kHex[b & 15];
            }
            // The loop adds one by itself; this steps over the second byte of a C1 pair, which is
            // already written.
            i += count - 1;
        } else {
            shown += text[i];
        }
    }
    return shown;
}

UsageError usageError(const std::string& what) {
    return UsageError{"szamolas: " + what + kSeeHelp};
}

// The full name of an option, for messages: "--log" or "-h".
std::string optionName(int value) {
    // The table is searched first, so a value with a long form is shown by that: 'h' gives --help.
    // Only a char value outside the table gets the short form.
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

// Long options that take no value; getopt_long gives their value as optopt
// when one is written to them ("--silent=igen"), and 0 for an unknown long one.
bool isLongOptionValue(int value) {
    // 'h' and 'V' can stand here without ambiguity: as short options they are accepted, so they
    // come back as an error only when a value was written to --help or --version.
    return value == 'h' || value == 'V' || value >= kSilent;
}

// The message for what getopt_long could not take.
UsageError unknownOption(int value, const char* typed) {
    if (value == 0) {
        // The typed word is used only for a long option, which has no value to name it by. It is
        // cut at '=', so --foo=bar is reported as --foo; without '=' find gives npos and the whole
        // word stays.
        const std::string text = typed;
        return usageError("ismeretlen vagy nem egyértelmű kapcsoló: " +
                          shownArgument(text.substr(0, text.find('='))));
    }
    if (isLongOptionValue(value)) {
        return usageError("a(z) " + optionName(value) + " kapcsoló nem kap értéket");
    }
    return usageError("ismeretlen kapcsoló: -" +
                      shownArgument(std::string(1, static_cast<char>(value))));
}

// A limit of the classroom server: 1 to `most`, else why not.
std::variant<size_t, UsageError> serveLimit(int option, const char* text, size_t most) {
    // A number out of range and text that is no number both come back empty, and so share one
    // message.
    if (const auto value = parseServeLimit(text, most)) return *value;
    return usageError("a(z) " + optionName(option) + " értéke 1 és " + std::to_string(most) +
                      " közötti egész szám legyen, nem „" + shownArgument(text) + "”");
}

}  // namespace

CommandLineDefaults processDefaults() {
    CommandLineDefaults defaults;
    // An empty variable counts as unset, so SZAMOLAS_LOG= alone does not turn the record on.
    if (const char* log = std::getenv("SZAMOLAS_LOG"); log != nullptr && *log != '\0') {
        defaults.logPath = log;
    }
    // LOGNAME is the login name as the session set it; the account's name when unset.
    if (const char* login = std::getenv("LOGNAME"); login != nullptr && *login != '\0') {
        defaults.loginName = login;
    } else if (const passwd* account = getpwuid(getuid()); account != nullptr) {
        defaults.loginName = account->pw_name;
    }
    // When neither LOGNAME nor the account gives a name, loginName stays empty.
    return defaults;
}

// A bad value or an unknown option returns from inside the loop, so the first one met is the one
// reported. Options given twice keep the last value. getopt_long may reorder argv and works
// through globals, so two parses must not run at the same time.
std::variant<CommandLine, UsageError> parseCommandLine(int argc, char* argv[],
                                                       const CommandLineDefaults& defaults) {
    CommandLine line;
    line.logPath = defaults.logPath;
    // Kept apart from line.name, because later checks must know whether --name was given at all,
    // not just which name is in force.
    std::optional<std::string> name;
    bool help = false, version = false;
    std::optional<std::string> summary;
    std::optional<std::string> serve;
    std::optional<int> serverOnly;  // the last option that needs --serve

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
                // An empty value, as in --log=, still sets the path, unlike an empty SZAMOLAS_LOG,
                // which processDefaults passes over.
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
                                      shownArgument(optarg) + "”");
                }
                line.cells = *look;
                break;
            }
            case kServe:
                serve = optarg;
                break;
            case kTeacherKeyFile:
                line.teacherKeyFile = optarg;
                // Only noted here, since --serve may still follow further along the line; the
                // check comes after the loop.
                serverOnly = value;
                break;
            case kMaxSessions:
            case kMaxPerAddress: {
                // Both limits share this case: the flag picks the upper bound to test against and
                // the field that receives the number.
                const bool sessions = value == kMaxSessions;
                auto limit = serveLimit(value, optarg, sessions ? kMostSessions : kMostPerAddress);
                if (auto* error = std::get_if<UsageError>(&limit)) return *error;
                (sessions ? line.admission.sessions : line.admission.perAddress) =
                    std::get<size_t>(limit);
                serverOnly = value;
                break;
            }
            case ':':
                // For a missing argument getopt_long leaves the option's own value in optopt, so
                // optionName can name it, long or short.
                return usageError("a(z) " + optionName(optopt) + " kapcsolóhoz érték kell");
            default:
                // An unknown long option has moved optind past itself.
                return unknownOption(optopt, argv[optind - 1]);
        }
    }
    // All options are used up here, and optind is the index of the first argument left over. The
    // program takes none.
    if (optind < argc) return usageError("fölösleges argumentum: " + shownArgument(argv[optind]));

    // This comes before the action is chosen, so --help --max-sessions 5 without --serve is an
    // error and shows no help.
    if (serverOnly && !serve) {
        return usageError("a(z) " + optionName(*serverOnly) + " csak a --serve mellett adható meg");
    }
    if (name) {
        // A name that was given is checked whatever the action, so even --version fails with a
        // name that pupilName refuses.
        auto checked = pupilName(*name);
        if (const auto* problem = std::get_if<NameProblem>(&checked)) {
            return usageError(problem->message);
        }
        line.name = std::get<std::string>(std::move(checked));
    } else {
        // Taken over unchecked. Only the last branch below checks it, when the run is going to be
        // recorded; otherwise an unusual login name does not stop the program.
        line.name = defaults.loginName;
    }
    // The first match wins: help, version, summary, serve. With --summary a.csv --serve 8080 the
    // summary is made, and the server address is not even parsed.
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
        if (line.teacherKeyFile && line.teacherKeyFile->empty()) {
            return usageError("a --teacher-key-file értéke nem lehet üres");
        }
        // The result is either an address or the text of the problem. The action is set only after
        // the address has been accepted.
        auto address = parseServeAddress(*serve);
        if (const auto* problem = std::get_if<std::string>(&address)) return usageError(*problem);
        line.action = CommandLine::Action::Serve;
        line.serve = std::get<ServeAddress>(address);
    } else if (!name && line.logPath) {
        // Only a run that is recorded needs the login name to be fit for the record.
        auto checked = pupilName(line.name);
        if (const auto* problem = std::get_if<NameProblem>(&checked)) {
            return usageError("a bejelentkezési név nem használható a naplóban (" +
                              problem->message + "); add meg a --name kapcsolóval");
        }
        line.name = std::get<std::string>(std::move(checked));
    }
    // With none of the four actions asked for, action still holds its default, Run.
    return line;
}

std::string usageText() {
    // The limits' defaults as the server has them.
    constexpr AdmissionLimits defaults;
    // The two limits are filled in from a default AdmissionLimits, the type whose defaults
    // parseCommandLine also starts from, so the help follows when those change. The other values
    // in the text, such as the 64 characters and the exit statuses, are written out and must be
    // kept in step by hand.
    return "Használat: szamolas [KAPCSOLÓ]...\n"
           "Fejszámolás gyakorlása időre, értékeléssel és érdemjeggyel.\n"
           "  -h, --help               ez a súgó\n"
           "  -V, --version            a változat\n"
           "      --silent             hang nélkül (a cím a dallam idejéig villog)\n"
           "      --log FÁJL           minden befejezett menet egy CSV-sora a FÁJL végére\n"
           "                           (különben a SZAMOLAS_LOG változó)\n"
           "      --name NÉV           a tanuló neve a naplóban (különben a bejelentkezési\n"
           "                           név), legfeljebb 64 karakter\n"
           "      --summary FÁJL       a napló összesítése tanulónként, majd kilépés\n"
           "      --cells=single|double\n"
           "                           egy vagy két termináloszlop a képernyő egy cellájára\n"
           "      --serve [CÍM:]PORT   tantermi szerver: a program a tanulók böngészőjében\n"
           "                           (a cím alapból 127.0.0.1; --log és --silent is vele)\n"
           "      --teacher-key-file FÁJL\n"
           "                           a --serve tanári kulcsa ebben a fájlban marad meg\n"
           "                           (csak a gazdája olvashatja; ha nincs, létrehozza)\n"
           "      --max-sessions N     a szerveren egyszerre legfeljebb N tanuló (" +
           std::to_string(defaults.sessions) +
           ")\n"
           "      --max-per-address N  egy címről egyszerre legfeljebb N kapcsolat, amely\n"
           "                           még nem tanuló programja (" +
           std::to_string(defaults.perAddress) +
           ")\n"
           "Kilépési érték:\n"
           "  0      rendben véget ért\n"
           "  1      nincs használható terminál vagy elég memória, a napló nem nyitható\n"
           "         meg vagy nem olvasható, egy menet nem került bele, a szerver\n"
           "         nem tud a címen figyelni, vagy a tanári kulcs fájlja nem jó\n"
           "  2      hibás parancssor\n"
           "  128+N  az N. jelzés vetett véget neki: 129 bezárult a terminál (SIGHUP),\n"
           "         130 Ctrl-C (SIGINT), 131 Ctrl-\\ (SIGQUIT), 143 SIGTERM\n";
}

std::string versionText() {
    // The macro must expand to something a std::string can append, such as a quoted literal; a
    // bare 1.2.3 would not compile.
    return std::string("szamolas ") + SZAMOLAS_VERSION;
}

}  // namespace szamolas
