#include "framework/runtime/qz_cipher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string Take(char* text)
{
    std::unique_ptr<char[]> owned(text);
    return owned ? std::string(owned.get()) : std::string("<null>");
}

TEST(QZCipher, DeCipherReversesCipher)
{
    for (const char* text : {"", "a", "aaaaaaaa", "3F2504E0-4F89-11D3-9A0C-0305E82C3301", "\x7F\x80\xFF mixed \x01"}) {
        const std::string scrambled = Take(Cipher(text));
        EXPECT_EQ(scrambled.size(), 2 * std::string(text).size());
        EXPECT_EQ(Take(DeCipher(scrambled.c_str())), text);
    }
}

TEST(QZCipher, ScrambledTextHidesTheInput)
{
    const std::string scrambled = Take(Cipher("aaaa"));
    EXPECT_EQ(scrambled.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // Repeated characters do not repeat in the scrambled form.
    EXPECT_NE(scrambled.substr(0, 2), scrambled.substr(2, 2));
    EXPECT_NE(scrambled.substr(2, 2), scrambled.substr(4, 2));
}

TEST(QZCipher, TextsCipherCannotHaveMadeAreRefused)
{
    const std::string valid = Take(Cipher("guid"));
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"odd length", valid.substr(0, 3)},
        {"lower-case digit", "0a"},
        {"other character", valid.substr(0, 6) + "G0"},
        {"scrambled NUL", "5A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Take(DeCipher(c.text.c_str())), "<null>") << c.name;
    EXPECT_EQ(Cipher(nullptr), nullptr);
    EXPECT_EQ(DeCipher(nullptr), nullptr);
}

} // namespace
