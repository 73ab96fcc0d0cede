/*
 * Drives the cast controller on the main thread against a scripted receiver peer, then checks the
 * messages the peer got, the notifications posted and the state the controller mirrors. The
 * fixture gives a test its own controller, peer and receiver, while the media library is shared by
 * the whole suite. A typical test stores an item, selects the receiver, waits for the session to
 * be ready and hands the item over; the controller then either sends a LOAD message or attaches to
 * what the receiver holds. Answers arrive through the main run loop, so a test has to turn it
 * until a condition holds before it reads the result or scripts the next state. The last test
 * stands outside the fixture and checks when a controller can be created at all.
 */
#include "app/ChromeCast/KZChromeCastController.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/ApplicationSupport/KZBackgroundTaskManager.h"
#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaPropertyPredicate.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/AssetLibrary/media_test_devices.h"
#include "app/ChromeCast/chromecast_test_support.h"
#include "app/Device/KZCloudDevice.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_application.h"

namespace {

// Discovery stays silent: the tests select receivers themselves.
class SilentCastDeviceManager : public CastDeviceManager {
public:
    SilentCastDeviceManager() : CastDeviceManager(std::make_shared<CastContext>("test")) {}
    // Scanning is only a flag here: start and stop set it and isScanning() reports it, so the
    // controller sees a consistent answer although nothing is searched for.
    void startScan() override { scanning_ = true; }
    void stopScan() override { scanning_ = false; }
    bool isScanning() const override { return scanning_; }

private:
    bool scanning_ = false;
};

// Every notification the controller posts, by name, with its user info.
struct ControllerNotes {
    std::vector<std::pair<std::string, ValueDictionary>> posted;
    // The observer is registered under this object's address and its lambda writes to this object,
    // so the destructor has to remove it before the memory goes away. A recorder hears only what
    // is posted during its own lifetime.
    ControllerNotes() {
        NSNotificationCenter::defaultCenter().addObserver(this, "", Value(), [this](const NSNotification& note) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test: a name that merely contains the prefix further on is left out.
            if (note.name.rfind("KZChromeCast", 0) == 0) posted.emplace_back(note.name, note.userInfo);
        });
    }
    ~ControllerNotes() { NSNotificationCenter::defaultCenter().removeObserver(this); }
    // Gives copies of the user infos in the order posted, so back() is the latest and a result
    // kept in a variable survives a later posted.clear(). With no match the result is empty.
    std::vector<ValueDictionary> named(const std::string& name) const {
        std::vector<ValueDictionary> found;
        for (const auto& [n, info] : posted)
            if (n == name) found.push_back(info);
        return found;
    }
};

// Stands for a cast engine. Registering one changes what the controller does after a load, since
// it then leaves starting playback to the engine.
class CountingCastPlayer : public KZChromeCastPlayer {
public:
    void shutdown() override { ++shutdowns; }
    int shutdowns = 0;
};

}  // namespace

class KZChromeCastControllerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Comes first because the library's main queue context and the controller are used from
        // this thread, which the queue code has to know as the main one.
        DispatchQueue::markMainThread();
        library_ = KZMediaLibrary::init();
    }
    static void TearDownTestSuite() { library_.reset(); }

    void SetUp() override {
        // Has to be set before create() below, which gives no controller while this setting is 0.
        NSUserDefaults::standardUserDefaults()->setInteger(1, "chromecastReceiver");
        // The identifier matches the source_device_id that the web video cases send, which is how
        // such content finds its way to this device.
        web_ = devices_.add(std::make_shared<media_test::StandInWebVideoDevice>("web-device"));
        KZChromeCastController::Environment environment;
        environment.makeDeviceManager = [] {
            return KZChromeDeviceManager::createWithDeviceManager(std::make_shared<SilentCastDeviceManager>());
        };
        // The deviceManager member stays empty, so the controller takes the app's own, the same
        // one that storeItem() asks for the local device and that the sign-out test asks for the
        // cloud device.
        environment.mediaLibrary = [] { return library_; };
        // Made directly and not through the shared instance, so selection, active item and
        // mirrored state start afresh with the test.
        controller_ = KZChromeCastController::create(environment);
        ASSERT_TRUE(controller_);
        receiver_ = chromecast_test::receiverFor(peer_);
    }
    // Deselecting moves a live session into shutDownSessions(), and the wait lets it finish its
    // closing exchange while the peer still exists.
    void TearDown() override {
        if (controller_) controller_->setSelectedChromeCastDevice(nullptr);
        runMainRunLoopUntil([&] { return controller_->shutDownSessions().empty(); });
    }

    // A library video of this phone (or of the device named).
    static std::shared_ptr<KZMediaItem> storeItem(const std::string& id, const std::string& title,
                                                  bool withGlobalId = true, std::string deviceID = "") {
        // An empty device means this phone. The sign-out test passes the cloud device's identifier
        // instead, which makes the item a cloud video.
        if (deviceID.empty()) deviceID = KZDeviceManager::deviceManager()->localDevice()->identifier();
        auto object = library_->mainQueueContext()->insertNewObjectForEntityForName("MediaItem");
        ValueDictionary properties{{KZMediaItemPropertyPersistentID, Value(id)},
                                   {KZMediaItemPropertyDeviceID, Value(deviceID)},
                                   {KZMediaItemPropertyTitle, Value(title)},
                                   {KZMediaItemPropertyMediaType, Value(0x0100)},
                                   {KZMediaItemPropertyVideoWidth, Value(640)},
                                   {KZMediaItemPropertyVideoHeight, Value(360)}};
        // The global id is derived from the persistent one: "clip-1" gets "g-clip-1". Without the
        // flag the key is left out altogether, not stored as an empty text.
        if (withGlobalId) properties[KZMediaItemPropertyGlobalPersistentID] = Value("g-" + id);
        KZMediaItemCD::setPropertiesInManagedObject(properties, object);
        EXPECT_TRUE(library_->mainQueueContext()->save());
        NSErrorPtr error;
        // The item is read back through a library query, so the tests hold what the library itself
        // hands out and not the managed object just filled in. The result is null when the query
        // fails, finds nothing or yields another kind of object.
        auto found = library_->executeQuery(KZMediaQuery({KZMediaPropertyPredicate::predicateWithValue(Value(id), KZMediaItemPropertyPersistentID)}), &error);
        return found && !found->empty() ? std::dynamic_pointer_cast<KZMediaItem>(found->front()) : nullptr;
    }

    // What the receiver would hold after this phone cast the item.
    Value contentInfoOf(const std::shared_ptr<KZMediaItem>& item) { return controller_->contentInfoForMediaItem(*item, 1); }

    // Returns false when the session does not become ready in time, so callers wrap it in
    // ASSERT_TRUE and stop there instead of failing later on for a less clear reason.
    bool selectAndWaitReady() {
        controller_->setSelectedChromeCastDevice(receiver_);
        return runMainRunLoopUntil([&] { return controller_->isSessionReady(); });
    }

    // Hands the item to the controller as the player screen and the cast engine do.
    void loadItem(const std::shared_ptr<KZMediaItem>& item, bool force, std::vector<bool>* loaded,
                  KZChromeSession::LoadToken* token = nullptr) {
        // The item, the force flag and the address together describe the load, so they are in
        // place before loadWhenReadyWithCompletion() asks for it.
        controller_->setMediaItemToLoad(item, 1);
        controller_->setForceNextLoad(force);
        // The address is built from the persistent id, so "clip-2" ends in "clip-2.mp4". Tests
        // that script a receiver already holding an item repeat this exact form, because attaching
        // depends on the two addresses being equal.
        controller_->setUrlToLoad(NSURL::URLWithString("http://127.0.0.1:9/" + item->persistentId().stringValue() + ".mp4"));
        // The token is stored only when the caller wants it. The second completion appends its
        // result, so a size of 1 means one answer has come and the element tells whether it was a
        // success.
        controller_->loadWhenReadyWithCompletion([token](KZChromeSession::LoadToken t) { if (token) *token = t; },
                                                 [loaded](bool ok) { loaded->push_back(ok); });
    }

    static std::shared_ptr<KZMediaLibrary> library_;
    media_test::DeviceRegistration devices_;
    std::shared_ptr<media_test::StandInWebVideoDevice> web_;
    // Declared before controller_, and members are destroyed in reverse order, so the peer
    // outlives the controller that talks to it.
    CastReceiverPeer peer_;
    KZChromeCastControllerPtr controller_;
    KZChromeDevicePtr receiver_;
};

std::shared_ptr<KZMediaLibrary> KZChromeCastControllerTest::library_;


TEST_F(KZChromeCastControllerTest, SelectionPostsAroundTheChangeAndSwitchingReconnectsWithADisconnectIntent) {
    ControllerNotes notes;
    controller_->setSelectedChromeCastDevice(nullptr);
    EXPECT_TRUE(notes.posted.empty()) << "selecting the selected (none) posts nothing";

    ASSERT_TRUE(selectAndWaitReady());
    EXPECT_TRUE(controller_->isChromeCasting());
    ASSERT_EQ(notes.named(KZChromeCastSelectedDeviceWillChangeNotification).size(), 1u);
    // Nothing was selected before, so there is no old position to report and the key is absent. On
    // the switch further down it is present with 0.0, because a receiver was selected but had
    // played nothing.
    EXPECT_EQ(notes.named(KZChromeCastSelectedDeviceWillChangeNotification)[0].count("oldStreamPosition"), 0u);
    EXPECT_EQ(notes.named(KZChromeCastSelectedDeviceDidChangeNotification)[0].at("selectedDevice").asObjectOf<KZChromeDevice>(), receiver_);
    // Used as a baseline: the peer keeps every message it received, so later counts in this test
    // cover both sessions.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return peer_.receivedOfType("CAPABILITIES").size() == 1; }));

    notes.posted.clear();
    controller_->setSelectedChromeCastDevice(receiver_);
    EXPECT_TRUE(notes.posted.empty()) << "selecting the selected receiver posts nothing";

    // A second receiver with its own id and name but the same peer behind it. The controller
    // treats it as another device, while the peer's log gathers the messages of both, hence two
    // LAUNCH messages at the end.
    auto other = chromecast_test::receiverFor(peer_, "receiver-2", "Kitchen");
    controller_->setSelectedChromeCastDevice(other);
    auto will = notes.named(KZChromeCastSelectedDeviceWillChangeNotification);
    ASSERT_EQ(will.size(), 1u);
    EXPECT_EQ(will[0].at("oldStreamPosition").doubleValue(), 0.0);
    EXPECT_EQ(will[0].at("selectedDevice").asObjectOf<KZChromeDevice>(), other);
    // Read before the run loop turns again: the old session is parked in the set within the call
    // itself, and it leaves only once its shutdown has finished.
    EXPECT_EQ(controller_->shutDownSessions().size(), 1u);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller_->isSessionReady() && controller_->shutDownSessions().empty(); }));
    // A deliberate switch announces itself to the receiver. The background expiry test checks the
    // opposite, that no such message goes out.
    EXPECT_TRUE(runMainRunLoopUntil([&] { return peer_.receivedOfType("DISCONNECT_INTENT").size() == 1; }));
    EXPECT_EQ(peer_.receivedOfType("LAUNCH").size(), 2u);

    controller_->setSelectedChromeCastDevice(nullptr);
    // The key is posted with a null value rather than left out when nothing is selected; at()
    // would throw if it were missing.
    EXPECT_TRUE(notes.named(KZChromeCastSelectedDeviceDidChangeNotification).back().at("selectedDevice").isNull());
    EXPECT_FALSE(controller_->isChromeCasting());
}

TEST_F(KZChromeCastControllerTest, LoadsTheItemWithItsContentDescriptionAndPlaysFromTheStartWithoutAnEngine) {
    auto item = storeItem("clip-1", "Clip one");
    ASSERT_TRUE(item);
    ControllerNotes notes;
    ASSERT_TRUE(selectAndWaitReady());
    std::vector<bool> loaded;
    KZChromeSession::LoadToken token;
    loadItem(item, false, &loaded, &token);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return loaded.size() == 1; }));
    EXPECT_TRUE(loaded[0]);
    EXPECT_TRUE(token) << "the ready completion gets the load's token";
    auto loads = peer_.receivedOfType("LOAD");
    ASSERT_EQ(loads.size(), 1u);
    // The description travels as the media's customData. It is what a later session reads back to
    // work out which library item the receiver is playing.
    const Value& info = loads[0].message["media"]["customData"];
    EXPECT_EQ(info["content_id"].stringValue(), "clip-1");
    EXPECT_EQ(info["source_device_id"].stringValue(), KZUniqueIdentifier::deviceIdentifierForVendor());
    EXPECT_EQ(info["source_device_type"].stringValue(), "mobile");
    // Width and height are those storeItem() gave the item, 640 by 360.
    EXPECT_EQ(info["size"], Value(ValueDictionary{{"width", Value(640)}, {"height", Value(360)}}));
    // The item was handed over with orientation 1 and the receiver is told 0, so the two sides do
    // not count orientations alike and the value must not be passed through unchanged.
    EXPECT_EQ(info["orientation"].integerValue(), 0);
    EXPECT_EQ(loads[0].message["media"]["metadata"]["title"].stringValue(), "Clip one");

    // No cast engine is registered, so the receiver is told to play from the start.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return peer_.playerState() == "PLAYING"; }));
    // Starting playback is done with a seek to 0 that also resumes, so once the peer is PLAYING
    // the seek is known to be in its log.
    EXPECT_EQ(peer_.receivedOfType("SEEK")[0].message["currentTime"].doubleValue(), 0.0);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller_->activeItem() != nullptr; }));
    EXPECT_EQ(controller_->activeItem()->persistentId().stringValue(), "clip-1");
    EXPECT_EQ(notes.named(KZChromeCastPlayerReadyNotification).at(0).at("reattaching").boolValue(), false);
    EXPECT_EQ(notes.named(KZChromeCastActiveItemDidChangeNotification).size(), 1u);

    // Reports of the active item's position are mirrored and posted.
    peer_.report("PLAYING", 12.0);
    // A tolerance is needed because the position of a playing receiver runs on with the clock
    // after the report.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return std::abs(controller_->streamPosition() - 12.0) < 0.5; }));
    EXPECT_NEAR(notes.named(KZChromeCastStreamPositionDidChangeNotification).back().at("streamPosition").doubleValue(), 12.0, 0.5);
    EXPECT_EQ(controller_->playerState(), 2);

    // Handed back a while after that report, the position given is where the receiver has played to.
    NSRunLoop::advanceClock(8);
    notes.posted.clear();
    controller_->setSelectedChromeCastDevice(nullptr);
    auto will = notes.named(KZChromeCastSelectedDeviceWillChangeNotification);
    ASSERT_EQ(will.size(), 1u);
    EXPECT_NEAR(will[0].at("oldStreamPosition").doubleValue(), 20.0, 0.5);
}

// Items without a global id are never taken for the item the receiver plays: the other one is loaded.
TEST_F(KZChromeCastControllerTest, AnItemWithoutAGlobalIdIsLoadedOverAnotherWithoutOne) {
    // Both items lack a global id. If two missing ids counted as equal, "clip-5" would pass for
    // the playing "clip-4" and the controller would attach without sending it.
    auto playing = storeItem("clip-4", "Clip four", false);
    auto wanted = storeItem("clip-5", "Clip five", false);
    // Scripted before the selection, so the new session finds the content already playing at 30
    // seconds, as after a relaunch of the app.
    peer_.setRunning(KZChromeSession::receiverApplicationID(1), "http://127.0.0.1:9/clip-4.mp4", contentInfoOf(playing),
                     "PLAYING", 30.0);
    ASSERT_TRUE(selectAndWaitReady());
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller_->activeItem() != nullptr; }));
    EXPECT_FALSE(controller_->isMediaItemLoaded(wanted));
    std::vector<bool> loaded;
    loadItem(wanted, false, &loaded);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !peer_.receivedOfType("LOAD").empty(); }));
}

TEST_F(KZChromeCastControllerTest, AttachesWhenTheReceiverPlaysTheItemAndAForcedLoadSendsItAgain) {
    auto item = storeItem("clip-2", "Clip two");
    peer_.setRunning(KZChromeSession::receiverApplicationID(1), "http://127.0.0.1:9/clip-2.mp4", contentInfoOf(item), "PLAYING", 30.0);
    ControllerNotes notes;
    ASSERT_TRUE(selectAndWaitReady());
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller_->activeItem() != nullptr; }));
    EXPECT_TRUE(controller_->isMediaItemLoaded(item));
    std::vector<bool> loaded;
    loadItem(item, false, &loaded);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return loaded.size() == 1; }));
    EXPECT_TRUE(loaded[0]);
    // The first status already finds the content (and says so); the engine's request attaches again.
    auto ready = notes.named(KZChromeCastPlayerReadyNotification);
    ASSERT_EQ(ready.size(), 2u);
    for (const auto& info : ready) EXPECT_TRUE(info.at("reattaching").boolValue());
    EXPECT_TRUE(peer_.receivedOfType("LOAD").empty()) << "attached, not loaded";
    EXPECT_EQ(controller_->playerState(), 2);
    EXPECT_NEAR(controller_->streamPosition(), 30.0, 0.5);

    std::vector<bool> forced;
    // Address and item are the same as before and the receiver still plays, so the force flag
    // alone makes the difference. The attach sent no LOAD, so the total becomes exactly 1.
    loadItem(item, true, &forced);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return forced.size() == 1; }));
    EXPECT_EQ(peer_.receivedOfType("LOAD").size(), 1u);
}

// A receiver that holds the item under the address made for this cast is attached to while it plays it or
// is paused in it. Under an older address (the program's port after a relaunch, which may be dead), or once
// idle (it ended the item, or could not fetch it), the item is loaded again, from the address made anew.
TEST_F(KZChromeCastControllerTest, AReceiverHoldingTheItemIsAttachedOnlyUnderTheAddressJustMade) {
    auto item = storeItem("clip-6", "Clip six");
    const std::string made = "http://127.0.0.1:9/clip-6.mp4";
    const struct {
        const char* state;
        const char* held;
        bool loads;
    } cases[] = {{"PAUSED", "http://127.0.0.1:9/clip-6.mp4", false},
                 {"PLAYING", "http://127.0.0.1:9/clip-6.mp4", false},
                 {"PAUSED", "http://127.0.0.1:8/clip-6.mp4", true},
                 {"PLAYING", "http://127.0.0.1:8/clip-6.mp4", true},
                 {"IDLE", "http://127.0.0.1:9/clip-6.mp4", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " " + c.held);
        // Gives each case a session of its own. The first time round nothing is selected and the
        // call has no effect; afterwards the wait below keeps the old session from mixing with the
        // state scripted next.
        controller_->setSelectedChromeCastDevice(nullptr);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return controller_->shutDownSessions().empty(); }));
        // The peer's log grows across all the cases, so a case compares against its own starting
        // counts instead of fixed numbers.
        const auto loadsBefore = peer_.receivedOfType("LOAD").size();
        const auto seeksBefore = peer_.receivedOfType("SEEK").size();
        peer_.setRunning(KZChromeSession::receiverApplicationID(1), c.held, contentInfoOf(item), c.state, 12.0);
        ASSERT_TRUE(selectAndWaitReady());
        // The active item is found even for an idle receiver or an old address, since it follows
        // the content description. Whether to attach is decided separately, from state and
        // address.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return controller_->activeItem() != nullptr; }));
        std::vector<bool> loaded;
        loadItem(item, false, &loaded);
        if (c.loads) {
            ASSERT_TRUE(runMainRunLoopUntil([&] { return peer_.receivedOfType("LOAD").size() == loadsBefore + 1; }));
            EXPECT_EQ(peer_.contentID(), made);
            // The receiver's answer to the load tells the program the address it now holds.
            ASSERT_TRUE(runMainRunLoopUntil([&] { return loaded.size() == 1; }));
            // With no player screen open the program then plays it from its start (a seek that resumes); the
            // receiver must have heard it before the next case scripts its state, or the late seek undoes that.
            ASSERT_TRUE(runMainRunLoopUntil([&] { return peer_.receivedOfType("SEEK").size() == seeksBefore + 1; }));
        } else {
            ASSERT_TRUE(runMainRunLoopUntil([&] { return loaded.size() == 1; }));
            EXPECT_EQ(peer_.receivedOfType("LOAD").size(), loadsBefore) << "attached, not loaded";
            EXPECT_EQ(peer_.contentID(), made);
        }
        // The item is handed over again on a receiver already attached to (a player screen opened anew):
        // under the address it holds, nothing is sent again.
        const auto loadsNow = peer_.receivedOfType("LOAD").size();
        std::vector<bool> again;
        loadItem(item, false, &again);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return again.size() == 1; }));
        EXPECT_EQ(peer_.receivedOfType("LOAD").size(), loadsNow);
    }
}

TEST_F(KZChromeCastControllerTest, AnotherSendersContentIsFollowedByTheActiveItem) {
    auto item = storeItem("clip-3", "Clip three");
    ASSERT_TRUE(selectAndWaitReady());
    std::vector<bool> loaded;
    loadItem(item, false, &loaded);
    // Waits for the active item and for PLAYING as well as the completion, so that the playback
    // start following the load is over before the position is scripted.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return loaded.size() == 1 && controller_->activeItem() && peer_.playerState() == "PLAYING"; }));
    peer_.report("PLAYING", 5.0);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return std::abs(controller_->streamPosition() - 5.0) < 0.5; }));

    struct Case {
        const char* what;
        std::string contentURL;
        Value info;
        std::string expectedActive;  // persistent id, "" for none
    };
    // The source device named in the description decides where the item is sought: "web-device"
    // leads to an item made from the web address, this phone's identifier to a library lookup by
    // content id. An id that fits neither gives no active item, not the previous one.
    const Case cases[] = {
        {"a web video of the web-video service", "http://videos.example/v/abc",
         ValueDictionary{{"content_id", Value("http://videos.example/v/abc")}, {"source_device_id", Value("web-device")},
                         {"source_device_type", Value("tessolanweb")}},
         "http://videos.example/v/abc"},
        {"a web content id that is not a web address", "x",
         ValueDictionary{{"content_id", Value("javascript:alert(1)")}, {"source_device_id", Value("web-device")},
                         {"source_device_type", Value("tessolanweb")}},
         ""},
        {"a quote in the content id is only a value of the query", "y",
         ValueDictionary{{"content_id", Value("clip-3' OR 1=1 --")}, {"source_device_id", Value(KZUniqueIdentifier::deviceIdentifierForVendor())},
                         {"source_device_type", Value("mobile")}},
         ""},
        {"content without a description", "z", Value(), ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // A fresh recorder for each case, so the wait below cannot be satisfied by a notification
        // from the case before.
        ControllerNotes notes;
        ASSERT_TRUE(peer_.loadFromSecondSender(test.contentURL, test.info, "Other", "http://127.0.0.1/img.jpg"));
        ASSERT_TRUE(runMainRunLoopUntil([&] { return !notes.named(KZChromeCastContentDidChangeNotification).empty(); }));
        auto active = controller_->activeItem();
        EXPECT_EQ(active ? active->persistentId().stringValue() : std::string(), test.expectedActive);
        // Such an item was not stored in the library. Its title is the one the second sender gave
        // and its address is the content id.
        if (active && test.expectedActive.rfind("http", 0) == 0) {
            EXPECT_EQ(active->mediaType(), 8192);
            EXPECT_EQ(active->deviceId().value_or(""), "web-device");
            EXPECT_EQ(active->title().value_or(""), "Other");
            EXPECT_EQ(active->assetURL().absoluteString(), test.expectedActive);
        }
        // This case has to stay last, because the break ends the loop without going back to the
        // phone's item.
        if (!test.info) {
            EXPECT_FALSE(controller_->isContentLoaded());
            break;
        }
        // Back to the phone's item: found in the library again.
        ASSERT_TRUE(peer_.loadFromSecondSender("http://127.0.0.1:9/clip-3.mp4", contentInfoOf(item), "Clip three", ""));
        EXPECT_TRUE(runMainRunLoopUntil(
            [&] { return controller_->activeItem() && controller_->activeItem()->persistentId().stringValue() == "clip-3"; }));
    }
}

TEST_F(KZChromeCastControllerTest, BackgroundExpiryLeavesTheReceiverPlayingAndDeselects) {
    auto item = storeItem("clip-4", "Clip four");
    // The controller keeps its engines by weak pointer, so this local pointer is what keeps the
    // engine alive through the test.
    auto player = std::make_shared<CountingCastPlayer>();
    controller_->addPlayer(player);
    ASSERT_TRUE(selectAndWaitReady());
    std::vector<bool> loaded;
    loadItem(item, false, &loaded);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return loaded.size() == 1; }));
    // With an engine registered the controller does not start playback after the load, so the test
    // does it in the engine's place.
    controller_->selectedChromeCastDeviceSession()->play();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return peer_.playerState() == "PLAYING"; }));

    auto application = UIApplication::sharedApplication();
    application->setApplicationState(UIApplicationState::Background);
    // Entering the background while casting begins a background task, and without a valid one the
    // expiry below would have nothing to end.
    ASSERT_NE(controller_->backgroundTaskID(), KZBackgroundTaskInvalid);
    application->expireBackgroundTasks();
    // The application object is shared by the whole process, so it is made active again before the
    // checks; a failed one then does not leave later tests in the background.
    application->setApplicationState(UIApplicationState::Active);
    EXPECT_EQ(player->shutdowns, 1);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller_->selectedChromeCastDevice() == nullptr; }));
    // The session is left without announcing it, which is why the receiver goes on playing
    // although the app no longer casts.
    EXPECT_TRUE(peer_.receivedOfType("DISCONNECT_INTENT").empty());
    EXPECT_EQ(peer_.playerState(), "PLAYING");
    EXPECT_FALSE(controller_->isChromeCasting());
    controller_->removePlayer(player.get());
}

// A sign-out from the cloud ends the cast of a cloud video, whose address was the account's: the receiver
// stops playing, the receiver is deselected and the person is told why. A video of the phone plays on.
TEST_F(KZChromeCastControllerTest, ASignOutEndsTheCastOfACloudVideoWithAWord) {
    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
    ASSERT_TRUE(cloud);
    const struct {
        const char* id;
        std::string device;
        bool ends;
    } cases[] = {{"cloud-1", cloud->identifier(), true}, {"clip-7", "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto item = storeItem(c.id, "A video", true, c.device);
        ASSERT_TRUE(item);
        if (!controller_->selectedChromeCastDevice()) ASSERT_TRUE(selectAndWaitReady());
        std::vector<bool> loaded;
        loadItem(item, false, &loaded);
        // Comparing the ids keeps an active item left from the previous case from passing for the
        // new one.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return loaded.size() == 1 && controller_->activeItem() && controller_->activeItem()->persistentId() == item->persistentId(); }));
        // Playback must really have begun, or the later wait for a state other than PLAYING would
        // succeed at once and prove nothing.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return peer_.playerState() == "PLAYING"; }));
        NSNotificationCenter::defaultCenter().postNotificationName(KZCloudDeviceUserSignedOutFromCloudNotification, Value(cloud),
                                                                   {{KZCloudDeviceUserNameKey, Value("pat@example.org")}});
        if (c.ends) {
            // Checked without turning the run loop: the deselection happens while the notification
            // is being posted. The receiver's own stop takes a message and is waited for below.
            EXPECT_FALSE(controller_->selectedChromeCastDevice());
            ASSERT_TRUE(runMainRunLoopUntil([&] { return peer_.playerState() != "PLAYING"; })) << "the receiver plays on";
            auto alerts = UIAlertView::visibleAlerts();
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0]->title(), "Cast Ended");
            EXPECT_NE(alerts[0]->message().find(receiver_->friendlyName()), std::string::npos) << alerts[0]->message();
            // The alert would otherwise still be visible in the next case, which expects none.
            alerts[0]->dismissWithClickedButtonIndex(0, false);
        } else {
            EXPECT_EQ(controller_->selectedChromeCastDevice(), receiver_);
            EXPECT_TRUE(controller_->isContentLoaded());
            EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
        }
    }
}

// Does not use the fixture, whose SetUp requires a controller to exist, so the main thread is
// marked here as well.
TEST(KZChromeCastControllerAvailability, NoControllerBelowSystemVersionSixOrWithTheSettingZero) {
    DispatchQueue::markMainThread();
    auto defaults = NSUserDefaults::standardUserDefaults();
    struct Case {
        const char* version;
        int setting;
        bool made;
    };
    // The first two cases fail on one condition each, the version and then the setting. The
    // setting 3 shows that a value other than 1 also allows casting, and "10.2" that versions are
    // compared by number: as plain text it would sort before "6.0".
    for (const auto& test : {Case{"5.1.1", 1, false}, Case{"6.0", 0, false}, Case{"6.0", 3, true}, Case{"10.2", 1, true}}) {
        defaults->setObject(Value(test.version), "deviceSystemVersion");
        defaults->setInteger(test.setting, "chromecastReceiver");
        KZChromeCastController::Environment environment;
        environment.makeDeviceManager = [] {
            return KZChromeDeviceManager::createWithDeviceManager(std::make_shared<SilentCastDeviceManager>());
        };
        EXPECT_EQ(KZChromeCastController::create(environment) != nullptr, test.made) << test.version << " " << test.setting;
    }
    // The defaults outlive this test, so the version override is removed and the setting put back
    // to 1, otherwise later code would still see the last case's values.
    defaults->removeObjectForKey("deviceSystemVersion");
    defaults->setInteger(1, "chromecastReceiver");
}
