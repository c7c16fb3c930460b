// The address that --serve is given.
#include "classroom/serve_options.h"

#include <gtest/gtest.h>

namespace szamolas {
namespace {

struct AddressCase {
    std::string name;
    std::string text;
    // When false, the fields after it are fillers that the test doesn't read.
    bool valid;
    std::string host;
    int port;
    bool ipv6;
};

class ServeAddresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ServeAddresses, AreReadOrRefused) {
    const AddressCase& c = GetParam();
    const auto parsed = parseServeAddress(c.text);
    // Fatal, because the std::get calls below throw on the wrong alternative.
    ASSERT_EQ(std::holds_alternative<ServeAddress>(parsed), c.valid);
    if (!c.valid) {
        EXPECT_FALSE(std::get<std::string>(parsed).empty());
        return;
    }
    const auto& address = std::get<ServeAddress>(parsed);
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(address.ipv6, c.ipv6);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ServeAddresses,
    ::testing::Values(AddressCase{"portAlone", "8080", true, "127.0.0.1", 8080, false},
                      AddressCase{"everyAddress", "0.0.0.0:8080", true, "0.0.0.0", 8080, false},
                      AddressCase{"anyFreePort", "127.0.0.1:0", true, "127.0.0.1", 0, false},
                      AddressCase{"ipv6", "[::1]:8080", true, "::1", 8080, true},
                      AddressCase{"highestPort", "65535", true, "127.0.0.1", 65535, false},
                      AddressCase{"portTooHigh", "65536", false, "", 0, false},
                      AddressCase{"negativePort", "-1", false, "", 0, false},
                      AddressCase{"noPort", "127.0.0.1:", false, "", 0, false},
                      AddressCase{"empty", "", false, "", 0, false},
                      AddressCase{"hostName", "localhost:8080", false, "", 0, false},
                      AddressCase{"portWithSpace", "80 80", false, "", 0, false},
                      AddressCase{"ipv6WithoutBrackets", "::1:8080", false, "", 0, false},
                      AddressCase{"unclosedBracket", "[::1:8080", false, "", 0, false}),
    [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace szamolas
