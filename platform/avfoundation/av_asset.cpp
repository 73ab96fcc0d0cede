/*
 * Loads an asset's contents at most once and serves every getter from that one copy. The state
 * moves from NotLoaded to Loading and then to Loaded or Failed, with the mutex guarding each
 * change. Whoever makes the first change runs the load, either a getter on its own thread or an
 * asynchronous request on the global queue. Other getters wait on the condition variable, and
 * other requests leave a handler.
 */
#include "platform/avfoundation/av_asset.h"

#include "platform/avfoundation/av_metadata_keys.h"
#include "platform/dispatch/queue.h"

std::shared_ptr<AVAsset> AVAsset::assetWithContents(AVAssetContents contents) {
    auto asset = std::make_shared<AVAsset>();
    asset->contents_ = std::move(contents);
    // Starting out as Loaded means readContents is never called for this asset.
    asset->state_ = State::Loaded;
    return asset;
}

// An override runs while the state is Loading, so it must not use this asset's own getters: they
// would wait for the load that is calling them.
AVAssetContents AVAsset::readContents(NSErrorPtr*) const { return {}; }

// The caller must have set the state to Loading first. Reading happens without the mutex, so
// status queries are not held up by slow input.
void AVAsset::runLoad() const {
    NSErrorPtr error;
    AVAssetContents contents = readContents(&error);
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(mutex_);
        if (error) {
            error_ = error;
            state_ = State::Failed;
        } else {
            contents_ = std::move(contents);
            state_ = State::Loaded;
        }
        // Taken in the same locked step as the state change, so each handler is either in this
        // list or sees the finished state.
        handlers.swap(handlers_);
    }
    loaded_.notify_all();
    for (auto& handler : handlers)
        if (handler) handler();
}

// The reference stays valid after the lock is gone because contents_ is not written again once
// loading has ended. After a failure it holds the defaults: an invalid duration and no tracks.
const AVAssetContents& AVAsset::loadedContents() const {
    std::unique_lock lock(mutex_);
    if (state_ == State::NotLoaded) {
        // Claimed before unlocking, so a second thread arriving now waits instead of loading
        // again.
        state_ = State::Loading;
        lock.unlock();
        runLoad();
        lock.lock();
    }
    loaded_.wait(lock, [this] { return state_ == State::Loaded || state_ == State::Failed; });
    return contents_;
}

// The key names are ignored, since all keys load together.
void AVAsset::loadValuesAsynchronouslyForKeys(const std::vector<std::string>&, std::function<void()> handler) {
    std::unique_lock lock(mutex_);
    switch (state_) {
    case State::Loaded:
    case State::Failed:
        lock.unlock();
        // Queued even though the load is over, so the handler does not run inside this call.
        DispatchQueue::global()->async([handler = std::move(handler)] {
            if (handler) handler();
        });
        return;
    case State::Loading:
        handlers_.push_back(std::move(handler));
        return;
    case State::NotLoaded:
        handlers_.push_back(std::move(handler));
        state_ = State::Loading;
        break;
    }
    lock.unlock();
    // Keeps the asset alive until the queued load has run; the asset must be owned by a
    // shared_ptr.
    auto self = std::static_pointer_cast<const AVAsset>(shared_from_this());
    DispatchQueue::global()->async([self] { self->runLoad(); });
}

int AVAsset::statusOfValueForKey(const std::string&, NSErrorPtr* error) const {
    if (error) error->reset();
    std::lock_guard lock(mutex_);
    switch (state_) {
    case State::NotLoaded: return AVKeyValueStatusUnknown;
    case State::Loading: return AVKeyValueStatusLoading;
    case State::Loaded: return AVKeyValueStatusLoaded;
    case State::Failed:
        if (error) *error = error_;
        return AVKeyValueStatusFailed;
    }
    return AVKeyValueStatusUnknown;
}

CMTime AVAsset::duration() const { return loadedContents().duration; }

CGAffineTransform AVAsset::preferredTransform() const { return loadedContents().preferredTransform; }

std::string AVAsset::containerFormatName() const { return loadedContents().containerFormatName; }

std::vector<AVAssetTrackPtr> AVAsset::tracks() const { return loadedContents().tracks; }

std::vector<AVAssetTrackPtr> AVAsset::tracksWithMediaType(const std::string& mediaType) const {
    std::vector<AVAssetTrackPtr> found;
    for (const auto& track : loadedContents().tracks)
        if (track->mediaType() == mediaType) found.push_back(track);
    return found;
}

std::vector<AVAssetTrackPtr> AVAsset::tracksWithMediaCharacteristic(const std::string& characteristic) const {
    std::vector<AVAssetTrackPtr> found;
    for (const auto& track : loadedContents().tracks)
        if (track->hasMediaCharacteristic(characteristic)) found.push_back(track);
    return found;
}

std::vector<AVMetadataItemPtr> AVAsset::commonMetadata() const {
    std::vector<AVMetadataItemPtr> common;
    for (const auto& [format, items] : loadedContents().metadataByFormat)
        for (const auto& item : items)
            if (!item->commonKey().empty()) common.push_back(item);
    return common;
}

std::vector<std::string> AVAsset::availableMetadataFormats() const {
    std::vector<std::string> formats;
    for (const auto& entry : loadedContents().metadataByFormat) formats.push_back(entry.first);
    return formats;
}

// A format the asset does not have gives an empty list, as does a failed load.
std::vector<AVMetadataItemPtr> AVAsset::metadataForFormat(const std::string& format) const {
    for (const auto& [name, items] : loadedContents().metadataByFormat)
        if (name == format) return items;
    return {};
}
