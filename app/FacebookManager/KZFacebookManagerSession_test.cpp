#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/FacebookManager/KZFacebookManager.h"
#include "platform/foundation/file_io.h"
#include "platform/foundation/protected_credential_store.h"
#include "platform/uikit/ui_device.h"
#include "tests/support/facebook_manager_fixture.h"

namespace {

using FacebookSessionTest = FacebookManagerFixture;

std::size_t openedURLCount() { return UIApplication::sharedApplication()->openedExternalURLs().size(); }

void writeTwoSystemAccounts(bool granted) {
    ACAccountStore::writeSettings(Value(ValueDictionary{
        {"facebook", Value(ValueDictionary{{"accounts", Value(ValueArray{Value(ValueDictionary{{"identifier", Value("sys-1")}}),
                                                                         Value(ValueDictionary{{"identifier", Value("sys-2")}})})},
                                          {"accessGranted", Value(granted)}})}}));
    ACAccountStore::setCredentialTokenForAccount("sys-1", "system-token");
}

TEST_F(FacebookSessionTest, ASilentLoginWithoutACachedTokenDoesNothing) {
    const std::size_t opened = openedURLCount();
    EXPECT_FALSE(manager->canLogInSilentlyWithReadPermissions(KZFacebookManager::defaultReadPermissions()));
    manager->loginWithReadPermissions(KZFacebookManager::defaultReadPermissions(), true);
    settle();
    EXPECT_TRUE(notifications.empty());
    EXPECT_FALSE(FBSession::activeSession());
    EXPECT_EQ(openedURLCount(), opened);
    EXPECT_FALSE(manager->accessToken());
    EXPECT_TRUE(manager->hasPermissions({}));
    EXPECT_FALSE(manager->hasPermissions({"email"}));
}

TEST_F(FacebookSessionTest, TheLoginPageRedirectOpensTheSessionAndTheNextStartLogsInSilently) {
    peer.setLoginAnswer("page-token-1", "email,user_videos");
    logIn();
    const std::string page = lastOpenedURL();
    EXPECT_EQ(page.find(peer.baseURL() + "/dialog/oauth?client_id=4242&redirect_uri=fb4242mirovo%3A%2F%2Fauthorize"), 0u) << page;
    EXPECT_NE(page.find("&state="), std::string::npos);
    EXPECT_TRUE(manager->isLoggedIn());
    EXPECT_EQ(manager->accessToken(), "page-token-1");
    EXPECT_TRUE(manager->hasPermissions({"email"}));
    EXPECT_FALSE(manager->hasDefaultWritePermissions());
    EXPECT_EQ(count(KZFacebookDidLoginNotification), 1u);
    // The login starts the other-data reload, sent with the new token.
    auto requests = peer.graphRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().accessToken, "page-token-1");

    // The token is cached only in the protected store, a file of the user alone.
    struct stat info {};
    ASSERT_EQ(stat(ProtectedCredentialStore::storeFilePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto defaults = readFileContents(home.defaultsFilePath());
    if (defaults) {
        EXPECT_EQ(std::string(defaults->begin(), defaults->end()).find("page-token-1"), std::string::npos);
    }

    // The next start: a new manager and no active session.
    FBSession::setActiveSession(nullptr);
    auto next = std::make_shared<KZFacebookManager>();
    KZFacebookManager::setSharedManager(next);
    EXPECT_TRUE(next->canLogInSilentlyWithReadPermissions(KZFacebookManager::defaultReadPermissions()));
    EXPECT_FALSE(next->accessToken());  // cached, not open
    const std::size_t opened = openedURLCount();
    bool loggedIn = false;
    NSNotificationCenter::defaultCenter().addObserver(&loggedIn, KZFacebookDidLoginNotification, Value(next),
                                                      [&](const NSNotification&) { loggedIn = true; });
    next->loginWithReadPermissions(KZFacebookManager::defaultReadPermissions(), true);
    ASSERT_TRUE(drainMainUntil([&] { return loggedIn; }));
    NSNotificationCenter::defaultCenter().removeObserver(&loggedIn);
    EXPECT_EQ(openedURLCount(), opened);
    EXPECT_EQ(next->accessToken(), "page-token-1");
    manager = next;
}

TEST_F(FacebookSessionTest, ARedirectWithAnotherStateOrSchemeIsNotTaken) {
    manager->loginWithReadPermissions(KZFacebookManager::defaultReadPermissions());
    const std::string redirect = peer.redirectForLoginURL(lastOpenedURL());
    ASSERT_FALSE(redirect.empty());
    const std::string forged = redirect.substr(0, redirect.find("&state=")) + "&state=forged";
    EXPECT_FALSE(manager->handleOpenURL(NSURL::URLWithString(forged)));
    EXPECT_FALSE(manager->handleOpenURL(NSURL::URLWithString("fb9999://authorize#access_token=x&state=forged")));
    settle();
    EXPECT_FALSE(manager->isLoggedIn());
    EXPECT_TRUE(manager->handleOpenURL(NSURL::URLWithString(redirect)));
    EXPECT_TRUE(manager->isLoggedIn());
    // An answer is taken once.
    EXPECT_FALSE(manager->handleOpenURL(NSURL::URLWithString(redirect)));
}

TEST_F(FacebookSessionTest, ARefusedLoginPageFailsTheLogin) {
    peer.setLoginAnswer("", "");
    manager->loginWithReadPermissions(KZFacebookManager::defaultReadPermissions());
    ASSERT_TRUE(answerLoginPage());
    ASSERT_TRUE(waitFor(KZFacebookLoginFailedNotification));
    EXPECT_FALSE(manager->isLoggedIn());
    EXPECT_EQ(count(KZFacebookDidLoginNotification), 0u);
}

TEST_F(FacebookSessionTest, ALoginPageThatNoProgramOpensFailsTheLogin) {
    UIApplication::sharedApplication()->setExternalURLHandler([](const NSURL&) { return false; });
    const std::size_t opened = openedURLCount();
    manager->loginWithReadPermissions(KZFacebookManager::defaultReadPermissions());
    ASSERT_TRUE(waitFor(KZFacebookLoginFailedNotification));
    EXPECT_EQ(openedURLCount(), opened + 1);
    EXPECT_FALSE(manager->isLoggedIn());
    EXPECT_EQ(count(KZFacebookDidLoginNotification), 0u);
}

TEST_F(FacebookSessionTest, SystemAccountsAreRenewedBeforeTheLoginAndOpenTheSession) {
    writeTwoSystemAccounts(true);
    manager->loginWithReadPermissions(KZFacebookManager::defaultReadPermissions());
    // The login waits for both renewals.
    EXPECT_FALSE(FBSession::activeSession());
    ASSERT_TRUE(waitFor(KZFacebookDidLoginNotification));
    EXPECT_EQ(ACAccountStore::recordedRenewals(), (std::vector<std::string>{"sys-1", "sys-2"}));
    ASSERT_EQ(ACAccountStore::recordedAccessRequests().size(), 1u);
    EXPECT_EQ(ACAccountStore::recordedAccessRequests()[0].at(ACFacebookAppIdKey), Value("4242"));
    EXPECT_EQ(manager->accessToken(), "system-token");
}

TEST_F(FacebookSessionTest, BelowSixOrWithoutAccountsTheLoginStartsAtOnce) {
    for (bool oldSystem : {true, false}) {
        SCOPED_TRACE(oldSystem);
        if (oldSystem) {
            writeTwoSystemAccounts(true);
            NSUserDefaults::standardUserDefaults()->setObject(Value("5.1"), UIDeviceSystemVersionKey);
        } else {
            ACAccountStore::writeSettings(Value(ValueDictionary{}));
            NSUserDefaults::standardUserDefaults()->setObject(Value("7.1"), UIDeviceSystemVersionKey);
        }
        ACAccountStore::resetRecords();
        manager->loginWithReadPermissions(KZFacebookManager::defaultReadPermissions());
        EXPECT_TRUE(FBSession::activeSession());
        EXPECT_TRUE(ACAccountStore::recordedRenewals().empty());
        FBSession::setActiveSession(nullptr);
    }
}

TEST_F(FacebookSessionTest, ARefusingSystemAccountFailsTheLogin) {
    writeTwoSystemAccounts(false);
    manager->loginWithReadPermissions(KZFacebookManager::defaultReadPermissions());
    ASSERT_TRUE(waitFor(KZFacebookLoginFailedNotification));
    EXPECT_FALSE(manager->isLoggedIn());
}

TEST_F(FacebookSessionTest, PublishPermissions) {
    manager->reauthorizeWithWritePermissions(KZFacebookManager::defaultWritePermissions());
    settle();
    EXPECT_TRUE(notifications.empty());  // logged out: nothing

    logIn();
    const std::size_t opened = openedURLCount();
    manager->reauthorizeWithWritePermissions(KZFacebookManager::defaultWritePermissions());
    ASSERT_EQ(openedURLCount(), opened + 1);
    EXPECT_NE(lastOpenedURL().find("scope=publish_stream%2Cvideo_upload"), std::string::npos) << lastOpenedURL();
    peer.setLoginAnswer("write-token", "publish_stream,video_upload");
    ASSERT_TRUE(answerLoginPage());
    ASSERT_TRUE(waitFor(KZFacebookDidAuthorizeWritingNotification));
    EXPECT_TRUE(manager->hasDefaultWritePermissions());
    EXPECT_EQ(manager->accessToken(), "write-token");
    // The new token is no second login, and starts no reload.
    settle();
    EXPECT_EQ(count(KZFacebookDidLoginNotification), 1u);
    EXPECT_EQ(count(KZFacebookDidReloadOtherDataNotification), 1u);

    // Held permissions answer after the call returned.
    manager->reauthorizeWithWritePermissions(KZFacebookManager::defaultWritePermissions());
    EXPECT_EQ(count(KZFacebookDidAuthorizeWritingNotification), 1u);
    ASSERT_TRUE(waitFor(KZFacebookDidAuthorizeWritingNotification, 2));

    // Declined permissions fail with the error.
    manager->reauthorizeWithWritePermissions({"publish_actions"});
    peer.setLoginAnswer("write-token-2", "publish_stream");
    ASSERT_TRUE(answerLoginPage());
    ASSERT_TRUE(waitFor(KZFacebookAuthorizeWritingFailedNotification));
    EXPECT_TRUE(last(KZFacebookAuthorizeWritingFailedNotification)->error());
}

TEST_F(FacebookSessionTest, ATokenRefreshPostsNoSecondLogin) {
    logIn();
    FBSession::activeSession()->extendAccessToken("refreshed", std::nullopt);
    settle();
    EXPECT_EQ(manager->accessToken(), "refreshed");
    EXPECT_EQ(count(KZFacebookDidLoginNotification), 1u);
    EXPECT_FALSE(manager->isReloadingOtherData());
}

TEST_F(FacebookSessionTest, AnEndingTokenIsRefreshedWhenTheAppBecomesActiveWithoutASecondLogin) {
    peer.setLoginAnswer("short-lived", "", 7200);
    logIn();
    manager->handleAppDidBecomeActive();
    ASSERT_TRUE(drainMainUntil([&] { return manager->accessToken() == std::optional<std::string>("short-lived-refreshed"); }));
    EXPECT_EQ(peer.exchangedTokens(), std::vector<std::string>{"short-lived"});
    settle();
    EXPECT_EQ(count(KZFacebookDidLoginNotification), 1u);
    EXPECT_EQ(count(KZFacebookDidReloadOtherDataNotification), 1u);
    // A token with months left is kept.
    manager->handleAppDidBecomeActive();
    ASSERT_TRUE(drainMainUntil([&] { return peer.activityReports() == 2; }));
    EXPECT_EQ(peer.exchangedTokens().size(), 1u);
}

TEST_F(FacebookSessionTest, LogoutEmptiesTheSetsAndForgetsTheToken) {
    logIn();
    EXPECT_TRUE(manager->me().isDictionary());
    manager->logout();
    ASSERT_TRUE(waitFor(KZFacebookDidLogoutNotification));
    EXPECT_FALSE(manager->isLoggedIn());
    EXPECT_FALSE(manager->accessToken());
    for (const Value& set : {manager->me(), manager->friends(), manager->friendsWithVideos(), manager->applicationInfo()})
        EXPECT_EQ(set, Value(ValueDictionary{}));
    for (const Value& set : {manager->videoLinksSharedByFriends(), manager->myUploadedVideos(), manager->myTaggedVideos(),
                             manager->mySharedVideoLinks(), manager->videosUploadedByFriends(), manager->myLikedVideos(),
                             manager->videosLikedByFriends()})
        EXPECT_EQ(set, Value(ValueArray{}));
    EXPECT_FALSE(manager->isReloading());
    EXPECT_FALSE(manager->canLogInSilentlyWithReadPermissions(KZFacebookManager::defaultReadPermissions()));
}

TEST_F(FacebookSessionTest, TheAppActivationIsReportedOnce) {
    manager->handleAppDidBecomeActive();
    ASSERT_TRUE(drainMainUntil([&] { return peer.activityReports() == 1; }));
    const auto requests = peer.peer().requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().path, "/4242/activities");
    EXPECT_EQ(requests.back().method, "POST");
}

}  // namespace
