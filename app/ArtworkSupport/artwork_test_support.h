#pragma once

// An artwork manager of the executable's one home (the app folders are computed once per process) with
// settings and user defaults of its own, a download manager whose downloads the test drives, and reader
// classes that count their reads; the cache and kept folders start empty for every test.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/ArtworkSupport/KZArtworkReader.h"
#include "app/AssetLibrary/KZAssetsLibraryImporter.h"
#include "app/AssetLibrary/camera_roll_importer_test_support.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZDeviceManager.h"
#include "app/DownloadManager/KZDownloadManager.h"
#include "app/DownloadManager/KZFileDownload.h"
#include "tests/support/listing_download_manager.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/registered_test_devices.h"

namespace artwork_test {

namespace fs = std::filesystem;

// An opaque picture of the size, one colour.
inline UIImagePtr solidImage(std::uint32_t width, std::uint32_t height, std::uint8_t red = 200) {
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4, 255);
    for (std::size_t at = 0; at < pixels.size(); at += 4) pixels[at] = red;
    return std::make_shared<UIImage>(width, height, std::move(pixels));
}

// A reader class whose readers answer a picture of the asked size (16 x 16 for the zero size), or
// nothing when told to, and count their reads.
struct CountingReaderClass {
    CountingReaderClass() {
        readerClass.name = "CountingReader";
        readerClass.make = [this](const NSURL& url) { return std::make_shared<Reader>(url, this); };
    }
    class Reader : public KZArtworkReader {
    public:
        Reader(const NSURL& url, CountingReaderClass* owner) : KZArtworkReader(url), owner_(owner) {}
        UIImagePtr readPosterImageFromFileURLForSize(const NSURL&, const CGSize& size, NSErrorPtr*) override {
            ++owner_->reads;
            if (!owner_->answers) return nullptr;
            const bool zero = size.width == 0 && size.height == 0;
            return solidImage(zero ? 16 : static_cast<std::uint32_t>(size.width),
                              zero ? 16 : static_cast<std::uint32_t>(size.height));
        }

    private:
        CountingReaderClass* owner_;
    };

    KZArtworkReaderClass readerClass;
    std::atomic<int> reads{0};
    std::atomic<bool> answers{true};
};

// A device whose artwork download URLs the test gives: the relative string appended to its base.
class ArtworkDevice : public KZDevice {
public:
    ArtworkDevice(std::string identifier, unsigned type, std::string base)
        : KZDevice(std::move(identifier), type), base_(std::move(base)) {}
    NSURL downloadURLForArtworkURL(const NSURL&, const std::string& relative, const CGSize& size) override {
        requestedSizes.push_back(size);
        return base_.empty() ? NSURL() : NSURL::URLWithString(base_ + relative);
    }
    std::vector<CGSize> requestedSizes;

private:
    std::string base_;
};

// A camera-roll importer that records the thumbnail requests and cancels it gets; the test answers them.
class StandInCameraRoll : public KZAssetsLibraryImporter {
public:
    struct Request {
        NSURL url;
        CGSize size;
        Value cancelKey;
        DispatchQueuePtr queue;
        ThumbnailCompletion completion;
    };
    StandInCameraRoll() : KZAssetsLibraryImporter(environmentWithFakeLibrary()) {}

    void retrieveThumbnailForAsset(const NSURL& url, CGSize size, const Value& cancelKey, DispatchQueuePtr queue,
                                   ThumbnailCompletion completion) override {
        std::lock_guard lock(mutex_);
        requests_.push_back({url, size, cancelKey, queue, completion});
        if (answersAtOnce) queue->async([completion, answer = *answersAtOnce] { completion(answer.first, answer.second); });
    }
    void cancelRetrievalOfThumbnailForCancelKey(const Value& cancelKey) override {
        std::lock_guard lock(mutex_);
        cancels_.push_back(cancelKey);
    }
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<Value> cancels() const {
        std::lock_guard lock(mutex_);
        return cancels_;
    }
    // Drops the requests, whose completions hold their manager.
    void forgetRequests() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }
    // Answers the request on the queue it named.
    void answer(std::size_t index, UIImagePtr image, NSErrorPtr error) {
        const Request request = requests().at(index);
        request.queue->async([request, image, error] { request.completion(image, error); });
    }

    // When set, every request is answered with it at once.
    std::optional<std::pair<UIImagePtr, NSErrorPtr>> answersAtOnce;

private:
    static Environment environmentWithFakeLibrary() {
        Environment environment;
        environment.assetsLibrary = std::make_shared<camera_roll_test::FakeAssetsLibrary>();
        return environment;
    }
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::vector<Value> cancels_;
};

class ArtworkManagerTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        for (const NSURL& folder : {sandboxLibraryCachesImagesDirectoryURL(), sandboxLibraryApplicationSupportImagesDirectoryURL()}) {
            std::error_code ignored;
            fs::remove_all(folder.path(), ignored);
        }
        fs::remove(defaultsPath_);
        defaults_ = std::make_shared<NSUserDefaults>(defaultsPath_);
        settings_ = std::make_shared<KZApplicationSettings>(defaults_, ValueDictionary{});
        prepareDefaults();
        manager_ = KZArtworkManager::managerWithEnvironment(environment());
        KZArtworkManager::setSharedManager(manager_);
    }
    void TearDown() override {
        settle();
        cameraRoll_->forgetRequests();
        KZArtworkManager::setSharedManager(nullptr);
        for (const auto& device : devices_) unregisterTestDevice(KZDeviceManager::deviceManager(), device->identifier());
        NSNotificationCenter::defaultCenter().removeObserver(this);
        fs::remove(defaultsPath_);
    }

    // Runs before the manager is made: settings and stored values of its launch.
    virtual void prepareDefaults() {}
    virtual KZArtworkManager::Environment environment() {
        KZArtworkManager::Environment environment;
        environment.downloadManager = downloads_;
        environment.cameraRollImporter = cameraRoll_;
        environment.settings = settings_;
        environment.userDefaults = defaults_;
        environment.screenScale = 2.0;
        environment.idiom = UIUserInterfaceIdiom::Phone;
        return environment;
    }

    // Returns once ioQueue has run what is queued on it and the main queue what that handed it.
    void settle(const KZArtworkManagerPtr& manager = nullptr) {
        const KZArtworkManagerPtr& which = manager ? manager : manager_;
        if (!which) return;
        for (int round = 0; round < 3; ++round) {
            bool done = false;
            which->ioQueue()->async([&done] { DispatchQueue::main()->async([&done] { done = true; }); });
            ASSERT_TRUE(runMainRunLoopUntil([&] { return done; }));
        }
    }

    // Counts the artwork's change notifications.
    std::shared_ptr<std::atomic<int>> countChanges(const KZArtworkPtr& artwork) {
        auto count = std::make_shared<std::atomic<int>>(0);
        NSNotificationCenter::defaultCenter().addObserver(this, KZArtworkDidChangeNotification, Value(artwork),
                                                          [count](const NSNotification&) { ++*count; });
        return count;
    }

    std::shared_ptr<ArtworkDevice> registerDevice(const std::string& identifier, unsigned type, const std::string& base) {
        auto device = std::make_shared<ArtworkDevice>(identifier, type, base);
        registerTestDevice(KZDeviceManager::deviceManager(), device);
        devices_.push_back(device);
        return device;
    }

    // The downloads the manager queued, oldest first.
    std::vector<KZFileDownloadPtr> queued() const { return downloads_->fileDownloads(); }

    // In the shared home, whose own user defaults other tests use.
    const std::string defaultsPath_ = NSHomeDirectory() + "/artwork-test-defaults.plist";
    std::shared_ptr<NSUserDefaults> defaults_;
    std::shared_ptr<KZApplicationSettings> settings_;
    std::shared_ptr<ListingDownloadManager> downloads_ = std::make_shared<ListingDownloadManager>();
    std::shared_ptr<StandInCameraRoll> cameraRoll_ = std::make_shared<StandInCameraRoll>();
    KZArtworkManagerPtr manager_;
    std::vector<std::shared_ptr<ArtworkDevice>> devices_;
};

}  // namespace artwork_test
