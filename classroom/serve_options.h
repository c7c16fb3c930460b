// What `--serve` is given: where the classroom server listens, and what its
// sessions share with the terminal edition (the record, silence).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "classroom/admission.h"

namespace szamolas {

struct ServeAddress {
    std::string host = "127.0.0.1";  // as typed: an IPv4 or IPv6 address
    std::uint16_t port = 0;          // 0: any free port, which the start line tells
    bool ipv6 = false;
};

// "[ADDRESS:]PORT", with an IPv6 address in brackets ("[::1]:8080"). Else
// why not, in one Hungarian line.
std::variant<ServeAddress, std::string> parseServeAddress(std::string_view text);

// The most sessions at once that --max-sessions takes, and the most
// connections of one address at once that --max-per-address takes.
inline constexpr size_t kMostSessions = 100000;
inline constexpr size_t kMostPerAddress = AdmissionLimits{}.pending;

// A limit's value: a whole number from 1 to `most`, in decimal digits only.
std::optional<size_t> parseServeLimit(std::string_view text, size_t most);

struct ServeOptions {
    ServeAddress address;
    std::optional<std::string> logPath;  // every finished run of every session
    bool silent = false;                 // the pages get no tones
    AdmissionLimits admission;           // --max-sessions, --max-per-address
    // Where the teacher's key is kept across restarts; else a new one each start.
    std::optional<std::string> teacherKeyFile;
};

}  // namespace szamolas
