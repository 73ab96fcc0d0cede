/*
 * Checks the byte helpers against literal bytes, with empty input among the cases.
 */
#include "app/Categories/NSData+KZ.h"

#include <gtest/gtest.h>

namespace {

TEST(NSDataKZTest, DigestAndHex) {
    std::string text = "abc";
    EXPECT_EQ(hexDescription(md5Hash(NSData(text.begin(), text.end())), false), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5Hash(NSData()).size(), 16u);
    EXPECT_EQ(hexDescription({0x0A, 0xFF}, true), "0AFF");
    EXPECT_EQ(hexDescription({0x0A, 0xFF}, false), "0aff");
    EXPECT_EQ(hexDescription({}, true), "");
}

TEST(NSDataKZTest, JoinAndXor) {
    EXPECT_EQ(dataWithDatas({}), NSData());
    EXPECT_EQ(dataWithDatas({{1, 2}}), (NSData{1, 2}));
    // An empty block in the middle adds nothing and does not end the joining.
    EXPECT_EQ(dataWithDatas({{1, 2}, {}, {3}}), (NSData{1, 2, 3}));
    NSData original{0x00, 0x0F, 0xF0};
    NSData flipped = dataWithData(original, 0xFF);
    EXPECT_EQ(flipped, (NSData{0xFF, 0xF0, 0x0F}));
    // Shows that dataWithData flipped a copy and left its argument alone.
    EXPECT_EQ(original, (NSData{0x00, 0x0F, 0xF0}));
    xorWith(flipped, 0xFF);
    EXPECT_EQ(flipped, original);
}

}  // namespace

TEST(NSDataKZTest, Latin1TextBecomesUTF8) {
    EXPECT_EQ(utf8TextFromLatin1Data(NSData()), "");
    EXPECT_EQ(utf8TextFromLatin1Data(NSData{'C', 'a', 'f', 0xE9}), "Caf\xC3\xA9");
    // The lowest and highest two-byte cases: 0x80 becomes C2 80 and 0xFF becomes C3 BF, while the
    // ASCII letter stays one byte.
    EXPECT_EQ(utf8TextFromLatin1Data(NSData{0x80, 0xFF, 'x'}), "\xC2\x80\xC3\xBFx");
}
