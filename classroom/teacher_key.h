// The teacher's key: 128 random bits from the kernel, made when the server
// starts (or kept in a file of the teacher's across restarts) and printed
// once in the teacher's address. Once it is printed, the server keeps only
// its digest: no process of the server holds the key, and a key presented
// in a request is checked against the digest in constant time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace szamolas {

class TeacherKey {
public:
    // Throws std::system_error when the kernel gives no random bytes.
    TeacherKey();
    ~TeacherKey() { wipe(); }
    TeacherKey(const TeacherKey&) = delete;
    TeacherKey& operator=(const TeacherKey&) = delete;

    // Takes the key kept in the file at `path`, or, where there is no file,
    // keeps this one there in a new file that only its owner may read
    // (0600, made exclusively, no link followed). A file that others may
    // read or write, that is not the server's user's own, that is not a
    // regular file, or that holds anything but 32 hex digits (and a line
    // end) is refused: empty when all is well, else why not, in one line.
    std::optional<std::string> keepIn(const std::string& path);

    // Appends 32 lower-case hex digits to `text`, in place: no copy of them
    // is left behind. The caller wipes the text once it is written.
    void appendHex(std::string& text) const;
    // Overwrites the bits so that no copy of the process holds them.
    void wipe();

private:
    // The key in the file open on `fd`, which this closes.
    std::optional<std::string> readFrom(int fd, const std::string& path);
    // This key into the new file open on `fd`, which this closes.
    std::optional<std::string> writeTo(int fd, const std::string& path);

    std::array<std::uint8_t, 16> bytes_{};
};

// What the server keeps of the key: the BLAKE2b hash of its printed text.
class KeyDigest {
public:
    // Throws std::runtime_error when libsodium cannot start.
    explicit KeyDigest(const TeacherKey& key);

    // Whether `presented` is the key's printed text. The time it takes
    // depends on the length of `presented` alone, never on how much of it
    // is right: the presented text is hashed whole and the two digests are
    // compared in constant time.
    bool matches(std::string_view presented) const;

    // BLAKE2b's longest digest.
    static constexpr size_t kBytes = 64;

private:
    std::array<unsigned char, kBytes> digest_{};
};

// Overwrites the text's characters in a way the compiler keeps.
void wipeText(std::string& text);

}  // namespace szamolas
