// The real program's command line: what each option and each mistake prints,
// where, and with which exit status. Run with pipes, the program has no
// terminal; whatever needs one fails later, so a usage error or a wrong log
// must be found first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace szamolas {
namespace {

namespace fs = std::filesystem;
using testing::Finished;
using testing::TempDir;

const std::string kProgram = SZAMOLAS_PROGRAM;
// Ends each usage error, and the table test recognises a usage error by the "--help" in it. Being
// a global with a constructor, it must stay above kCases, whose initialiser calls usageError;
// globals of one source file are set up in the order they are defined.
const std::string kSeeHelp = "; lásd: szamolas --help\n";

// One run of the program and what it must leave behind. `name` becomes part of the test's name, so
// it has to be unique and made of letters and digits. `environment` holds NAME=value entries laid
// over the defaults of runProgram. `out` is compared byte for byte once "@" is expanded, and so is
// `err`, unless it is kNoTerminal.
struct Case {
    std::string name;
    std::vector<std::string> args;  // "@" stands for the test's folder
    std::vector<std::string> environment;
    int status;
    std::string out;  // exact; "*" for anything
    std::string err;  // exact, with "@" for the folder
};

// Turns "@/nincs/napló.csv" into "/tmp/szamolas_cli_a1B2c3/nincs/napló.csv" when that is the
// test's folder. A text without "@" comes back as it was.
std::string withDir(std::string text, const fs::path& dir) {
    // The search starts again from the front after each replacement, so the folder's own path must
    // hold no "@", or the loop would keep finding it.
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.string());
    return text;
}

// Builds the whole environment from scratch, so that a SZAMOLAS_LOG or a language set where the
// tests run cannot change the result. Standard input is /dev/null and the outputs are files, so
// the program sees no terminal. Those files are called "stdout" and "stderr" and lie in the same
// folder that "@" stands for, so a case must not use these names for its own purposes.
Finished runProgram(const Case& c, const fs::path& dir) {
    std::vector<std::string> argv = {kProgram};
    for (const std::string& a : c.args) argv.push_back(withDir(a, dir));
    // Defaults for each case: C.UTF-8 gives the system's messages in English, as the table expects
    // them, and LOGNAME supplies a valid pupil's name for runs without --name.
    std::map<std::string, std::string> variables = {
        {"LANG", "C.UTF-8"}, {"LOGNAME", "tanulo"}, {"TERM", "xterm"}};
    for (const std::string& e : c.environment) {
        const std::string value = withDir(e, dir);
        // Splits at the first '=', so a value may contain more of them, while an entry without any
        // would become its own value. Assigning by name replaces a default: "LOGNAME=tanu\x7flo"
        // takes the place of "tanulo" instead of standing beside it as a second LOGNAME.
        variables[value.substr(0, value.find('='))] = value.substr(value.find('=') + 1);
    }
    std::vector<std::string> env;
    for (const auto& [name, value] : variables) env.push_back(name + "=" + value);
    return testing::runChild(argv, env, dir);
}

// The complete line for a mistake on the command line, which goes with exit status 2.
// usageError("ismeretlen kapcsoló: -x") gives "szamolas: ismeretlen kapcsoló: -x; lásd: szamolas
// --help" and a line break.
std::string usageError(const std::string& what) {
    return "szamolas: " + what + kSeeHelp;
}

// The complete line for a log that cannot be opened, which goes with exit status 1. `path` may
// still contain "@" in the table, since the test expands it later; tests outside the table pass
// the real path. `why` is either the system's message, which follows the locale, or the program's
// own Hungarian wording for a FIFO or a device.
std::string logError(const std::string& path, const std::string& why) {
    return "szamolas: a napló nem nyitható meg hozzáírásra: " + path + ": " + why + "\n";
}

// The whole help text, compared byte for byte, so a new option or a changed default in the
// program's help has to be entered here as well. Keep the lines within 80 characters, which
// HelpFitsEightyColumns checks on the real output.
const std::string kHelp =
    "Használat: szamolas [KAPCSOLÓ]...\n"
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
    "      --max-sessions N     a szerveren egyszerre legfeljebb N tanuló (500)\n"
    "      --max-per-address N  egy címről egyszerre legfeljebb N kapcsolat, amely\n"
    "                           még nem tanuló programja (128)\n"
    "Kilépési érték:\n"
    "  0      rendben véget ért\n"
    "  1      nincs használható terminál vagy elég memória, a napló nem nyitható\n"
    "         meg vagy nem olvasható, egy menet nem került bele, a szerver\n"
    "         nem tud a címen figyelni, vagy a tanári kulcs fájlja nem jó\n"
    "  2      hibás parancssor\n"
    "  128+N  az N. jelzés vetett véget neki: 129 bezárult a terminál (SIGHUP),\n"
    "         130 Ctrl-C (SIGINT), 131 Ctrl-\\ (SIGQUIT), 143 SIGTERM\n";

const std::string kVersion = std::string("szamolas ") + SZAMOLAS_EXPECTED_VERSION + "\n";
// What a valid command line meets next without a terminal.
const std::string kNoTerminal = "no terminal";

// The table also fixes the order of the program's checks: a usage error (2) comes before a log
// that cannot be opened (1), and that before the missing terminal (1). Help wins over a bad log
// path, but not over an unknown letter in its own cluster, as "-hq" shows. --log goes before
// SZAMOLAS_LOG. Some names are split into two literals because a hex escape takes in every hex
// digit that follows: in "\x85Anna" the A would become part of the number.
const std::vector<Case> kCases = {
    {"Help", {"--help"}, {}, 0, kHelp, ""},
    {"HelpShort", {"-h"}, {}, 0, kHelp, ""},
    {"HelpAbbreviated", {"--he"}, {}, 0, kHelp, ""},
    {"HelpWinsOverOtherOptions",
     {"--silent", "--log", "@/nincs/napló.csv", "-h"},
     {},
     0,
     kHelp,
     ""},
    {"Version", {"--version"}, {}, 0, kVersion, ""},
    {"VersionShort", {"-V"}, {}, 0, kVersion, ""},
    {"UnknownLong",
     {"--bogus"},
     {},
     2,
     "",
     usageError("ismeretlen vagy nem egyértelmű kapcsoló: --bogus")},
    {"UnknownLongWithValue",
     {"--bogus=1"},
     {},
     2,
     "",
     usageError("ismeretlen vagy nem egyértelmű kapcsoló: --bogus")},
    {"Ambiguous", {"--s"}, {}, 2, "", usageError("ismeretlen vagy nem egyértelmű kapcsoló: --s")},
    {"UnknownShort", {"-x"}, {}, 2, "", usageError("ismeretlen kapcsoló: -x")},
    {"UnknownShortInACluster", {"-hq"}, {}, 2, "", usageError("ismeretlen kapcsoló: -q")},
    {"LogWithoutFile", {"--log"}, {}, 2, "", usageError("a(z) --log kapcsolóhoz érték kell")},
    {"NameWithoutName", {"--name"}, {}, 2, "", usageError("a(z) --name kapcsolóhoz érték kell")},
    {"SummaryWithoutFile",
     {"--summary"},
     {},
     2,
     "",
     usageError("a(z) --summary kapcsolóhoz érték kell")},
    {"CellsWithoutWord", {"--cells"}, {}, 2, "", usageError("a(z) --cells kapcsolóhoz érték kell")},
    {"SilentWithValue",
     {"--silent=igen"},
     {},
     2,
     "",
     usageError("a(z) --silent kapcsoló nem kap értéket")},
    {"StrayOperand",
     {"--silent", "osztály"},
     {},
     2,
     "",
     usageError("fölösleges argumentum: osztály")},
    {"OperandAfterDashes", {"--", "-h"}, {}, 2, "", usageError("fölösleges argumentum: -h")},
    {"CellsUnknownWord",
     {"--cells=triple"},
     {},
     2,
     "",
     usageError("a --cells értéke single vagy double lehet, nem „triple”")},
    {"CellsUnknownWordApart",
     {"--cells", "Double"},
     {},
     2,
     "",
     usageError("a --cells értéke single vagy double lehet, nem „Double”")},
    {"NameWithLineBreak",
     {"--name", "Kiss\nAnna"},
     {},
     2,
     "",
     usageError("a név nem tartalmazhat vezérlőkaraktert vagy sortörést, és UTF-8 szöveg legyen")},
    {"NameWithCarriageReturn",
     {"--name=Kiss\rAnna"},
     {},
     2,
     "",
     usageError("a név nem tartalmazhat vezérlőkaraktert vagy sortörést, és UTF-8 szöveg legyen")},
    {"NameWithTab",
     {"--name", "Kiss\tAnna"},
     {},
     2,
     "",
     usageError("a név nem tartalmazhat vezérlőkaraktert vagy sortörést, és UTF-8 szöveg legyen")},
    {"NameWithEscape",
     {"--name", "\x1b[31mAnna"},
     {},
     2,
     "",
     usageError("a név nem tartalmazhat vezérlőkaraktert vagy sortörést, és UTF-8 szöveg legyen")},
    {"NameWithNextLine",
     {"--name",
      "Kiss\xc2\x85"
      "Anna"},
     {},
     2,
     "",
     usageError("a név nem tartalmazhat vezérlőkaraktert vagy sortörést, és UTF-8 szöveg legyen")},
    {"NameNotUtf8",
     {"--name",
      "Kiss \xe1rp\xe1"
      "d"},
     {},
     2,
     "",
     usageError("a név nem tartalmazhat vezérlőkaraktert vagy sortörést, és UTF-8 szöveg legyen")},
    {"NameEmpty", {"--name="}, {}, 2, "", usageError("a név nem lehet üres")},
    {"LoginNameUnfitForTheRecord",
     {"--log", "@/napló.csv"},
     {"LOGNAME=tanu\x7flo"},
     2,
     "",
     usageError(
         "a bejelentkezési név nem használható a naplóban (a név nem tartalmazhat vezérlőkaraktert "
         "vagy sortörést, és UTF-8 szöveg legyen); add meg a --name kapcsolóval")},
    {"UsageErrorBeforeTheLog",
     {"--log", "@/nincs/napló.csv", "--bogus"},
     {},
     2,
     "",
     usageError("ismeretlen vagy nem egyértelmű kapcsoló: --bogus")},
    {"LogInAMissingFolder",
     {"--log", "@/nincs/napló.csv"},
     {},
     1,
     "",
     logError("@/nincs/napló.csv", "No such file or directory")},
    {"LogIsADirectory", {"--log", "@"}, {}, 1, "", logError("@", "Is a directory")},
    // The classroom server checks its record before it serves anything.
    {"ServeWithALogInAMissingFolder",
     {"--serve", "127.0.0.1:0", "--log", "@/nincs/napló.csv"},
     {},
     1,
     "",
     logError("@/nincs/napló.csv", "No such file or directory")},
    {"ServeWithALogFromTheEnvironment",
     {"--serve", "127.0.0.1:0"},
     {"SZAMOLAS_LOG=@/nincs/env.csv"},
     1,
     "",
     logError("@/nincs/env.csv", "No such file or directory")},
    {"ServeWithoutAddress",
     {"--serve"},
     {},
     2,
     "",
     usageError("a(z) --serve kapcsolóhoz érték kell")},
    {"ServePortTooHigh",
     {"--serve", "70000"},
     {},
     2,
     "",
     usageError("a --serve portja 0 és 65535 közötti szám legyen, nem „70000”")},
    {"ServeHostName",
     {"--serve", "localhost:8080"},
     {},
     2,
     "",
     usageError("a --serve címe nem IP-cím: „localhost”")},
    {"ServeWithAName",
     {"--serve", "8080", "--name", "Anna"},
     {},
     2,
     "",
     usageError("a --name a --serve mellett nem adható meg")},
    {"TeacherKeyFileWithoutServe",
     {"--teacher-key-file", "@/kulcs"},
     {},
     2,
     "",
     usageError("a(z) --teacher-key-file csak a --serve mellett adható meg")},
    {"TeacherKeyFileWithoutFile",
     {"--serve", "8080", "--teacher-key-file"},
     {},
     2,
     "",
     usageError("a(z) --teacher-key-file kapcsolóhoz érték kell")},
    {"TeacherKeyFileEmpty",
     {"--serve", "8080", "--teacher-key-file="},
     {},
     2,
     "",
     usageError("a --teacher-key-file értéke nem lehet üres")},
    // The record is checked first, then the key's file, before anything is served.
    {"TeacherKeyFileInAMissingFolder",
     {"--serve", "127.0.0.1:0", "--teacher-key-file", "@/nincs/kulcs"},
     {},
     1,
     "",
     "szamolas: a tanári kulcs fájlja nem hozható létre: @/nincs/kulcs: No such file or "
     "directory\n"},
    {"MaxSessionsWithoutServe",
     {"--max-sessions", "30"},
     {},
     2,
     "",
     usageError("a(z) --max-sessions csak a --serve mellett adható meg")},
    {"MaxPerAddressWithoutServe",
     {"--max-per-address=30", "--silent"},
     {},
     2,
     "",
     usageError("a(z) --max-per-address csak a --serve mellett adható meg")},
    {"MaxSessionsZero",
     {"--serve", "8080", "--max-sessions", "0"},
     {},
     2,
     "",
     usageError("a(z) --max-sessions értéke 1 és 100000 közötti egész szám legyen, nem „0”")},
    {"MaxSessionsTooMany",
     {"--serve", "8080", "--max-sessions=100001"},
     {},
     2,
     "",
     usageError("a(z) --max-sessions értéke 1 és 100000 közötti egész szám legyen, nem „100001”")},
    {"MaxSessionsNotANumber",
     {"--serve", "8080", "--max-sessions", "+5\x1b"},
     {},
     2,
     "",
     usageError("a(z) --max-sessions értéke 1 és 100000 közötti egész szám legyen, nem „+5\\x1B”")},
    {"MaxPerAddressTooMany",
     {"--serve", "8080", "--max-per-address", "513"},
     {},
     2,
     "",
     usageError("a(z) --max-per-address értéke 1 és 512 közötti egész szám legyen, nem „513”")},
    {"MaxPerAddressWithoutValue",
     {"--serve", "8080", "--max-per-address"},
     {},
     2,
     "",
     usageError("a(z) --max-per-address kapcsolóhoz érték kell")},
    {"LogEmptyPath", {"--log="}, {}, 1, "", logError("", "No such file or directory")},
    {"LogFromTheEnvironment",
     {},
     {"SZAMOLAS_LOG=@/nincs/env.csv"},
     1,
     "",
     logError("@/nincs/env.csv", "No such file or directory")},
    {"LogOptionBeforeTheEnvironment",
     {"--log=@/nincs/opt.csv"},
     {"SZAMOLAS_LOG=@/nincs/env.csv"},
     1,
     "",
     logError("@/nincs/opt.csv", "No such file or directory")},
    {"SummaryOfAMissingFile",
     {"--summary", "@/nincs.csv"},
     {},
     1,
     "",
     "szamolas: a napló nem olvasható: @/nincs.csv: No such file or directory\n"},
    {"SummaryOfADirectory",
     {"--summary", "@"},
     {},
     1,
     "",
     "szamolas: a napló nem olvasható: @: Is a directory\n"},
    {"UnknownShortAfterALongOption",
     {"--silent", "-xh"},
     {},
     2,
     "",
     usageError("ismeretlen kapcsoló: -x")},
    {"UnknownShortThatIsAControlCharacter",
     {"-\x1b"},
     {},
     2,
     "",
     usageError("ismeretlen kapcsoló: -\\x1B")},
    {"StrayOperandWithAnEscapeSequence",
     {"\x1b]0;cim\x07"},
     {},
     2,
     "",
     usageError("fölösleges argumentum: \\x1B]0;cim\\x07")},
    {"HelpWithValue",
     {"--help=igen"},
     {},
     2,
     "",
     usageError("a(z) --help kapcsoló nem kap értéket")},
    {"NameTooLong",
     {"--name", std::string(65, 'a')},
     {},
     2,
     "",
     usageError("a név legfeljebb 64 karakter lehet (ez 65)")},
    {"NameOfTenKilobytes",
     {"--name", std::string(10240, 'a')},
     {},
     2,
     "",
     usageError("a név legfeljebb 64 karakter lehet (ez 10240)")},
    {"NameOf64", {"--name", std::string(64, 'a'), "--log", "@/napló.csv"}, {}, 1, "", kNoTerminal},
    {"NameWithABidiOverride",
     {"--name", "Anna\u202e"},
     {},
     2,
     "",
     usageError("a név nem tartalmazhat vezérlőkaraktert vagy sortörést, és UTF-8 szöveg legyen")},
    {"LogIsAFifo",
     {"--log", "@/fifo"},
     {},
     1,
     "",
     logError("@/fifo", "csővezeték (FIFO), nem közönséges fájl")},
    {"LogIsADevice",
     {"--log", "/dev/full"},
     {},
     1,
     "",
     logError("/dev/full", "eszközfájl, nem közönséges fájl")},
    {"LogIsALinkToADevice",
     {"--log", "@/null-link"},
     {},
     1,
     "",
     logError("@/null-link", "eszközfájl, nem közönséges fájl")},
    {"LogIsAFolderNamedWithASlash", {"--log", "@/"}, {}, 1, "", logError("@/", "Is a directory")},
    {"LogIsOwnLinkToAFile", {"--log", "@/own-link"}, {}, 1, "", kNoTerminal},
    {"SummaryOfAFifo",
     {"--summary", "@/fifo"},
     {},
     1,
     "",
     "szamolas: a napló nem olvasható: @/fifo: csővezeték (FIFO), nem közönséges fájl\n"},
    // Valid command lines go on to the terminal, which a pipe is not.
    {"CellsSingle", {"--cells=single"}, {}, 1, "", kNoTerminal},
    {"CellsDoubleApart", {"--cells", "double", "--silent"}, {}, 1, "", kNoTerminal},
    {"NameAndLog",
     {"--name", "Kovács \"Kis\" Anna, 3.b", "--log", "@/napló.csv"},
     {},
     1,
     "",
     kNoTerminal},
    {"NoArguments", {}, {}, 1, "", kNoTerminal},
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of Case. Without it a
// failure would show the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class CommandLineCase : public ::testing::TestWithParam<Case> {};

// Runs one row of kCases in a fresh folder, so no file from another case can influence it. The
// FIFO and the links are made for every case, though only a few name them.
TEST_P(CommandLineCase, PrintsWhereItShouldAndExitsWithItsStatus) {
    const Case& c = GetParam();
    TempDir dir("szamolas_cli");
    // What some cases name: a FIFO, the user's own links to a device and to a file.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", dir.path() / "null-link");
    // Gives own-link an existing target. The case LogIsOwnLinkToAFile expects the program to
    // accept the user's own link and get as far as the terminal.
    std::ofstream(dir.path() / "own.csv") << "";
    // A relative target is resolved from the folder that holds the link, so this leads to the
    // own.csv beside it, whatever the working directory is.
    fs::create_symlink("own.csv", dir.path() / "own-link");
    const Finished done = runProgram(c, dir.path());
    EXPECT_EQ(done.status, c.status) << done.err;
    EXPECT_EQ(done.out, withDir(c.out, dir.path()));
    // kNoTerminal is a marker, not a message: such a case passed every earlier check, and just the
    // form of the line is tested, not its wording.
    if (c.err == kNoTerminal) {
        // One line, and not a usage error.
        EXPECT_EQ(done.err.find("--help"), std::string::npos) << done.err;
        // Also fails on an empty standard error, so the program may not give up without a word.
        EXPECT_TRUE(done.err.starts_with("szamolas: ")) << done.err;
    } else {
        EXPECT_EQ(done.err, withDir(c.err, dir.path()));
    }
    // Help and version leave standard error empty, the other cases give one line. A control
    // character taken from an argument must therefore appear escaped, as in "\x1B", and a line
    // break in a name must not reach the message.
    EXPECT_LE(std::count(done.err.begin(), done.err.end(), '\n'), 1) << done.err;
    // Nothing was created on the way: a wrong command line leaves no file behind.
    if (c.status == 2) {
        // This is the path that LoginNameUnfitForTheRecord gives to --log: the name is refused
        // before the log is created.
        EXPECT_FALSE(fs::exists(dir.path() / "napló.csv"));
    }
}

// Creates one test per row, named after it, such as
// Table/CommandLineCase.PrintsWhereItShouldAndExitsWithItsStatus/HelpShort, so that a single case
// can be chosen with a filter.
INSTANTIATE_TEST_SUITE_P(Table, CommandLineCase, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return param.param.name; });

// Root may write anywhere, so a file it may not write to is tried as nobody.
TEST(CommandLine, LogWithoutPermissionIsRefusedBeforeAnythingElse) {
    TempDir dir("szamolas_cli");
    // TempDir makes its folder with mode 0700. Unless others may pass through it, user 65534 would
    // be refused at the folder, with the same message, and the test would pass without ever trying
    // the file's own permissions.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    const fs::path log = dir.path() / "napló.csv";
    std::ofstream(log) << "";
    // Mode 0444 leaves nobody the right to write, so the owner is refused too when the tests do
    // not run as root.
    fs::permissions(log, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::vector<std::string> argv;
    // Root's writes are not held back by permission bits, so setpriv changes to user and group
    // 65534 and drops the supplementary groups first. Any other user starts the program directly,
    // with `argv` still empty at this point.
    if (::geteuid() == 0) {
        argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    argv.insert(argv.end(), {kProgram, "--log", log.string()});
    // Keeps the caught output away from the folder whose permissions are being tested.
    TempDir out("szamolas_cli_out");
    fs::permissions(out.path(), fs::perms::all);
    const Finished done = testing::runChild(argv, {"LANG=C.UTF-8", "LOGNAME=tanulo"}, out.path());
    EXPECT_EQ(done.status, 1) << done.err;
    EXPECT_EQ(done.err, logError(log.string(), "Permission denied"));
    EXPECT_EQ(done.out, "");
}

// Plain text when standard output is no terminal: no escape sequences.
TEST(CommandLine, SummaryOfAClassRecordAsPlainText) {
    TempDir dir("szamolas_cli");
    const Finished done =
        testing::runChild({kProgram, "--summary", SZAMOLAS_FIXTURES "/class_record.csv"},
                          {"LANG=C.UTF-8", "TERM=xterm"}, dir.path());
    // Malformed lines are reported and skipped; they do not make the summary fail.
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.err, "szamolas: 5 hibás sor kimaradt (9, 10, 11, 12, 13. sor)\n");
    // The order is Hungarian although the locale is C.UTF-8: Cukor stands before Csonka because
    // "cs" is a letter of its own after "c", and Ábel comes first instead of after the plain
    // letters. The name column is as wide as the widest name, 22 characters here. Pál Péter has 12
    // runs but ten bars, as the last column covers the last ten.
    EXPECT_EQ(done.out,
              "név                     menet  utolsó menet      átlag %  jegy  utolsó tíz %\n"
              "Ábel Ádám                   1  2026-12-01 08:08    100.0     5  █\n"
              "Bajor Bence                 1  2026-12-01 08:11     70.0     3  ▆\n"
              "Cukor Béla                  2  2026-12-02 09:02     65.0     4  ▅▇\n"
              "Csonka Zsófi                2  2026-12-02 09:00     70.0     5  ▅█\n"
              "Oláh Ottó                   2  2026-12-02 09:01     25.0     2  ▁▅\n"
              "Ördög \"Öcsi\" Ödön, 3.b      1  2026-12-01 08:07     66.6     3  ▆\n"
              "Pál Péter                  12  2026-12-03 10:11     57.0     5  ▂▃▃▄▅▆▆▇██\n");
}

// A name of `columns` terminal columns, padded to the widest name's 64.
std::string nameColumn(const std::string& name, int columns) {
    // The caller gives the width because size() counts bytes: "név" has 4 bytes but 3 columns, and
    // "王小明" has 9 bytes but 6 columns, so it gets 58 spaces. `columns` must not exceed 64, since a
    // negative count would turn into a huge size.
    return name + std::string(64 - columns, ' ');
}

// The summary of a file with every kind of hostile line: only the table
// reaches standard output, byte for byte, lined up by terminal columns (a
// CJK character takes two), with nothing of the file's control characters,
// escape sequences or bidirectional controls, and nothing cut off at a NUL.
TEST(CommandLine, SummaryOfAHostileRecordIsTheTableAndNothingElse) {
    TempDir dir("szamolas_cli");
    const Finished done =
        testing::runChild({kProgram, "--summary", SZAMOLAS_FIXTURES "/hostile_record.csv"},
                          {"LANG=C.UTF-8", "TERM=xterm"}, dir.path());
    EXPECT_EQ(done.status, 0);
    // At most ten line numbers are listed here, 7 to 16, and an ellipsis stands for the other
    // twelve; the five of the class record above are named in full.
    EXPECT_EQ(done.err,
              "szamolas: 22 hibás sor kimaradt (7, 8, 9, 10, 11, 12, 13, 14, 15, 16, …. sor)\n");
    std::string longName;
    // Gives 64 characters in 128 bytes, the longest name that --name accepts. Its row sets the
    // width of the column and needs no padding, and a limit counted in bytes would show up here.
    for (int i = 0; i < 64; ++i) longName += "É";
    // Punctuation at the front does not decide a name's place: "=HYPERLINK" stands among the
    // letters between É and J, and "-Zoli" follows "Zoé". The Chinese name comes after the Latin
    // ones.
    EXPECT_EQ(done.out,
              nameColumn("név", 3) + "  menet  utolsó menet      átlag %  jegy  utolsó tíz %\n" +
                  longName + "      1  2026-12-01 08:28    100.0     5  █\n" +
                  nameColumn("=HYPERLINK(\"x\")", 15) +
                  "      1  2026-12-01 08:04     75.0     4  ▇\n" + nameColumn("József Kis", 10) +
                  "      2  2026-12-01 08:02     70.0     2  █▅\n" + nameColumn("Zoé Ábel", 8) +
                  "      1  2026-12-01 08:29     70.0     3  ▆\n" + nameColumn("-Zoli", 5) +
                  "      1  2026-12-01 08:05    100.0     5  █\n" + nameColumn("王小明", 6) +
                  "      1  2026-12-01 08:03    100.0     5  █\n");
}

// The system's own words come in the user's language where it has them.
TEST(CommandLine, SystemMessagesInTheUsersLanguage) {
    TempDir dir("szamolas_cli");
    const fs::path missing = dir.path() / "nincs" / "napló.csv";
    // The same failure as LogInAMissingFolder in the table. The program's own sentence stays as it
    // is; just the reason at its end follows the locale.
    const Finished log = testing::runChild({kProgram, "--log", missing.string()},
                                           {"LANG=hu_HU.UTF-8", "LOGNAME=tanulo"}, dir.path());
    EXPECT_EQ(log.status, 1);
    EXPECT_EQ(log.err, logError(missing.string(), "Nincs ilyen fájl vagy könyvtár"));
    // Chooses the language with LC_ALL, where the run above used LANG, so both ways are covered.
    // LC_ALL overrides the other locale variables.
    const Finished summary = testing::runChild({kProgram, "--summary", dir.path().string()},
                                               {"LC_ALL=hu_HU.UTF-8"}, dir.path());
    EXPECT_EQ(summary.status, 1);
    EXPECT_EQ(summary.err,
              "szamolas: a napló nem olvasható: " + dir.path().string() + ": Ez egy könyvtár\n");
}

// Every line of the help fits a terminal of 80 columns.
TEST(CommandLine, HelpFitsEightyColumns) {
    TempDir dir("szamolas_cli");
    const Finished done = testing::runChild({kProgram, "--help"}, {"LANG=C.UTF-8"}, dir.path());
    std::istringstream lines(done.out);
    for (std::string line; std::getline(lines, line);) {
        // Counts characters by leaving out UTF-8 continuation bytes, which have the form 10xxxxxx.
        // "É" is C3 89: C3 & C0 is C0 and counts, 89 & C0 is 80 and does not. This equals the
        // width on screen as long as the help uses no double-width or combining characters.
        const auto characters =
            std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; });
        EXPECT_LE(characters, 80) << line;
    }
}

// Starting is not enough to make the log: it is made with the first record.
TEST(CommandLine, AStartThatEndsBeforeARunMakesNoLog) {
    TempDir dir("szamolas_cli");
    // The folder exists and is writable, so the log's path passes its check and the run ends at
    // the missing terminal. With a path that fails earlier, the missing file would prove nothing.
    const fs::path log = dir.path() / "napló.csv";
    const Finished done = testing::runChild({kProgram, "--log", log.string()},
                                            {"LANG=C.UTF-8", "LOGNAME=tanulo"}, dir.path());
    EXPECT_EQ(done.status, 1) << "no terminal";
    // The table test looks for a leftover log just after usage errors, with status 2; this covers
    // a valid command line that ends with status 1.
    EXPECT_FALSE(fs::exists(log));
}

}  // namespace
}  // namespace szamolas
