// What the system says about an error number, in the user's language where
// the system has a translation (LC_MESSAGES), always as UTF-8 to go with the
// program's own Hungarian words; without touching the process's locale.
#pragma once

#include <string>

namespace szamolas {

std::string systemMessage(int error);

}  // namespace szamolas
