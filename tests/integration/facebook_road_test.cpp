// Facebook's road end to end against the loopback Facebook peer: the Facebook device connects with write
// permission through the real manager (the login page and the publish-permission page answered through
// their redirects), the reloads fill the live sets, a link is posted with its privacy, the next start logs
// in silently from the cached token, and a logout in mid-reload leaves empty sets.

#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZUser.h"
#include "app/FacebookManager/KZFacebookManager.h"
#include "tests/support/facebook_manager_fixture.h"
#include "tests/support/stand_in_reachability.h"

namespace {

// Deriving from KZMediaLibrary lets install reach setSharedMediaLibrary by its bare name. The
// fixture passes its own library in SetUp and nullptr in TearDown, so no test leaves its library
// behind as the shared one.
struct RoadLibrary : KZMediaLibrary {
    static void install(std::shared_ptr<KZMediaLibrary> library) { setSharedMediaLibrary(std::move(library)); }
};

// SetUp leaves device empty: each test creates its own once the library is installed and the
// built-in device has stopped observing.
class FacebookRoad : public FacebookManagerFixture {
protected:
    void SetUp() override {
        FacebookManagerFixture::SetUp();
        writeFacebookFixtures(peer);
        library = KZMediaLibrary::init();
        ASSERT_TRUE(library);
        RoadLibrary::install(library);
        auto devices = KZDeviceManager::deviceManager();
        devices->rebuildDeviceCache();
        // The built-in device would react to the manager's notifications alongside the test's own
        // device. The cast gives null for another device type, and the step is then skipped.
        if (auto builtIn = std::dynamic_pointer_cast<KZFacebookDevice>(devices->facebookDevice())) builtIn->stopObservingNotifications();
    }
    void TearDown() override {
        // The device goes first, while what the base fixture set up is still in place.
        device.reset();
        FacebookManagerFixture::TearDown();
        RoadLibrary::install(nullptr);
    }
    // The tests compare this count with one taken earlier, so pages opened before that moment do
    // not matter.
    std::size_t pagesOpened() const { return UIApplication::sharedApplication()->openedExternalURLs().size(); }

    std::shared_ptr<KZMediaLibrary> library;
    std::shared_ptr<KZFacebookDevice> device;
};

TEST_F(FacebookRoad, ConnectWithWritePermissionReloadPostStartAgainAndLogOut) {
    device = KZFacebookDevice::create(standInInternetReachability());
    settle();
    EXPECT_EQ(device->state(), KZDeviceState_Reachable);  // no cached token: the silent connect did nothing

    // The device connects with write permission: login page, then the publish-permission page.
    NSErrorPtr connectError;
    // The completion writes to these locals by reference, so they have to outlive the drain that
    // waits for it.
    bool connected = false;
    std::size_t pages = pagesOpened();
    device->connectWithOptions({{KZFacebookDeviceConnectRequestWritePermissions, Value(true)}},
                               [&](const KZDevicePtr&, const NSErrorPtr& error) {
                                   connectError = error;
                                   connected = true;
                               });
    // One new page means the login page is up and can be answered; the publish-permission page
    // makes it two.
    ASSERT_TRUE(drainMainUntil([&] { return pagesOpened() == pages + 1; }));
    ASSERT_TRUE(answerLoginPage());
    ASSERT_TRUE(drainMainUntil([&] { return pagesOpened() == pages + 2; }));
    EXPECT_NE(lastOpenedURL().find("publish_stream"), std::string::npos);
    // Set between the two answers, so the login page gets the peer's earlier answer and the
    // publish-permission page gets write-token. The link post and the next start are both checked
    // against this token.
    peer.setLoginAnswer("write-token", "publish_stream,video_upload");
    ASSERT_TRUE(answerLoginPage());
    ASSERT_TRUE(drainMainUntil([&] { return connected; }));
    EXPECT_FALSE(connectError);
    EXPECT_EQ(device->state(), KZDeviceState_Connected);
    EXPECT_TRUE(device->hasWritePermissions());
    EXPECT_EQ(device->currentUser()->guid(), "1");

    // The reloads of the device's groups.
    manager->reload(KZFacebookReloadKeySharedVideoLinks | KZFacebookReloadKeyUploadedVideos | KZFacebookReloadKeyLikedVideos);
    ASSERT_TRUE(waitFor(KZFacebookDidReloadSharedVideoLinksNotification));
    ASSERT_TRUE(waitFor(KZFacebookDidReloadUploadedVideosNotification));
    ASSERT_TRUE(waitFor(KZFacebookDidReloadLikedVideosNotification));
    EXPECT_EQ(manager->videoLinksSharedByFriends().count(), 2u);
    EXPECT_EQ(manager->myUploadedVideos().count(), 1u);
    EXPECT_EQ(manager->videosLikedByFriends().count(), 1u);
    EXPECT_EQ(manager->friendsWithVideos().count(), 3u);

    // A link post with the privacy of a share policy.
    bool posted = false;
    // posted turns true on an id without an error, so a failed post shows as the wait below
    // running out.
    manager->publishLink(NSURL::URLWithString("https://mirovo.tv/share/abc"), {{KZFacebookManagerKeyShareLinkMessage, Value("Hi")}},
                         KZFacebookManager::facebookPrivacyLevelFromSharePolicy(3),
                         [&](const std::optional<std::string>& id, const NSErrorPtr& error) { posted = id && !error; });
    ASSERT_TRUE(drainMainUntil([&] { return posted; }));
    // Share policy 3 has to reach the peer as FRIENDS_OF_FRIENDS. Both checks read the last graph
    // request, so they need the post to be the latest one.
    EXPECT_EQ(peer.graphRequests().back().parameters["privacy"], R"({"value":"FRIENDS_OF_FRIENDS"})");
    EXPECT_EQ(peer.graphRequests().back().accessToken, "write-token");

    // The next start: a new manager and device log in silently from the cached token.
    device->stopObservingNotifications();
    device.reset();
    // With no active session left over, the login below has to come from the cached token.
    FBSession::setActiveSession(nullptr);
    NSNotificationCenter::defaultCenter().removeObserver(this);
    manager = std::make_shared<KZFacebookManager>();
    // create takes a reachability but no manager, so the new manager is made the shared one before
    // the device exists.
    KZFacebookManager::setSharedManager(manager);
    // Notifications of the first session would satisfy the waits below at once, and its
    // shared-links reload would spoil the count of 0 after the logout.
    notifications.clear();
    // The observer is bound to one manager, so the new manager needs its own. It is added before
    // the device is created, because creation starts the silent login.
    NSNotificationCenter::defaultCenter().addObserver(this, "", Value(manager), [this](const NSNotification& note) {
        notifications.push_back({note.name, note.userInfo});
    });
    pages = pagesOpened();
    device = KZFacebookDevice::create(standInInternetReachability());
    ASSERT_TRUE(waitFor(KZFacebookDidLoginNotification));
    ASSERT_TRUE(waitFor(KZFacebookDidReloadOtherDataNotification));
    // An unchanged count shows that the login was silent: no page was opened.
    EXPECT_EQ(pagesOpened(), pages);
    EXPECT_EQ(manager->accessToken(), "write-token");
    EXPECT_TRUE(device->hasWritePermissions());

    // Logout in mid-reload leaves empty sets, and the late answers change nothing.
    peer.holdAnswers(true);
    // Three reload keys are expected to make three requests: with 10 counted here, the wait below
    // ends at 13.
    const std::size_t before = peer.peer().requestCount();
    manager->reload(KZFacebookReloadKeySharedVideoLinks | KZFacebookReloadKeyUploadedVideos | KZFacebookReloadKeyLikedVideos);
    // Logging out before the requests have reached the peer would not test a logout in mid-reload.
    ASSERT_TRUE(peer.peer().waitForRequests(before + 3));
    manager->logout();
    releaseHeldAnswersAfter(before + 3);
    ASSERT_TRUE(waitFor(KZFacebookDidLogoutNotification));
    // Gives the released answers time to arrive; without it the checks below could pass merely by
    // running too early.
    settle();
    EXPECT_EQ(count(KZFacebookDidReloadSharedVideoLinksNotification), 0u);
    EXPECT_EQ(manager->videoLinksSharedByFriends(), Value(ValueArray{}));
    EXPECT_EQ(manager->myUploadedVideos(), Value(ValueArray{}));
    EXPECT_EQ(manager->videosLikedByFriends(), Value(ValueArray{}));
    EXPECT_EQ(manager->friends(), Value(ValueDictionary{}));
    // The logout also has to end the silent login that the second start relied on.
    EXPECT_FALSE(manager->canLogInSilentlyWithReadPermissions(KZFacebookManager::defaultReadPermissions()));
}

// Takes the same two pages as the first test, but the second is refused: the completion gets the
// error, while the login made on the first page stands.
TEST_F(FacebookRoad, ARefusedWritePermissionAnswersCode2AndTheDeviceStillConnects) {
    device = KZFacebookDevice::create(standInInternetReachability());
    settle();
    NSErrorPtr connectError;
    bool answered = false;
    const std::size_t pages = pagesOpened();
    device->connectWithOptions({{KZFacebookDeviceConnectRequestWritePermissions, Value(true)}},
                               [&](const KZDevicePtr&, const NSErrorPtr& error) {
                                   connectError = error;
                                   answered = true;
                               });
    ASSERT_TRUE(drainMainUntil([&] { return pagesOpened() == pages + 1; }));
    ASSERT_TRUE(answerLoginPage());
    ASSERT_TRUE(drainMainUntil([&] { return pagesOpened() == pages + 2; }));
    // Changed after the login page was answered, so the refusal falls on the publish-permission
    // page alone.
    peer.setLoginAnswer("", "");  // the publish-permission page is refused
    ASSERT_TRUE(answerLoginPage());
    ASSERT_TRUE(drainMainUntil([&] { return answered; }));
    ASSERT_TRUE(connectError);
    EXPECT_EQ(connectError->code(), KZFacebookDeviceConnectWriteAuthFailedErrorCode);
    // The state is waited for separately, since the completion may bring its error before the
    // device reaches Connected.
    ASSERT_TRUE(drainMainUntil([&] { return device->state() == KZDeviceState_Connected; }));
    EXPECT_FALSE(device->hasWritePermissions());
    EXPECT_TRUE(manager->isLoggedIn());
}

}  // namespace
