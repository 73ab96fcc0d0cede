/*
 * Packs a string, unpacks it and compares the two, then checks texts that the unpacker must refuse
 * and the empty text that it must accept.
 */
#include "framework/runtime/perplex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PerplexTest, UnpacksWhatWasPackedAndRefusesOtherTexts)
{
    // 26 characters and two NULs make 28 bytes, a multiple of four; the explicit length keeps the
    // NULs in the string.
    const std::string data("http://media.example/x.mp3\0\0", 28);
    std::vector<char> text(CQZPerplex::PerplexSize(uint32_t(data.size())));
    ASSERT_TRUE(CQZPerplex::DumpToPerplex(text.data(), uint32_t(text.size()),
                                          reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size())));
    std::vector<uint8_t> back(data.size());
    uint32_t ulLength = 0;
    ASSERT_TRUE(CQZPerplex::DePerplex(text.data(), back.data(), uint32_t(back.size()), ulLength));
    EXPECT_EQ(std::string(back.begin(), back.begin() + ulLength), data);

    const std::string packed(text.data());
    struct Case {
        std::string text;
        uint32_t size;
    };
    // The packed text has 42 characters. One fewer breaks the last group, and the whole text needs
    // 42 / 6 * 4 = 28 bytes, more than the 24 offered.
    const Case refused[] = {
        {packed.substr(0, packed.size() - 1), 28},  // not whole groups
        {"AAAA!A", 28},                               // outside the alphabet
        {"______", 28},                               // above 32 bits
        {packed, 24},                                 // does not fit
    };
    for (const Case& c : refused)
        EXPECT_FALSE(CQZPerplex::DePerplex(c.text.c_str(), back.data(), c.size, ulLength)) << c.text;
    EXPECT_TRUE(CQZPerplex::DePerplex("", nullptr, 0, ulLength));
    EXPECT_EQ(ulLength, 0u);
}

}  // namespace
