// Address texts in and out, the prefix mask, the address classes, the result filter and the
// bounded formatter.
#include "framework/net/inet_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/net/net_results.h"
#include "framework/net/net_utilities.h"

namespace {

// Two uppercase digits per byte with zero padding, so the bytes 10, 1 give "0A01". Expected
// strings must be uppercase too, because the tests compare text.
std::string InetTestHex(const uint8_t* bytes, size_t n)
{
    std::string out;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02X", bytes[i]);
        out += two;
    }
    return out;
}

TEST(InetText, IPv4TextMustBeFourDecimalPartsAndNothingElse)
{
    uint8_t out[4] = {};
    // Leading zeros are accepted up to three digits and read as decimal: 010 becomes 0A, not the
    // octal 08.
    ASSERT_EQ(qz_inet_pton(2, "192.168.001.010", out), 1);
    EXPECT_EQ(InetTestHex(out, 4), "C0A8010A");
    // 256 exceeds a byte, 0001 has a fourth digit although its value is 1, and a trailing space or
    // dot leaves text that belongs to no part.
    for (const char* bad : {"1.2.3.4.5", "1.2.3", "1.2.3.256", "1..2.3", "1.2.3.4 ", "1.2.3.0001", "+1.2.3.4",
                            "1.2.3.4.", "0x1.2.3.4", "", "3host", "a.b.c.d"})
        EXPECT_EQ(qz_inet_pton(2, bad, out), 0) << bad;
    // A valid text under an unknown family gives -1, which keeps it apart from the 0 of a
    // malformed text.
    EXPECT_EQ(qz_inet_pton(7, "1.2.3.4", out), -1);
}

TEST(InetText, IPv6TextFormsAreAcceptedOrRefused)
{
    uint8_t out[16] = {};
    struct Case {
        const char* text;
        const char* bytes;
    } accepted[] = {
        {"1.2.3.4", "00000000000000000000FFFF01020304"},
        {"::", "00000000000000000000000000000000"},
        {"::1", "00000000000000000000000000000001"},
        {"1::", "00010000000000000000000000000000"},
        {"fe80::1:2", "FE800000000000000000000000010002"},
        {"1:2:3:4:5:6:7.8.9.10", "0001000200030004000500060708090A"},
        {"::ffff:10.0.0.1", "00000000000000000000FFFF0A000001"},
        {"ABCD:ef01:2:3:4:5:6:7", "ABCDEF01000200030004000500060007"},
    };
    // Plain IPv4 text also passes under family 30 and is stored mapped: ten zero bytes, FFFF, then
    // its four bytes. A double colon fills what the groups leave, so the three groups of fe80::1:2
    // get ten zero bytes between them. A dotted tail takes the room of two groups.
    for (const Case& c : accepted) {
        ASSERT_EQ(qz_inet_pton(30, c.text, out), 1) << c.text;
        EXPECT_EQ(InetTestHex(out, 16), c.bytes) << c.text;
    }
    // Without a double colon the groups must fill exactly 16 bytes: seven give 14, and seven with
    // a dotted tail would need 18.
    for (const char* bad : {"1:2:3:4:5:6:7:8:", ":1::2", "1::2::3", "12345::", "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8:9",
                            "::1.2.3", "1:2:3:4:5:6:7:1.2.3.4", "g::1", ""})
        EXPECT_EQ(qz_inet_pton(30, bad, out), 0) << bad;
}

TEST(InetText, TextOutCompressesTheFirstLongestZeroRunAndShowsMappedAddressesDotted)
{
    char text[46];
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"::ffff:10.0.0.1", "10.0.0.1"}, {"::1", "::1"}, {"::", "::"}, {"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},
        {"1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7"}, {"fe80::", "fe80::"}, {"::1.2.3.4", "1.2.3.4"},
    };
    for (const Case& c : cases) {
        uint8_t bytes[16];
        ASSERT_EQ(qz_inet_pton(30, c.in, bytes), 1) << c.in;
        ASSERT_NE(qz_inet_ntop(30, bytes, text, sizeof text), nullptr) << c.in;
        EXPECT_STREQ(text, c.out);
    }
    const uint8_t v4[4] = {1, 2, 3, 4};
    EXPECT_EQ(qz_inet_ntop(2, v4, text, 15), nullptr);
    EXPECT_STREQ(qz_inet_ntop(2, v4, text, 16), "1.2.3.4");
    uint8_t loopback[16] = {};
    loopback[15] = 1;
    // Here the real length counts: ::1 is three characters, and the terminator needs a fourth
    // byte.
    EXPECT_EQ(qz_inet_ntop(30, loopback, text, 3), nullptr);
    EXPECT_EQ(qz_inet_ntop(5, v4, text, sizeof text), nullptr);
}

TEST(InetText, MaskKeepsThePrefixBits)
{
    struct Case {
        uint32_t prefix;
        const char* bytes;
        int result;
    } cases[] = {{24, "0A010200", 1}, {20, "0A011000", 1}, {0, "00000000", 1}, {33, "0A0102FF", 0}, {32, "0A0102FF", 1}};
    for (const Case& c : cases) {
        uint8_t address[4] = {10, 1, 2, 255};
        // 20 bits end in the middle of the third byte, so 1F must become 10; the usual 2 there
        // would show only a cleared byte.
        if (c.prefix == 20)
            address[2] = 0x1F;
        uint32_t value;
        // Copying the bytes keeps them in network order inside the integer on any host.
        std::memcpy(&value, address, 4);
        EXPECT_EQ(qz_maskaddr4(&value, c.prefix), c.result) << c.prefix;
        std::memcpy(address, &value, 4);
        EXPECT_EQ(InetTestHex(address, 4), c.bytes) << c.prefix;
    }
}

TEST(InetText, AddressClassesResultFilterAndFormatter)
{
    EXPECT_EQ(QZGetIN4AddrClass(0xAC1FFFFF), 5u);
    EXPECT_EQ(QZGetIN4AddrClass(0xAC200000), 0u);
    EXPECT_EQ(QZGetIN4AddrClass(0xFFFFFFFF), 4u);
    EXPECT_EQ(QZGetIN4AddrClass(0xEF010203), 3u);
    EXPECT_EQ(QZGetIN4AddrClass(0x7FFF0001), 2u);
    EXPECT_EQ(QZGetIN4AddrClass(0), 1u);
    EXPECT_EQ(QZGetIN4AddrClass(0xC0A80101), 5u);

    // Results that only mean "try later" become QZR_OK, a few specific errors pass through, and
    // other codes, even the plain value 1, collapse to QZR_SERVER_DISCONNECTED.
    EXPECT_EQ(ConvertNetworkError(QZR_FAIL), QZR_SERVER_DISCONNECTED);
    EXPECT_EQ(ConvertNetworkError(1), QZR_SERVER_DISCONNECTED);
    EXPECT_EQ(ConvertNetworkError(QZR_WOULD_BLOCK), QZR_OK);
    EXPECT_EQ(ConvertNetworkError(QZR_NO_DATA), QZR_OK);
    EXPECT_EQ(ConvertNetworkError(QZR_DNR), QZR_DNR);
    EXPECT_EQ(ConvertNetworkError(QZR_NET_CONNECT), QZR_SERVER_DISCONNECTED);
    EXPECT_EQ(ConvertNetworkError(static_cast<QZRESULT>(0x80041936u)), static_cast<QZRESULT>(0x80041936u));
    EXPECT_EQ(ConvertNetworkError(static_cast<QZRESULT>(0x80041937u)), QZR_SERVER_DISCONNECTED);

    char buffer[QZ_DEBUG_OUT_SIZE];
    const std::string long_text(3000, 'x');
    // The return value is the untruncated length, while the buffer keeps 2047 characters and a
    // terminator, so it cannot serve as the stored length.
    EXPECT_EQ(debug_out_sprintf(buffer, "%s", long_text.c_str()), 3000);
    EXPECT_EQ(std::string(buffer), std::string(2047, 'x'));
}

}  // namespace
