// A speaker that opens no sound device. The console still paces every tone by
// its clock, so the start tune takes its full length in silence.
#pragma once

#include "console/ports.h"

namespace szamolas {

class SilentSpeaker final : public Speaker {
public:
    void playTone(int, Seconds) override {}
};

}  // namespace szamolas
