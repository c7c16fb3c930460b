// What the server answers, request by request: the page's own files, the
// session's socket from the page's own site only, and nothing else.
#include "web/http_routes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace szamolas {
namespace {

// Puts single requests to route(), with no socket and no running server, and compares its decision
// with the one listed. RouteCase covers the pupils' paths; TeacherCase covers those behind a
// KeyCheck, which the test supplies itself so that it can see what is presented. The cases also
// pin down the order of the checks: the method is judged before the key, and the key before the
// path and the origin. sameOrigin() and pageFiles(), on which these answers rest, have tests of
// their own.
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
    // The view owns nothing and points into the case, which outlives the call. Setting it only
    // when the case has an origin keeps a missing header apart from an empty one.
    if (c.origin) origin = *c.origin;
    // The qualifier is needed: the variable's own name is already in scope in its initialiser and
    // hides the function.
    const Route route = szamolas::route({c.method, c.target, "127.0.0.1:8080", origin, c.upgrade});
    EXPECT_EQ(route.answer, c.answer);
    if (c.answer == Answer::File) {
        // Stops the case here, before the next line would dereference a null pointer.
        ASSERT_NE(route.file, nullptr);
        EXPECT_EQ(route.file->path, c.file);
    }
}

// Matches the Host given with the requests below. The port is part of it: the same address with
// 8081 is a foreign origin.
const std::string kSite = "http://127.0.0.1:8080";

// A query does not keep the page from being found, but otherwise the target has to be a known path
// exactly: a doubled or trailing slash, an encoded climb and the absolute form all find nothing. A
// request without an Origin may open a session, while the word null, which browsers send for an
// origin they will not name, counts as foreign. Methods are case-sensitive in HTTP, so "get" is
// not GET.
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
        RouteCase{"unknown", "GET", "/ismeretlen", std::nullopt, false, Answer::NotFound, ""},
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
    // Begins with the whole of the right host and port, so comparing only the beginning would let
    // it through.
    EXPECT_FALSE(sameOrigin("http://tanterem:8080.evil", "tanterem:8080"));
    // An http origin without a port means port 80, which is not 8080.
    EXPECT_FALSE(sameOrigin("http://tanterem", "tanterem:8080"));
    EXPECT_FALSE(sameOrigin("ws://tanterem:8080", "tanterem:8080"));
    // With the scheme taken off, both sides are empty and would compare equal, so an empty host
    // has to be refused in its own right.
    EXPECT_FALSE(sameOrigin("http://", ""));
}

TEST(PageFiles, EveryFileHasItsTypeAndText) {
    for (const PageFile& file : pageFiles()) {
        EXPECT_TRUE(file.contentType.ends_with("; charset=utf-8")) << file.path;
        EXPECT_GT(file.body.size(), 100u) << file.path;
    }
    // Has to be raised with each file added. The tests here ask for six as files: the page, its
    // script and its style, and the same three for the teacher.
    EXPECT_EQ(pageFiles().size(), 6u);
}

// The teacher's paths: the key first, whole as the query, then the rest.
struct TeacherCase {
    std::string name;
    std::string method;
    std::string target;
    std::optional<std::string> origin;
    bool upgrade;
    Answer answer;
};

class TeacherRoutes : public ::testing::TestWithParam<TeacherCase> {};

const std::string kKey = "0123456789abcdef0123456789abcdef";

TEST_P(TeacherRoutes, NeedTheKey) {
    const TeacherCase& c = GetParam();
    std::optional<std::string_view> origin;
    if (c.origin) origin = *c.origin;
    std::vector<std::string> checked;
    // Keeps a copy of each text presented, since a view is only good while what it points into
    // lives. The count shows later that the check was really asked.
    const KeyCheck check = [&checked](std::string_view presented) {
        checked.emplace_back(presented);
        return presented == kKey;
    };
    const Route route =
        szamolas::route({c.method, c.target, "127.0.0.1:8080", origin, c.upgrade}, check);
    EXPECT_EQ(route.answer, c.answer);
    const bool served = c.answer == Answer::File || c.answer == Answer::TeacherRecord ||
                        c.answer == Answer::TeacherChannel;
    // The key travels on only with an answer that serves something. A right key with a foreign
    // origin, a missing upgrade or an unknown path still gives an empty one.
    EXPECT_EQ(route.key, served ? kKey : "");
    if (c.answer == Answer::File) {
        EXPECT_EQ(route.file->path, "/tanar");
    }
    if (c.method == "GET") {
        // Holds for requests without a key as well: a bare /tanar still goes through the check and
        // has no way out of its own. A POST is refused on its method and is not held to this.
        EXPECT_EQ(checked.size(), 1u) << "every teacher's path checks the key";
    }
    // The same request without a KeyCheck, so even the right key is refused. The method is still
    // judged first, which is why a POST gives the other answer.
    EXPECT_EQ(szamolas::route({c.method, c.target, "127.0.0.1:8080", origin, c.upgrade}).answer,
              c.method == "GET" ? Answer::WrongKey : Answer::MethodNotAllowed)
        << "a server without a key lets no one in";
}

// The key has to be the whole query after "kulcs=": anything before or behind it spoils it. An
// unknown path under /tanar/ is NotFound only with the right key; without it the answer is
// WrongKey, as for a path that exists, so the answer does not tell which paths there are.
INSTANTIATE_TEST_SUITE_P(
    Requests, TeacherRoutes,
    ::testing::Values(
        TeacherCase{"page", "GET", "/tanar?kulcs=" + kKey, std::nullopt, false, Answer::File},
        TeacherCase{"record", "GET", "/tanar/naplo.csv?kulcs=" + kKey, std::nullopt, false,
                    Answer::TeacherRecord},
        TeacherCase{"channel", "GET", "/tanar/kapcsolat?kulcs=" + kKey, kSite, true,
                    Answer::TeacherChannel},
        TeacherCase{"channelWithoutUpgrade", "GET", "/tanar/kapcsolat?kulcs=" + kKey, kSite, false,
                    Answer::UpgradeRequired},
        TeacherCase{"channelFromAnotherSite", "GET", "/tanar/kapcsolat?kulcs=" + kKey,
                    "http://evil.example", true, Answer::ForeignOrigin},
        TeacherCase{"unknownUnderTheTeachers", "GET", "/tanar/titok?kulcs=" + kKey, std::nullopt,
                    false, Answer::NotFound},
        TeacherCase{"noKey", "GET", "/tanar", std::nullopt, false, Answer::WrongKey},
        TeacherCase{"emptyKey", "GET", "/tanar?kulcs=", std::nullopt, false, Answer::WrongKey},
        TeacherCase{"wrongKey", "GET", "/tanar?kulcs=" + std::string(32, 'a'), std::nullopt, false,
                    Answer::WrongKey},
        TeacherCase{"keyTooShort", "GET", "/tanar?kulcs=" + kKey.substr(1), std::nullopt, false,
                    Answer::WrongKey},
        TeacherCase{"keyTooLong", "GET", "/tanar?kulcs=" + kKey + "0", std::nullopt, false,
                    Answer::WrongKey},
        TeacherCase{"keyWithMore", "GET", "/tanar?kulcs=" + kKey + "&x=1", std::nullopt, false,
                    Answer::WrongKey},
        TeacherCase{"keyAfterSomethingElse", "GET", "/tanar?x=1&kulcs=" + kKey, std::nullopt, false,
                    Answer::WrongKey},
        TeacherCase{"keyUnderAnotherName", "GET", "/tanar?key=" + kKey, std::nullopt, false,
                    Answer::WrongKey},
        TeacherCase{"recordWithoutKey", "GET", "/tanar/naplo.csv", std::nullopt, false,
                    Answer::WrongKey},
        TeacherCase{"channelWithoutKey", "GET", "/tanar/kapcsolat", kSite, true, Answer::WrongKey},
        TeacherCase{"channelFromAnotherSiteWithoutKey", "GET", "/tanar/kapcsolat",
                    "http://evil.example", true, Answer::WrongKey},
        TeacherCase{"unknownUnderTheTeachersWithoutKey", "GET", "/tanar/titok", std::nullopt, false,
                    Answer::WrongKey},
        TeacherCase{"post", "POST", "/tanar?kulcs=" + kKey, std::nullopt, false,
                    Answer::MethodNotAllowed}),
    [](const auto& tested) { return tested.param.name; });

TEST(TeacherRoutes, TheTeachersCodeIsNoSecret) {
    // Both begin with /tanar but do not lie under it. A rule that took every target with that
    // beginning for the teacher's would refuse them here, where no KeyCheck is given.
    for (const std::string path : {"/tanar.js", "/tanar.css"}) {
        const Route route = szamolas::route({"GET", path, "127.0.0.1:8080", std::nullopt, false});
        EXPECT_EQ(route.answer, Answer::File) << path;
        EXPECT_EQ(route.key, "");
    }
}

}  // namespace
}  // namespace szamolas
