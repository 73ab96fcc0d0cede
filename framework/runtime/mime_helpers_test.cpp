/*
 * Pins the two suffix rules down with literal texts: removal is case-sensitive and needs something
 * before the suffix, while comparison ignores the case of both the type and the suffix.
 */
#include "framework/runtime/mime_helpers.h"

#include <gtest/gtest.h>

namespace {

TEST(DecryptMimeTypeTest, RemovesOnlyTheExactSuffixOfALongerText)
{
    struct Case {
        const char* text;
        bool removed;
        const char* result;
    };
    // A bare "-encrypted" stays whole because nothing would be left in front of it, and the
    // upper-case suffix stays because removal looks for the exact letters.
    const Case cases[] = {
        {"audio/x-pn-realaudio-encrypted", true, "audio/x-pn-realaudio"},
        {"a-encrypted", true, "a"},
        {"-encrypted", false, "-encrypted"},
        {"video/mp4-ENCRYPTED", false, "video/mp4-ENCRYPTED"},
        {"video/mp4", false, "video/mp4"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        CQZString text(c.text);
        EXPECT_EQ(decryptMimeType(text), c.removed) << c.text;
        EXPECT_STREQ(text, c.result);
    }
}

TEST(MimeRootCmpTest, IgnoresCaseAndTheSuffix)
{
    EXPECT_EQ(qzMimeRootCmp("video/mp4", "VIDEO/MP4"), 0);
    EXPECT_EQ(qzMimeRootCmp("video/mp4-EnCrYpTeD", "Video/Mp4"), 0);
    EXPECT_EQ(qzMimeRootCmp("video/mp4", "video/MP4-encrypted"), 0);
    EXPECT_LT(qzMimeRootCmp("audio/aac-encrypted", "video/mp4"), 0);
    EXPECT_GT(qzMimeRootCmp("video/mp4", "audio/aac-encrypted"), 0);
    EXPECT_NE(qzMimeRootCmp("video/mp4-encrypted", "video/mp3"), 0);
    // One wrong last letter makes the tail ordinary text, so the types differ.
    EXPECT_NE(qzMimeRootCmp("video/mp4-encryptes", "video/mp4"), 0);
}

} // namespace
