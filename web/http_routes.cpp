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

Route route(const RouteRequest& request) {
    // The path alone is matched, whole and exactly: no file from the disk,
    // so no "..", "%2e" or "//" can lead anywhere but to a 404.
    if (request.method != "GET") return {Answer::MethodNotAllowed};
    const std::string_view path = requestPath(request.target);
    if (path == kSessionPath) {
        if (!request.upgrade) return {Answer::UpgradeRequired};
        if (!sameOrigin(request.origin, request.host)) return {Answer::ForeignOrigin};
        return {Answer::Session};
    }
    const auto files = pageFiles();
    const auto file = std::find_if(files.begin(), files.end(),
                                   [&](const PageFile& known) { return known.path == path; });
    if (file == files.end()) return {Answer::NotFound};
    return {Answer::File, &*file};
}

}  // namespace szamolas
