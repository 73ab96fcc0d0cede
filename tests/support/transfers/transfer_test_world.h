/*
 * Scaffolding that lets a test run the transfer manager against a library, devices and uploads it
 * controls. The world's constructor installs a library, makes sure a local device exists and then
 * installs a manager; its destructor takes these out of the shared slots again. A registered
 * device answers an upload request with a scripted upload unless a maker is set, and keeps that
 * upload so the test can push it forward. Each push changes the upload's fields and then posts a
 * notification, which is how listeners hear of it. The state log listens on the same notification
 * center, but for the transfers' own state changes.
 */
#pragma once

// What the transfer tests share: a home and a library of their own, devices whose upload and download
// factories the test chooses (scripted uploads, or real chunked uploads and file downloads aimed at
// loopback peers), a working transfer manager installed as the shared one, phone items stored in the
// library, and a restart that makes a new manager over the same defaults file.
//
// Stand-in until the real device kinds take part (the hub device and the storage drive): TransferTestDevice
// plays any device type with settable state and records stop-session calls.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZLocalDevice.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/UploadManager/KZUploadProtocol.h"
#include "app/UploadManager/KZZozOzivaz.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/registered_test_devices.h"
#include "tests/support/temporary_home.h"

// An upload the test drives: it records what it is told and posts the state and progress it is given.
class ScriptedUpload : public KZUploadProtocol {
public:
    // With the default total of 1000, progressTo(250) makes progress() return 0.25.
    explicit ScriptedUpload(bool pausable = true, std::uint64_t total = 1000) : pausable_(pausable), total_(total) {}
    void setExpectedStreamLength(std::int64_t length, const std::string&, const std::string&,
                                 const std::shared_ptr<NSInputStream>&) override {
        // Only the length is kept; the other three arguments are ignored, and repeated calls
        // append in order.
        expectedLengths.push_back(length);
    }
    bool queue() override {
        // Queueing is accepted each time and leaves the state as it was. The upload moves on only
        // when the test calls progressTo, finish or fail.
        ++queued;
        return true;
    }
    void pause() override { ++paused; }
    void resume() override { ++resumed; }
    // Like pause and resume, this only counts the call: no state change and no notification follow
    // from it.
    void cancel() override { ++cancelled; }
    // Gives null once the delegate has been destroyed, since only a weak reference is held.
    std::shared_ptr<KZUploadDelegate> delegate() const override { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<KZUploadDelegate>& delegate) override { delegate_ = delegate; }
    std::string name() const override { return "scripted"; }
    NSData responseData() const override { return response_; }
    // Stays 0 until finish or fail supplies a status.
    std::int32_t responseStatusCode() const override { return status_; }
    std::optional<NSHTTPURLResponse> response() const override { return std::nullopt; }
    std::uint64_t bytesTotal() const override { return total_; }
    std::uint64_t bytesUploaded() const override { return uploaded_; }
    // A total of zero gives 0 rather than a division by zero. The result isn't clamped, so
    // progressTo with more than the total yields a value above 1.
    float progress() const override { return total_ ? static_cast<float>(uploaded_) / static_cast<float>(total_) : 0.f; }
    double activeUploadDuration() const override { return 2; }
    double passiveUploadDuration() const override { return 1; }
    std::int32_t state() const override { return state_; }
    NSErrorPtr error() const override { return error_; }
    float averageRate() const override { return 0; }
    float currentRate() const override { return 0; }
    std::optional<NSDate> dateQueued() const override { return std::nullopt; }
    std::optional<NSDate> dateStarted() const override { return std::nullopt; }
    std::optional<NSDate> dateFinished() const override { return std::nullopt; }
    std::uint32_t progressNotificationIncrement() const override { return 0; }
    void setProgressNotificationIncrement(std::uint32_t) override {}
    bool isActive() const override { return !KZUploadStateHasEnded(state_); }
    // Returns whatever the test last put in the public record field, an empty Value by default.
    Value resumeData() const override { return record; }
    DispatchQueuePtr notificationDispatchQueue() const override { return DispatchQueue::main(); }
    void setNotificationDispatchQueue(DispatchQueuePtr) override {}
    bool isPausable() const { return pausable_; }

    void progressTo(std::uint64_t uploaded) {
        // The count is stored before the post, so an observer that reads bytesUploaded or progress
        // in its callback sees the new value.
        uploaded_ = uploaded;
        post(KZUploadProgressDidChangeNotification);
    }
    // The state becomes finished whatever the status is, so finish(body, 500) plays a server that
    // answered in full but with an error code. Body, status and state are all set before the
    // notification goes out.
    void finish(std::string body, int status = 200) {
        response_ = NSData(body.begin(), body.end());
        status_ = status;
        state_ = KZUploadStateFinished;
        post(KZUploadStateDidChangeNotification);
    }
    // Takes both an error and a status, so a test can play a failure with an HTTP answer or, with
    // status 0, one without. The response body is left untouched.
    void fail(NSErrorPtr error, int status) {
        error_ = std::move(error);
        status_ = status;
        state_ = KZUploadStateFailed;
        post(KZUploadStateDidChangeNotification);
    }

    int queued = 0, paused = 0, resumed = 0, cancelled = 0;
    std::vector<std::int64_t> expectedLengths;
    Value record;

private:
    void post(const char* name) {
        // The notification carries the upload itself as its object. shared_from_this needs the
        // upload to be owned by a shared_ptr already, so create it with make_shared, not on the
        // stack.
        NSNotificationCenter::defaultCenter().postNotificationName(name, Value(std::static_pointer_cast<NSObject>(shared_from_this())));
    }
    bool pausable_;
    std::uint64_t total_;
    std::uint64_t uploaded_ = 0;
    std::int32_t state_ = KZUploadStateCreated;
    std::int32_t status_ = 0;
    NSErrorPtr error_;
    NSData response_;
    std::weak_ptr<KZUploadDelegate> delegate_;
};

// A device of any type, connected unless told otherwise, handing out what its makers make.
class TransferTestDevice : public KZDevice {
public:
    using UploadMaker = std::function<NSObjectPtr(const std::shared_ptr<KZMediaItem>&, const NSInputStreamPtr&, const ValueDictionary&)>;
    using DownloadMaker = std::function<void(const std::shared_ptr<KZMediaItem>&, const NSOutputStreamPtr&, const ValueDictionary&,
                                             DownloadHandler)>;

    TransferTestDevice(std::string identifier, unsigned type) : KZDevice(std::move(identifier), type) {
        setInitialState(KZDeviceState_Connected);
    }
    void uploadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSInputStreamPtr& stream,
                            const ValueDictionary& properties, UploadHandler handler) override {
        // Recorded before the maker runs, so a request counts even when the maker returns null.
        uploadRequests.push_back(properties);
        NSObjectPtr made;
        if (uploadMaker) {
            made = uploadMaker(item, stream, properties);
        } else {
            // The pausable flag is read here, once per upload: changing uploadsPausable affects
            // later uploads only. The upload is kept in scriptedUploads in request order, which is
            // where the test finds it to drive it.
            auto scripted = std::make_shared<ScriptedUpload>(uploadsPausable);
            scriptedUploads.push_back(scripted);
            made = scripted;
        }
        // The handler runs before this method returns and gets no error, even if the maker made
        // nothing.
        if (handler) handler(made, nullptr);
    }
    void downloadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSOutputStreamPtr& stream,
                              const ValueDictionary& properties, DownloadHandler handler) override {
        downloadRequests.push_back(properties);
        if (downloadMaker) {
            // The maker takes the handler over and is then responsible for calling it; nothing
            // here does so afterwards.
            downloadMaker(item, stream, properties, std::move(handler));
        } else if (handler) {
            // Without a maker the answer is immediate: no download and no error either.
            handler(nullptr, nullptr, nullptr);
        }
    }
    void resolveDownloadURL(const std::shared_ptr<KZMediaItem>& item, unsigned destinationType, ResolveDownloadHandler handler) override {
        // Counts both routes, the test's resolver and the base class's own resolution.
        ++resolutions;
        if (resolver) {
            resolver(item, destinationType, std::move(handler));
        } else {
            KZDevice::resolveDownloadURL(item, destinationType, std::move(handler));
        }
    }
    void stopSession(const std::string& url) override { stoppedSessions.push_back(url); }
    NSURL resolvedUploadURL() const override { return uploadURL; }

    UploadMaker uploadMaker;
    DownloadMaker downloadMaker;
    std::function<void(const std::shared_ptr<KZMediaItem>&, unsigned, ResolveDownloadHandler)> resolver;
    bool uploadsPausable = true;
    NSURL uploadURL;
    std::vector<ValueDictionary> uploadRequests;
    std::vector<ValueDictionary> downloadRequests;
    std::vector<std::shared_ptr<ScriptedUpload>> scriptedUploads;
    std::vector<std::string> stoppedSessions;
    int resolutions = 0;
};

// Deriving from the library gives tests a way to its inherited setter. Passing null takes the
// shared library away, as the world's destructor does.
struct TransferTestLibrary : KZMediaLibrary {
    static void install(std::shared_ptr<KZMediaLibrary> library) { setSharedMediaLibrary(std::move(library)); }
};

// Records every state change of every transfer, in order.
class TransferStateLog {
public:
    TransferStateLog() {
        // The observer is registered under this object's address and its callback captures it, so
        // the log must be removed from the center before it is destroyed.
        NSNotificationCenter::defaultCenter().addObserver(this, KZDeviceMediaTransferStateDidChangeNotification, Value(),
                                                          [this](const NSNotification& notification) {
                                                              auto transfer = notification.object.asObjectOf<KZDeviceMediaTransfer>();
                                                              // The state is read when the notification arrives
                                                              // and stored beside the transfer, so later changes
                                                              // don't alter earlier entries.
                                                              if (transfer) entries.push_back({transfer, transfer->state()});
                                                          });
    }
    ~TransferStateLog() { NSNotificationCenter::defaultCenter().removeObserver(this); }
    int count(const KZDeviceMediaTransferPtr& transfer, int state) const {
        int n = 0;
        // Each comparison adds 0 or 1. Transfers match by pointer, so a different object standing
        // for the same item isn't counted.
        for (const auto& entry : entries) n += entry.transfer == transfer && entry.state == state;
        return n;
    }
    struct Entry {
        // A strong reference: a logged transfer stays alive as long as the log does.
        KZDeviceMediaTransferPtr transfer;
        int state;
    };
    std::vector<Entry> entries;
};

// Owns the shared state of one test. Because it fills process-wide slots (shared library, shared
// manager, device registry), two worlds alive at once would replace each other's entries.
class TransferTestWorld {
public:
    explicit TransferTestWorld(const std::string& name) : home_(name) { setUp(); }
    // Over a home that outlives the world, for a process started again on it.
    explicit TransferTestWorld(const TemporaryHome::Kept& home) : home_(home) { setUp(); }
    // The manager drops its transfers first, while the devices and the library are still in place.
    // Only devices listed in registered_ are unregistered, so a local device that existed before
    // this world stays.
    ~TransferTestWorld() {
        if (manager) manager->clearAllCache();
        KZDeviceMediaTransferManager::setSharedManager(nullptr);
        for (const auto& device : registered_) unregisterTestDevice(KZDeviceManager::deviceManager(), device->identifier());
        TransferTestLibrary::install(nullptr);
    }
    TransferTestWorld(const TransferTestWorld&) = delete;
    TransferTestWorld& operator=(const TransferTestWorld&) = delete;

    // A new manager over the same user defaults, as at the next launch; the old one's transfers are let go.
    void restart() {
        // Skipped on the first call, from setUp, when there is no manager yet. Later, a test must
        // read the manager field again after a restart, as a pointer it copied earlier still
        // refers to the old one.
        if (manager) manager->clearAllCache();
        manager = KZDeviceMediaTransferManager::create();
        KZDeviceMediaTransferManager::setSharedManager(manager);
    }

    // With registered false the device manager isn't told of the device, and the caller holds the
    // only reference.
    std::shared_ptr<TransferTestDevice> device(const std::string& identifier, unsigned type, bool registered = true) {
        auto made = std::make_shared<TransferTestDevice>(identifier, type);
        if (registered) {
            registerTestDevice(KZDeviceManager::deviceManager(), made);
            registered_.push_back(made);
        }
        return made;
    }
    void registerDevice(const KZDevicePtr& device) {
        registerTestDevice(KZDeviceManager::deviceManager(), device);
        registered_.push_back(device);
    }

    // A file of the size under the home, filled with a counting pattern.
    std::string file(const std::string& name, std::size_t size) const {
        const std::string path = home_.path() + "/" + name;
        std::ofstream out(path, std::ios::binary);
        // Multiplying by 7 alone would repeat every 256 bytes; adding i / 251 shifts the pattern,
        // so misplaced chunks show up in a comparison. Byte 0 is 0, byte 1 is 7, byte 37 is 3 (259
        // & 0xFF), and byte 256 is 1 instead of 0 again.
        for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>((i * 7 + i / 251) & 0xFF));
        return path;
    }
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // A file that can't be opened reads as an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // An item stored in the library on the device, with the properties given.
    KZMediaItemPtr storedItem(const std::string& persistentId, const std::string& deviceId, ValueDictionary properties = {}) {
        // The two identifiers overwrite any given in properties, while the title, media type and
        // play count below are filled in only when the caller left them out.
        properties[KZMediaItemPropertyPersistentID] = Value(persistentId);
        properties[KZMediaItemPropertyDeviceID] = Value(deviceId);
        if (!properties.count(KZMediaItemPropertyTitle)) properties[KZMediaItemPropertyTitle] = Value("Title " + persistentId);
        if (!properties.count(KZMediaItemPropertyMediaType)) properties[KZMediaItemPropertyMediaType] = Value(2);
        if (!properties.count(KZMediaItemPropertyPlayCount)) properties[KZMediaItemPropertyPlayCount] = Value(1);
        KZMediaItemPtr made;
        bool saved = false;
        // The save starts inside the insertion's callback, so it can't run ahead of the insertion.
        library->insertItemWithProperties(properties, [&](const KZMediaItemPtr& item, const NSErrorPtr&) {
            made = item;
            library->saveWithCompletion([&](const NSErrorPtr&) { saved = true; });
        });
        // Waiting here makes the call synchronous for the test and keeps the locals that the
        // callbacks capture by reference in scope meanwhile. EXPECT doesn't stop the test, so the
        // item returned after a failed wait may be null.
        EXPECT_TRUE(runMainRunLoopUntil([&] { return saved; }));
        return made;
    }
    // A phone video of the size, stored in the library with its file.
    KZMediaItemPtr phoneVideo(const std::string& persistentId, std::size_t size) {
        // The file is written before the item that points to it. phoneVideo("v1", 5000) writes
        // v1.mp4 with 5000 bytes and stores an item with that file name, that size and the title
        // "Title v1".
        const std::string path = file(persistentId + ".mp4", size);
        return storedItem(persistentId, KZLocalDeviceIdentifier,
                          {{KZMediaItemPropertyAssetURL, Value(NSURL::fileURLWithPath(path))},
                           {KZMediaItemPropertyAssetFileName, Value(persistentId + ".mp4")},
                           {KZMediaItemPropertyAssetFileSize, Value(static_cast<unsigned long long>(size))},
                           {KZMediaItemPropertyLocalFileLocation, Value(2)}});
    }

    const std::string& homePath() const { return home_.path(); }

    std::shared_ptr<KZMediaLibrary> library;
    std::shared_ptr<KZDeviceMediaTransferManager> manager;

private:
    void setUp() {
        // Comes first, so the constructing thread already counts as the main one when the library
        // and manager are made.
        DispatchQueue::markMainThread();
        library = KZMediaLibrary::init();
        TransferTestLibrary::install(library);
        // The phone, as the app registers it at launch.
        if (!KZDeviceManager::deviceManager()->localDevice()) registerDevice(std::make_shared<KZLocalDevice>());
        // Last, so the manager is created with the library installed and a local device
        // registered.
        restart();
    }

    TemporaryHome home_;
    // What the destructor must unregister; the references also keep these devices alive until
    // then.
    std::vector<KZDevicePtr> registered_;
};
