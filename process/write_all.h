// A write that goes on until all of it is out, as a short write or a signal
// may leave it part way.
#pragma once

#include <string_view>

namespace szamolas {

// False when the descriptor takes no more (errno says why).
bool writeAll(int fd, std::string_view text);

}  // namespace szamolas
