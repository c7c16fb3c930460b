// The page's terminal over a scripted socket: the keys in their order, the
// waits that keep them, the screen sent only where it changed, the name.
#include "web/web_terminal.h"

#include <gtest/gtest.h>

#include <deque>
#include <nlohmann/json.hpp>

#include "classroom/pupil_session.h"

namespace szamolas {
namespace {

using nlohmann::json;

// Messages from the page, each arriving `after` the one before; the
// clock is virtual and moves only when a wait runs out.
class ScriptedSocket final : public PageSocket, public Clock {
public:
    void arrives(std::string message) { incoming_.push_back(std::move(message)); }
    void send(std::string message) override { sent.push_back(std::move(message)); }
    // Queued messages come first whatever the deadline, so the clock stands still while any are
    // left. With the queue empty, a wait without a deadline throws, since nothing could ever end
    // it; one with a deadline moves the clock there and returns empty.
    std::optional<std::string> receive(std::optional<MonotonicTime> deadline) override {
        if (!incoming_.empty()) {
            std::string message = incoming_.front();
            incoming_.pop_front();
            return message;
        }
        if (!deadline) throw ProgramEnded("the page is gone", 129);
        // A deadline already past leaves the clock alone, so that time never runs backward.
        if (*deadline > now_) now_ = *deadline;
        return std::nullopt;
    }
    void close() override {}
    void waitReadable(int) override { throw ProgramEnded("no channel here", 129); }
    MonotonicTime now() override { return now_; }
    Seconds localTimeOfDay() override { return Seconds(0); }

    std::vector<std::string> sent;

private:
    std::deque<std::string> incoming_;
    MonotonicTime now_{Seconds(100)};
};

// Four messages yield two keys: the second read has to pass over the broken JSON and the name to
// reach Enter. The last two reads meet an empty queue, one with a limit and one without.
TEST(WebTerminal, KeysComeInOrderAndMalformedMessagesAreNoKeys) {
    ScriptedSocket socket;
    WebTerminal terminal(socket, socket);
    socket.arrives(R"({"key":"char","text":"4"})");
    socket.arrives("garbage");
    socket.arrives(R"({"name":"Anna"})");
    socket.arrives(R"({"key":"enter"})");
    EXPECT_EQ(terminal.readKey(std::nullopt)->text, "4");
    EXPECT_EQ(terminal.readKey(std::nullopt)->kind, Key::Kind::Enter);
    EXPECT_FALSE(terminal.readKey(Seconds(2))) << "the wait runs out";
    EXPECT_THROW(terminal.readKey(std::nullopt), ProgramEnded) << "a page gone ends the program";
}

// Both keys are queued before the pause begins. Afterwards even a zero wait must return them, in
// the order typed, and a third read finds nothing.
TEST(WebTerminal, KeysTypedDuringAPauseWaitForTheNextQuestion) {
    ScriptedSocket socket;
    WebTerminal terminal(socket, socket);
    socket.arrives(R"({"key":"char","text":"i"})");
    socket.arrives(R"({"key":"other"})");
    terminal.pause(Seconds(1));
    EXPECT_EQ(terminal.readKey(Seconds(0))->text, "i");
    EXPECT_EQ(terminal.readKey(Seconds(0))->kind, Key::Kind::Other);
    EXPECT_FALSE(terminal.readKey(Seconds(0)));
}

TEST(WebTerminal, ShowsOnlyWhatChanged) {
    ScriptedSocket socket;
    WebTerminal terminal(socket, socket);
    Screen screen;
    terminal.show(screen, false);
    terminal.show(screen, false);
    ASSERT_EQ(socket.sent.size(), 1u);
    EXPECT_EQ(json::parse(socket.sent[0])["rows"].size(), 25u);
    // The cursor moves as well, but it is hidden in all three calls, so the one changed row is the
    // sole reason for a second message.
    screen.locate(5, 1);
    screen.print("x");
    terminal.show(screen, false);
    ASSERT_EQ(socket.sent.size(), 2u);
    EXPECT_EQ(json::parse(socket.sent[1])["rows"].size(), 1u);
}

// The Enter key is passed over without an answer and the empty name gets one, hence a single
// message sent for three received.
TEST(PupilName, ARefusedNameIsAnsweredAndTheNextOneTaken) {
    ScriptedSocket socket;
    socket.arrives(R"({"key":"enter"})");
    socket.arrives(R"({"name":""})");
    socket.arrives(R"({"name":"Kovács \"Kis\" Anna, 3.b"})");
    EXPECT_EQ(awaitPupilName(socket), "Kovács \"Kis\" Anna, 3.b");
    ASSERT_EQ(socket.sent.size(), 1u);
    EXPECT_EQ(json::parse(socket.sent[0])["nameProblem"], "a név nem lehet üres");
}

TEST(WebSpeaker, HandsEveryToneToThePage) {
    ScriptedSocket socket;
    WebSpeaker speaker(socket);
    speaker.playTone(444, Seconds(0.275));
    // A rest is sent as a tone of 0 Hz: the page plays each tone right after the one before, so a
    // rest left out would bring the next note early.
    speaker.playTone(0, Seconds(0.011));
    speaker.endSound();
    ASSERT_EQ(socket.sent.size(), 3u);
    EXPECT_EQ(json::parse(socket.sent[0])["tone"], json({444, 0.275}));
    EXPECT_EQ(json::parse(socket.sent[1])["tone"], json({0, 0.011}));
    EXPECT_EQ(socket.sent[2], R"({"soundEnd":true})");
}

}  // namespace
}  // namespace szamolas
