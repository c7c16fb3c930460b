/*
 * Drives a program from a script in place of a keyboard, a clock, chance and a speaker. Keys and
 * idle steps wait in one queue; readKey hands out the keys and turns the idle steps into virtual
 * time, so nothing here really waits. Pauses move the same clock, while a tone is stamped with its
 * reading and leaves it where it is.
 */
#include "test_backend.h"

#include "screen/text.h"

namespace szamolas {

TestBackend& TestBackend::keys(std::string_view text) {
    for (char32_t ch : decodeUtf8(text)) {
        if (ch == U'\r' || ch == U'\n') {
            key(Key::enter());
        } else if (ch == U'\b') {
            key(Key::backspace());
        } else {
            key(Key::character(encodeUtf8(ch)));
        }
    }
    return *this;
}

TestBackend& TestBackend::line(std::string_view text) {
    keys(text);
    return key(Key::enter());
}

TestBackend& TestBackend::key(Key key) {
    script_.emplace_back(std::move(key));
    return *this;
}

TestBackend& TestBackend::idle(Seconds length) {
    script_.emplace_back(Idle{length});
    return *this;
}

TestBackend& TestBackend::randoms(std::vector<float> values) {
    randoms_.insert(randoms_.end(), values.begin(), values.end());
    return *this;
}

TestBackend& TestBackend::whenWaiting(std::function<void(const Screen&)> pupil) {
    pupil_ = std::move(pupil);
    return *this;
}

TestBackend& TestBackend::randomsAfterwards(float value) {
    afterwards_ = value;
    return *this;
}

void TestBackend::show(const Screen& screen, bool cursorVisible) {
    cursorVisible_ = cursorVisible;
    // Kept even when recording is off, because readKey passes it to the whenWaiting callback.
    lastShown_ = screen;
    if (recordShown_) shown_.push_back(screen);
}

// Time passes for the pupil as well: a pending idle step shrinks by it.
void TestBackend::advance(Seconds length) {
    now_ += length;
    // A key at the front ends the loop, so idle steps behind it keep their length. Pausing 3 s
    // against an idle step of 5 s leaves 2 s of it.
    while (length > Seconds::zero() && !script_.empty() &&
           std::holds_alternative<Idle>(script_.front())) {
        auto& idle = std::get<Idle>(script_.front());
        const Seconds used = std::min(idle.left, length);
        idle.left -= used;
        length -= used;
        if (idle.left <= Seconds::zero()) script_.pop_front();
    }
}

std::optional<Key> TestBackend::readKey(std::optional<Seconds> timeoutSeconds) {
    Seconds left = timeoutSeconds.value_or(Seconds::zero());
    for (;;) {
        // The script is looked at again after this call: if the callback added nothing, the wait
        // without a timeout ends in ScriptExhausted.
        if (script_.empty() && !timeoutSeconds && pupil_) pupil_(lastShown_);
        if (script_.empty()) {
            if (!timeoutSeconds) throw ScriptExhausted();
            advance(left);
            return std::nullopt;
        }
        if (auto* key = std::get_if<Key>(&script_.front())) {
            Key result = std::move(*key);
            script_.pop_front();
            return result;
        }
        const Seconds idle = std::get<Idle>(script_.front()).left;
        // A timeout of 2 s against an idle step of 5 s returns no key and leaves 3 s for the next
        // call. When both are equal the step is used up, and a key right behind it is still
        // returned.
        if (timeoutSeconds && left < idle) {
            advance(left);
            return std::nullopt;
        }
        // advance also removes the used-up step, so the next turn sees what follows it.
        advance(idle);
        left -= idle;
    }
}

void TestBackend::pause(Seconds length) {
    advance(length);
}

float TestBackend::next() {
    ++randomsTaken_;
    if (!randoms_.empty()) {
        const float value = randoms_.front();
        randoms_.pop_front();
        return value;
    }
    if (afterwards_) return *afterwards_;
    // The top 24 bits over 2^24 fit a float exactly, so the value is at least 0 and stays below 1.
    return static_cast<float>(fallback_() >> 8) / static_cast<float>(1 << 24);
}

void TestBackend::playTone(int hz, Seconds length) {
    tones_.push_back({hz, length, now_});
}

}  // namespace szamolas
