// ALSA's "default" playback device behind the PcmDevice interface: mono,
// 16-bit, non-blocking, with a short buffer.
#pragma once

#include <memory>

#include "audio/pcm_device.h"

namespace szamolas {

// May block for as long as the sound system makes it (a hung server, a FIFO
// without a reader), so it is called on the sound thread only. Null when the
// device cannot be opened or set up.
std::unique_ptr<PcmDevice> openDefaultPcm(int rate, std::chrono::microseconds bufferTime,
                                          std::chrono::microseconds startAfter);

}  // namespace szamolas
