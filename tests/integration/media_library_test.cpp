// The library's main road: a library on a fresh home takes a full report and deltas from two stand-in
// devices, answers auto-virtualised queries asked from a worker queue, and takes inserts, updates and
// deletes saved on the main queue. Every change reaches the observer as exactly one notification on the
// main queue, and the change tests, asked while it is delivered, tell the observer whether to query
// again, what to redraw and which devices were touched.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaLibraryPropertyEnumerations.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/AssetLibrary/media_test_devices.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_thread.h"
#include "tests/support/temporary_home.h"

namespace {

const char* const kServer = "road.server";
const char* const kDrive = "road.drive";

using Keys = std::set<std::string>;
using Answers = std::map<std::string, bool>;

std::uint64_t bit(const char* property) {
    return std::uint64_t{1} << KZMediaLibraryPropertyEnumerations::mediaItemPropertyEnumerationForPropertyName(
               property);
}

ValueArray strings(std::initializer_list<const char*> texts) {
    ValueArray array;
    for (const char* text : texts) array.emplace_back(text);
    return array;
}

// What a device reports for one item, with the persistent ids of the groups it lies in.
ValueDictionary reported(const char* device, const std::string& id, const std::string& title, std::int64_t mediaType,
                         const std::string& globalId = "", const ValueArray& groupIds = {}) {
    ValueDictionary properties{
        {KZMediaItemPropertyDeviceID, Value(device)},
        {KZMediaItemPropertyPersistentID, Value(id)},
        {KZMediaItemPropertyTitle, Value(title)},
        {KZMediaItemPropertyMediaType, Value(mediaType)},
        {KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString("http://127.0.0.1/media/" + id))}};
    if (!globalId.empty()) properties[KZMediaItemPropertyGlobalPersistentID] = Value(globalId);
    if (!groupIds.empty()) properties[KZMediaItemPropertyGroupIDs] = Value(groupIds);
    return properties;
}

KZMediaItemPtr item(const ValueDictionary& properties) { return std::make_shared<KZMediaItem>(properties); }

// The persistent id of an item; a virtual item gives its copies' ids, sorted, in brackets.
std::string shapeOf(const KZMediaEntityPtr& entity) {
    if (auto merged = std::dynamic_pointer_cast<KZMediaItemVirtual>(entity)) {
        std::set<std::string> ids;
        for (const auto& copy : merged->items()) ids.insert(copy->persistentId().stringValue());
        std::string text = "[";
        for (const auto& id : ids) text += (text.size() > 1 ? " " : "") + id;
        return text + "]";
    }
    return entity->persistentId().stringValue();
}

// One notification as the observer saw it, with the change tests' answers taken during delivery.
struct Seen {
    ValueDictionary userInfo;
    bool onMainThread = false;
    Answers answers;
    std::vector<std::string> redrawn;
};

Keys keysOf(const ValueDictionary& userInfo) {
    Keys keys;
    for (const auto& [key, value] : userInfo) keys.insert(key);
    return keys;
}

class MediaLibraryRoadTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        library_ = KZMediaLibrary::init();
        ASSERT_TRUE(library_);
        NSNotificationCenter::defaultCenter().addObserver(
            this, KZMediaLibraryDidChangeNotification, Value(library_), [this](const NSNotification& notification) {
                Seen seen;
                seen.userInfo = notification.userInfo;
                seen.onMainThread = NSThread::isMainThread() && DispatchQueue::main()->isCurrent();
                if (probe_) probe_(notification, seen);
                seen_.push_back(std::move(seen));
            });
    }
    void TearDown() override { NSNotificationCenter::defaultCenter().removeObserver(this); }

    // Runs the step, which calls `done` once finished, and waits until it has and `notifications` more
    // notifications have arrived; then lets the queues run dry so that a late extra one would show.
    void step(const std::function<void(std::function<void()> done)>& act, std::size_t notifications) {
        const std::size_t before = seen_.size();
        auto finished = std::make_shared<std::atomic<bool>>(false);
        act([finished] { *finished = true; });
        ASSERT_TRUE(runMainRunLoopUntil([&] { return *finished && seen_.size() >= before + notifications; }));
        library_->importQueue()->sync([] {});
        library_->fetchQueue()->sync([] {});
        DispatchQueue::drainMainQueue();
        ASSERT_EQ(seen_.size(), before + notifications);
    }

    // A reconciliation: its completion must run on the main queue, from where it was asked.
    std::function<void()> onMain(const std::function<void()>& done) {
        return [done] {
            EXPECT_TRUE(NSThread::isMainThread());
            done();
        };
    }
    // A change's answer, which reports no save error.
    static KZMediaLibrary::ErrorCompletion stored(const std::function<void()>& done) {
        return [done](const NSErrorPtr& error) {
            EXPECT_FALSE(error) << error->localizedDescription();
            done();
        };
    }

    // Runs the query auto-virtualised from a worker queue; the completion must come once, on the main queue.
    std::vector<KZMediaItemPtr> virtualQuery(const KZMediaQueryPtr& query) {
        auto worker = DispatchQueue::create("road.worker");
        auto results = std::make_shared<std::vector<KZMediaItemPtr>>();
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto library = library_;
        worker->async([library, query, results, calls] {
            library->executeQuery(
                query, true, std::nullopt,
                [results, calls](const std::optional<std::vector<KZMediaEntityPtr>>& found, const NSErrorPtr& error) {
                    EXPECT_TRUE(NSThread::isMainThread());
                    EXPECT_FALSE(error);
                    if (found) {
                        for (const auto& entity : *found) {
                            results->push_back(std::dynamic_pointer_cast<KZMediaItem>(entity));
                        }
                    }
                    ++*calls;
                });
        });
        EXPECT_TRUE(runMainRunLoopUntil([&] { return *calls > 0; }));
        library_->fetchQueue()->sync([] {});
        DispatchQueue::drainMainQueue();
        EXPECT_EQ(*calls, 1);
        return *results;
    }

    // A main-queue save; its notification has been delivered by the time its completion runs.
    void save() {
        const std::size_t before = seen_.size();
        step(
            [&](auto done) {
                library_->saveWithCompletion([this, before, done](const NSErrorPtr& error) {
                    EXPECT_FALSE(error);
                    EXPECT_EQ(seen_.size(), before + 1);
                    done();
                });
            },
            1);
    }

    const Seen& last() const { return seen_.back(); }
    static Value info(const Seen& seen, const char* key) { return Value(seen.userInfo)[key]; }

    TemporaryHome home_{"media-library-road"};
    media_test::DeviceRegistration devices_;
    std::shared_ptr<KZDevice> server_ =
        devices_.add(std::make_shared<media_test::ScriptedDevice>(kServer, KZDeviceType_PC));
    std::shared_ptr<KZDevice> drive_ =
        devices_.add(std::make_shared<media_test::ScriptedDevice>(kDrive, KZDeviceType_Ruzizo));
    std::shared_ptr<KZMediaLibrary> library_;
    std::vector<Seen> seen_;
    std::function<void(const NSNotification&, Seen&)> probe_;
};

TEST_F(MediaLibraryRoadTest, ReportsQueriesAndMainQueueWritesReachTheObserver) {
    const auto serverOnly = KZMediaQuery::queryForAllItemsFromDevice(kServer, KZMediaItemPropertyTitle);
    const auto driveOnly = KZMediaQuery::queryForAllItemsFromDevice(kDrive, KZMediaItemPropertyTitle);
    const auto driveMerged = KZMediaQuery::queryWithQuery(*driveOnly);
    driveMerged->setVirtualizeItems(true);
    const auto music = KZMediaQuery::queryForItemsWithMediaType(KZMediaTypeMusic, KZMediaItemPropertyTitle);
    const auto serverGroups = KZMediaQuery::queryForAllGroupsFromDevice(kServer);
    const auto both = KZMediaQuery::queryForAllItemsFromDevices({kServer, kDrive}, KZMediaItemPropertyTitle);
    // What a screen showing the merged items of both devices would see.
    std::vector<KZMediaItemPtr> shown;

    auto insertionAnswers = [&](const NSNotification& n, Seen& seen) {
        seen.answers = {
            {"server items inserted", KZMediaLibrary::wasApplicableMediaItemInsertedByNotification(n, *serverOnly)},
            {"drive items inserted", KZMediaLibrary::wasApplicableMediaItemInsertedByNotification(n, *driveOnly)},
            {"drive items inserted, merged",
             KZMediaLibrary::wasApplicableMediaItemInsertedByNotification(n, *driveMerged)},
            {"music inserted", KZMediaLibrary::wasApplicableMediaItemInsertedByNotification(n, *music)},
            {"server groups inserted",
             KZMediaLibrary::wasApplicableMediaItemGroupInsertedByNotification(n, *serverGroups)},
            {"affects server", KZMediaLibrary::mediaLibraryChangedNotification(n, kServer)},
            {"affects drive", KZMediaLibrary::mediaLibraryChangedNotification(n, kDrive)},
            {"initial import", KZMediaLibrary::initialImportOperationTagValueFromMediaLibraryChangedNotification(n)},
        };
    };

    // A full report of the server: three items, two of them in one group (named by the items).
    const auto s1 = item(reported(kServer, "s1", "Alpha", KZMediaTypeMovie, "G1", strings({"t1"})));
    const auto s2 = item(reported(kServer, "s2", "Beta", KZMediaTypeMusic));
    const auto s3 = item(reported(kServer, "s3", "Gamma", KZMediaTypeMovie, "", strings({"t1"})));
    auto trips = [&] {
        return KZMediaItemGroup::mediaItemGroupWithMediaItems({}, {{KZMediaItemGroupPropertyName, Value("Trips")},
                                                                   {KZMediaItemGroupPropertyPersistentID, Value("t1")},
                                                                   {KZMediaItemGroupPropertyDeviceID, Value(kServer)}});
    };
    probe_ = insertionAnswers;
    step(
        [&](auto done) {
            library_->reconcileDeviceWithIdentifier(kServer, {s3, s1, s2}, {trips()}, onMain(done));
        },
        1);
    EXPECT_TRUE(last().onMainThread);
    EXPECT_EQ(keysOf(last().userInfo), (Keys{KZMediaItemsInsertedInfoKey, KZMediaItemGroupsInsertedInfoKey}));
    EXPECT_EQ(info(last(), KZMediaItemsInsertedInfoKey)[KZMediaItemDeviceIDsKey], Value(strings({kServer})));
    EXPECT_EQ(info(last(), KZMediaItemsInsertedInfoKey)[KZMediaItemMediaTypesKey].integerValue(),
              KZMediaTypeMovie | KZMediaTypeMusic);
    EXPECT_EQ(info(last(), KZMediaItemsInsertedInfoKey)[KZMediaItemGroupNamesKey], Value(strings({"Trips"})));
    EXPECT_EQ(info(last(), KZMediaItemGroupsInsertedInfoKey)[KZMediaItemGroupNamesKey], Value(strings({"Trips"})));
    EXPECT_EQ(last().answers, (Answers{{"server items inserted", true},
                                       {"drive items inserted", false},
                                       {"drive items inserted, merged", true},
                                       {"music inserted", true},
                                       {"server groups inserted", true},
                                       {"affects server", true},
                                       {"affects drive", false},
                                       {"initial import", false}}));

    // The same report again changes nothing: no notification, and still the completion.
    step(
        [&](auto done) {
            library_->reconcileDeviceWithIdentifier(kServer, {s1, s2, s3}, {trips()}, onMain(done));
        },
        0);

    // A delta of the drive: two new videos, one a copy of the server's s1.
    step(
        [&](auto done) {
            library_->reconcileChangeWithDeletedItems({},
                                                      {item(reported(kDrive, "d2", "Delta", KZMediaTypeMovie)),
                                                       item(reported(kDrive, "d1", "Alpha", KZMediaTypeMovie, "G1"))},
                                                      {}, {}, stored(onMain(done)));
        },
        1);
    EXPECT_EQ(keysOf(last().userInfo), (Keys{KZMediaItemsInsertedInfoKey}));
    EXPECT_EQ(info(last(), KZMediaItemsInsertedInfoKey)[KZMediaItemDeviceIDsKey], Value(strings({kDrive})));
    EXPECT_EQ(last().answers, (Answers{{"server items inserted", false},
                                       {"drive items inserted", true},
                                       {"drive items inserted, merged", true},
                                       {"music inserted", false},
                                       {"server groups inserted", false},
                                       {"affects server", false},
                                       {"affects drive", true},
                                       {"initial import", false}}));

    // The merged view of both devices, asked from a worker queue: s1 and d1 become one virtual item.
    shown = virtualQuery(both);
    std::vector<std::string> shapes;
    for (const auto& entity : shown) shapes.push_back(shapeOf(entity));
    EXPECT_EQ(shapes, (std::vector<std::string>{"[d1 s1]", "s2", "d2", "s3"}));
    ASSERT_EQ(shown.size(), 4u);
    const auto merged = std::dynamic_pointer_cast<KZMediaItemVirtual>(shown[0]);
    ASSERT_TRUE(merged);
    KZMediaItemPtr d1;
    for (const auto& copy : merged->items()) {
        if (copy->persistentId() == Value("d1")) d1 = copy;
    }
    ASSERT_TRUE(d1);

    auto viewAnswers = [&](const NSNotification& n, Seen& seen) {
        seen.answers = {
            {"requery",
             KZMediaLibrary::shouldRequeryBecauseOfLibraryDidChangeNotification(n, *both, shown, false, false)},
            {"requery for sort",
             KZMediaLibrary::shouldRequeryBecauseOfLibraryDidChangeNotification(n, *both, shown, true, false)},
            {"requery for play-count reset",
             KZMediaLibrary::shouldRequeryBecauseOfLibraryDidChangeNotification(n, *both, shown, false, true)},
            {"shown item deleted", KZMediaLibrary::wasMediaItemDeletedByNotification(n, shown)},
            {"server groups updated",
             KZMediaLibrary::wasApplicableMediaItemGroupUpdatedByNotification(n, *serverGroups)},
            {"affects server", KZMediaLibrary::mediaLibraryChangedNotification(n, kServer)},
            {"affects drive", KZMediaLibrary::mediaLibraryChangedNotification(n, kDrive)},
        };
        for (const auto& redraw : KZMediaLibrary::mediaItemsWhosePropertiesChangedInNotification(
                 n, shown, *both, bit(KZMediaItemPropertyTitle) | bit(KZMediaItemPropertyPlayCount))) {
            seen.redrawn.push_back(shapeOf(redraw));
        }
    };
    probe_ = viewAnswers;

    // Main-queue updates of shown items: the drive's copy in the virtual item retitled and s3 played. Both
    // are redrawn, and the title is the sort key.
    d1->setValue(Value("Alpha (drive)"), KZMediaItemPropertyTitle);
    shown[3]->setPlayCount(3);
    save();
    EXPECT_EQ(keysOf(last().userInfo), (Keys{KZMediaItemsUpdatedInfoKey}));
    EXPECT_EQ(last().redrawn, (std::vector<std::string>{"[d1 s1]", "s3"}));
    EXPECT_EQ(last().answers, (Answers{{"requery", false},
                                       {"requery for sort", true},
                                       {"requery for play-count reset", false},
                                       {"shown item deleted", false},
                                       {"server groups updated", false},
                                       {"affects server", true},
                                       {"affects drive", true}}));
    // s3's play count reset: redrawn, and a query again only for an observer that minds resets.
    shown[3]->setPlayCount(0);
    save();
    EXPECT_EQ(last().redrawn, (std::vector<std::string>{"s3"}));
    EXPECT_EQ(last().answers, (Answers{{"requery", false},
                                       {"requery for sort", false},
                                       {"requery for play-count reset", true},
                                       {"shown item deleted", false},
                                       {"server groups updated", false},
                                       {"affects server", true},
                                       {"affects drive", false}}));

    // A main-queue insert on the drive: applicable to the merged view, so it queries again.
    step(
        [&](auto done) {
            library_->insertItemWithProperties(reported(kDrive, "d3", "Epsilon", KZMediaTypeMusic),
                                               [done](const KZMediaItemPtr& inserted, const NSErrorPtr& error) {
                                                   EXPECT_TRUE(inserted);
                                                   EXPECT_FALSE(error);
                                                   done();
                                               });
        },
        0);
    save();
    EXPECT_EQ(keysOf(last().userInfo), (Keys{KZMediaItemsInsertedInfoKey}));
    EXPECT_EQ(info(last(), KZMediaItemsInsertedInfoKey)[KZMediaItemMediaTypesKey].integerValue(), KZMediaTypeMusic);
    EXPECT_TRUE(last().answers.at("requery"));
    EXPECT_FALSE(last().answers.at("shown item deleted"));
    EXPECT_TRUE(last().answers.at("affects drive"));
    EXPECT_FALSE(last().answers.at("affects server"));
    shown = virtualQuery(both);
    shapes.clear();
    for (const auto& entity : shown) shapes.push_back(shapeOf(entity));
    EXPECT_EQ(shapes, (std::vector<std::string>{"[d1 s1]", "s2", "d2", "d3", "s3"}));
    ASSERT_EQ(shown.size(), 5u);

    // A main-queue delete of the shown d2.
    step(
        [&](auto done) {
            library_->deleteItem(shown[2], [done](const NSErrorPtr& error) {
                EXPECT_FALSE(error);
                done();
            });
        },
        0);
    save();
    EXPECT_EQ(keysOf(last().userInfo), (Keys{KZMediaItemsDeletedInfoKey}));
    EXPECT_TRUE(last().answers.at("shown item deleted"));
    EXPECT_TRUE(last().answers.at("requery"));
    EXPECT_TRUE(last().answers.at("affects drive"));

    // A delta of the server: s2 gone, s3 retitled and still in its group. The import save reaches the live
    // entities of s3 that both queries made.
    step(
        [&](auto done) {
            library_->reconcileChangeWithDeletedItems(
                {item(reported(kServer, "s2", "Beta", KZMediaTypeMusic))},
                {item(reported(kServer, "s3", "Gamma II", KZMediaTypeMovie, "", strings({"t1"})))}, {}, {},
                stored(onMain(done)));
        },
        1);
    EXPECT_EQ(keysOf(last().userInfo),
              (Keys{KZMediaItemsUpdatedInfoKey, KZMediaItemsDeletedInfoKey, KZMediaItemGroupsUpdatedInfoKey}));
    // The server's group keeps an entry, so it takes the latest insertion date of its items.
    EXPECT_EQ(info(last(), KZMediaItemGroupsUpdatedInfoKey)[KZMediaItemGroupNamesKey], Value(strings({"Trips"})));
    EXPECT_TRUE(last().answers.at("server groups updated"));
    EXPECT_EQ(info(last(), KZMediaItemsUpdatedInfoKey)[KZMediaItemDeviceIDsKey], Value(strings({kServer})));
    EXPECT_EQ(info(last(), KZMediaItemsUpdatedInfoKey)[KZMediaItemPropertiesChangedKey].integerValue(),
              static_cast<std::int64_t>(bit(KZMediaItemPropertyTitle)));
    EXPECT_EQ(last().redrawn, (std::vector<std::string>{"s3"}));
    EXPECT_TRUE(last().answers.at("shown item deleted"));
    EXPECT_TRUE(last().answers.at("requery"));
    EXPECT_TRUE(last().answers.at("requery for sort"));
    EXPECT_TRUE(last().answers.at("affects server"));
    EXPECT_EQ(shown[4]->title(), std::optional<std::string>("Gamma II"));

    // Every notification came on the main queue, one per save.
    for (const Seen& seen : seen_) EXPECT_TRUE(seen.onMainThread);
    EXPECT_EQ(seen_.size(), 7u);
}

}  // namespace
