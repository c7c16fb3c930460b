#include "classroom/teacher_key.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace szamolas {

TeacherKey::TeacherKey() {
    size_t filled = 0;
    while (filled < bytes_.size()) {
        const ssize_t got = getrandom(bytes_.data() + filled, bytes_.size() - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw std::system_error(errno, std::generic_category(), "getrandom");
        filled += static_cast<size_t>(got);
    }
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

void wipeText(std::string& text) {
    explicit_bzero(text.data(), text.size());
}

}  // namespace szamolas
