// One class log shared by real Unix users, as a school's machine has it:
// pupils in a group of their own, a folder of that group, the kernel's
// protections as Debian sets them, umasks of 022 and 077. Every pupil's runs
// reach the log and the teacher, who is not root, reads them all; what
// another user plants at the log's path is refused at once.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace szamolas {
namespace {

namespace fs = std::filesystem;
using testing::fileText;
using testing::Finished;
using testing::TempDir;

const std::string kWriter = SZAMOLAS_RECORD_WRITER;
const std::string kProgram = SZAMOLAS_PROGRAM;

std::string readFile(const fs::path& path) {
    std::string text = fileText(path);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The kernel's protections of shared sticky folders as Debian turns them
// on; the old values are put back at the end.
class DebianKernelProtections {
public:
    DebianKernelProtections() {
        for (const auto& [name, value] : kDebian) {
            const fs::path file = fs::path("/proc/sys/fs") / name;
            saved_[file] = readFile(file);
            std::ofstream(file) << value;
            if (readFile(file) != value) throw std::runtime_error("cannot set " + file.string());
        }
    }
    ~DebianKernelProtections() {
        for (const auto& [file, value] : saved_) std::ofstream(file) << value;
    }
    DebianKernelProtections(const DebianKernelProtections&) = delete;
    DebianKernelProtections& operator=(const DebianKernelProtections&) = delete;

private:
    static constexpr std::pair<const char*, const char*> kDebian[] = {
        {"protected_regular", "2"}, {"protected_symlinks", "1"}, {"protected_fifos", "1"}};
    std::map<fs::path, std::string> saved_;
};

int run(const std::vector<std::string>& argv) {
    TempDir dir("szamolas_users_cmd");
    return testing::runChild(argv, {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"}, dir.path()).status;
}

// Real accounts and a group, made with the system's own tools and removed
// at the end: a class group, pupils with groups of their own, a teacher.
class ClassAccounts {
public:
    ClassAccounts() : prefix_("sz" + std::to_string(::getpid() % 100000)) {
        group = prefix_ + "osztaly";
        teacher = prefix_ + "tanar";
        pupils = {prefix_ + "anna", prefix_ + "bela"};
        if (run({"groupadd", group}) != 0) throw std::runtime_error("groupadd failed");
        for (const std::string& user : account()) {
            if (run({"useradd", "--no-create-home", "--user-group", "--groups", group, "--shell",
                     "/usr/sbin/nologin", user}) != 0) {
                throw std::runtime_error("useradd " + user + " failed");
            }
            made_.push_back(user);
        }
    }
    ~ClassAccounts() {
        for (const std::string& user : made_) run({"userdel", user});
        run({"groupdel", group});
    }
    ClassAccounts(const ClassAccounts&) = delete;
    ClassAccounts& operator=(const ClassAccounts&) = delete;

    std::vector<std::string> account() const {
        std::vector<std::string> all = pupils;
        all.push_back(teacher);
        return all;
    }
    static uid_t uidOf(const std::string& user) { return ::getpwnam(user.c_str())->pw_uid; }
    gid_t groupId() const { return ::getgrnam(group.c_str())->gr_gid; }

    std::string group, teacher;
    std::vector<std::string> pupils;

private:
    std::string prefix_;
    std::vector<std::string> made_;
};

// `argv` as `user` with their groups and the umask, as their login would start it.
std::vector<std::string> asUser(const std::string& user, const std::string& umask,
                                const std::vector<std::string>& argv) {
    std::vector<std::string> command = {"setpriv",
                                        "--reuid=" + user,
                                        "--regid=" + user,
                                        "--init-groups",
                                        "--",
                                        "sh",
                                        "-c",
                                        "umask " + umask + "; exec \"$0\" \"$@\""};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

Finished runAs(const std::string& user, const std::string& umask,
               const std::vector<std::string>& argv, const fs::path& outputDir) {
    return testing::runChild(asUser(user, umask, argv),
                             {"LANG=C.UTF-8", "LOGNAME=" + user, "PATH=/usr/bin:/bin"}, outputDir);
}

// A folder that every account may pass through, and in it the class's
// folder as the README has the school make it: the teacher's, of the class's
// group, set-group-ID and sticky, for the group alone.
struct ClassFolder {
    explicit ClassFolder(const ClassAccounts& accounts) {
        fs::permissions(top.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        // The README's command.
        if (run({"install", "-d", "-o", accounts.teacher, "-g", accounts.group, "-m", "3770",
                 path.string()}) != 0) {
            throw std::runtime_error("cannot make the class folder");
        }
        fs::create_directory(output);
    }
    TempDir top{"szamolas_class"};
    fs::path path = top.path() / "3b";
    fs::path log = path / "naplo.csv";
    fs::path output = top.path() / "output";
};

struct Start {
    const char* name;
    bool teacherMakesTheLog;
};

void PrintTo(const Start& start, std::ostream* out) {
    *out << start.name;
}

class SharedClassLog : public ::testing::TestWithParam<Start> {};

// Two pupils, umask 022 and 077, ten runs each, turn about; then the
// teacher's summary. The log stays the class's: its group's to read and
// write, nobody else's.
TEST_P(SharedClassLog, EveryPupilWritesAndTheTeacherReadsThemAll) {
    ASSERT_EQ(::geteuid(), 0) << "making users needs root (the tests run as root here and in CI)";
    const DebianKernelProtections protections;
    const ClassAccounts accounts;
    const ClassFolder folder(accounts);
    if (GetParam().teacherMakesTheLog) {
        // The README's command.
        ASSERT_EQ(run({"install", "-o", accounts.teacher, "-g", accounts.group, "-m", "0660",
                       "/dev/null", folder.log.string()}),
                  0);
    }
    const std::vector<std::pair<std::string, std::string>> pupils = {{accounts.pupils[1], "077"},
                                                                     {accounts.pupils[0], "022"}};
    for (int round = 1; round <= 10; ++round) {
        for (const auto& [pupil, umask] : pupils) {
            const Finished done =
                runAs(pupil, umask, {kWriter, folder.log.string(), pupil, "1"}, folder.output);
            ASSERT_EQ(done.status, 0)
                << pupil << ", umask " << umask << ", run " << round << ": " << done.err;
        }
    }
    struct stat log {};
    ASSERT_EQ(::stat(folder.log.c_str(), &log), 0);
    EXPECT_EQ(log.st_mode & 07777, 0660u);
    EXPECT_EQ(log.st_gid, accounts.groupId());
    EXPECT_EQ(log.st_uid, ClassAccounts::uidOf(GetParam().teacherMakesTheLog ? accounts.teacher
                                                                             : accounts.pupils[1]));

    const Finished summary =
        runAs(accounts.teacher, "022", {kProgram, "--summary", folder.log.string()}, folder.output);
    EXPECT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.err, "") << "no malformed line";
    for (const std::string& pupil : accounts.pupils) {
        const std::regex row("\n" + pupil + " +10  ");
        EXPECT_TRUE(std::regex_search(summary.out, row)) << pupil << "\n" << summary.out;
    }
    std::cout << "[ summary as the teacher ]\n" << summary.out;
}

INSTANTIATE_TEST_SUITE_P(Starts, SharedClassLog,
                         ::testing::Values(Start{"TheTeacherMadeTheLog", true},
                                           Start{"TheFirstPupilMakesTheLog", false}),
                         [](const auto& param) { return std::string(param.param.name); });

// What the manual says a pupil can still do to a shared log, and cannot:
// a pupil may empty the teacher's log with tools of their own, but cannot
// remove it or put something else in its place.
TEST(SharedClassLog, APupilCanEmptyTheTeachersLogButNotRemoveOrReplaceIt) {
    ASSERT_EQ(::geteuid(), 0) << "making users needs root";
    const DebianKernelProtections protections;
    const ClassAccounts accounts;
    const ClassFolder folder(accounts);
    std::ofstream(folder.log) << "x\r\n";
    ASSERT_EQ(
        ::chown(folder.log.c_str(), ClassAccounts::uidOf(accounts.teacher), accounts.groupId()), 0);
    ASSERT_EQ(::chmod(folder.log.c_str(), 0660), 0);
    const std::string pupil = accounts.pupils[0];
    const std::string log = folder.log.string();
    EXPECT_NE(runAs(pupil, "022", {"rm", "-f", log}, folder.output).status, 0);
    EXPECT_NE(runAs(pupil, "022", {"mv", log, log + ".old"}, folder.output).status, 0);
    EXPECT_NE(runAs(pupil, "022", {"ln", "-sf", "/dev/null", log}, folder.output).status, 0);
    EXPECT_NE(runAs(pupil, "022", {"chmod", "0600", log}, folder.output).status, 0);
    EXPECT_TRUE(fs::is_regular_file(folder.log));
    EXPECT_EQ(runAs(pupil, "022", {"truncate", "-s", "0", log}, folder.output).status, 0);
    EXPECT_EQ(fs::file_size(folder.log), 0u) << "the manual says a pupil can empty the log";
}

struct Planted {
    std::string name;
    // Made at `path` by the other pupil; `root` is a file of root's.
    std::vector<std::string> (*command)(const std::string& path, const std::string& root);
    std::string why;  // after the path
};

void PrintTo(const Planted& p, std::ostream* out) {
    *out << p.name;
}

const std::vector<Planted> kPlanted = {
    {"LinkToTheTeachersFile",
     [](const std::string& path, const std::string&) {
         return std::vector<std::string>{"ln", "-s", "/etc/hostname", path};
     },
     "más felhasználó (@, UID #) szimbolikus linkje, ezt a program nem követi"},
    {"DanglingLink",
     [](const std::string& path, const std::string&) {
         return std::vector<std::string>{"ln", "-s", "/tmp/nincs-ilyen-szamolas.csv", path};
     },
     "más felhasználó (@, UID #) szimbolikus linkje, ezt a program nem követi"},
    {"Fifo",
     [](const std::string& path, const std::string&) {
         return std::vector<std::string>{"mkfifo", "-m", "0666", path};
     },
     "csővezeték (FIFO), nem közönséges fájl"},
    {"Folder",
     [](const std::string& path, const std::string&) {
         return std::vector<std::string>{"mkdir", "-m", "0777", path};
     },
     "Is a directory"},
};

class PlantedAtTheLogsPath : public ::testing::TestWithParam<Planted> {};

// Another pupil plants something where the log will be; the next pupil's
// program, and root's, refuse it in one line, at once, before the screen.
TEST_P(PlantedAtTheLogsPath, IsRefusedAtOnceForAPupilAndForRoot) {
    ASSERT_EQ(::geteuid(), 0) << "making users needs root";
    const DebianKernelProtections protections;
    const ClassAccounts accounts;
    const ClassFolder folder(accounts);
    const std::string planter = accounts.pupils[1];
    const std::string path = folder.log.string();
    ASSERT_EQ(runAs(planter, "022", GetParam().command(path, ""), folder.output).status, 0);
    std::string why = GetParam().why;
    why = std::regex_replace(why, std::regex("@"), planter);
    why = std::regex_replace(why, std::regex("#"), std::to_string(ClassAccounts::uidOf(planter)));
    const std::string expected =
        "szamolas: a napló nem nyitható meg hozzáírásra: " + path + ": " + why + "\n";

    for (const std::string& who : {accounts.pupils[0], std::string("root")}) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t program =
            testing::spawnChild(who == "root" ? std::vector<std::string>{kProgram, "--log", path}
                                              : asUser(who, "022", {kProgram, "--log", path}),
                                {"LANG=C.UTF-8", "LOGNAME=" + who, "TERM=xterm"},
                                testing::intoFiles(folder.output / "out", folder.output / "err"));
        const auto status = testing::waitForChildWithin(program, std::chrono::seconds(10));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(status) << who << ": the program blocked";
        EXPECT_EQ(*status, 1) << who;
        EXPECT_EQ(fileText(folder.output / "err"), expected) << who;
        EXPECT_EQ(fileText(folder.output / "out"), "") << who;
        std::cout << "[ figure ] " << GetParam().name << ", " << who << ": refused after "
                  << seconds << " s\n";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PlantedAtTheLogsPath, ::testing::ValuesIn(kPlanted),
                         [](const auto& param) { return param.param.name; });

// Root's own file, which a pupil's link points at, stays as it was: root's
// program neither appends to it nor creates anything through the link.
TEST(PlantedAtTheLogsPath, RootNeverWritesThroughAPupilsLinkToRootsFile) {
    ASSERT_EQ(::geteuid(), 0) << "making users needs root";
    const DebianKernelProtections protections;
    const ClassAccounts accounts;
    const ClassFolder folder(accounts);
    const fs::path roots = folder.top.path() / "passwd";
    std::ofstream(roots) << "root:x:0:0:root:/root:/bin/bash\n";
    ::chmod(roots.c_str(), 0644);
    const std::string before = fileText(roots);
    ASSERT_EQ(runAs(accounts.pupils[1], "022", {"ln", "-s", roots.string(), folder.log.string()},
                    folder.output)
                  .status,
              0);
    // Root's program, writing a record as it would at the end of a run.
    const Finished done = testing::runChild({kWriter, folder.log.string(), "root", "1"},
                                            {"LANG=C.UTF-8"}, folder.output);
    EXPECT_EQ(done.status, 1);
    EXPECT_NE(done.err.find("szimbolikus linkje, ezt a program nem követi"), std::string::npos)
        << done.err;
    EXPECT_EQ(fileText(roots), before);
}

}  // namespace
}  // namespace szamolas
