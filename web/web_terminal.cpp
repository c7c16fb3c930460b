/*
 * Turns screens and tones into page messages, and page messages into keys. Key reads and pauses
 * both take messages through takeMessage into one queue, so a key pressed during a pause waits
 * there for the next readKey.
 */
#include "web/web_terminal.h"

#include <variant>

namespace szamolas {

namespace {

// As the terminal's keyboard buffer: keys beyond it are dropped.
constexpr size_t kMaxQueuedKeys = 4096;

}  // namespace

void WebTerminal::show(const Screen& screen, bool cursorVisible) {
    if (auto message = encodeScreen(shown_, screen, cursorVisible)) {
        socket_.send(std::move(*message));
    }
}

bool WebTerminal::takeMessage(std::optional<MonotonicTime> deadline) {
    const auto text = socket_.receive(deadline);
    if (!text) return false;
    const auto message = decodePageMessage(*text);
    // A name after the start, or anything malformed, is no key.
    if (!message || !std::holds_alternative<Key>(*message)) return true;
    if (queue_.size() < kMaxQueuedKeys) queue_.push_back(std::get<Key>(*message));
    // True even when the key was dropped, since false tells the callers' loops that time is up.
    return true;
}

std::optional<Key> WebTerminal::readKey(std::optional<Seconds> timeout) {
    std::optional<MonotonicTime> deadline;
    // Fixed once, so messages without a key cannot lengthen the wait: of 2 s, one arriving at 1.5
    // s leaves 0.5 s.
    if (timeout) deadline = clock_.now() + *timeout;
    for (;;) {
        if (!queue_.empty()) {
            Key key = std::move(queue_.front());
            queue_.pop_front();
            return key;
        }
        if (!takeMessage(deadline)) return std::nullopt;
    }
}

void WebTerminal::pause(Seconds length) {
    const MonotonicTime deadline = clock_.now() + length;
    // A key does not cut the pause short; the loop runs on until the deadline or an exception from
    // receive.
    while (takeMessage(deadline)) {
    }
}

void WebSpeaker::playTone(int hz, Seconds length) {
    socket_.send(encodeTone(hz, length));
}

void WebSpeaker::endSound() {
    socket_.send(encodeSoundEnd());
}

}  // namespace szamolas
