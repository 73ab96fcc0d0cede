#include "app/Device/KZDeviceMediaTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDeviceMediaTransferCache.h"
#include "app/Device/KZDownloadTransfer.h"
#include "app/Device/KZInMemoryTransfer.h"
#include "app/Device/KZUploadTransfer.h"
#include "platform/foundation/ns_keyed_archiver.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_device.h"
#include "tests/support/transfers/transfer_test_world.h"

namespace {

// A transfer whose traffic the test sets.
class MeteredTransfer : public KZDeviceMediaTransfer {
public:
    MeteredTransfer() : KZDeviceMediaTransfer(KZDeviceMediaTransferTypeUpload, nullptr, nullptr, nullptr) {}
    std::uint64_t expected = 0, streamed = 0;
    std::uint64_t networkTrafficLengthExpectedToStream() const override { return expected; }
    std::uint64_t networkTrafficLengthStreamed() const override { return streamed; }
    void enter(int state) { transitionToState(state); }
    void post(const char* name) { broadcastNotification(name); }
};

class TransferObjectTest : public testing::Test {
protected:
    TransferObjectTest() {
        cloud = world.device("object-cloud", KZDeviceType_Cloud);
        otherPhone = world.device("object-phone", KZDeviceType_Mobile);
    }
    int posts(const char* name, const std::function<void()>& action) {
        int count = 0;
        int token;
        NSNotificationCenter::defaultCenter().addObserver(&token, name, Value(), [&count](const NSNotification&) { ++count; });
        action();
        NSNotificationCenter::defaultCenter().removeObserver(&token);
        return count;
    }

    TransferTestWorld world{"transfer-object"};
    std::shared_ptr<TransferTestDevice> cloud, otherPhone;
};

TEST_F(TransferObjectTest, TheFactoryPicksTheKindByTheResolvedSourceAndTheDestination) {
    auto phoneCopy = world.storedItem("copy-1", KZLocalDeviceIdentifier, {{KZMediaItemPropertyGlobalPersistentID, Value("global-1")}});
    auto withCopy = world.storedItem("cloud-1", cloud->identifier(), {{KZMediaItemPropertyGlobalPersistentID, Value("global-1")}});
    auto withoutCopy = world.storedItem("cloud-2", cloud->identifier(), {{KZMediaItemPropertyGlobalPersistentID, Value("global-2")}});
    auto phone = KZDeviceManager::deviceManager()->localDevice();

    auto upload = KZDeviceMediaTransfer::transferWithSourceItem(withCopy, otherPhone, {}, 0);
    ASSERT_TRUE(std::dynamic_pointer_cast<KZUploadTransfer>(upload));
    EXPECT_EQ(upload->sourceMediaItem(), withCopy);
    EXPECT_EQ(upload->resolvedSourceMediaItem()->persistentId().stringValue(), "copy-1");
    EXPECT_EQ(upload->resolvedSourceDeviceType(), static_cast<int>(KZDeviceType_Local));
    EXPECT_EQ(upload->purpose(), KZDeviceMediaTransferPurposeUpload);
    EXPECT_EQ(upload->state(), KZDeviceMediaTransferStateCreated);

    auto copy = KZDeviceMediaTransfer::transferWithSourceItem(withoutCopy, otherPhone, {}, 0);
    ASSERT_TRUE(std::dynamic_pointer_cast<KZInMemoryTransfer>(copy));
    EXPECT_EQ(copy->purpose(), KZDeviceMediaTransferPurposeCopy);
    EXPECT_EQ(copy->type(), KZDeviceMediaTransferTypeInMemory);
    auto shared = KZDeviceMediaTransfer::transferWithSourceItem(withoutCopy, otherPhone, {}, KZDeviceMediaTransferPurposeSharing);
    EXPECT_EQ(shared->purpose(), KZDeviceMediaTransferPurposeSharing) << "a given purpose stays";

    auto download = KZDeviceMediaTransfer::transferWithSourceItem(withoutCopy, phone, {}, 0);
    ASSERT_TRUE(std::dynamic_pointer_cast<KZDownloadTransfer>(download));
    EXPECT_EQ(download->purpose(), KZDeviceMediaTransferPurposeDownload);

    // A copied item counts as played once, so that it shows among the recent items; a played one keeps its count.
    EXPECT_EQ(withoutCopy->playCount(), 1);
    withCopy->setPlayCount(3);
    KZDeviceMediaTransfer::transferWithSourceItem(withCopy, otherPhone, {}, 0);
    EXPECT_EQ(withCopy->playCount(), 3);

    EXPECT_FALSE(KZDeviceMediaTransfer::transferWithSourceItem(phoneCopy, phone, {}, 0)) << "phone to phone";
    EXPECT_FALSE(KZDeviceMediaTransfer::transferWithSourceItem(withCopy, phone, {}, 0)) << "the copy is on the phone already";
}

TEST_F(TransferObjectTest, StatesChangeOnlyAlongTheMachineAndEachChangeIsPostedOnce) {
    auto transfer = std::make_shared<MeteredTransfer>();
    const struct {
        int from;
        void (KZDeviceMediaTransfer::*action)();
        int to;
    } cases[] = {
        {KZDeviceMediaTransferStateWaiting, &KZDeviceMediaTransfer::pause, KZDeviceMediaTransferStateCreated},
        {KZDeviceMediaTransferStateRunning, &KZDeviceMediaTransfer::pause, KZDeviceMediaTransferStatePaused},
        {KZDeviceMediaTransferStateCreated, &KZDeviceMediaTransfer::pause, KZDeviceMediaTransferStateCreated},
        {KZDeviceMediaTransferStateBeingQueued, &KZDeviceMediaTransfer::pause, KZDeviceMediaTransferStateBeingQueued},
        {KZDeviceMediaTransferStateDone, &KZDeviceMediaTransfer::pause, KZDeviceMediaTransferStateDone},
        {KZDeviceMediaTransferStatePaused, &KZDeviceMediaTransfer::resumeFromPausedState, KZDeviceMediaTransferStateRunning},
        {KZDeviceMediaTransferStateWaiting, &KZDeviceMediaTransfer::resumeFromPausedState, KZDeviceMediaTransferStateWaiting},
        {KZDeviceMediaTransferStateWaiting, &KZDeviceMediaTransfer::start, KZDeviceMediaTransferStateRunning},
        {KZDeviceMediaTransferStatePaused, &KZDeviceMediaTransfer::start, KZDeviceMediaTransferStateRunning},
        {KZDeviceMediaTransferStateFailed, &KZDeviceMediaTransfer::start, KZDeviceMediaTransferStateFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        transfer->setState(c.from);
        const int posted = posts(KZDeviceMediaTransferStateDidChangeNotification, [&] { ((*transfer).*c.action)(); });
        EXPECT_EQ(transfer->state(), c.to);
        EXPECT_EQ(posted, c.from == c.to ? 0 : 1);
    }
    transfer->setState(KZDeviceMediaTransferStateRunning);
    EXPECT_EQ(posts(KZDeviceMediaTransferStateDidChangeNotification, [&] { transfer->enter(KZDeviceMediaTransferStateRunning); }), 0);

    // Progress only grows, and done ends at 1.
    EXPECT_EQ(posts(KZDeviceMediaTransferDidProgressNotification, [&] { transfer->setProgressValue(0.4); }), 1);
    EXPECT_EQ(posts(KZDeviceMediaTransferDidProgressNotification, [&] { transfer->setProgressValue(0.3); }), 0);
    EXPECT_DOUBLE_EQ(transfer->progressValue(), 0.4);
    transfer->setActualProgressValue(0.2);
    EXPECT_DOUBLE_EQ(transfer->progressValue(), 0.4) << "measured progress below the shown one shows nothing new";
    transfer->done();
    EXPECT_DOUBLE_EQ(transfer->progressValue(), 1.0);
    EXPECT_EQ(transfer->state(), KZDeviceMediaTransferStateDone);
}

TEST_F(TransferObjectTest, SimulatedProgressClimbsToFivePercentAndStopsOnceMeasuredProgressPasses) {
    auto transfer = std::make_shared<MeteredTransfer>();
    transfer->setState(KZDeviceMediaTransferStateWaiting);
    transfer->start();
    for (int tick = 0; tick < 12 * 10; ++tick) {
        NSRunLoop::advanceClock(1.0 / 12.0);
        NSRunLoop::mainRunLoop().runOnce(NSRunLoop::Clock::now());
    }
    EXPECT_NEAR(transfer->simulatedProgressValue(), 0.05, 0.002) << "a fresh start stops at the 5 % ceiling";
    EXPECT_NEAR(transfer->progressValue(), transfer->simulatedProgressValue(), 1e-9);

    transfer->setActualProgressValue(0.5);
    const double simulated = transfer->simulatedProgressValue();
    for (int tick = 0; tick < 24; ++tick) {
        NSRunLoop::advanceClock(1.0 / 12.0);
        NSRunLoop::mainRunLoop().runOnce(NSRunLoop::Clock::now());
    }
    EXPECT_DOUBLE_EQ(transfer->simulatedProgressValue(), simulated) << "behind the measured value it stays";
    EXPECT_DOUBLE_EQ(transfer->progressValue(), 0.5);
}

TEST_F(TransferObjectTest, RatesKeepFifteenTicksAndEstimateFromThem) {
    auto transfer = std::make_shared<MeteredTransfer>();
    transfer->expected = 100000;
    transfer->streamed = 1000;
    transfer->updateTransferRate();  // the first tick only takes the count
    EXPECT_FALSE(transfer->transferRateIn5SecondsAvailable());
    for (int tick = 1; tick <= 4; ++tick) {
        transfer->streamed += 1000;
        transfer->updateTransferRate();
    }
    EXPECT_EQ(transfer->estimatedTimeRemaining(), 0) << "fewer than five entries";
    transfer->streamed += 1000;
    transfer->updateTransferRate();
    EXPECT_TRUE(transfer->transferRateIn5SecondsAvailable());
    EXPECT_DOUBLE_EQ(transfer->transferRateIn5Seconds(), 1000);
    EXPECT_DOUBLE_EQ(transfer->estimatedTimeRemaining(), (100000.0 - 6000) / 1000);
    for (int tick = 0; tick < 20; ++tick) {
        transfer->streamed += 2000;
        transfer->updateTransferRate();
    }
    EXPECT_TRUE(transfer->transferRateIn15SecondsAvailable());
    EXPECT_DOUBLE_EQ(transfer->transferRateIn15Seconds(), 2000) << "at most 15 entries, the oldest dropped";
    transfer->streamed -= 5000;
    transfer->updateTransferRate();
    EXPECT_FALSE(transfer->transferRateIn5SecondsAvailable()) << "a count going back empties the list";
    for (int tick = 0; tick < 5; ++tick) transfer->updateTransferRate();
    EXPECT_TRUE(std::isinf(transfer->estimatedTimeRemaining())) << "five ticks of nothing";
}

TEST_F(TransferObjectTest, PostsFromWorkerThreadsArriveOnTheMainQueue) {
    auto transfer = std::make_shared<MeteredTransfer>();
    bool onMain = false;
    int token;
    NSNotificationCenter::defaultCenter().addObserver(&token, KZDeviceMediaTransferDidProgressNotification, Value(),
                                                      [&onMain](const NSNotification&) { onMain = DispatchQueue::isMainThread(); });
    std::thread([transfer] { transfer->setActualProgressValue(0.3); }).join();
    EXPECT_FALSE(onMain);
    EXPECT_TRUE(runMainRunLoopUntil([&] { return onMain; }));
    NSNotificationCenter::defaultCenter().removeObserver(&token);
}

TEST_F(TransferObjectTest, TheResumeRecordRoundTripsAndDamagedOnesGiveNoTransfer) {
    auto video = world.phoneVideo("record-video", 1000);
    auto transfer = KZDeviceMediaTransfer::transferWithSourceItem(
        video, cloud, {{KZUploadTransferAdditionalPropertyForcedTranscodeQualityKey, Value(3)}}, KZDeviceMediaTransferPurposeSharing);
    transfer->setActualProgressValue(0.25);
    const NSData record = transfer->resumeData();
    ASSERT_FALSE(record.empty());

    auto back = KZDeviceMediaTransfer::transferWithResumeData(record);
    ASSERT_TRUE(std::dynamic_pointer_cast<KZUploadTransfer>(back));
    EXPECT_TRUE(back->isRestoredFromResumeData());
    EXPECT_EQ(back->state(), KZDeviceMediaTransferStateCreated);
    EXPECT_EQ(back->purpose(), KZDeviceMediaTransferPurposeSharing);
    EXPECT_EQ(back->destinationDevice(), cloud);
    EXPECT_DOUBLE_EQ(back->actualProgressValue(), 0.25);
    EXPECT_DOUBLE_EQ(back->progressValue(), 0.25);
    EXPECT_EQ(std::static_pointer_cast<KZUploadTransfer>(back)->uploadVideoQuality(), 3);
    EXPECT_EQ(back->originTransferManagerIdentifier(), world.manager->instanceIdentifier());
    EXPECT_NEAR(back->dateCreated().timeIntervalSince1970(), transfer->dateCreated().timeIntervalSince1970(), 1e-3);

    Value dictionary = NSKeyedUnarchiver::unarchiveObjectWithData(record);
    auto altered = [&](const char* key, Value value) {
        ValueDictionary copy = *dictionary.asDictionary();
        copy[key] = std::move(value);
        return NSKeyedArchiver::archivedDataWithRootObject(Value(copy));
    };
    EXPECT_FALSE(KZDeviceMediaTransfer::transferWithResumeData(altered("ResumeDataDictionaryKeyTransferClassName", Value("NSTask"))))
        << "only the three kinds";
    EXPECT_FALSE(KZDeviceMediaTransfer::transferWithResumeData(
        altered("ResumeDataDictionaryKeySourceMediaItemPersistentId", Value("gone"))));
    EXPECT_FALSE(KZDeviceMediaTransfer::transferWithResumeData(NSData(record.begin(), record.begin() + record.size() / 2)));
    EXPECT_FALSE(KZDeviceMediaTransfer::transferWithResumeData(NSData{}));

    // The upload's own record: an upload kind this program does not make, or a damaged record, gives no transfer.
    auto withUploadRecord = [&](const NSData& own) { return altered("ResumeDataDictionaryKeyTransferResumeData", Value(own)); };
    auto uploadRecord = [](const char* className) {
        return NSKeyedArchiver::archivedDataWithRootObject(Value(ValueDictionary{
            {"ResumeDataDictionaryKeyUploadClassName", Value(className)}, {"ResumeDataDictionaryKeyUploadResumeData", Value("x")}}));
    };
    EXPECT_TRUE(KZDeviceMediaTransfer::transferWithResumeData(withUploadRecord(uploadRecord("KZZozOzivaz"))));
    EXPECT_TRUE(KZDeviceMediaTransfer::transferWithResumeData(withUploadRecord(uploadRecord("KZUpload"))));
    EXPECT_FALSE(KZDeviceMediaTransfer::transferWithResumeData(withUploadRecord(uploadRecord("NSTask"))));
    EXPECT_FALSE(KZDeviceMediaTransfer::transferWithResumeData(withUploadRecord(NSData{1, 2, 3})));
}

TEST_F(TransferObjectTest, ACameraVideoIsTranscodedToMPEG4WhereTheSystemExportsItElseToAMovie) {
    struct Case {
        const char* systemVersion;
        const char* extension;
    } cases[] = {{"7.1", ".mp4"}, {"5.1", ".mov"}};
    auto defaults = NSUserDefaults::standardUserDefaults();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.systemVersion);
        defaults->setObject(Value(c.systemVersion), UIDeviceSystemVersionKey);
        const std::string name = std::string("camera-") + c.systemVersion;
        auto video = world.storedItem(name, KZLocalDeviceIdentifier,
                                      {{KZMediaItemPropertyAssetURL, Value(NSURL::fileURLWithPath(world.file(name + ".mov", 100)))},
                                       {KZMediaItemPropertyLocalFileLocation, Value(KZMediaLocalFileLocationCameraRoll)}});
        auto transfer = std::dynamic_pointer_cast<KZUploadTransfer>(cloud->queueTransferForMediaItem(video));
        ASSERT_TRUE(transfer);
        ASSERT_EQ(transfer->state(), KZDeviceMediaTransferStateRunning);
        ASSERT_TRUE(transfer->fileToUploadOverride()) << "transcoding into a file of its own";
        const std::string path = transfer->fileToUploadOverride()->path();
        EXPECT_EQ(path.substr(path.size() - 4), c.extension);
        transfer->cancel();
        EXPECT_TRUE(cloud->uploadRequests.empty());
    }
    defaults->removeObjectForKey(UIDeviceSystemVersionKey);
}

TEST_F(TransferObjectTest, ARestoredUploadWhoseOffsetCannotBeFoundStartsFromTheBeginning) {
    auto transfer = KZDeviceMediaTransfer::transferWithSourceItem(world.phoneVideo("offsetless", 1000), cloud, {},
                                                                  KZDeviceMediaTransferPurposeUpload);
    Value dictionary = NSKeyedUnarchiver::unarchiveObjectWithData(transfer->resumeData());
    ValueDictionary record = *dictionary.asDictionary();
    // Resume data of the chunked upload without an upload id: its offset query fails.
    record["ResumeDataDictionaryKeyTransferResumeData"] = Value(NSKeyedArchiver::archivedDataWithRootObject(Value(ValueDictionary{
        {"ResumeDataDictionaryKeyUploadClassName", Value("KZZozOzivaz")}, {"ResumeDataDictionaryKeyUploadResumeData", Value("x")}})));
    auto back = KZDeviceMediaTransfer::transferWithResumeData(NSKeyedArchiver::archivedDataWithRootObject(Value(record)));
    ASSERT_TRUE(back);
    world.manager->queue(back);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !cloud->uploadRequests.empty(); }));
    ASSERT_EQ(cloud->uploadRequests.size(), 1u);
    EXPECT_FALSE(cloud->uploadRequests[0].count(KZDeviceUploadPropertyStartOffset));
    EXPECT_FALSE(cloud->uploadRequests[0].count(KZDeviceUploadPropertyResumeData));
}

// A destination whose upload objects come when the test hands them over.
class HeldUploadDevice : public TransferTestDevice {
public:
    using TransferTestDevice::TransferTestDevice;
    void uploadForMediaItem(const std::shared_ptr<KZMediaItem>&, const NSInputStreamPtr&, const ValueDictionary& properties,
                            UploadHandler handler) override {
        uploadRequests.push_back(properties);
        held.push_back(std::move(handler));
    }
    std::vector<UploadHandler> held;
};

TEST_F(TransferObjectTest, ResumingBeforeTheUploadObjectArrivesAsksForNoSecondUpload) {
    auto destination = std::make_shared<HeldUploadDevice>("held-cloud", KZDeviceType_Cloud);
    world.registerDevice(destination);
    auto transfer = destination->queueTransferForMediaItem(world.phoneVideo("early-resume", 1000));
    ASSERT_TRUE(transfer);
    ASSERT_EQ(destination->held.size(), 1u);
    transfer->pause();
    transfer->start();
    EXPECT_EQ(transfer->state(), KZDeviceMediaTransferStateRunning);
    EXPECT_EQ(destination->held.size(), 1u) << "one upload of the file";

    auto upload = std::make_shared<ScriptedUpload>();
    destination->held[0](upload, nullptr);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return upload->queued > 0; }));
    EXPECT_EQ(upload->queued, 1);
    EXPECT_EQ(upload->paused, 0) << "the transfer runs again";
    upload->finish("{}");
    EXPECT_TRUE(runMainRunLoopUntil([&] { return transfer->state() == KZDeviceMediaTransferStateDone; }));
}

TEST_F(TransferObjectTest, DisabledPersistingResumesOnlyInTheRunThatMadeIt) {
    auto video = world.phoneVideo("fleeting-video", 10);
    auto transfer = KZDeviceMediaTransfer::transferWithSourceItem(
        video, cloud, {{KZDeviceMediaTransferAdditionalPropertyDisablePersisting, Value(true)}}, 0);
    EXPECT_TRUE(transfer->persistingDisabled());
    EXPECT_TRUE(transfer->shouldBeResumedOnDeserialize());
    const NSData record = transfer->resumeData();
    EXPECT_TRUE(KZDeviceMediaTransfer::transferWithResumeData(record)->shouldBeResumedOnDeserialize());
    world.restart();
    EXPECT_FALSE(KZDeviceMediaTransfer::transferWithResumeData(record)->shouldBeResumedOnDeserialize());
    auto kept = KZDeviceMediaTransfer::transferWithSourceItem(video, cloud, {}, 0);
    EXPECT_TRUE(kept->shouldBeResumedOnDeserialize());
}

TEST(KZDeviceMediaTransferCache, ItemsMatchByDeviceAndPersistentId) {
    auto item = [](const char* pid, const char* device) {
        ValueDictionary properties{{KZMediaItemPropertyDeviceID, Value(device)}};
        if (pid) properties[KZMediaItemPropertyPersistentID] = Value(pid);
        return KZMediaItem::mediaItemWithProperties(properties);
    };
    KZDeviceMediaTransferCache cache;
    auto transfer = std::make_shared<MeteredTransfer>();
    auto a = item("p1", "d1");
    cache.addTransfer(transfer, a);
    cache.addTransfer(transfer, a);
    EXPECT_EQ(cache.transfersForMediaItem(item("p1", "d1")).size(), 1u) << "once, and found through another object";
    cache.addTransfer(transfer, item("p2", "d1"));
    EXPECT_EQ(cache.transfersCount(), 2u);
    EXPECT_EQ(cache.allTransfers().size(), 2u);
    EXPECT_TRUE(cache.transfersForMediaItem(item("p1", "d2")).empty());
    cache.addTransfer(transfer, item(nullptr, "d1"));
    EXPECT_EQ(cache.transfersCount(), 2u) << "no persistent id: never filed";
    EXPECT_TRUE(cache.transfersForMediaItem(item(nullptr, "d1")).empty());
    cache.removeTransfer(transfer, a);
    EXPECT_TRUE(cache.transfersForMediaItem(a).empty());
    EXPECT_EQ(cache.transfersCount(), 1u);
    cache.removeAllTransfers();
    EXPECT_EQ(cache.transfersCount(), 0u);
}

}  // namespace
