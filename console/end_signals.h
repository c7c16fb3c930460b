// The signals that end the program. The main thread holds them back and lets
// them in only while it waits, so that every wait of that thread ends at once
// when one comes, and none slips in between a check and the wait.
#pragma once

#include <csignal>

namespace szamolas {

inline constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace szamolas
