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
#include "platform/uikit/ui_application.h"
#include "tests/support/loopback_facebook_peer.h"
#include "tests/support/temporary_home.h"

inline const char* const kFacebookTestAppID = "4242";

// The answers of a signed-in user "1" with friends "2", "3" and "4": links shared by friends (a video in
// capitals, a link to a shared cloud address, an other link, a photo, a row without media), uploaded and
// tagged videos with their formats, like pages of friend "2" and of the user, and the liked objects.
inline void writeFacebookFixtures(LoopbackFacebookPeer& peer) {
    peer.setQueryAnswer(KZFacebookManager::userDataQueryForUser("me()"),
                        R"([{"uid": 1, "name": "Me Myself", "email": "me@example.com", "pic_square": "https://img.example/me.jpg"}])");
    peer.setQueryAnswer(KZFacebookManager::friendListQueryForUser("me()"), R"([{"uid": "2", "name": "Ann"}, {"uid": 3, "name": "Bob"},
                                                               {"uid": "4", "name": "Cy"}, {"name": "no id"}])");
    peer.setQueryAnswer("SELECT app_id, display_name, namespace FROM application WHERE app_id = 4242",
                        R"([{"app_id": 4242, "display_name": "Mirovo", "namespace": "mirovo"}])");
    peer.setQueryAnswer(KZFacebookManager::sharedLinksQueryForAllFriendsOfUser("me()", 1000), R"([
        {"post_id": "2_1", "source_id": 2, "likes": {"count": 3},
         "attachment": {"href": "https://www.facebook.com/video/1", "media": [{"type": "VIDEO", "src": "https://img.example/l1.jpg"}]}},
        {"post_id": "3_1", "source_id": "3", "attachment": {"href": "https://mirovo.tv/share/abc", "media": [{"type": "link"}]}},
        {"post_id": "3_2", "source_id": "3", "attachment": {"href": "https://example.org/page", "media": [{"type": "link"}]}},
        {"post_id": "3_3", "source_id": "3", "attachment": {"href": "https://example.org/p.jpg", "media": [{"type": "photo"}]}},
        {"post_id": "3_4", "source_id": "3", "attachment": {"href": "https://example.org/none"}}])");
    peer.setQueryAnswer(KZFacebookManager::uploadedVideosQueryForUser("me()"), R"([{"vid": 11, "owner": 1, "title": "Mine", "length": 12.5}])");
    peer.setQueryAnswer(KZFacebookManager::uploadedVideosQueryForAllFriendsOfUser("me()"), R"([{"vid": "12", "owner": "2"}])");
    peer.setQueryAnswer(KZFacebookManager::taggedVideosQueryForUser("me()"),
                        R"([{"vid": "13", "owner": "4"}, {"vid": "11", "owner": "1", "title": "Tagged copy"}])");
    peer.setPathAnswer("?ids=11,13,12&fields=id,format", R"({"11": {"format": [
        {"width": 130, "height": 73, "picture": "https://img.example/11s.jpg"},
        {"width": 480, "height": 270, "picture": "https://img.example/11.jpg"},
        {"width": "wide", "height": 1, "picture": "https://img.example/bad.jpg"}]}, "13": {"format": []}})");
    peer.setPathAnswer("2/og.likes?offset=0&limit=50", R"({"data": [
        {"from": {"id": "2", "name": "Ann"}, "data": {"object": {"id": "500", "type": "VIDEO.MOVIE", "url": "https://v.example/500"}}},
        {"from": {"id": "2"}, "data": {"object": {"id": "501", "type": "music.song"}}}]})");
    peer.setPathAnswer("me/og.likes?offset=0&limit=50",
                       R"({"data": [{"from": {"id": "1"}, "data": {"object": {"id": "502", "type": "video.other"}}}]})");
    peer.setPathAnswer("?ids=500,502", R"({"500": {"id": "500", "description": "A film", "video": {"url": "https://v.example/500.mp4"}},
                                          "502": {"id": "502", "type": "video.other"}})");
}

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
        // The desktop's opener takes the login page; the test answers it.
        UIApplication::sharedApplication()->setExternalURLHandler([](const NSURL&) { return true; });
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
