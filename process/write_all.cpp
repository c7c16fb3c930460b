/*
 * Writes a text to a descriptor in as many calls as it takes, dropping from the front what each
 * call accepted.
 */
#include "process/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace szamolas {

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        // An interrupted call wrote nothing, so the same bytes are tried again.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace szamolas
