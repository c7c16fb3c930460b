#include "web/http_routes.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace szamolas {

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool isTeacherPath(std::string_view path) {
    return path == kTeacherPath || path.starts_with(std::string(kTeacherPath) + "/");
}

// The key is the query, whole: "kulcs=KEY". Anything else presents no key
// (and no key is the empty text, which is as wrong as any other).
std::string_view presentedKey(std::string_view target) {
    constexpr std::string_view kKeyField = "kulcs=";
    const size_t question = target.find('?');
    if (question == std::string_view::npos) return {};
    const std::string_view query = target.substr(question + 1);
    if (!query.starts_with(kKeyField) || query.find_first_of("&;#") != std::string_view::npos) {
        return {};
    }
    return query.substr(kKeyField.size());
}

const PageFile* pageFile(std::string_view path) {
    const auto files = pageFiles();
    const auto file = std::find_if(files.begin(), files.end(),
                                   [&](const PageFile& known) { return known.path == path; });
    return file == files.end() ? nullptr : &*file;
}

// The key first, so that without it nothing tells what is there.
Route teacherRoute(const RouteRequest& request, std::string_view path, const KeyCheck& teacherKey) {
    const std::string_view key = presentedKey(request.target);
    if (!teacherKey || !teacherKey(key)) return {Answer::WrongKey};
    if (path == kTeacherPath) return {Answer::File, pageFile(path), key};
    if (path == kTeacherRecordPath) return {Answer::TeacherRecord, nullptr, key};
    if (path != kTeacherChannelPath) return {Answer::NotFound};
    if (!request.upgrade) return {Answer::UpgradeRequired};
    if (!sameOrigin(request.origin, request.host)) return {Answer::ForeignOrigin};
    return {Answer::TeacherChannel, nullptr, key};
}

}  // namespace

bool sameOrigin(std::optional<std::string_view> origin, std::string_view host) {
    if (!origin) return true;
    if (host.empty()) return false;
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (origin->size() == scheme.size() + host.size() &&
            equalIgnoringCase(origin->substr(0, scheme.size()), scheme) &&
            equalIgnoringCase(origin->substr(scheme.size()), host)) {
            return true;
        }
    }
    return false;
}

std::string_view requestPath(std::string_view target) {
    return target.substr(0, target.find('?'));
}

Route route(const RouteRequest& request, const KeyCheck& teacherKey) {
    // The path alone is matched, whole and exactly: no file from the disk,
    // so no "..", "%2e" or "//" can lead anywhere but to a 404.
    if (request.method != "GET") return {Answer::MethodNotAllowed};
    const std::string_view path = requestPath(request.target);
    if (isTeacherPath(path)) return teacherRoute(request, path, teacherKey);
    if (path == kSessionPath) {
        if (!request.upgrade) return {Answer::UpgradeRequired};
        if (!sameOrigin(request.origin, request.host)) return {Answer::ForeignOrigin};
        return {Answer::Session};
    }
    const PageFile* file = pageFile(path);
    if (file == nullptr) return {Answer::NotFound};
    return {Answer::File, file};
}

}  // namespace szamolas
