// The terminal edition beside a page: the same program flow on a console
// whose keys come from standard input, one JSON message a line in the page's
// own format, and whose screen goes to standard output each time the program
// waits with no key left, on a virtual clock that waits take no time from.
//
// Out: {"wait":"key"|"timed","rows":[[text,[style x40]] x25],"cursor":[r,c]|null,
//       "tones":[[hz,seconds],...]}; style is fg + 16 * shown background + 256 * blink.
// In: the keys of one step as an array of page messages ([{"key":"char",
// "text":"7"},{"key":"enter"}]), or {"timeout":true} to let a timed wait run out.
#include <deque>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "console/console.h"
#include "fixed_draws.h"
#include "flow/program_flow.h"
#include "screen/palette.h"
#include "screen/text.h"
#include "web/page_protocol.h"

namespace szamolas::web_tests {
namespace {

using nlohmann::json;

// Standard input has ended: the test has played as far as it meant to.
struct InputEnded {};

class Twin final : public Terminal, public Clock, public Speaker {
public:
    void show(const Screen& screen, bool cursorVisible) override {
        screen_ = screen;
        cursorVisible_ = cursorVisible;
    }

    std::optional<Key> readKey(std::optional<Seconds> timeout) override {
        for (;;) {
            if (!keys_.empty()) {
                Key key = keys_.front();
                keys_.pop_front();
                return key;
            }
            if (timeout && *timeout <= Seconds::zero()) return std::nullopt;
            print(timeout ? "timed" : "key");
            std::string line;
            if (!std::getline(std::cin, line)) throw InputEnded{};
            const json command = json::parse(line, nullptr, false);
            if (command.is_object() && command.contains("timeout")) {
                if (timeout) {
                    now_ += *timeout;
                    return std::nullopt;
                }
                continue;
            }
            if (!command.is_array()) continue;
            for (const json& each : command) {
                const auto message = decodePageMessage(each.dump());
                if (message && std::holds_alternative<Key>(*message)) {
                    keys_.push_back(std::get<Key>(*message));
                }
            }
        }
    }

    void pause(Seconds length) override { now_ += length; }
    MonotonicTime now() override { return MonotonicTime(now_); }
    Seconds localTimeOfDay() override { return Seconds(8 * 3600); }
    void playTone(int hz, Seconds length) override { tones_.push_back({hz, length.count()}); }

private:
    void print(const char* wait) {
        json rows = json::array();
        for (int row = 1; row <= Screen::kRows; ++row) {
            json styles = json::array();
            for (int col = 1; col <= Screen::kCols; ++col) {
                const Cell& cell = screen_.cell(row, col);
                styles.push_back(cell.fg + 16 * shownBackground(cell.bg) + (cell.blink ? 256 : 0));
            }
            rows.push_back({screen_.rowText(row), styles});
        }
        json message = {{"wait", wait}, {"rows", rows}, {"cursor", nullptr}, {"tones", tones_}};
        if (cursorVisible_) message["cursor"] = {screen_.cursorRow(), screen_.cursorCol()};
        tones_ = json::array();
        std::cout << message.dump() << std::endl;
    }

    Screen screen_;
    bool cursorVisible_ = false;
    std::deque<Key> keys_;
    Seconds now_{1000};
    json tones_ = json::array();
};

}  // namespace
}  // namespace szamolas::web_tests

int main() {
    using namespace szamolas;
    web_tests::Twin twin;
    web_tests::FixedDraws random;
    Console console({twin, twin, random, twin});
    ProgramRecords records;
    try {
        runProgram(console, records);
        std::cout << R"({"ended":true})" << std::endl;
    } catch (const web_tests::InputEnded&) {
    }
    return 0;
}
