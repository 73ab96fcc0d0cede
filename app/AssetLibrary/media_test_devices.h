#pragma once

// Stand-in devices and assets for the media model's tests: registered in the shared device registry for
// the life of a fixture, with scripted answers.

#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZTessolanWebVideoDevice.h"
#include "app/MediaPlayer/KZAsset.h"
#include "platform/dispatch/queue.h"
#include "tests/support/registered_test_devices.h"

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
        for (const auto& identifier : identifiers_) unregisterTestDevice(KZDeviceManager::deviceManager(), identifier);
    }
    template <class Device>
    std::shared_ptr<Device> add(std::shared_ptr<Device> device, int state = KZDeviceState_Connected) {
        device->setState(state);
        registerTestDevice(KZDeviceManager::deviceManager(), device);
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
    StandInAsset(NSURL url, ValueDictionary metadata, KZAssetClassKind kind)
        : KZAsset(url, metadata, std::nullopt), metadata(std::move(metadata)), kind(kind), url_(std::move(url)) {}
    const NSURL& URL() const override { return url_; }
    int statusOfValueForKey(const std::string&, NSErrorPtr*) const override { return containerTypeStatus; }
    void loadValuesAsynchronouslyForKeys(const std::optional<std::vector<std::string>>&,
                                         std::function<void()> handler) override {
        ++loads;
        queue->async([handler = std::move(handler)] { handler(); });
    }
    std::shared_ptr<KZAssetContentAccess> assetContentAccess() const override {
        if (!accessPipeline) return contentAccess;
        auto self = std::const_pointer_cast<KZAsset>(std::static_pointer_cast<const KZAsset>(shared_from_this()));
        return KZAssetContentAccess::assetContentAccessWithAsset(self, *accessPipeline, nullptr);
    }

    ValueDictionary metadata;
    KZAssetClassKind kind;  // the class the factory chose
    int containerTypeStatus = KZAssetValueStatusUnknown;
    std::shared_ptr<KZAssetContentAccess> contentAccess = std::make_shared<StandInContentAccess>(1);
    // When set, each access is made afresh on that pipeline and carries this asset, as the app's own
    // assets' do (a player then answers the asset and its URL); `contentAccess` is left unused.
    std::optional<KZPlaybackPipeline> accessPipeline;
    std::atomic<int> loads{0};
    DispatchQueuePtr queue = DispatchQueue::create("test.asset.queue");

private:
    NSURL url_;
};

// Puts stand-in classes in the asset factory's place of every class for the life of the object and
// restores the app's own afterwards. The factory chooses among them by its own rules; every class takes
// known metadata, and a probe answers `probeAnswer` (counted in `probes`). `configure` may adjust each
// new asset, and returning false from `accept` refuses the URL.
class AssetFactoryInstallation {
public:
    AssetFactoryInstallation() {
        for (KZAssetClassKind kind : kinds_) {
            previous_.push_back(KZAsset::registeredAssetClass(kind));
            KZAsset::registerAssetClass(
                kind, {[](const ValueDictionary&) { return true; },
                       [this](const NSURL& url, const std::optional<std::string>&, NSErrorPtr*)
                           -> std::optional<ValueDictionary> {
                           ++probes;
                           if (accept && !accept(url)) return std::nullopt;
                           return probeAnswer;
                       },
                       [this, kind](const NSURL& url, const std::optional<ValueDictionary>& values,
                                    const std::optional<std::string>&) -> KZAssetPtr {
                           if (accept && !accept(url)) return nullptr;
                           auto asset = std::make_shared<StandInAsset>(url, values.value_or(ValueDictionary{}), kind);
                           if (configure) configure(*asset);
                           std::lock_guard lock(mutex_);
                           made_.push_back(asset);
                           return asset;
                       }});
        }
    }
    ~AssetFactoryInstallation() {
        for (std::size_t i = 0; i < std::size(kinds_); ++i)
            KZAsset::registerAssetClass(kinds_[i], previous_[i].value_or(KZAssetClass{}));
    }
    std::vector<std::shared_ptr<StandInAsset>> made() const {
        std::lock_guard lock(mutex_);
        return made_;
    }

    std::function<bool(const NSURL&)> accept;
    std::function<void(StandInAsset&)> configure;
    ValueDictionary probeAnswer{{"containerFileType", 4}, {"videoCodec", 2}};
    std::atomic<int> probes{0};

private:
    static constexpr KZAssetClassKind kinds_[] = {KZAssetClassKind::FFmpeg, KZAssetClassKind::AVFoundation,
                                                  KZAssetClassKind::Vortane, KZAssetClassKind::Web,
                                                  KZAssetClassKind::ChromeCast};
    std::vector<std::optional<KZAssetClass>> previous_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<StandInAsset>> made_;
};

}  // namespace media_test
