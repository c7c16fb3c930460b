// A message's JSON text. A name or a reason the program passes on may hold
// bytes that are not UTF-8 (a record's line, a file's name): they become
// U+FFFD rather than an exception.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace szamolas {

inline std::string jsonText(const nlohmann::json& message) {
    return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace szamolas
