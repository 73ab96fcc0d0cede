#include "app/Categories/NSError+KZ.h"

#include <gtest/gtest.h>

namespace {

TEST(NSErrorKZTest, Constructors) {
    auto coded = errorWithKZCode(7, "seven");
    EXPECT_EQ(coded->domain(), "com.tessolan.kzios");
    EXPECT_EQ(coded->code(), 7);
    EXPECT_EQ(coded->localizedDescription(), "seven");
    auto plain = errorWithKZMessage("plain");
    EXPECT_EQ(plain->domain(), KZErrorDomain);
    EXPECT_EQ(plain->code(), -1);
    EXPECT_EQ(plain->userInfo().at(NSLocalizedDescriptionKey), Value("plain"));
    auto other = errorWithDomain("other", 3, "text");
    EXPECT_EQ(other->domain(), "other");
    EXPECT_EQ(other->code(), 3);
    EXPECT_FALSE(debugMessage(*other));
    auto silent = errorWithKZMessage(std::nullopt);
    EXPECT_EQ(silent->userInfo().count(NSLocalizedDescriptionKey), 0u);
}

TEST(NSErrorKZTest, DebugMessages) {
    auto error = errorWithDomain("d", 4, "shown", "code %d in %s", 42, "upload");
    EXPECT_EQ(error->localizedDescription(), "shown");
    EXPECT_EQ(debugMessage(*error), "code 42 in upload");
    EXPECT_EQ(error->userInfo().at("com.tessolan.kzios.nserror.debugmessage"), Value("code 42 in upload"));
    auto bare = errorWithDomain("d", 4, std::nullopt, nullptr);
    EXPECT_TRUE(bare->userInfo().empty());
    EXPECT_EQ(debugMessage(*errorWithDomain("d", 1, std::nullopt, "%s", std::string(5000, 'x').c_str()))->size(), 5000u);
}

}  // namespace
