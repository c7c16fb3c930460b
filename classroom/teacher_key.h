// The teacher's key: 128 random bits from the kernel, made when the server
// starts and printed once in the teacher's address. Only the listener keeps
// it; every session process wipes its copy first thing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace szamolas {

class TeacherKey {
public:
    // Throws std::system_error when the kernel gives no random bytes.
    TeacherKey();
    ~TeacherKey() { wipe(); }
    TeacherKey(const TeacherKey&) = delete;
    TeacherKey& operator=(const TeacherKey&) = delete;

    // Appends 32 lower-case hex digits to `text`, in place: no copy of them
    // is left behind. The caller wipes the text once it is written.
    void appendHex(std::string& text) const;
    // Overwrites the bits so that no copy of the process holds them.
    void wipe();

private:
    std::array<std::uint8_t, 16> bytes_{};
};

// Overwrites the text's characters in a way the compiler keeps.
void wipeText(std::string& text);

}  // namespace szamolas
