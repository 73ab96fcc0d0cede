#pragma once

// A Facebook manager against the loopback Facebook peer on a temporary home: the client's hosts and
// app id point at the peer, the manager is the shared one, and its notifications are recorded.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/FacebookManager/KZFacebookManager.h"
#include "platform/device/ac_account_store.h"
#include "platform/dispatch/test_support.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/services/facebook_session.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/loopback_facebook_peer.h"
#include "tests/support/temporary_home.h"

inline const char* const kFacebookTestAppID = "4242";

struct RecordedFacebookNotification {
    std::string name;
    ValueDictionary userInfo;
    NSErrorPtr error() const {
        auto found = userInfo.find(KZFacebookManagerNotificationErrorKey);
        return found == userInfo.end() ? nullptr : found->second.asObjectOf<NSError>();
    }
};

class FacebookManagerFixture : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        peer.installHostSettings();
        NSUserDefaults::standardUserDefaults()->setObject(Value(kFacebookTestAppID), FacebookAppIDKey);
        ACAccountStore::resetRecords();
        FBSession::setActiveSession(nullptr);
        manager = std::make_shared<KZFacebookManager>();
        KZFacebookManager::setSharedManager(manager);
        NSNotificationCenter::defaultCenter().addObserver(this, "", Value(manager), [this](const NSNotification& note) {
            notifications.push_back({note.name, note.userInfo});
        });
    }
    void TearDown() override {
        NSNotificationCenter::defaultCenter().removeObserver(this);
        if (manager->isLoggedIn()) manager->logout();
        for (int i = 0; i < 3; ++i) DispatchQueue::drainMainQueue();
        KZFacebookManager::setSharedManager(nullptr);
        FBSession::setActiveSession(nullptr);
    }

    std::size_t count(const std::string& name) const {
        std::size_t n = 0;
        for (const auto& note : notifications) n += note.name == name;
        return n;
    }
    const RecordedFacebookNotification* last(const std::string& name) const {
        for (auto it = notifications.rbegin(); it != notifications.rend(); ++it) {
            if (it->name == name) return &*it;
        }
        return nullptr;
    }
    bool waitFor(const std::string& name, std::size_t times = 1) {
        return drainMainUntil([&] { return count(name) >= times; });
    }
    // Lets the main queue run what is scheduled, a few rounds.
    static void settle() {
        for (int i = 0; i < 5; ++i) DispatchQueue::drainMainQueue();
    }
    // Once the peer has this many requests in all, answers stop being held and the held ones go.
    void releaseHeldAnswersAfter(std::size_t requests) {
        ASSERT_TRUE(peer.peer().waitForRequests(requests));
        peer.holdAnswers(false);
        peer.releaseAnswers();
    }
    // The last URL the app asked the system to open.
    static std::string lastOpenedURL() {
        auto opened = UIApplication::sharedApplication()->openedExternalURLs();
        return opened.empty() ? std::string() : opened.back().absoluteString();
    }
    // Answers the login page the client opened through the peer's redirect.
    bool answerLoginPage() {
        const std::string redirect = peer.redirectForLoginURL(lastOpenedURL());
        return !redirect.empty() && manager->handleOpenURL(NSURL::URLWithString(redirect));
    }
    // An interactive login through the login page, up to the end of the first other-data reload.
    void logIn() {
        manager->loginWithReadPermissions(KZFacebookManager::defaultReadPermissions(), false);
        ASSERT_TRUE(drainMainUntil([] { return lastOpenedURL().find("/dialog/oauth") != std::string::npos; }));
        ASSERT_TRUE(answerLoginPage());
        ASSERT_TRUE(waitFor(KZFacebookDidLoginNotification));
        ASSERT_TRUE(drainMainUntil([&] {
            return count(KZFacebookDidReloadOtherDataNotification) + count(KZFacebookReloadOtherDataFailedNotification) > 0;
        }));
    }

    TemporaryHome home{"facebook-manager"};
    LoopbackFacebookPeer peer;
    std::shared_ptr<KZFacebookManager> manager;
    std::vector<RecordedFacebookNotification> notifications;
};
