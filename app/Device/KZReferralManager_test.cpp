#include "app/Device/KZReferralManager.h"

#include <gtest/gtest.h>

#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZTwitterDevice.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_alert_view.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/media_api_test_devices.h"
#include "tests/support/registered_test_devices.h"
#include "tests/support/scripted_facebook_manager.h"
#include "tests/support/ui_test_environment.h"

namespace {

// A social post the test finishes when it wants.
struct HeldReferralPost {
    NSURL url;
    std::string message;
    KZDevice::ErrorHandler handler;
};

class StandInReferralFacebook : public KZFacebookDevice {
public:
    StandInReferralFacebook() : KZFacebookDevice(KZFacebookDeviceUniqueIdentifier) {}
    void publishURL(const NSURL& url, const std::string& message, const Value&, ErrorHandler handler) override {
        posts.push_back({url, message, std::move(handler)});
    }
    std::vector<HeldReferralPost> posts;
};

class StandInReferralTwitter : public KZTwitterDevice {
public:
    void shareURL(const NSURL& url, const std::string& message, ErrorHandler handler) override {
        posts.push_back({url, message, std::move(handler)});
    }
    std::vector<HeldReferralPost> posts;
};

class ReferralManagerTest : public testing::Test {
protected:
    void SetUp() override {
        NSURLConnection::setTestTrustedCertificateFile(LoopbackMediaAPIPeer::tlsCertificateFile());
        registered.cloud->setMediaAPIClient(KZMediaAPIClient::initWithDevice(registered.cloud, "v1", true));
        registered.cloud->setState(KZDeviceState_Connected);
        twitter->setCurrentUser([] {
            auto user = std::make_shared<KZUser>("tw-guid");
            user->setUsername("tweeter");
            return user;
        }());
        registerTestDevice(KZDeviceManager::deviceManager(), facebook);
        registerTestDevice(KZDeviceManager::deviceManager(), twitter);
        auto& center = NSNotificationCenter::defaultCenter();
        center.addObserver(this, KZReferralManagerReferringSuceededNotification, Value(),
                           [this](const NSNotification&) { ++successes; });
        center.addObserver(this, KZReferralManagerReferringFailedNotification, Value(),
                           [this](const NSNotification&) { ++failures; });
    }
    void TearDown() override {
        NSNotificationCenter::defaultCenter().removeObserver(this);
        for (const auto& alert : UIAlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        KZNotificationManager::sharedNotificationManager()->hideNotification();
        unregisterTestDevice(KZDeviceManager::deviceManager(), facebook->identifier());
        unregisterTestDevice(KZDeviceManager::deviceManager(), twitter->identifier());
        NSURLConnection::setTestTrustedCertificateFile("");
    }
    bool waitForOutcome() {
        return runMainRunLoopUntil([&] { return successes + failures > 0; });
    }
    // Lets queued work run out, so an announcement that should not come has had its chance.
    void settle() {
        manager->serialReferralDispatchQueue()->sync([] {});
        UITestEnvironment::drainMainRunLoop();
        manager->serialReferralDispatchQueue()->sync([] {});
        UITestEnvironment::drainMainRunLoop();
    }
    bool waitForPosts(std::size_t facebookPosts, std::size_t twitterPosts) {
        return runMainRunLoopUntil([&] {
            manager->serialReferralDispatchQueue()->sync([] {});
            return facebook->posts.size() >= facebookPosts && twitter->posts.size() >= twitterPosts;
        });
    }
    void finish(HeldReferralPost& post, const NSErrorPtr& error) {
        manager->serialReferralDispatchQueue()->async([handler = post.handler, error] { handler(error); });
    }
    bool failureAlertShown() const {
        auto alerts = UIAlertView::visibleAlerts();
        return !alerts.empty() && alerts.back()->title() == NSLocalizedString("REFERRALMANAGER_FAILED_REFERRAL_TITLE") &&
               alerts.back()->buttonTitleAtIndex(0) == "OK";
    }
    void scriptReferralAnswer(const std::string& body) {
        peer.script("POST", "/v1/users/guid/referrals", LoopbackMediaAPIAnswer::json(200, body));
    }

    UITestEnvironment environment{"referrals"};
    ScriptedFacebookManagerInstallation facebookManager;
    LoopbackMediaAPIPeer peer{true};
    RegisteredTestCloud registered{"cloud.localhost:" + std::to_string(peer.port()), KZCloudEnvironmentStage, "guid", "tok"};
    std::shared_ptr<StandInReferralFacebook> facebook = std::make_shared<StandInReferralFacebook>();
    std::shared_ptr<StandInReferralTwitter> twitter = std::make_shared<StandInReferralTwitter>();
    std::shared_ptr<KZReferralManager> manager = std::make_shared<KZReferralManager>();
    std::atomic<int> successes{0};
    std::atomic<int> failures{0};
};

TEST_F(ReferralManagerTest, ADisconnectedCloudFailsWithoutARequest) {
    registered.cloud->setState(KZDeviceState_Disconnected);
    manager->sendReferralToRecipients({"x@y.example"}, KZReferralDestinationEmail);
    ASSERT_TRUE(waitForOutcome());
    settle();
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(failureAlertShown());
    EXPECT_EQ(UIAlertView::visibleAlerts().back()->message(), NSLocalizedString("REFERRALMANAGER_FAILED_REFERRAL_MSG"));
    EXPECT_EQ(peer.requestCount(), 0u);
}

TEST_F(ReferralManagerTest, FacebookWithoutAFacebookUserAndNoAddressesFails) {
    manager->sendReferralToRecipients({""}, KZReferralDestinationFacebook);
    ASSERT_TRUE(waitForOutcome());
    settle();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(peer.requestCount(), 0u);
}

TEST_F(ReferralManagerTest, OneAnnouncementOnceBothPostsAreDone) {
    facebookManager.manager->meRecord = Value(ValueDictionary{{KZFacebookManagerKeyUserID, "fb1"}});
    struct Case {
        const char* name;
        bool facebookFails;
    } cases[] = {{"both posted", false}, {"facebook failed", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        successes = failures = 0;
        facebook->posts.clear();
        twitter->posts.clear();
        scriptReferralAnswer(R"({"referrals":[{"type":"facebook","id":"fb1","referral_url":"https://r.example/1"},)"
                             R"({"type":"email","id":"x@y.example"},)"
                             R"({"type":"twitter","id":"tweeter","referral_url":"https://r.example/2"}]})");
        manager->sendReferralToRecipients({"x@y.example"}, KZReferralDestinationFacebook | KZReferralDestinationTwitter);
        ASSERT_TRUE(waitForPosts(1, 1));
        EXPECT_EQ(facebook->posts[0].url.absoluteString(), "https://r.example/1");
        EXPECT_EQ(twitter->posts[0].url.absoluteString(), "https://r.example/2");
        EXPECT_EQ(facebook->posts[0].message, NSLocalizedString("SH_REFERRAL_MESSAGE"));
        finish(facebook->posts[0], c.facebookFails ? NSError::errorWithDomain("fb", 1) : nullptr);
        settle();
        EXPECT_EQ(successes + failures, 0);
        finish(twitter->posts[0], nullptr);
        ASSERT_TRUE(waitForOutcome());
        settle();
        EXPECT_EQ(successes, c.facebookFails ? 0 : 1);
        EXPECT_EQ(failures, c.facebookFails ? 1 : 0);
    }
    Value sent = NSJSONSerialization::JSONObjectWithString(peer.requests().front().body);
    EXPECT_EQ(sent, Value(ValueDictionary{
                        {"referrals", ValueArray{Value(ValueDictionary{{"type", "email"}, {"id", "x@y.example"}}),
                                                 Value(ValueDictionary{{"type", "facebook"}, {"id", "fb1"}}),
                                                 Value(ValueDictionary{{"type", "twitter"}, {"id", "tweeter"}})}}}));
}

TEST_F(ReferralManagerTest, EmailOnlySucceedsOnceAndShowsTheBanner) {
    scriptReferralAnswer(R"({"referrals":[{"type":"email","id":"a@y.example"},{"type":"email","id":"b@y.example"}]})");
    manager->sendReferralToRecipients({"a@y.example", "b@y.example"}, KZReferralDestinationEmail);
    ASSERT_TRUE(waitForOutcome());
    settle();
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(failures, 0);
    auto banner = KZNotificationManager::sharedNotificationManager()->currentNotification();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->message(), NSLocalizedString("REFERRALMANAGER_SUCCESSFUL_INVITATION_SENT"));
    EXPECT_EQ(peer.requests().front().header("host").substr(0, 6), "users.");
}

TEST_F(ReferralManagerTest, AnUnreadableAnswerFailsAndTheBackgroundGetsALocalNotification) {
    auto application = UIApplication::sharedApplication();
    const std::size_t before = application->presentedLocalNotifications().size();
    for (const char* body : {"<html>", R"({"referrals":"x"})"}) {
        SCOPED_TRACE(body);
        failures = 0;
        application->setApplicationState(UIApplicationState::Background);
        scriptReferralAnswer(body);
        manager->sendReferralToRecipients({"a@y.example"}, KZReferralDestinationEmail);
        ASSERT_TRUE(waitForOutcome());
        settle();
        application->setApplicationState(UIApplicationState::Active);
        EXPECT_EQ(failures, 1);
        EXPECT_TRUE(failureAlertShown());
    }
    auto notices = application->presentedLocalNotifications();
    ASSERT_EQ(notices.size(), before + 2);
    EXPECT_EQ(notices.back()->alertBody(), NSLocalizedString("REFERRALMANAGER_FAILED_REFERRAL_MSG"));
}

TEST_F(ReferralManagerTest, AnswersByStatusAndEntryTypes) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        int successes, failures;
    } cases[] = {
        {"unknown entries only", 200, R"({"referrals":[{"type":"sms","id":"1"}]})", 0, 0},
        {"no entries", 200, R"({"referrals":[]})", 0, 0},
        {"unknown beside an e-mail", 200, R"({"referrals":[{"type":"sms","id":"1"},{"type":"email","id":"a@y.example"}]})", 1, 0},
        {"server error", 500, R"({"referrals":[{"type":"email","id":"a@y.example"}]})", 0, 1},
        {"not found", 404, "", 0, 1},
        {"refused", 403, R"({"error":"no"})", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        successes = failures = 0;
        peer.script("POST", "/v1/users/guid/referrals", LoopbackMediaAPIAnswer::json(c.status, c.body));
        // Counted before the batch goes, so that a request answered at once is not missed.
        const std::size_t requests = peer.requestCount();
        manager->sendReferralToRecipients({"a@y.example"}, KZReferralDestinationEmail);
        const bool silent = c.successes + c.failures == 0;
        if (silent) {
            // A later batch that succeeds shows that the silent one announced nothing in between.
            ASSERT_TRUE(runMainRunLoopUntil([&] { return peer.requestCount() > requests; }));
            scriptReferralAnswer(R"({"referrals":[{"type":"email","id":"a@y.example"}]})");
            manager->sendReferralToRecipients({"a@y.example"}, KZReferralDestinationEmail);
        }
        ASSERT_TRUE(waitForOutcome());
        settle();
        EXPECT_EQ(successes, silent ? 1 : c.successes);
        EXPECT_EQ(failures, c.failures);
    }
}

TEST_F(ReferralManagerTest, AFailedPostOfOneBatchDoesNotFailTheNext) {
    facebookManager.manager->meRecord = Value(ValueDictionary{{KZFacebookManagerKeyUserID, "fb1"}});
    scriptReferralAnswer(R"({"referrals":[{"type":"facebook","id":"fb1","referral_url":"https://r.example/1"}]})");
    manager->sendReferralToRecipients({}, KZReferralDestinationFacebook);
    ASSERT_TRUE(waitForPosts(1, 0));
    finish(facebook->posts[0], NSError::errorWithDomain("fb", 1));
    ASSERT_TRUE(waitForOutcome());
    settle();
    ASSERT_EQ(failures, 1);

    successes = failures = 0;
    scriptReferralAnswer(R"({"referrals":[{"type":"email","id":"a@y.example"}]})");
    manager->sendReferralToRecipients({"a@y.example"}, KZReferralDestinationEmail);
    ASSERT_TRUE(waitForOutcome());
    settle();
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(failures, 0);
}

}  // namespace
