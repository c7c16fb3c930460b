// The teacher's key: checked against its digest, and kept in a file across
// restarts only when the file is the server's user's own and nobody else's.
#include "classroom/teacher_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "child_process.h"

namespace szamolas {
namespace {

namespace fs = std::filesystem;
using testing::fileText;
using testing::TempDir;

std::string hexOf(const TeacherKey& key) {
    std::string text;
    key.appendHex(text);
    return text;
}

// A default-made key has a value of its own, so the test can't know it beforehand and derives the
// wrong texts from it.
TEST(KeyDigest, MatchesThePrintedKeyAndNothingElse) {
    const TeacherKey key;
    const KeyDigest digest(key);
    const std::string hex = hexOf(key);
    ASSERT_EQ(hex.size(), 32u);
    EXPECT_TRUE(digest.matches(hex));
    std::string upper = hex;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string oneOff = hex;
    // Changes the last of the 32 digits alone, so a comparison that stops early would let it
    // through.
    oneOff[31] = oneOff[31] == '0' ? '1' : '0';
    // Besides the changed digit: nothing, one digit short, one too many, the key twice, its first
    // half, and another key's text. Lengths other than 32 have to fail even where they begin with
    // the right digits.
    for (const std::string& wrong : {std::string(), hex.substr(0, 31), hex + "0", hex + hex,
                                     std::string(hex.data(), 16), oneOff, hexOf(TeacherKey())}) {
        EXPECT_FALSE(digest.matches(wrong)) << wrong;
    }
    // A key made of decimal digits alone has no letters to raise, and its capitals are the key
    // itself.
    if (upper != hex) {
        EXPECT_FALSE(digest.matches(upper)) << "the key as printed, in lower case";
    }
}

void writeFile(const fs::path& path, const std::string& text, mode_t mode) {
    // The temporary stream closes at the end of this statement, so the text is written before
    // chmod sets the exact mode, whatever the umask; a mode such as 0400 set earlier would bar an
    // ordinary user from writing.
    std::ofstream(path) << text;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

TEST(KeyFile, AMissingFileIsMadeForItsOwnerAlone) {
    const TempDir dir("key-file");
    const fs::path path = dir.path() / "kulcs";
    TeacherKey key;
    ASSERT_EQ(key.keepIn(path), std::nullopt);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky,
    // so the mode has to be exactly 0600.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(fileText(path), hexOf(key) + "\n");

    TeacherKey again;
    ASSERT_EQ(again.keepIn(path), std::nullopt);
    EXPECT_EQ(hexOf(again), hexOf(key)) << "the next start takes the same key";
}

TEST(KeyFile, AKeyInCapitalsOrWithoutALineEndIsTaken) {
    const TempDir dir("key-file");
    const fs::path path = dir.path() / "kulcs";
    // Mode 0400 is taken as well: the file has to be closed to others, but need not be writable by
    // its owner.
    writeFile(path, "0123456789ABCDEF0123456789abcdef", 0400);
    TeacherKey key;
    ASSERT_EQ(key.keepIn(path), std::nullopt);
    EXPECT_EQ(hexOf(key), "0123456789abcdef0123456789abcdef");
}

struct RefusedCase {
    std::string name;
    // Puts something at `path`, in the test's folder `dir`.
    std::function<void(const fs::path& path, const fs::path& dir)> make;
    std::string message;  // with "@" for the path
};

class RefusedKeyFiles : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedKeyFiles, AreRefusedInOneLine) {
    const RefusedCase& c = GetParam();
    const TempDir dir("key-file");
    const fs::path path = dir.path() / "kulcs";
    c.make(path, dir.path());
    TeacherKey key;
    const std::string before = hexOf(key);
    const auto problem = key.keepIn(path);
    std::string expected = c.message;
    // Each message has one @, which gives way to the path in this run's folder; replace would
    // throw if there were none.
    expected.replace(expected.find('@'), 1, path.string());
    // An empty optional equals no string, so this fails as well when the file is taken.
    EXPECT_EQ(problem, expected);
    EXPECT_EQ(problem->find('\n'), std::string::npos);
    EXPECT_EQ(hexOf(key), before) << "a refused file gives no key";
}

const std::string kGoodKey = "0123456789abcdef0123456789abcdef\n";

// The content is good where the mode or owner is at fault, and the mode is 0600 where the content
// is, so one rule is tested at a time. With 0602 others may write but not read, and that is
// refused too. "twoLines" has one line end too many, while a single one is fine. "aFifo" also
// needs keepIn to return at all: an ordinary open for reading would wait for a writer.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedKeyFiles,
    ::testing::Values(
        RefusedCase{
            "readableByAll",
            [](const fs::path& path, const fs::path&) { writeFile(path, kGoodKey, 0644); },
            "a tanári kulcs fájljához más is hozzáfér (0644): @; csak a gazdája olvashassa: "
            "chmod 600"},
        RefusedCase{
            "readableByTheGroup",
            [](const fs::path& path, const fs::path&) { writeFile(path, kGoodKey, 0640); },
            "a tanári kulcs fájljához más is hozzáfér (0640): @; csak a gazdája olvashassa: "
            "chmod 600"},
        RefusedCase{
            "writableByOthers",
            [](const fs::path& path, const fs::path&) { writeFile(path, kGoodKey, 0602); },
            "a tanári kulcs fájljához más is hozzáfér (0602): @; csak a gazdája olvashassa: "
            "chmod 600"},
        RefusedCase{"anotherUsers",
                    [](const fs::path& path, const fs::path&) {
                        writeFile(path, kGoodKey, 0600);
                        ASSERT_EQ(::geteuid(), 0u) << "giving a file away needs root (the tests "
                                                      "run as root here and in CI)";
                        // The file is good but for its owner, which is changed last, after the
                        // text and mode are in place.
                        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
                    },
                    "a tanári kulcs fájlja nem a szerver felhasználójáé: @"},
        RefusedCase{"aLink",
                    [](const fs::path& path, const fs::path& dir) {
                        // The target would be taken if named directly, so the refusal is for the
                        // link alone.
                        writeFile(dir / "valodi", kGoodKey, 0600);
                        fs::create_symlink(dir / "valodi", path);
                    },
                    "a tanári kulcs fájlja szimbolikus link, amelyet a program nem követ: @"},
        RefusedCase{
            "aFifo",
            [](const fs::path& path, const fs::path&) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
            "a tanári kulcs fájlja nem olvasható: @: csővezeték (FIFO), nem közönséges fájl"},
        RefusedCase{"aFolder",
                    [](const fs::path& path, const fs::path&) { fs::create_directory(path); },
                    "a tanári kulcs fájlja nem olvasható: @: Is a directory"},
        RefusedCase{"tooShort",
                    [](const fs::path& path, const fs::path&) {
                        writeFile(path, kGoodKey.substr(1), 0600);
                    },
                    "a tanári kulcs fájlja nem egy 32 hexadecimális jegyből álló kulcs: @"},
        RefusedCase{
            "tooLong",
            [](const fs::path& path, const fs::path&) { writeFile(path, "0" + kGoodKey, 0600); },
            "a tanári kulcs fájlja nem egy 32 hexadecimális jegyből álló kulcs: @"},
        RefusedCase{"notHex",
                    [](const fs::path& path, const fs::path&) {
                        writeFile(path, "0123456789abcdef0123456789abcdeg\n", 0600);
                    },
                    "a tanári kulcs fájlja nem egy 32 hexadecimális jegyből álló kulcs: @"},
        RefusedCase{
            "twoLines",
            [](const fs::path& path, const fs::path&) { writeFile(path, kGoodKey + "\n", 0600); },
            "a tanári kulcs fájlja nem egy 32 hexadecimális jegyből álló kulcs: @"},
        RefusedCase{"empty",
                    [](const fs::path& path, const fs::path&) { writeFile(path, "", 0600); },
                    "a tanári kulcs fájlja nem egy 32 hexadecimális jegyből álló kulcs: @"}),
    [](const auto& tested) { return tested.param.name; });

TEST(KeyFile, AFileThatCannotBeMadeIsSaidSo) {
    const TempDir dir("key-file");
    // The folder "nincs" is not made first, and keepIn doesn't make it either, so creating the
    // file fails with the system's text for a missing path.
    const fs::path path = dir.path() / "nincs" / "kulcs";
    TeacherKey key;
    EXPECT_EQ(key.keepIn(path), "a tanári kulcs fájlja nem hozható létre: " + path.string() +
                                    ": No such file or directory");
}

}  // namespace
}  // namespace szamolas
