// What the terminal program takes over, in this order; given back in
// reverse. The speaker is closed before the terminal gives the signals back,
// so that a late second SIGHUP cannot cut its ending short.
#pragma once

namespace szamolas {

enum class ProgramStage { Terminal, Speaker };

}  // namespace szamolas
