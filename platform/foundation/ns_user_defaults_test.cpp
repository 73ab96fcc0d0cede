#include "platform/foundation/ns_user_defaults.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/ns_notification_center.h"

namespace {

class UserDefaultsTest : public testing::Test {
protected:
    void SetUp() override {
        path_ = testing::TempDir() + "/defaults_test/Library/Preferences/test.plist";
        std::filesystem::remove_all(testing::TempDir() + "/defaults_test");
    }
    std::string path_;
};

TEST_F(UserDefaultsTest, ApplicationDomainOverRegistrationDomain) {
    auto d = std::make_shared<NSUserDefaults>(path_);
    d->registerDefaults({{"k", Value(5)}, {"only", Value("registered")}});
    EXPECT_EQ(d->integerForKey("k"), 5);
    d->setInteger(9, "k");
    EXPECT_EQ(d->integerForKey("k"), 9);
    d->removeObjectForKey("k");
    EXPECT_EQ(d->integerForKey("k"), 5);
    EXPECT_EQ(d->stringForKey("only"), "registered");
    EXPECT_TRUE(d->objectForKey("absent").isNone());
}

TEST_F(UserDefaultsTest, TypedGettersConvert) {
    auto d = std::make_shared<NSUserDefaults>(path_);
    d->setObject(Value("17"), "s");
    d->setObject(Value(2.5), "f");
    d->setObject(Value(ValueArray{}), "a");
    EXPECT_EQ(d->integerForKey("s"), 17);
    EXPECT_TRUE(d->boolForKey("s"));
    EXPECT_EQ(d->stringForKey("f"), "2.5");
    EXPECT_FLOAT_EQ(d->floatForKey("f"), 2.5f);
    EXPECT_EQ(d->integerForKey("a"), 0);
    EXPECT_TRUE(d->arrayForKey("a").isArray());
    EXPECT_TRUE(d->dictionaryForKey("a").isNone());
}

TEST_F(UserDefaultsTest, SynchronizeKeepsOnlyTheApplicationDomain) {
    {
        auto d = std::make_shared<NSUserDefaults>(path_);
        d->registerDefaults({{"registered", Value(true)}});
        d->setBool(true, "stored");
        ASSERT_TRUE(d->synchronize());
    }
    auto again = std::make_shared<NSUserDefaults>(path_);
    EXPECT_TRUE(again->boolForKey("stored"));
    EXPECT_TRUE(again->objectForKey("registered").isNone());
}

TEST_F(UserDefaultsTest, ChangesPostTheNotification) {
    auto d = std::make_shared<NSUserDefaults>(path_);
    int posted = 0;
    auto token = NSNotificationCenter::defaultCenter().addObserverForName(
        NSUserDefaultsDidChangeNotification, Value(std::static_pointer_cast<NSObject>(d)), nullptr,
        [&](const NSNotification&) { ++posted; });
    d->setBool(true, "x");
    d->removeObjectForKey("x");
    d->removeObjectForKey("x");  // nothing to remove: no change
    EXPECT_EQ(posted, 2);
    NSNotificationCenter::defaultCenter().removeObserver(token.get());
}

}  // namespace
