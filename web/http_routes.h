// What the server answers to a request, decided from the request line and
// the few headers that matter: the page's own files, the session's socket,
// or a refusal. Nothing here touches a socket, so every rule is tested alone.
#pragma once

#include <optional>
#include <string_view>

#include "web/page_files.h"

namespace szamolas {

// The path at which the page opens its session.
inline constexpr std::string_view kSessionPath = "/kapcsolat";

struct RouteRequest {
    std::string_view method;
    std::string_view target;  // as sent: path and query
    std::string_view host;
    std::optional<std::string_view> origin;
    bool upgrade = false;  // a WebSocket upgrade
};

enum class Answer {
    File,              // one of the page's files
    Session,           // the WebSocket of a pupil's session
    NotFound,          // 404
    MethodNotAllowed,  // 405: only GET is served
    ForeignOrigin,     // 403: a page from another site opening a session
    UpgradeRequired,   // 426: the session's path without a WebSocket
};

struct Route {
    Answer answer;
    const PageFile* file = nullptr;  // for Answer::File
};

Route route(const RouteRequest& request);

// The path of a request's target: what comes before its query.
std::string_view requestPath(std::string_view target);

// A page from this server: no Origin (not a browser), or http(s)://HOST.
bool sameOrigin(std::optional<std::string_view> origin, std::string_view host);

}  // namespace szamolas
