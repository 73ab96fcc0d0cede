#include "app/Device/KZDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDeviceManager.h"
#include "app/DownloadManager/KZMemoryStreamQueue.h"
#include "app/Device/KZResolvedURLInfo.h"
#include "platform/dispatch/test_support.h"
#include "tests/support/registered_test_devices.h"

namespace {

KZMediaItemPtr deviceTestItem(ValueDictionary properties) { return KZMediaItem::mediaItemWithProperties(properties); }

TEST(KZDevice, SetStatePostsOneNotificationPerChange) {
    auto device = std::make_shared<KZDevice>("state.device", KZDeviceType_Mobile);
    std::vector<NSNotification> posted;
    auto token = NSNotificationCenter::defaultCenter().addObserverForName(
        KZDeviceStateDidChangeNotification, Value(device), nullptr, [&](const NSNotification& n) { posted.push_back(n); });
    const struct {
        int state;
        std::size_t postedAfter;
    } steps[] = {{KZDeviceState_Disconnected, 0}, {KZDeviceState_Reachable, 1}, {KZDeviceState_Reachable, 1},
                 {KZDeviceState_Connected, 2}, {KZDeviceState_Connected, 2}};
    for (const auto& step : steps) {
        device->setState(step.state);
        EXPECT_EQ(device->state(), step.state);
        EXPECT_EQ(posted.size(), step.postedAfter) << "state " << step.state;
    }
    for (const auto& n : posted) {
        EXPECT_EQ(n.object.asObject(), device);
        EXPECT_TRUE(n.userInfo.empty());
    }
    NSNotificationCenter::defaultCenter().removeObserver(token.get());
}

// One unsupported operation: calls the device with a handler that records the error it got.
struct UnsupportedOperation {
    const char* name;
    std::function<void(KZDevice&, std::function<void(const NSErrorPtr&)>)> call;
};

const UnsupportedOperation kUnsupportedOperations[] = {
    {"deleteCollection", [](KZDevice& d, auto done) { d.deleteCollection(nullptr, 2, done); }},
    {"renameCollection", [](KZDevice& d, auto done) { d.renameCollection(nullptr, "t", done); }},
    {"deleteEntities", [](KZDevice& d, auto done) { d.deleteEntities({}, nullptr, 1, 1, done); }},
    {"setBookmarked", [](KZDevice& d, auto done) { d.setBookmarked(true, nullptr, done); }},
    {"markMediaItemAsWatched", [](KZDevice& d, auto done) { d.markMediaItemAsWatched(nullptr, done); }},
    {"renameMediaItem", [](KZDevice& d, auto done) {
         d.renameMediaItem(nullptr, "t", [done](bool success, const NSErrorPtr& e) {
             EXPECT_FALSE(success);
             done(e);
         });
     }},
};

TEST(KZDevice, UnsupportedOperationsAnswerCode1000LaterOnTheCallersQueue) {
    auto device = std::make_shared<KZDevice>("defaults.device", KZDeviceType_Mobile);
    auto queue = DispatchQueue::create("device.defaults.test");
    for (const auto& operation : kUnsupportedOperations) {
        for (bool onMain : {false, true}) {
            std::atomic<int> answers{0};
            std::atomic<bool> returned{false}, onCallersQueue{false};
            NSErrorPtr error;
            auto call = [&] {
                operation.call(*device, [&](const NSErrorPtr& e) {
                    error = e;
                    onCallersQueue = returned && (onMain ? DispatchQueue::main()->isCurrent() : queue->isCurrent());
                    ++answers;
                });
                returned = true;
            };
            if (onMain) call();
            else queue->async(call);
            ASSERT_TRUE(drainMainUntil([&] { return answers > 0; })) << operation.name;
            queue->sync([] {});
            DispatchQueue::drainMainQueue();
            EXPECT_EQ(answers, 1) << operation.name;
            EXPECT_TRUE(onCallersQueue) << operation.name << (onMain ? " on main" : " on a queue");
            ASSERT_TRUE(error) << operation.name;
            EXPECT_EQ(error->domain(), KZBaseDeviceErrorDomain);
            EXPECT_EQ(error->code(), 1000);
            EXPECT_TRUE(error->userInfo().empty());
        }
    }
    // Without a handler nothing happens.
    device->deleteCollection(nullptr, 2, nullptr);
    DispatchQueue::drainMainQueue();
}

TEST(KZDevice, ConnectOfTheBaseNeverAnswersAndUploadsAnswerAtOnce) {
    auto device = std::make_shared<KZDevice>("connect.device", KZDeviceType_Mobile);
    bool connected = false;
    device->connectWithOptions({{KZDeviceConnectActionLogin, Value(true)}},
                               [&](const KZDevicePtr&, const NSErrorPtr&) { connected = true; });
    int inside = 0;
    device->uploadForMediaItem(nullptr, nullptr, [&](const NSObjectPtr& upload, const NSErrorPtr& e) {
        EXPECT_FALSE(upload);
        EXPECT_FALSE(e);
        ++inside;
    });
    device->downloadForMediaItem(nullptr, NSOutputStreamPtr(KZDataOutputStream::init()), [&](const NSObjectPtr& d, const auto& info, const NSErrorPtr& e) {
        EXPECT_FALSE(d || info || e);
        ++inside;
    });
    EXPECT_EQ(inside, 2);
    for (int i = 0; i < 50; ++i) DispatchQueue::drainMainQueue();
    EXPECT_FALSE(connected);
}

TEST(KZDevice, ResolveDownloadURLIsAnsweredByTheItemsResolvingDevice) {
    struct ResolvingDevice : KZDevice {
        using KZDevice::KZDevice;
        void resolveDownloadURL(const std::shared_ptr<KZMediaItem>&, unsigned type, ResolveDownloadHandler handler) override {
            askedType = type;
            handler(KZResolvedDownloadURLInfo::infoWithResolvedURL(NSURL::URLWithString("http://127.0.0.1:9/dl"), true, 1, 1, 1, 0),
                    nullptr);
        }
        unsigned askedType = 0;
    };
    auto owner = std::make_shared<ResolvingDevice>("resolving.owner", KZDeviceType_Mobile);
    auto manager = KZDeviceManager::deviceManager();
    registerTestDevice(manager, owner);
    auto item = deviceTestItem({{KZMediaItemPropertyDeviceID, "resolving.owner"},
                                {KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString("http://127.0.0.1:9/own.mp4"))},
                                {KZMediaItemPropertyContainerFileType, 2}});
    auto other = std::make_shared<KZDevice>("resolving.other", KZDeviceType_Local);
    std::shared_ptr<KZResolvedDownloadURLInfo> forwarded;
    other->resolveDownloadURL(item, 1, [&](const auto& info, const NSErrorPtr&) { forwarded = info; });
    ASSERT_TRUE(forwarded);
    EXPECT_EQ(forwarded->resolvedURL().absoluteString(), "http://127.0.0.1:9/dl");
    EXPECT_EQ(owner->askedType, 1u);

    // The base answers for its own items with the item's own URL and formats, header size unknown.
    std::shared_ptr<KZResolvedDownloadURLInfo> own;
    owner->KZDevice::resolveDownloadURL(item, 1, [&](const auto& info, const NSErrorPtr&) { own = info; });
    ASSERT_TRUE(drainMainUntil([&] { return own != nullptr; }));
    EXPECT_EQ(own->resolvedURL().absoluteString(), "http://127.0.0.1:9/own.mp4");
    EXPECT_FALSE(own->deliveredTranscoded());
    EXPECT_EQ(own->deliveredContainerFileType(), 2);
    EXPECT_EQ(own->headerSize(), KZFileHeaderSizeUnknown);
    EXPECT_FALSE(own->isHeaderSizeKnown());
    unregisterTestDevice(manager, "resolving.owner");
}

TEST(KZDevice, DeletionRuleByDeviceTypesAndFileLocation) {
    auto manager = KZDeviceManager::deviceManager();
    auto local = std::make_shared<KZDevice>("deletion.local", KZDeviceType_Local);
    auto cloud = std::make_shared<KZDevice>("deletion.cloud", KZDeviceType_Cloud);
    for (const auto& d : {local, cloud}) {
        d->setState(KZDeviceState_Connected);
        registerTestDevice(manager, d);
    }
    const struct {
        const char* device;
        int location;
        bool deletable;
    } cases[] = {{"deletion.local", 1, true},  {"deletion.local", 2, true}, {"deletion.local", 4, false},
                 {"deletion.local", 8, false}, {"deletion.cloud", 0, true}, {"deletion.cloud", 4, true}};
    auto asked = std::make_shared<KZDevice>("deletion.asked", KZDeviceType_Mobile);
    for (const auto& c : cases) {
        auto item = deviceTestItem({{KZMediaItemPropertyDeviceID, c.device}, {KZMediaItemPropertyLocalFileLocation, c.location}});
        EXPECT_EQ(asked->canDeleteMediaItem(item), c.deletable) << c.device << " location " << c.location;
    }
    unregisterTestDevice(manager, "deletion.local");
    unregisterTestDevice(manager, "deletion.cloud");
}

NSNotification libraryChange(std::uint64_t mask, std::vector<KZMediaItemPtr> items) {
    ValueArray list;
    for (auto& item : items) list.push_back(Value(item));
    return NSNotification{KZMediaLibraryDidChangeNotification, Value(),
                          {{KZMediaItemsUpdatedInfoKey, Value(ValueDictionary{{KZMediaItemPropertiesChangedKey, Value(mask)},
                                                                               {KZMediaItemsKey, Value(list)}})}}};
}

KZMediaItemPtr changedItem(const char* device, const char* persistentId, std::uint64_t changed) {
    auto item = deviceTestItem({{KZMediaItemPropertyDeviceID, device}, {KZMediaItemPropertyPersistentID, persistentId}});
    item->setChangedProperties(changed);
    return item;
}

TEST(KZDevice, UpdatedItemsOfOneDeviceFromALibraryChange) {
    constexpr std::uint64_t kPosition = std::uint64_t{1} << 34;
    constexpr std::uint64_t kOther = 1;
    auto first = changedItem("D", "p1", kPosition);
    auto duplicate = changedItem("D", "p1", kPosition);
    auto emptyA = changedItem("D", "", kPosition);
    auto emptyB = changedItem("D", "", kPosition);
    auto otherDevice = changedItem("E", "p2", kPosition);
    auto otherProperty = changedItem("D", "p3", kOther);
    const auto change = libraryChange(kPosition | kOther, {first, duplicate, emptyA, otherDevice, emptyB, otherProperty});

    auto deduplicated = KZDevice::updatedMediaItemsFromNotification(&change, "D", kPosition, true);
    EXPECT_EQ(deduplicated, (std::vector<KZMediaItemPtr>{first, emptyA, emptyB}));
    auto all = KZDevice::updatedMediaItemsFromNotification(&change, "D", kPosition, false);
    EXPECT_EQ(all, (std::vector<KZMediaItemPtr>{first, duplicate, emptyA, emptyB}));

    const auto onlyOther = libraryChange(kOther, {first});
    EXPECT_TRUE(KZDevice::updatedMediaItemsFromNotification(&onlyOther, "D", kPosition, true).empty());
    EXPECT_TRUE(KZDevice::updatedMediaItemsFromNotification(&change, "", kPosition, true).empty());
    EXPECT_TRUE(KZDevice::updatedMediaItemsFromNotification(&change, std::nullopt, kPosition, true).empty());
    EXPECT_TRUE(KZDevice::updatedMediaItemsFromNotification(nullptr, "D", kPosition, true).empty());
}

TEST(KZDevice, ConnectActionIsTheFirstOfTheOrderedList) {
    EXPECT_EQ(KZDeviceConnectActions(),
              (std::vector<std::string>{KZDeviceConnectActionLogin, KZDeviceConnectActionLoginViaFacebook,
                                        KZDeviceConnectActionRegister, KZDeviceConnectActionPing}));
    EXPECT_EQ(KZDeviceConnectActionFromOptions({{KZDeviceConnectActionRegister, Value(true)},
                                                {KZDeviceConnectActionLogin, Value(false)}}),
              KZDeviceConnectActionLogin);
    EXPECT_EQ(KZDeviceConnectActionFromOptions({{KZDeviceConnectOptionUsername, "ann"}}), std::nullopt);
}

TEST(KZDevice, DiagnosticTexts) {
    auto device = std::make_shared<KZDevice>("diag", KZDeviceType_Twitter, "m", "Box");
    device->setHostAndPort("127.0.0.1:80");
    EXPECT_EQ(device->description(),
              "KZDevice (state=KZDeviceState_Disconnected, id=diag, type=4096, name=Box, hostAndPort=127.0.0.1:80)");
    EXPECT_EQ(device->deviceTypeAsString(), "Other device type 4096");
    EXPECT_EQ(device->shortDescriptor(), "Box KZDeviceState_Disconnected");
    EXPECT_EQ(KZDevice::refreshOptionAsString(7), "Unknown refresh option");

    // Every type bit's text: the phone itself and Twitter have no name of their own.
    const std::vector<std::pair<unsigned, std::string>> types = {
        {KZDeviceType_Local, "Other device type 1"},        {KZDeviceType_PC, "KZDeviceType_PC"},
        {KZDeviceType_Cloud, "KZDeviceType_Cloud"},          {KZDeviceType_Mobile, "KZDeviceType_Mobile"},
        {KZDeviceType_Ruzizo, "KZDeviceType_Ruzizo"},  {KZDeviceType_Facebook, "KZDeviceType_Facebook"},
        {KZDeviceType_Web, "KZDeviceType_Web"},         {KZDeviceType_PCMaster, "KZDeviceType_PCMaster"},
        {KZDeviceType_Twitter, "Other device type 4096"},    {KZDeviceType_Cloud | KZDeviceType_Mobile, "Other device type 12"},
    };
    for (const auto& [type, text] : types)
        EXPECT_EQ(std::make_shared<KZDevice>("t", type, "m", "Box")->deviceTypeAsString(), text) << type;
    const std::vector<std::pair<int, std::string>> states = {
        {KZDeviceState_Unreachable, "KZDeviceState_Unreachable"},
        {KZDeviceState_Reachable, "KZDeviceState_Reachable"},
        {KZDeviceState_Connected, "KZDeviceState_Connected"},
        {9, "Unknown device state"},
    };
    for (const auto& [state, text] : states) {
        device->setState(state);
        EXPECT_EQ(device->deviceStateAsString(), text) << state;
    }
    EXPECT_EQ(KZDevice::refreshOptionAsString(KZDeviceRefresh_Hint), "KZDeviceRefresh_Hint");
    EXPECT_EQ(KZDevice::refreshOptionAsString(KZDeviceRefresh_Force), "KZDeviceRefresh_Force");
}

}  // namespace
