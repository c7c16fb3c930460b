// The console's terminal and speaker in a pupil's browser: the screen goes
// to the page as the rows that changed, keys come back from it, and the
// tones are scheduled on the page's audio clock. Every wait is a wait on the
// page's socket, so a signal or a lost page ends it at once.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "console/ports.h"
#include "web/page_protocol.h"
#include "web/page_socket.h"

namespace szamolas {

class WebTerminal final : public Terminal {
public:
    WebTerminal(PageSocket& socket, Clock& clock) : socket_(socket), clock_(clock) {}

    void show(const Screen& screen, bool cursorVisible) override;
    std::optional<Key> readKey(std::optional<Seconds> timeout) override;
    void pause(Seconds length) override;

private:
    // Waits for the next message until `deadline` and queues the key it holds.
    // False when the time ran out.
    bool takeMessage(std::optional<MonotonicTime> deadline);

    PageSocket& socket_;
    Clock& clock_;
    ShownPage shown_;
    std::deque<Key> queue_;
};

// The page plays each tone right after the one before, on its own audio
// clock, and shows what changed on the screen meanwhile when the tone after
// it starts: sight and sound go together without the console waiting.
class WebSpeaker final : public Speaker {
public:
    explicit WebSpeaker(PageSocket& socket) : socket_(socket) {}
    void playTone(int hz, Seconds length) override;
    void endSound() override;

private:
    PageSocket& socket_;
};

}  // namespace szamolas
