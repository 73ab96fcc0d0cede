#include "platform/network/digest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string hex(const NSData& data) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (auto byte : data) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

}  // namespace

TEST(Digest, SHA1OfTheFIPSExamples) {
    EXPECT_EQ(hexString(sha1Digest(std::string("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hexString(sha1Digest(std::string(""))), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Digest, MD5OfTheRFC1321TestSuite) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(hex(md5Digest(NSData(input.begin(), input.end()))), expected) << input;
    }
}

TEST(Digest, HMACSHA256OfRFC4231TestCases) {
    const std::string data2 = "what do ya want for nothing?";
    EXPECT_EQ(hex(hmacSHA256Digest("Jefe", data2.data(), data2.size())),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    const std::string key1(20, '\x0b');
    const std::string data1 = "Hi There";
    EXPECT_EQ(hex(hmacSHA256Digest(key1, data1.data(), data1.size())),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
}
