/*
 * Runs KZChromeDeviceManager against a fake library manager and KZChromeDevice against a
 * CastReceiverPeer on this machine. In the manager tests time moves only through
 * managerTestAdvance, which steps the run-loop clock and then empties the main queue, so scan ends
 * and pauses come at chosen moments. The fake passes receiver reports to its listener, and Posted
 * records the notifications that result, which lets a test compare the list with what was
 * announced. The device tests need the "chromecastDevicePort" default set to the peer's port
 * before they read session info, and the default is removed at the end.
 */
#include "app/ChromeCast/KZChromeDeviceManager.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/cast_receiver_peer.h"

namespace {

// The library's device manager as the app sees it: scans are flags, receivers are reported by the test.
class FakeCastDeviceManager : public CastDeviceManager {
public:
    FakeCastDeviceManager() : CastDeviceManager(std::make_shared<CastContext>("test")) {}
    // The flag and the counter change before the listener is told, so a listener that asks
    // isScanning() inside the callback gets the new state.
    void startScan() override {
        scanning_ = true;
        ++starts;
        if (auto l = listener()) l->deviceManagerDidStartScan();
    }
    void stopScan() override {
        scanning_ = false;
        ++stops;
        if (auto l = listener()) l->deviceManagerDidStopScan();
    }
    bool isScanning() const override { return scanning_; }
    // Reports go through whether or not a scan is on; the tests decide when a report falls inside
    // a scan.
    void online(const std::string& id) {
        if (auto l = listener()) l->deviceDidComeOnline(record(id));
    }
    void offline(const std::string& id) {
        if (auto l = listener()) l->deviceDidGoOffline(record(id));
    }
    // Builds a new record on each call, so two reports of "a" are different objects with the same
    // deviceID. A manager that compared pointers would list "a" twice.
    static CastDevicePtr record(const std::string& id) {
        auto device = std::make_shared<CastDevice>();
        device->deviceID = id;
        device->friendlyName = "Receiver " + id;
        return device;
    }
    int starts = 0;
    int stops = 0;

private:
    bool scanning_ = false;
};

// Collects the device notifications in the order they are posted, both kinds in one list, so that
// tests can check arrivals against departures. The handlers capture this and it is also the key
// for removal, so an instance has to stay where it was built.
struct Posted {
    std::vector<std::string> events;  // "+id" online, "-id" offline
    Posted() {
        auto& center = NSNotificationCenter::defaultCenter();
        center.addObserver(this, KZChromeDeviceDidComeOnlineNotification, Value(), [this](const NSNotification& note) {
            events.push_back("+" + note.object.asObjectOf<KZChromeDevice>()->deviceID());
        });
        center.addObserver(this, KZChromeDeviceDidGoOfflineNotification, Value(), [this](const NSNotification& note) {
            events.push_back("-" + note.object.asObjectOf<KZChromeDevice>()->deviceID());
        });
    }
    // Without the removal the center would go on calling handlers that write into a destroyed
    // vector, since tests make several of these one after another.
    ~Posted() { NSNotificationCenter::defaultCenter().removeObserver(this); }
};

// Keeps the order of devices(), because the tests check positions as well as membership.
std::vector<std::string> managerTestIDs(const KZChromeDeviceManager& manager) {
    std::vector<std::string> ids;
    for (const auto& device : manager.devices()) ids.push_back(device->deviceID());
    return ids;
}

// Steps the run-loop clock and lets due timers fire.
void managerTestAdvance(double seconds) {
    // The clock has to move first: runOnce is given the new time and fires what is due by then.
    // The queue is drained until a pass does no work, as a drained block may queue another.
    NSRunLoop::advanceClock(seconds);
    NSRunLoop::mainRunLoop().runOnce(NSRunLoop::Clock::now());
    while (DispatchQueue::drainMainQueue() > 0) {
    }
}

}  // namespace

TEST(KZChromeDeviceManager, ScansFiveSecondsInEveryFifteenWhileEnabled) {
    DispatchQueue::markMainThread();
    auto fake = std::make_shared<FakeCastDeviceManager>();
    auto manager = KZChromeDeviceManager::createWithDeviceManager(fake);
    EXPECT_EQ(fake->starts, 0) << "made without scanning";
    manager->startScanning();
    // The second call must not reach the library: starts stays at 1.
    manager->startScanning();
    EXPECT_EQ(fake->starts, 1);
    // The steps add up to 4.9, 5.1, 14.9 and 15.2 seconds, just before and just after the scan's
    // end at 5 and the next start at 15. The last step goes to 15.2 so that it also covers a pause
    // of 10 seconds counted from the pass at 5.1.
    managerTestAdvance(4.9);
    EXPECT_TRUE(fake->isScanning());
    managerTestAdvance(0.2);
    EXPECT_FALSE(fake->isScanning());
    EXPECT_EQ(fake->stops, 1);
    managerTestAdvance(9.8);
    EXPECT_EQ(fake->starts, 1);
    managerTestAdvance(0.3);
    EXPECT_EQ(fake->starts, 2);
    EXPECT_TRUE(fake->isScanning());

    // Stopped mid-scan: the library stops at once and the armed timers find nothing to do.
    manager->stopScanning();
    EXPECT_FALSE(fake->isScanning());
    EXPECT_EQ(fake->stops, 2);
    // Four steps make 20.4 seconds, longer than a full cycle of 15, so a timer that still
    // restarted the scan would show up in starts.
    for (int step = 0; step < 4; ++step) managerTestAdvance(5.1);
    EXPECT_EQ(fake->starts, 2);
    EXPECT_EQ(fake->stops, 2);
}

TEST(KZChromeDeviceManager, ThePublishedListChangesOnlyAtTheEndOfAScan) {
    DispatchQueue::markMainThread();
    // One row is one scan, and the rows build on each other: the list published by a row is the
    // starting point of the next. In the first row the second "+a" moves a behind b, which gives
    // b, a, c.
    struct Scan {
        const char* what;
        std::vector<std::string> reports;  // "+id" online, "-id" offline, during one scan
        std::vector<std::string> published;
        std::vector<std::string> posted;
    };
    const Scan scans[] = {
        {"first scan: a twice, b, c", {"+a", "+b", "+a", "+c"}, {"b", "a", "c"}, {"+b", "+a", "+c"}},
        {"b missed, d comes and goes", {"+a", "+c", "+d", "-d"}, {"a", "c"}, {"-b"}},
        {"offline for a receiver never seen", {"+a", "+c", "-zz"}, {"a", "c"}, {}},
        {"e arrives, c missed", {"+a", "+e"}, {"a", "e"}, {"+e", "-c"}},
    };
    auto fake = std::make_shared<FakeCastDeviceManager>();
    auto manager = KZChromeDeviceManager::createWithDeviceManager(fake);
    manager->startScanning();
    // In the second row b was published but not reported, so "-b" is posted, while d left before
    // the scan ended and is not announced at all. In the last row the new e is announced before
    // the missed c is withdrawn: "+e", then "-c".
    for (const auto& scan : scans) {
        SCOPED_TRACE(scan.what);
        // The first row uses the scan that startScanning() began. Later rows begin in the pause
        // left by the row before, and 10.1 seconds carry them past its end.
        if (!fake->isScanning()) managerTestAdvance(10.1);
        ASSERT_TRUE(fake->isScanning());
        const auto before = managerTestIDs(*manager);
        // Made anew for each row, so the events hold this scan's notifications and nothing from
        // earlier rows.
        Posted posted;
        for (const auto& report : scan.reports) {
            if (report[0] == '+') fake->online(report.substr(1));
            else fake->offline(report.substr(1));
        }
        EXPECT_EQ(managerTestIDs(*manager), before) << "unchanged while the scan runs";
        EXPECT_TRUE(posted.events.empty());
        // Ends the scan, the moment at which the reports gathered so far become the published
        // list.
        managerTestAdvance(5.1);
        EXPECT_EQ(managerTestIDs(*manager), scan.published);
        EXPECT_EQ(posted.events, scan.posted);
    }

    // Stopping with receivers published reports every one offline and empties the list.
    Posted posted;
    manager->stopScanning();
    EXPECT_TRUE(manager->devices().empty());
    EXPECT_EQ(posted.events, (std::vector<std::string>{"-a", "-e"}));
}

TEST(KZChromeDeviceManager, StoppingWhilePausingReportsEveryPublishedReceiverOffline) {
    DispatchQueue::markMainThread();
    auto fake = std::make_shared<FakeCastDeviceManager>();
    auto manager = KZChromeDeviceManager::createWithDeviceManager(fake);
    manager->startScanning();
    for (const char* id : {"x", "y", "z"}) fake->online(id);
    managerTestAdvance(5.1);
    ASSERT_EQ(manager->devices().size(), 3u);
    // Makes sure the stop below falls in the pause, when the library is not scanning and no end of
    // scan is there to clear the list.
    ASSERT_FALSE(fake->isScanning());
    Posted posted;
    manager->stopScanning();
    EXPECT_EQ(posted.events, (std::vector<std::string>{"-x", "-y", "-z"}));
    EXPECT_TRUE(manager->devices().empty());
}

TEST(KZChromeDevice, IconAndRecordFields) {
    auto bare = std::make_shared<CastDevice>();
    bare->deviceID = "id1";
    EXPECT_TRUE(KZChromeDevice(bare).icon().empty());
    // The copy has the same deviceID, so the comparison at the end shows that icons play no part
    // in isSameDevice. Of the two icons, the first is the one icon() returns.
    auto full = std::make_shared<CastDevice>(*bare);
    full->icons = {{98, 55, 32, "http://10.0.0.2:8008/setup/icon.png"}, {1, 1, 1, "http://other"}};
    const auto icon = KZChromeDevice(full).icon();
    EXPECT_EQ(icon.at("width").integerValue(), 98);
    EXPECT_EQ(icon.at("height").integerValue(), 55);
    EXPECT_EQ(icon.at("depth").integerValue(), 32);
    EXPECT_EQ(icon.at("url").stringValue(), "http://10.0.0.2:8008/setup/icon.png");
    EXPECT_TRUE(KZChromeDevice(bare).isSameDevice(KZChromeDevice(full)));
}

TEST(KZChromeDevice, RunningSessionInfoReadsTheAppsDocumentAndKeepsWhatItHadWithoutAnAnswer) {
    DispatchQueue::markMainThread();
    CastReceiverPeer peer;
    // The device takes the port of its request from this default, so pointing it at the peer is
    // what makes the reads below reach the test's server.
    NSUserDefaults::standardUserDefaults()->setInteger(peer.httpPort(), "chromecastDevicePort");
    auto record = std::make_shared<CastDevice>();
    record->ipAddress = "127.0.0.1";
    auto device = std::make_shared<KZChromeDevice>(record);

    const std::string apps =
        "<service xmlns=\"urn:dial-multiscreen-org:schemas:dial\"><name>Backdrop</name><other>x</other>"
        "<description>Now <b>showing</b></description><image src=\"http://127.0.0.1/i.png\"/></service>";
    peer.setAppsDocument(apps);
    auto info = device->runningSessionInfo();
    EXPECT_EQ(info["name"].stringValue(), "Backdrop");
    // Character pieces replace each other: the last piece before the end of an element wins.
    EXPECT_EQ(info["description"].stringValue(), "showing");
    EXPECT_EQ(info["image"].stringValue(), "http://127.0.0.1/i.png");
    // An element the reader does not collect leaves no key behind, though its text is still in the
    // raw answer.
    EXPECT_EQ(info.count("other"), 0u);
    EXPECT_EQ(info["rawResponse"].stringValue(), apps);

    struct Case {
        const char* what;
        std::string body;
        ValueDictionary expected;
    };
    const Case cases[] = {
        {"not XML keeps the keys, with the new raw answer", "garbage", {}},
        {"an image that is not a web address is dropped", "<s><name>N</name><image src=\"file:///etc/passwd\"/></s>", {}},
        {"a document type is refused", "<!DOCTYPE s [<!ENTITY e \"boom\">]><s><name>&e;</name></s>", {}},
    };
    // The same device is read again each time, so values carry over. The image of the first answer
    // survives all three bodies, and the second body changes the name to "N", which the refused
    // document type then leaves in place.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        peer.setAppsDocument(test.body);
        auto again = device->runningSessionInfo();
        EXPECT_EQ(again["rawResponse"].stringValue(), test.body);
        EXPECT_EQ(again["image"].stringValue(), "http://127.0.0.1/i.png");
        EXPECT_NE(again["name"].stringValue(), "boom");
    }
    // An answer past 64 KiB is refused whole: nothing of it is taken.
    const std::string big = "<s><name>Big</name><description>" + std::string(70 * 1024, 'x') + "</description></s>";
    // The description alone is 70 * 1024 = 71,680 characters, over the limit of 65,536 before the
    // tags are counted.
    peer.setAppsDocument(big);
    auto kept = device->runningSessionInfo();
    EXPECT_EQ(kept["image"].stringValue(), "http://127.0.0.1/i.png");
    EXPECT_NE(kept["name"].stringValue(), "Big");
    EXPECT_NE(kept["rawResponse"].stringValue(), big);

    // No answer at all: the dictionary and its raw answer stay as they were.
    NSUserDefaults::standardUserDefaults()->setInteger(1, "chromecastDevicePort");
    // The raw answer is still that of the third case, which also shows that the oversized answer
    // before this did not replace it.
    auto unanswered = device->runningSessionInfo();
    EXPECT_EQ(unanswered["name"].stringValue(), "N");
    EXPECT_EQ(unanswered["rawResponse"].stringValue(), cases[2].body);
    // A fresh record without an answer has nothing, not even a raw answer.
    EXPECT_TRUE(std::make_shared<KZChromeDevice>(record)->runningSessionInfo().empty());
    NSUserDefaults::standardUserDefaults()->setInteger(peer.httpPort(), "chromecastDevicePort");

    // Two reads at once, each with its own parser state, and the handler on the calling queue.
    peer.setAppsDocument("<s><name>Concurrent</name><description>Both</description></s>");
    // A device with nothing stored, so the values seen by the handlers can only come from these
    // two reads.
    auto fresh = std::make_shared<KZChromeDevice>(record);
    int answers = 0;
    for (int i = 0; i < 2; ++i) {
        fresh->runningSessionInfo([&](const ValueDictionary& result) {
            EXPECT_TRUE(DispatchQueue::isMainThread());
            EXPECT_EQ(result.at("name").stringValue(), "Concurrent");
            EXPECT_EQ(result.at("description").stringValue(), "Both");
            ++answers;
        });
    }
    // The handlers hold references to the local counter, so the test has to wait for both before
    // it leaves the scope.
    EXPECT_TRUE(runMainRunLoopUntil([&] { return answers == 2; }));
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("chromecastDevicePort");
}
