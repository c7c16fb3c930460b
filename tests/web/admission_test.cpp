// Who the classroom server lets in, rule by rule: the seats of the class,
// the connections of one address and of all, the addresses as the limit
// counts them, the limits fitted to the kernel's, and the refusals' lines.
#include "classroom/admission.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>

#include "classroom/process_limits.h"
#include "classroom/serve_options.h"

namespace szamolas {
namespace {

sockaddr_storage socketAddress(const std::string& text) {
    sockaddr_storage storage{};
    if (text.find(':') == std::string::npos) {
        // sockaddr_storage is large enough and aligned for either family, and it starts zeroed, so
        // the fields not set here are 0.
        auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
        v4.sin_family = AF_INET;
        EXPECT_EQ(inet_pton(AF_INET, text.c_str(), &v4.sin_addr), 1) << text;
    } else {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
        v6.sin6_family = AF_INET6;
        EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr), 1) << text;
    }
    return storage;
}

PeerAddress peer(const std::string& text) {
    return PeerAddress(socketAddress(text));
}

AdmissionLimits limits(size_t sessions, size_t perAddress, size_t pending) {
    return {sessions, perAddress, pending};
}

TEST(Admission, SessionsAreCountedUpToTheLimitAndASeatFreesWithItsProcess) {
    Admission admission(limits(2, 10, 10));
    // Three connections stay below the 10 allowed per address and pending, so the two seats are
    // the limit under test.
    for (pid_t pid : {101, 102, 103}) admission.started(pid, peer("10.0.0.1"));
    EXPECT_TRUE(admission.takeSeat(101));
    EXPECT_TRUE(admission.takeSeat(102));
    EXPECT_FALSE(admission.takeSeat(103)) << "the class is full";
    EXPECT_EQ(admission.sessions(), 2u);
    EXPECT_TRUE(admission.takeSeat(101)) << "asking again keeps the seat and takes no other";
    EXPECT_EQ(admission.sessions(), 2u);
    admission.ended(102);
    // 103 was refused before, yet it may ask again without being started anew.
    EXPECT_TRUE(admission.takeSeat(103)) << "a session's end frees its seat";
    EXPECT_FALSE(admission.takeSeat(999)) << "no seat for a process that is not a child";
}

TEST(Admission, AnAddressMayHaveItsShareOfConnectionsThatAreNotSessions) {
    Admission admission(limits(500, 2, 10));
    admission.started(1, peer("10.0.0.1"));
    admission.started(2, peer("10.0.0.1"));
    // Both connections are still pending, which uses up the share of 2.
    EXPECT_FALSE(admission.mayStart(peer("10.0.0.1")));
    EXPECT_TRUE(admission.mayStart(peer("10.0.0.2"))) << "another address is not held up";
    // Taking a seat moves the connection from the pending ones to the sessions, so the address has
    // one left in its share.
    EXPECT_TRUE(admission.takeSeat(1));
    EXPECT_TRUE(admission.mayStart(peer("10.0.0.1")))
        << "a session does not count against its address: a school behind one NAT fits";
    // One pending connection and one session end here; each must come off the count it was in for
    // both to reach 0 below.
    admission.ended(2);
    admission.ended(1);
    EXPECT_TRUE(admission.mayStart(peer("10.0.0.1")));
    EXPECT_EQ(admission.pending(), 0u);
    EXPECT_EQ(admission.sessions(), 0u);
}

TEST(Admission, AWholeSchoolBehindOneAddressFits) {
    Admission admission(AdmissionLimits{});
    pid_t pid = 1;
    for (; pid <= 500; ++pid) {
        ASSERT_TRUE(admission.mayStart(peer("192.0.2.1"))) << pid;
        admission.started(pid, peer("192.0.2.1"));
        // The seat is taken before the next connection starts, so no more than one is pending at a
        // time in this loop.
        ASSERT_TRUE(admission.takeSeat(pid)) << pid;
    }
    // The process ids run on from 501, so none is used twice. These connections take no seat and
    // fill the address's share on top of its 500 sessions.
    for (size_t loading = 0; loading < AdmissionLimits{}.perAddress; ++loading, ++pid) {
        ASSERT_TRUE(admission.mayStart(peer("192.0.2.1")));
        admission.started(pid, peer("192.0.2.1"));
    }
    EXPECT_FALSE(admission.mayStart(peer("192.0.2.1")));
    // A different address, so the refusal that follows is due to the full class and not to the
    // share of the first address.
    admission.started(pid, peer("192.0.2.2"));
    EXPECT_FALSE(admission.takeSeat(pid)) << "pupil 501";
}

TEST(Admission, TheListenerStopsTakingConnectionsWhileTooManyAreNotSessions) {
    // Three pending connections are the limit. Each comes from an address of its own, so the limit
    // per address plays no part.
    Admission admission(limits(500, 10, 3));
    admission.started(1, peer("10.0.0.1"));
    admission.started(2, peer("10.0.0.2"));
    EXPECT_TRUE(admission.acceptsMore());
    admission.started(3, peer("10.0.0.3"));
    EXPECT_FALSE(admission.acceptsMore());
    EXPECT_TRUE(admission.takeSeat(3));
    EXPECT_TRUE(admission.acceptsMore()) << "a session is no longer pending";
    admission.started(4, peer("10.0.0.4"));
    EXPECT_FALSE(admission.acceptsMore());
    admission.ended(1);
    EXPECT_TRUE(admission.acceptsMore());
}

// Two addresses, whether the limit counts them as one, and how the first is written out.
struct AddressCase {
    std::string name;
    std::string a;
    std::string b;
    bool same;
    std::string shownA;
};

class PeerAddresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(PeerAddresses, CountAsTheLimitCountsThem) {
    const AddressCase& c = GetParam();
    EXPECT_EQ(peer(c.a) == peer(c.b), c.same);
    EXPECT_EQ(peer(c.a).shown(), c.shownA);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, PeerAddresses,
    ::testing::Values(AddressCase{"sameIpv4", "10.0.0.1", "10.0.0.1", true, "10.0.0.1"},
                      AddressCase{"otherIpv4", "10.0.0.1", "10.0.0.2", false, "10.0.0.1"},
                      AddressCase{"mappedIpv4IsIpv4", "::ffff:10.0.0.1", "10.0.0.1", true,
                                  "10.0.0.1"},
                      AddressCase{"ipv6SamePrefix", "2001:db8:1:2::5", "2001:db8:1:2:aaaa::7", true,
                                  "2001:db8:1:2::5"},
                      AddressCase{"ipv6OtherPrefix", "2001:db8:1:2::5", "2001:db8:1:3::5", false,
                                  "2001:db8:1:2::5"},
                      AddressCase{"ipv4NotIpv6", "0.0.0.1", "::1", false, "0.0.0.1"}),
    [](const auto& tested) { return tested.param.name; });

// take returns how many refusals a line stands for, and 0 means that no line is due. The times are
// handed in, so a second passes without waiting.
TEST(RefusalLines, AFloodIsSaidAFewTimesASecondWithTheCountHeldBack) {
    RefusalLines lines;
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    for (size_t i = 0; i < RefusalLines::kPerSecond; ++i) {
        EXPECT_EQ(lines.take(start + std::chrono::milliseconds(i)), 1u) << i;
    }
    for (int i = 0; i < 25; ++i) EXPECT_EQ(lines.take(start + std::chrono::milliseconds(500)), 0u);
    EXPECT_EQ(lines.take(start + std::chrono::milliseconds(1000)), 26u)
        << "the next second's first line stands for the 25 held back and itself";
    // The held-back count was used up by the line before, so this one stands for itself alone.
    EXPECT_EQ(lines.take(start + std::chrono::milliseconds(1001)), 1u);
}

struct FitCase {
    std::string name;
    rlim_t openFiles;
    rlim_t processes;
    AdmissionLimits fitted;
    size_t tasksPerChild = 1;
};

class FittedAdmission : public ::testing::TestWithParam<FitCase> {};

TEST_P(FittedAdmission, StaysWithinTheKernelsLimits) {
    const FitCase& c = GetParam();
    const AdmissionLimits fitted =
        fitAdmission(AdmissionLimits{}, {c.openFiles, c.processes}, c.tasksPerChild);
    EXPECT_EQ(fitted.sessions, c.fitted.sessions);
    EXPECT_EQ(fitted.perAddress, c.fitted.perAddress);
    EXPECT_EQ(fitted.pending, c.fitted.pending);
}

// 200 open files less 32 leave 168 children: a quarter, 42, may be pending and 126 are sessions.
// 164 processes less 64 leave 100, so 25 and 75; at two tasks per child they leave 50, so 12 and
// 38. 1044 and 1076 are 32 and 64 above 500 + 512, just enough for the full limits. With 20 open
// files there is no room for a session, but 8 connections may still be pending.
INSTANTIATE_TEST_SUITE_P(
    Limits, FittedAdmission,
    ::testing::Values(FitCase{"unlimited", RLIM_INFINITY, RLIM_INFINITY, {500, 128, 512}},
                      FitCase{"roomForAll", 1044, 1076, {500, 128, 512}},
                      // 1024 descriptors: 992 children, a quarter of them not sessions.
                      FitCase{"oldDefaultOfOpenFiles", 1024, RLIM_INFINITY, {500, 128, 248}},
                      FitCase{"fewOpenFiles", 200, RLIM_INFINITY, {126, 42, 42}},
                      FitCase{"fewProcesses", RLIM_INFINITY, 164, {75, 25, 25}},
                      // A session with its record's writer thread counts twice.
                      FitCase{"fewProcessesRecorded", RLIM_INFINITY, 164, {38, 12, 12}, 2},
                      FitCase{"almostNothing", 20, RLIM_INFINITY, {0, 8, 8}}),
    [](const auto& tested) { return tested.param.name; });

TEST(ProcessLimits, SoftLimitsAreRaisedToTheHardOnes) {
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    rlimit lowered = files;
    // A soft limit of at most 64 gives raiseProcessLimits something to raise. The hard limit
    // stays, because a process without privileges could not raise it again.
    lowered.rlim_cur = std::min<rlim_t>(files.rlim_max, 64);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const ProcessLimits raised = raiseProcessLimits();
    EXPECT_EQ(raised.openFiles, files.rlim_max);
    rlimit now{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
    EXPECT_EQ(now.rlim_cur, files.rlim_max);
    // The limit belongs to the whole process, so it is put back for the tests that run later.
    setrlimit(RLIMIT_NOFILE, &files);
}

// An empty value means that the text is refused.
struct LimitCase {
    std::string name;
    std::string text;
    std::optional<size_t> value;
};

class ServeLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ServeLimits, AreWholeNumbersWithinTheirRange) {
    EXPECT_EQ(parseServeLimit(GetParam().text, 500), GetParam().value);
}

// The whole text must be digits, so a sign or a trailing blank is refused. The 23 digits of "huge"
// are more than a 64-bit number holds and must be refused, not wrapped into the range.
INSTANTIATE_TEST_SUITE_P(
    Texts, ServeLimits,
    ::testing::Values(LimitCase{"one", "1", 1}, LimitCase{"most", "500", 500},
                      LimitCase{"zero", "0", std::nullopt},
                      LimitCase{"overTheMost", "501", std::nullopt},
                      LimitCase{"negative", "-1", std::nullopt},
                      LimitCase{"plus", "+5", std::nullopt}, LimitCase{"space", "5 ", std::nullopt},
                      LimitCase{"empty", "", std::nullopt},
                      LimitCase{"huge", "99999999999999999999999", std::nullopt}),
    [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace szamolas
