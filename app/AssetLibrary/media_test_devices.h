#pragma once

// Stand-in devices and assets for the media model's tests: registered in the shared device registry for
// the life of a fixture, with scripted answers.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZTessolanWebVideoDevice.h"
#include "app/MediaPlayer/KZAsset.h"
#include "platform/dispatch/queue.h"

namespace media_test {

// A device that answers playback requests with a scripted reply on a queue of its own.
class ScriptedDevice : public KZDevice {
public:
    ScriptedDevice(std::string identifier, unsigned type) : KZDevice(std::move(identifier), type) {}

    void resolvePlaybackURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate, const NSObjectPtr&, unsigned options,
                            ResolvePlaybackHandler handler) override {
        ++requests;
        askedItem = item;
        askedBitrate = maxBitrate;
        askedOptions = options;
        KZResolvedPlayback answer = reply;
        queue->async([answer, handler = std::move(handler)] { handler(answer); });
    }

    KZResolvedPlayback reply;
    DispatchQueuePtr queue = DispatchQueue::create("test.device.queue");
    std::atomic<int> requests{0};
    // Weak: the item keeps its device, so a strong reference back would never be freed.
    std::weak_ptr<KZMediaItem> askedItem;
    int askedBitrate = 0;
    unsigned askedOptions = 0;
};

class StandInFacebookDevice : public KZFacebookDevice {
public:
    using KZFacebookDevice::KZFacebookDevice;
    bool isFacebookAssetURL(const NSURL& url) const override { return accepts && accepts(url); }
    std::function<bool(const NSURL&)> accepts;
};

class StandInWebVideoDevice : public KZTessolanWebVideoDevice {
public:
    using KZTessolanWebVideoDevice::KZTessolanWebVideoDevice;
    bool isWebVideoURL(const NSURL& url) const override { return accepts && accepts(url); }
    std::function<bool(const NSURL&)> accepts;
};

class StandInCloudDevice : public KZCloudDevice {
public:
    using KZCloudDevice::KZCloudDevice;
    bool isCloudAssetURL(const NSURL& url) const override { return accepts && accepts(url); }
    std::function<bool(const NSURL&)> accepts;
};

// Registers devices and takes them out of the registry again at the end.
class DeviceRegistration {
public:
    ~DeviceRegistration() {
        for (const auto& identifier : identifiers_) KZDeviceManager::deviceManager()->unregisterDevice(identifier);
    }
    template <class Device>
    std::shared_ptr<Device> add(std::shared_ptr<Device> device, int state = KZDeviceStateConnected) {
        device->setState(state);
        KZDeviceManager::deviceManager()->registerDevice(device);
        identifiers_.push_back(device->identifier());
        return device;
    }

private:
    std::vector<std::string> identifiers_;
};

class StandInContentAccess : public KZAssetContentAccess {
public:
    explicit StandInContentAccess(KZPlaybackPipeline pipeline) : pipeline_(pipeline) {}
    KZPlaybackPipeline playbackPipeline() const override { return pipeline_; }

private:
    KZPlaybackPipeline pipeline_;
};

// An asset with a fixed container-type status and content access; loading runs on a queue of its own.
class StandInAsset : public KZAsset {
public:
    StandInAsset(NSURL url, ValueDictionary metadata, bool probing)
        : KZAsset(url, metadata, std::nullopt), metadata(std::move(metadata)), allowProbing(probing), url_(std::move(url)) {}
    const NSURL& URL() const override { return url_; }
    int statusOfValueForKey(const std::string&, NSErrorPtr*) const override { return containerTypeStatus; }
    void loadValuesAsynchronouslyForKeys(const std::optional<std::vector<std::string>>&,
                                         std::function<void()> handler) override {
        ++loads;
        queue->async([handler = std::move(handler)] { handler(); });
    }
    std::shared_ptr<KZAssetContentAccess> assetContentAccess() const override { return contentAccess; }

    ValueDictionary metadata;
    bool allowProbing;
    int containerTypeStatus = KZAssetValueStatusUnknown;
    std::shared_ptr<KZAssetContentAccess> contentAccess = std::make_shared<StandInContentAccess>(1);
    std::atomic<int> loads{0};
    DispatchQueuePtr queue = DispatchQueue::create("test.asset.queue");

private:
    NSURL url_;
};

// Installs an asset factory for the life of the object; `configure` may adjust each new asset, and
// returning false from `accept` refuses the URL.
class AssetFactoryInstallation {
public:
    AssetFactoryInstallation() {
        KZAsset::setAssetFactory([this](const NSURL& url, const ValueDictionary& metadata, bool probing, const NSObjectPtr&)
                                     -> KZAssetPtr {
            if (accept && !accept(url)) return nullptr;
            auto asset = std::make_shared<StandInAsset>(url, metadata, probing);
            if (configure) configure(*asset);
            std::lock_guard lock(mutex_);
            made_.push_back(asset);
            return asset;
        });
    }
    ~AssetFactoryInstallation() { KZAsset::setAssetFactory(nullptr); }
    std::vector<std::shared_ptr<StandInAsset>> made() const {
        std::lock_guard lock(mutex_);
        return made_;
    }

    std::function<bool(const NSURL&)> accept;
    std::function<void(StandInAsset&)> configure;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<StandInAsset>> made_;
};

}  // namespace media_test
