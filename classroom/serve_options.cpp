/*
 * Turns the text of the server's options into checked values. Numbers must be consumed whole by
 * from_chars, and hosts must pass inet_pton, so a host name is refused rather than looked up.
 */
#include "classroom/serve_options.h"

#include <arpa/inet.h>

#include <charconv>

namespace szamolas {

namespace {

std::optional<std::uint16_t> portNumber(std::string_view text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // "80x" stops from_chars before the end and is refused; 70000 fits the wider `value`, so it is
    // caught before the cast could wrap it.
    if (text.empty() || error != std::errc() || at != end || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<size_t> parseServeLimit(std::string_view text, size_t most) {
    size_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end || value < 1 || value > most) {
        return std::nullopt;
    }
    return value;
}

std::variant<ServeAddress, std::string> parseServeAddress(std::string_view text) {
    ServeAddress address;
    std::string_view portText = text;
    if (text.starts_with('[')) {
        // In "[::1]:8080" the bracket closes at 4: the host is the 3 characters from 1, the port
        // starts at 6.
        const size_t close = text.find(']');
        if (close == std::string_view::npos || text.substr(close + 1, 1) != ":") {
            return "a --serve címe [IPv6-CÍM]:PORT alakú legyen";
        }
        address.host = std::string(text.substr(1, close - 1));
        address.ipv6 = true;
        portText = text.substr(close + 2);
    } else if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        address.host = std::string(text.substr(0, colon));
        portText = text.substr(colon + 1);
    }
    in6_addr bytes{};
    const int family = address.ipv6 ? AF_INET6 : AF_INET;
    if (inet_pton(family, address.host.c_str(), &bytes) != 1) {
        return "a --serve címe nem IP-cím: „" + address.host + "”";
    }
    const auto port = portNumber(portText);
    if (!port)
        return "a --serve portja 0 és 65535 közötti szám legyen, nem „" + std::string(portText) +
               "”";
    address.port = *port;
    return address;
}

}  // namespace szamolas
