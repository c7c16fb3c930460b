// What the server answers, request by request: the page's own files, the
// session's socket from the page's own site only, and nothing else.
#include "web/http_routes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace szamolas {
namespace {

struct RouteCase {
    std::string name;
    std::string method;
    std::string target;
    std::optional<std::string> origin;
    bool upgrade;
    Answer answer;
    std::string file;  // the file served, for Answer::File
};

class Routes : public ::testing::TestWithParam<RouteCase> {};

TEST_P(Routes, AnswerAsDesigned) {
    const RouteCase& c = GetParam();
    std::optional<std::string_view> origin;
    if (c.origin) origin = *c.origin;
    const Route route = szamolas::route({c.method, c.target, "127.0.0.1:8080", origin, c.upgrade});
    EXPECT_EQ(route.answer, c.answer);
    if (c.answer == Answer::File) {
        ASSERT_NE(route.file, nullptr);
        EXPECT_EQ(route.file->path, c.file);
    }
}

const std::string kSite = "http://127.0.0.1:8080";

INSTANTIATE_TEST_SUITE_P(
    Requests, Routes,
    ::testing::Values(
        RouteCase{"page", "GET", "/", std::nullopt, false, Answer::File, "/"},
        RouteCase{"pageWithQuery", "GET", "/?a=1", std::nullopt, false, Answer::File, "/"},
        RouteCase{"script", "GET", "/szamolas.js", std::nullopt, false, Answer::File,
                  "/szamolas.js"},
        RouteCase{"style", "GET", "/szamolas.css", std::nullopt, false, Answer::File,
                  "/szamolas.css"},
        RouteCase{"session", "GET", "/kapcsolat", kSite, true, Answer::Session, ""},
        RouteCase{"sessionOverHttps", "GET", "/kapcsolat", "https://127.0.0.1:8080", true,
                  Answer::Session, ""},
        RouteCase{"sessionWithoutOrigin", "GET", "/kapcsolat", std::nullopt, true, Answer::Session,
                  ""},
        RouteCase{"sessionFromAnotherSite", "GET", "/kapcsolat", "http://evil.example", true,
                  Answer::ForeignOrigin, ""},
        RouteCase{"sessionFromAnotherPort", "GET", "/kapcsolat", "http://127.0.0.1:8081", true,
                  Answer::ForeignOrigin, ""},
        RouteCase{"sessionFromNullOrigin", "GET", "/kapcsolat", "null", true, Answer::ForeignOrigin,
                  ""},
        RouteCase{"sessionWithoutUpgrade", "GET", "/kapcsolat", kSite, false,
                  Answer::UpgradeRequired, ""},
        RouteCase{"post", "POST", "/", std::nullopt, false, Answer::MethodNotAllowed, ""},
        RouteCase{"head", "HEAD", "/", std::nullopt, false, Answer::MethodNotAllowed, ""},
        RouteCase{"postToUnknown", "POST", "/x", std::nullopt, false, Answer::MethodNotAllowed, ""},
        RouteCase{"lowerCaseGet", "get", "/", std::nullopt, false, Answer::MethodNotAllowed, ""},
        RouteCase{"unknown", "GET", "/tanar", std::nullopt, false, Answer::NotFound, ""},
        RouteCase{"climbing", "GET", "/../etc/passwd", std::nullopt, false, Answer::NotFound, ""},
        RouteCase{"encodedClimb", "GET", "/%2e%2e/etc/passwd", std::nullopt, false,
                  Answer::NotFound, ""},
        RouteCase{"doubleSlash", "GET", "//szamolas.js", std::nullopt, false, Answer::NotFound, ""},
        RouteCase{"trailingSlash", "GET", "/szamolas.js/", std::nullopt, false, Answer::NotFound,
                  ""},
        RouteCase{"absoluteForm", "GET", "http://127.0.0.1:8080/", std::nullopt, false,
                  Answer::NotFound, ""},
        RouteCase{"sourceFile", "GET", "/index.html", std::nullopt, false, Answer::NotFound, ""}),
    [](const auto& tested) { return tested.param.name; });

TEST(SameOrigin, HostIsComparedWithoutCaseButWhole) {
    EXPECT_TRUE(sameOrigin("HTTP://Tanterem:8080", "tanterem:8080"));
    EXPECT_FALSE(sameOrigin("http://tanterem:8080.evil", "tanterem:8080"));
    EXPECT_FALSE(sameOrigin("http://tanterem", "tanterem:8080"));
    EXPECT_FALSE(sameOrigin("ws://tanterem:8080", "tanterem:8080"));
    EXPECT_FALSE(sameOrigin("http://", ""));
}

TEST(PageFiles, EveryFileHasItsTypeAndText) {
    for (const PageFile& file : pageFiles()) {
        EXPECT_TRUE(file.contentType.ends_with("; charset=utf-8")) << file.path;
        EXPECT_GT(file.body.size(), 100u) << file.path;
    }
    EXPECT_EQ(pageFiles().size(), 3u);
}

}  // namespace
}  // namespace szamolas
