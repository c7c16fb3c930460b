// What the server answers to a request, decided from the request line and
// the few headers that matter: the page's own files, the session's socket,
// or a refusal. Nothing here touches a socket, so every rule is tested alone.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "web/page_files.h"

namespace szamolas {

// The path at which the page opens its session.
inline constexpr std::string_view kSessionPath = "/kapcsolat";
// The teacher's page; it and every path under it need the key, given as
// the whole query: "/tanar?kulcs=KEY".
inline constexpr std::string_view kTeacherPath = "/tanar";
// Under it: the live table's WebSocket, and the class record as a file.
inline constexpr std::string_view kTeacherChannelPath = "/tanar/kapcsolat";
inline constexpr std::string_view kTeacherRecordPath = "/tanar/naplo.csv";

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
    WrongKey,          // 403: a teacher's path without the teacher's key
    TeacherChannel,    // the WebSocket of the teacher's live table
    TeacherRecord,     // the class record, as a file to download
};

struct Route {
    Answer answer;
    const PageFile* file = nullptr;  // for Answer::File
    std::string_view key{};          // the teacher's key, as it was presented and checked
};

// Whether a presented key is the teacher's; in constant time.
using KeyCheck = std::function<bool(std::string_view presented)>;

// Without a `teacherKey`, every key is wrong.
Route route(const RouteRequest& request, const KeyCheck& teacherKey = {});

// The path of a request's target: what comes before its query.
std::string_view requestPath(std::string_view target);

// A page from this server: no Origin (not a browser), or http(s)://HOST.
bool sameOrigin(std::optional<std::string_view> origin, std::string_view host);

}  // namespace szamolas
