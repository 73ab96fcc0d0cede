#include "framework/runtime/text_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "framework/runtime/byte_order.h"
#include "framework/runtime/inet_addr.h"
#include "framework/runtime/text_codecs.h"
#include "framework/runtime/wide_text.h"

namespace {

TEST(TextHelpersTest, Itoa)
{
    struct Case {
        int value;
        int radix;
        const char* text;
    } cases[] = {{-255, 16, "-FF"}, {0, 10, "0"}, {255, 2, "11111111"}, {35, 36, "Z"}, {2147483647, 10, "2147483647"},
                 {-7, 8, "-7"}, {4096, 16, "1000"}};
    for (const auto& c : cases) {
        char buf[40];
        EXPECT_STREQ(c.text, __vortane_itoa(c.value, buf, c.radix));
    }
}

TEST(TextHelpersTest, SearchRoutines)
{
    const char* abc = "abc";
    struct Case {
        const char* found;
        const char* expected;
    } cases[] = {
        {__vortane_strnstr(abc, "bc", 10), abc + 1},
        {__vortane_strnstr(abc, "bc", 1), nullptr},
        {__vortane_strnstr(abc, "bcd", 10), nullptr},
        {__vortane_strnstr(abc, "", 10), abc},
        {__vortane_strnstr(abc, nullptr, 10), abc},
        {__vortane_strnstr("", "a", 10), nullptr},
        {__vortane_strnstr(nullptr, "a", 10), nullptr},
        {__vortane_strnchr(abc, 'c', 3), abc + 2},
        {__vortane_strnchr(abc, 'c', 2), nullptr},
        {__vortane_strnchr(abc, '\0', 10), nullptr},
        {StrNChr(abc, '\0', 4), abc + 3},
        {StrNChr(abc, '\0', 3), nullptr},
        {StrNChr(abc, 'z', 100), nullptr},
        {StrNStr("abcabd", "abdxx", 6, 5), nullptr},
        {StrNStr("xabcabd", "abx", 7, 3), nullptr},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].expected, cases[i].found) << i;
    const char* text = "abcabd";
    EXPECT_EQ(text + 3, StrNStr(text, "abd", 6, 3));
    EXPECT_EQ(text, StrNStr(text, "abd", 6, 2));
    EXPECT_EQ(text + 3, StrNStr(text, "abd", 6, 10));
    EXPECT_EQ(nullptr, StrNStr(text, "abd", 3, 3));
}

TEST(TextHelpersTest, InPlaceEdits)
{
    struct Case {
        const char* input;
        const char* stripped;
    } strips[] = {{" \tx \r\n", "x"}, {"\v x\f", "\v x\f"}, {"", ""}, {" \r\n\t", ""}, {"a b", "a b"}};
    for (const auto& c : strips) {
        std::string text = c.input;
        EXPECT_STREQ(c.stripped, StripLine(text.data()));
    }
    char rev[] = "abcd";
    EXPECT_STREQ("dcba", __vortane_strrev(rev));
    char one[] = "a";
    EXPECT_STREQ("a", __vortane_strrev(one));
    char mixed[] = "MiXeD-\xC4Z";
    EXPECT_STREQ("mixed-\xC4z", __vortane_strlwr(mixed));

    char* copy = nullptr;
    StrAllocCopy(copy, "text");
    EXPECT_STREQ("text", copy);
    StrAllocCopy(copy, nullptr);
    EXPECT_EQ(nullptr, copy);
}

TEST(TextHelpersTest, BoundedCopyFormatAndAppend)
{
    char buf[8];
    EXPECT_STREQ("abcdefg", SafeStrCpy(buf, "abcdefghij", sizeof buf));
    EXPECT_EQ(11, SafeSprintf(buf, sizeof buf, "%s-%d", "abcdefgh", 12));
    EXPECT_STREQ("abcdefg", buf);
    EXPECT_EQ(0, SafeSprintf(nullptr, 8, "x"));
    EXPECT_EQ(0, SafeSprintf(buf, 0, "x"));

    // Exactly size bytes of storage, so that one byte too many shows under the sanitizer.
    auto heap = std::make_unique<char[]>(6);
    std::strcpy(heap.get(), "ab");
    SafeStrCat(heap.get(), "cdefgh", 6);
    EXPECT_STREQ("abcde", heap.get());
    SafeStrCat(heap.get(), "x", 6);
    EXPECT_STREQ("abcde", heap.get());
    std::strcpy(heap.get(), "ab");
    SafeStrCat(heap.get(), "cd", 6);
    EXPECT_STREQ("abcd", heap.get());
    SafeStrCat(heap.get(), nullptr, 6);
    EXPECT_STREQ("abcd", heap.get());
}

TEST(ByteOrderTest, Swaps)
{
    EXPECT_EQ(0x3412, WToNet(0x1234));
    EXPECT_EQ(0x1234, WToHost(0x3412));
    EXPECT_EQ(0x78563412u, DwToNet(0x12345678u));
    EXPECT_EQ(0x12345678u, DwToHost(0x78563412u));
    EXPECT_EQ(0xFF000000u, DwToNet(0xFFu));
    EXPECT_FALSE(TestBigEndian());
}

std::string AddressBytes(uint32_t address)
{
    unsigned char bytes[4];
    std::memcpy(bytes, &address, 4);
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

TEST(InetAddrTest, ClassicParsing)
{
    struct Case {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"127.0.0.1", "7F 00 00 01"},   {"0x7f.1", "7F 00 00 01"},       {"10.1.2", "0A 01 00 02"},
        {"1.2.3.4 junk", "01 02 03 04"}, {"1.2.3.4.5", "FF FF FF FF"},    {"256.1.1.300", "FF FF FF FF"},
        {"010.0.0.1", "08 00 00 01"},    {"09.0.0.1", "09 00 00 01"},     {"3232235521", "C0 A8 00 01"},
        {"1.2.3.4x", "FF FF FF FF"},     {"a.b.c.d", "FF FF FF FF"},      {"", "FF FF FF FF"},
        {"1.2.0x10000", "FF FF FF FF"},    {"1.2.65535", "01 02 FF FF"},    {"255.255.255.255", "FF FF FF FF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bytes, AddressBytes(QZinet_addr(c.text))) << c.text;
}

TEST(InetAddrTest, IsNumericAddr)
{
    struct Case {
        const char* text;
        bool numeric;
    } cases[] = {{"192.168.0.1", true},  {"192.168.0", false}, {"192.168.0.256", false}, {"1..2.3", false},
                 {"1.2.3.4a", false},    {"0.0.0.0", true},    {"1.2.3.4.5", false},     {".1.2.3", false},
                 {"1.2.3.", false},      {"1.2.3.0255", false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.numeric, IsNumericAddr(c.text, static_cast<uint32_t>(std::strlen(c.text)))) << c.text;
    EXPECT_TRUE(IsNumericAddr("1.2.3.4xyz", 7));
}

TEST(TextCodecsTest, Base64BothWays)
{
    struct Case {
        const char* bytes;
        const char* text;
    } cases[] = {{"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""}, {"\xFB\xFF\xBF", "+/+/"}};
    for (const auto& c : cases) {
        char text[16];
        const auto n = static_cast<int32_t>(std::strlen(c.bytes));
        EXPECT_EQ(static_cast<int32_t>(std::strlen(c.text)) + 1,
                  BinTo64(reinterpret_cast<const unsigned char*>(c.bytes), n, text));
        EXPECT_STREQ(c.text, text);
        unsigned char back[16] = {};
        EXPECT_EQ(n, BinFrom64(text, static_cast<int32_t>(std::strlen(text)), back));
        EXPECT_EQ(0, std::memcmp(back, c.bytes, static_cast<size_t>(n)));
    }

    struct Decode {
        const char* text;
        int32_t result;
        const char* bytes;
    } decodes[] = {{"YW Jj", 3, "abc"}, {"YWJ", -1, ""}, {"Y\nW\rJj\n", 3, "abc"}, {"!*!*", 3, "\xFB\xFF\xBF"},
                   {"==ab", 0, ""},    {"YQ==YWI=", 3, "aab"}, {"YWJjY", -1, "abc"}};
    for (const auto& d : decodes) {
        unsigned char out[16] = {};
        EXPECT_EQ(d.result, BinFrom64(d.text, static_cast<int32_t>(std::strlen(d.text)), out)) << d.text;
        EXPECT_EQ(0, std::memcmp(out, d.bytes, std::strlen(d.bytes))) << d.text;
    }
}

TEST(TextCodecsTest, URLUnescape)
{
    struct Case {
        std::string input;
        int32_t result;
        std::string output;
    } cases[] = {
        {"a%20b+c", 5, "a b c"}, {"a%2", -1, ""},       {"%41%4a", 2, "AJ"}, {"a\tb\x01", 2, "ab"},
        {"%4\n1", 1, "A"},       {"%4g", 1, "\x04"},   {"plain", 5, "plain"},
    };
    for (const auto& c : cases) {
        char out[32] = {};
        const int32_t result = URLUnescapeBuffer(c.input.data(), static_cast<int32_t>(c.input.size()), out);
        EXPECT_EQ(c.result, result) << c.input;
        if (result >= 0) {
            EXPECT_EQ(c.output, std::string(out, static_cast<size_t>(result))) << c.input;
        }
    }
    char out[4];
    EXPECT_EQ(-1, URLUnescapeBuffer(nullptr, 3, out));
    EXPECT_EQ(-1, URLUnescapeBuffer("abc", 0, out));
}

TEST(WideTextTest, WideCharToMultiByte)
{
    const wchar_t euro[] = {0x20AC};
    EXPECT_EQ(4, WideCharToMultiByte(0, 0, euro, 1, nullptr, 0, nullptr, nullptr));
    char small[3];
    EXPECT_EQ(0, WideCharToMultiByte(0, 0, euro, 1, small, 3, nullptr, nullptr));
    char out[16] = {};
    ASSERT_EQ(4, WideCharToMultiByte(0, 0, euro, 1, out, sizeof out, nullptr, nullptr));
    EXPECT_STREQ("\xE2\x82\xAC", out);

    struct Case {
        std::wstring text;
        std::string utf8;
    } cases[] = {
        {L"A", std::string("A\0", 2)},
        {std::wstring{L'\x00E9'}, std::string("\xC3\xA9\0", 3)},
        {std::wstring{static_cast<wchar_t>(0x1F600)}, std::string("\xF0\x9F\x98\x80\0", 5)},
        {std::wstring{static_cast<wchar_t>(0x3FFFFFF)}, std::string("\xFB\xBF\xBF\xBF\xBF\0", 6)},
        {std::wstring{static_cast<wchar_t>(0x7FFFFFFF)}, std::string("\xFD\xBF\xBF\xBF\xBF\xBF\0", 7)},
        {std::wstring(L"a\0b", 3), std::string("a\0b\0", 4)},
        {std::wstring(L"ab\0", 3), std::string("ab\0", 3)},
    };
    for (const auto& c : cases) {
        char buffer[16];
        const int n = WideCharToMultiByte(0, 0, c.text.data(), static_cast<int>(c.text.size()), buffer, sizeof buffer,
                                          nullptr, nullptr);
        EXPECT_EQ(c.utf8, std::string(buffer, static_cast<size_t>(n)));
    }

    const wchar_t bad[] = {static_cast<wchar_t>(0x80000000u)};
    EXPECT_EQ(0, WideCharToMultiByte(0, 0, bad, 1, out, sizeof out, nullptr, nullptr));
}

TEST(WideTextTest, MinusOneConvertsThroughTheNul)
{
    char out[16] = {};
    EXPECT_EQ(3, WideCharToMultiByte(0, 0, L"ab", -1, out, sizeof out, nullptr, nullptr));
    EXPECT_EQ(std::string("ab\0", 3), std::string(out, 3));
    EXPECT_EQ(3, WideCharToMultiByte(0, 0, L"ab", -1, nullptr, 0, nullptr, nullptr));

    QZVOsStrW all(L"xyz", 0xFFFFFFFFu);
    EXPECT_STREQ("xyz", all.GetText());
    EXPECT_EQ(4, all.GetLength());
}

TEST(WideTextTest, ConverterOwnsItsText)
{
    QZVOsStrW text(L"h\x00E9", 2);
    EXPECT_EQ(4, text.GetLength());
    EXPECT_STREQ("h\xC3\xA9", text.GetText());
    QZVOsStrW none(nullptr, 3);
    EXPECT_EQ(nullptr, none.GetText());
    EXPECT_EQ(0, none.GetLength());
    const wchar_t bad[] = {static_cast<wchar_t>(0x80000000u)};
    QZVOsStrW failed(bad, 1);
    EXPECT_EQ(nullptr, failed.GetText());
    EXPECT_EQ(0, failed.GetLength());
}

} // namespace
