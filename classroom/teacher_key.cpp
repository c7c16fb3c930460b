/*
 * Makes, keeps and checks the teacher's key. A TeacherKey starts as random bytes; keepIn then
 * either replaces them with the file's key through readFrom or stores them through writeTo.
 * appendHex gives the text that is both written to the file and hashed by KeyDigest, so the digest
 * must be made after keepIn, or it would belong to a key since replaced. matches hashes the
 * presented text as it stands, so upper-case digits fail there although readFrom accepts them.
 */
#include "classroom/teacher_key.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "process/write_all.h"
#include "record/log_file.h"
#include "record/system_message.h"

namespace szamolas {

namespace {

constexpr size_t kHexDigits = 32;
static_assert(KeyDigest::kBytes == crypto_generichash_BYTES_MAX);

int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

// Closes its descriptor, whatever happens.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() { ::close(fd_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

std::string inFile(const std::string& what, const std::string& path) {
    return "a tanári kulcs fájlja " + what + ": " + path;
}

std::string systemProblem(const std::string& what, const std::string& path, int error) {
    return inFile(what, path) + ": " + systemMessage(error);
}

}  // namespace

TeacherKey::TeacherKey() {
    size_t filled = 0;
    while (filled < bytes_.size()) {
        // getrandom may be interrupted or give fewer bytes than asked, so the loop goes on from
        // `filled` until the key is whole.
        const ssize_t got = getrandom(bytes_.data() + filled, bytes_.size() - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw std::system_error(errno, std::generic_category(), "getrandom");
        filled += static_cast<size_t>(got);
    }
}

std::optional<std::string> TeacherKey::keepIn(const std::string& path) {
    // A second round only when another start made the file in between.
    for (int round = 0; round < 2; ++round) {
        // O_NONBLOCK keeps the open from waiting on a FIFO with no writer, which readFrom then
        // refuses; O_NOFOLLOW turns a link at the end of the path into ELOOP.
        const int fd =
            ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) return readFrom(fd, path);
        if (errno == ELOOP) return inFile("szimbolikus link, amelyet a program nem követ", path);
        if (errno != ENOENT) return systemProblem("nem olvasható", path, errno);
        // O_EXCL means that a key another start has just written is never overwritten: the open
        // fails with EEXIST and the next round reads that file.
        const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                S_IRUSR | S_IWUSR);
        if (made >= 0) return writeTo(made, path);
        if (errno != EEXIST) return systemProblem("nem hozható létre", path, errno);
    }
    return inFile("közben megváltozott", path);
}

std::optional<std::string> TeacherKey::readFrom(int fd, const std::string& path) {
    const OpenFile file(fd);
    struct stat status {};
    // The checks ask the open descriptor, not the path, so they hold for the very file that is
    // read below, even if the path is renamed meanwhile.
    if (::fstat(file.fd(), &status) != 0) return systemProblem("nem olvasható", path, errno);
    if (!S_ISREG(status.st_mode)) {
        return inFile("nem olvasható", path) + ": " + notARegularFile(status.st_mode);
    }
    if (status.st_uid != ::geteuid()) return inFile("nem a szerver felhasználójáé", path);
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        return "a tanári kulcs fájljához más is hozzáfér (" + std::string(mode) + "): " + path +
               "; csak a gazdája olvashassa: chmod 600";
    }
    // Room for more than a key and its line end, so that a longer file shows: 40 digits are read
    // as 40 and refused, not cut to a plausible 32.
    std::string text(2 * kHexDigits, '\0');
    ssize_t got = -1;
    do {
        got = ::read(file.fd(), text.data(), text.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) return systemProblem("nem olvasható", path, errno);
    text.resize(static_cast<size_t>(got));
    if (text.ends_with('\n')) text.pop_back();
    // Decoded aside, so that a bad digit halfway leaves bytes_ as it was. The digits "7f" give 16
    // * 7 + 15 = 127.
    std::array<std::uint8_t, sizeof bytes_> read{};
    bool hex = text.size() == kHexDigits;
    for (size_t i = 0; hex && i < read.size(); ++i) {
        const int high = hexValue(text[2 * i]), low = hexValue(text[2 * i + 1]);
        hex = high >= 0 && low >= 0;
        read[i] = static_cast<std::uint8_t>(16 * high + low);
    }
    wipeText(text);
    if (hex) bytes_ = read;
    explicit_bzero(read.data(), read.size());
    if (!hex) return inFile("nem egy 32 hexadecimális jegyből álló kulcs", path);
    return std::nullopt;
}

std::optional<std::string> TeacherKey::writeTo(int fd, const std::string& path) {
    std::string text;
    // Reserved in full, since growing the string would move it and leave an unwiped copy of the
    // digits in freed memory.
    text.reserve(kHexDigits + 1);
    appendHex(text);
    text += '\n';
    const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    // Saved at once, because the close below may change errno; a failure of close itself is read
    // from errno afterwards.
    const int writeError = errno;
    wipeText(text);
    const bool closed = ::close(fd) == 0;
    if (written && closed) return std::nullopt;
    const int error = written ? errno : writeError;
    // A file of ours with half a key would be refused at the next start.
    ::unlink(path.c_str());
    return systemProblem("nem írható", path, error);
}

void TeacherKey::appendHex(std::string& text) const {
    constexpr char kDigits[] = "0123456789abcdef";
    for (const std::uint8_t byte : bytes_) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
}

void TeacherKey::wipe() {
    explicit_bzero(bytes_.data(), bytes_.size());
}

KeyDigest::KeyDigest(const TeacherKey& key) {
    // A negative result is the only failure: libsodium returns 1 when it has already been started.
    if (sodium_init() < 0) throw std::runtime_error("libsodium");
    std::string text;
    text.reserve(kHexDigits);
    key.appendHex(text);
    // The hash is of the 32 hex characters, not the 16 raw bytes, because matches is given the key
    // as text.
    crypto_generichash(digest_.data(), digest_.size(),
                       reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr,
                       0);
    wipeText(text);
}

bool KeyDigest::matches(std::string_view presented) const {
    std::array<unsigned char, kBytes> digest{};
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const unsigned char*>(presented.data()), presented.size(),
                       nullptr, 0);
    // sodium_memcmp gives 0 for equal and -1 otherwise, with no order as memcmp has.
    return sodium_memcmp(digest.data(), digest_.data(), digest.size()) == 0;
}

void wipeText(std::string& text) {
    // The string keeps its length, its characters now zero bytes.
    explicit_bzero(text.data(), text.size());
}

}  // namespace szamolas
