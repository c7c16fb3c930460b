// Feeds arbitrary text to the session as a message from the page. It must
// never crash; a key it takes is one printable character, Enter, Backspace
// or another key; and the page's terminal, shown a screen with that text
// printed on it, sends JSON that reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "screen/text.h"
#include "web/page_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto message = szamolas::decodePageMessage(text)) {
        if (const auto* key = std::get_if<szamolas::Key>(&*message)) {
            if (key->kind == szamolas::Key::Kind::Character) {
                const std::u32string decoded = szamolas::decodeUtf8(key->text);
                if (decoded.size() != 1 || szamolas::isControlCharacter(decoded[0])) std::abort();
            } else if (!key->text.empty()) {
                std::abort();
            }
        }
    }
    szamolas::Screen screen;
    screen.print(text);
    szamolas::ShownPage shown;
    const auto sent = szamolas::encodeScreen(shown, screen, true);
    if (!sent || nlohmann::json::parse(*sent, nullptr, false).is_discarded()) std::abort();
    return 0;
}
