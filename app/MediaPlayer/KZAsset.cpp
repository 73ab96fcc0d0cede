/*
 * Picks the engine class that should handle a media URL, builds the asset through that class's
 * registered make function, and then loads and caches the asset's metadata on demand. Selection
 * goes from cheap evidence to costly: device and scheme, extension, stored values, and last a
 * timed probe of the content. Loading runs on one queue shared by the assets, while the flags, the
 * last error and the values sit behind each asset's own mutex. The typed getters go through
 * valueForMetadataKey, so reading a property can start a load and wait for it.
 */
#include "app/MediaPlayer/KZAsset.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <stdexcept>

#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/MediaPlayer/KZAVAsset.h"
#include "app/MediaPlayer/KZAssetMetadataKeys.h"
#include "app/MediaPlayer/KZChromeCastAsset.h"
#include "app/MediaPlayer/KZFMAsset.h"
#include "app/MediaPlayer/KZVortaneAsset.h"
#include "app/MediaPlayer/KZWebAsset.h"
#include "app/MediaSupport/KZAVMediaUtils.h"
#include "app/MediaSupport/KZFFmpegUtils.h"
#include "platform/avfoundation/lowercased.h"
#include "platform/dispatch/queue.h"
#include "platform/dispatch/semaphore.h"

namespace {

const DispatchQueuePtr& assetQueue() {
    static const DispatchQueuePtr queue = DispatchQueue::create(KZDispatchQueueNameWithSuffix("io.assets"));
    return queue;
}

// The asset classes by kind, the app's own registered from the start.
struct Registry {
    Registry()
        : classes{{KZAssetClassKind::FFmpeg, KZFMAsset::assetClass()},
                  {KZAssetClassKind::AVFoundation, KZAVAsset::assetClass()},
                  {KZAssetClassKind::Vortane, KZVortaneAsset::assetClass()},
                  {KZAssetClassKind::Web, KZWebAsset::assetClass()},
                  {KZAssetClassKind::ChromeCast, KZChromeCastAsset::assetClass()}} {}
    std::mutex mutex;
    std::map<KZAssetClassKind, KZAssetClass> classes;
};

// Built on the first call rather than at program start, and C++ makes that first construction
// thread-safe. Later access to the map goes through the registry's mutex.
Registry& registry() {
    static Registry instance;
    return instance;
}

// The order decides ties: the first class that recognises the media wins, both when probing and
// when stored values are matched. Web and ChromeCast are absent, so they are chosen only by the
// URL rules or by a cast device.
constexpr std::array<KZAssetClassKind, 3> probeOrder = {KZAssetClassKind::FFmpeg, KZAssetClassKind::AVFoundation,
                                                        KZAssetClassKind::Vortane};

// Runs one probe on a background queue and waits at most the probe deadline (the one setting every
// probe goes by) for it; a probe that overruns is passed over and its late answer dropped.
std::optional<ValueDictionary> probeWithDeadline(const KZAssetClass& assetClass, const NSURL& url,
                                                 const std::optional<std::string>& extension, NSErrorPtr* error) {
    struct Outcome {
        std::mutex mutex;
        std::optional<ValueDictionary> values;
        NSErrorPtr error;
        std::shared_ptr<DispatchSemaphore> done = DispatchSemaphore::create(0);
    };
    // Shared ownership matters here: a probe that overruns keeps running after this function has
    // returned, and its closure still needs somewhere to write and a semaphore to signal. The load
    // function, URL and extension are copied into the closure for the same reason.
    auto outcome = std::make_shared<Outcome>();
    auto load = assetClass.loadValuesFromURL;
    DispatchQueue::global()->async([outcome, load, url, extension] {
        NSErrorPtr probeError;
        auto values = load(url, extension, &probeError);
        {
            std::lock_guard lock(outcome->mutex);
            outcome->values = std::move(values);
            outcome->error = probeError;
        }
        outcome->done->signal();
    });
    // The setting is in seconds and the wait takes whole milliseconds, so 2.5 becomes 2500 and any
    // fraction of a millisecond is cut off.
    const auto deadline = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(KZFFmpegUtils::probeDeadlineSeconds()));
    if (!outcome->done->wait(deadline)) {
        if (error) *error = NSError::errorWithDomain(NSPOSIXErrorDomain, 60, {});
        return std::nullopt;
    }
    std::lock_guard lock(outcome->mutex);
    if (error) *error = outcome->error;
    return outcome->values;
}

// A probe counts as an answer only with a container type and at least one codec, where a missing
// key reads as 0. Container 3 with audio codec 7 and no video wins; container 3 with neither codec
// is refused, and the next class gets its turn.
bool probeAnswerWins(const std::optional<ValueDictionary>& values, const NSErrorPtr& error) {
    if (error || !values) return false;
    auto number = [&](const char* key) {
        auto found = values->find(key);
        return found == values->end() ? 0 : found->second.integerValue();
    };
    return number(KZAssetMetadataKeyContainerFileType) != 0 &&
           (number(KZAssetMetadataKeyVideoCodec) != 0 || number(KZAssetMetadataKeyAudioCodec) != 0);
}

// The first class of the probe order whose probe recognises the media, with the values it loaded.
std::optional<KZAssetClassKind> probedClass(const NSURL& url, const std::string& extension, ValueDictionary& metadata) {
    // An unknown extension is passed to the probes as no value rather than as an empty string.
    std::optional<std::string> probeExtension;
    if (!extension.empty()) probeExtension = extension;
    for (KZAssetClassKind kind : probeOrder) {
        auto assetClass = KZAsset::registeredAssetClass(kind);
        if (!assetClass || !assetClass->loadValuesFromURL) continue;
        NSErrorPtr error;
        auto values = probeWithDeadline(*assetClass, url, probeExtension, &error);
        if (!probeAnswerWins(values, error)) continue;
        // The caller's metadata is replaced only by a winning probe, so when all of them fail it
        // still holds what was passed in.
        metadata = std::move(*values);
        return kind;
    }
    return std::nullopt;
}

// Works from values already at hand and does not go through the probes, so no deadline applies. A
// class without a canInitWithValues function is passed over.
std::optional<KZAssetClassKind> classAcceptingValues(const ValueDictionary& metadata) {
    for (KZAssetClassKind kind : probeOrder) {
        auto assetClass = KZAsset::registeredAssetClass(kind);
        if (assetClass && assetClass->canInitWithValues && assetClass->canInitWithValues(metadata)) return kind;
    }
    return std::nullopt;
}

// A local file's stored container type outranks its extension when the extension's class cannot take
// that container apart: the file was found by its content to be another kind than its name says.
std::optional<KZAssetClassKind> classForStoredContent(const NSURL& url, const ValueDictionary& metadata,
                                                      KZAssetClassKind byExtension) {
    // No result from here means that the class chosen by extension stands. Remote URLs, and files
    // without a stored container type, always end up that way.
    if (!url.isFileURL() || !metadata.count(KZAssetMetadataKeyContainerFileType)) return std::nullopt;
    auto extensionClass = KZAsset::registeredAssetClass(byExtension);
    if (extensionClass && extensionClass->canInitWithValues && extensionClass->canInitWithValues(metadata))
        return std::nullopt;
    // Suppose the extension says AVFoundation but that class refuses the stored values: FFmpeg is
    // then asked, and after it Vortane. If none accepts, the caller falls back to the extension's
    // class.
    return classAcceptingValues(metadata);
}

}  // namespace

KZAsset::KZAsset(NSURL url, std::optional<ValueDictionary> values, std::optional<std::string> containerFileExtension)
    : url_(std::move(url)), containerFileExtension_(std::move(containerFileExtension)), metadata_(std::move(values)) {
    assetQueue();
}

// Registering a class without a make function removes that kind. A class stored through here
// therefore has a make that can be called, which the factories rely on when they call it
// unchecked.
void KZAsset::registerAssetClass(KZAssetClassKind kind, KZAssetClass assetClass) {
    std::lock_guard lock(registry().mutex);
    if (!assetClass.make)
        registry().classes.erase(kind);
    else
        registry().classes[kind] = std::move(assetClass);
}

// Hands out a copy, so callers run the class's functions without holding the registry lock and are
// not affected if the kind is replaced or removed meanwhile.
std::optional<KZAssetClass> KZAsset::registeredAssetClass(KZAssetClassKind kind) {
    std::lock_guard lock(registry().mutex);
    auto found = registry().classes.find(kind);
    if (found == registry().classes.end()) return std::nullopt;
    return found->second;
}

// The rules run in order and the first match returns, so moving one changes which engine plays a
// URL. metadata is both input and output: a successful probe overwrites it with the values it
// read. extensionOut receives the extension to hand to the asset, and stays empty for cast, web
// and probed results.
std::optional<KZAssetClassKind> KZAsset::assetSubclassForURL(const NSURL& url, ValueDictionary& metadata,
                                                             bool allowProbing, const NSObjectPtr& chromeCastDevice,
                                                             std::optional<std::string>* extensionOut) {
    std::string extension = lowercased(url.pathExtension());
    std::string scheme = lowercased(url.scheme());
    if (extensionOut) extensionOut->reset();
    if (chromeCastDevice) return KZAssetClassKind::ChromeCast;
    if (isYoutubeURL(url)) return KZAssetClassKind::Web;
    // Web addresses without a path extension may name one in the mediaextension parameter: a value
    // of MKV is treated as mkv from here on. A real path extension takes precedence.
    if (extension.empty() && (scheme == "http" || scheme == "https"))
        extension = lowercased(valueForParameter(url, "mediaextension").value_or(""));
    if (scheme == "ipod-library" || scheme == "assets-library") {
        if (extensionOut && !extension.empty()) *extensionOut = extension;
        return KZAssetClassKind::AVFoundation;
    }
    // The streaming schemes the app declares for the framework engine (rtsp, rtspu, rtspt) are
    // its own: no other engine or probe plays them.
    if (!scheme.empty() && KZAVMediaUtils::supportedURLSchemesVortane().count(scheme)) {
        if (extensionOut && !extension.empty()) *extensionOut = extension;
        return KZAssetClassKind::Vortane;
    }
    if (!extension.empty()) {
        if (extensionOut) *extensionOut = extension;
        std::optional<KZAssetClassKind> byExtension;
        // An extension listed for several engines goes to AVFoundation first, unlike the probe
        // order, which starts with FFmpeg. The sets hold lowercase lookups only in the sense that
        // the key tested here has been lowercased.
        if (KZAVMediaUtils::supportedMediaFileExtensionsAVFoundation().count(extension))
            byExtension = KZAssetClassKind::AVFoundation;
        else if (KZAVMediaUtils::supportedMediaFileExtensionsFFmpeg().count(extension))
            byExtension = KZAssetClassKind::FFmpeg;
        else if (KZAVMediaUtils::supportedMediaFileExtensionsVortane().count(extension))
            byExtension = KZAssetClassKind::Vortane;
        if (byExtension) return classForStoredContent(url, metadata, *byExtension).value_or(*byExtension);
    }
    // Reached when there is no extension or no engine lists it. Stored values can then still
    // settle the class without opening the media.
    if (!metadata.empty()) {
        if (auto kind = classAcceptingValues(metadata)) return kind;
    }
    // Probing comes last because it is the slow path: each class in the order can use up the full
    // deadline, so three silent probes cost three deadlines.
    if (allowProbing) {
        if (auto kind = probedClass(url, extension, metadata)) {
            // The content decided the class, so an extension set above is withdrawn and the asset
            // is built without it.
            if (extensionOut) extensionOut->reset();
            return kind;
        }
    }
    return std::nullopt;
}

KZAssetPtr KZAsset::assetWithURL(const NSURL& url, const ValueDictionary& metadata, bool allowProbing,
                                 const NSObjectPtr& chromeCastDevice) {
    if (!url) return nullptr;
    // Works on a copy because probing may replace the values, while the caller's dictionary is
    // const.
    ValueDictionary values = metadata;
    std::optional<std::string> extension;
    auto kind = assetSubclassForURL(url, values, allowProbing, chromeCastDevice, &extension);
    if (!kind) return nullptr;
    auto assetClass = registeredAssetClass(*kind);
    // The kind can be chosen without its class being registered, for example when a cast device or
    // a scheme decided it, so the lookup may come back empty.
    if (!assetClass) return nullptr;
    return assetClass->make(url, values, extension);
}

KZAssetPtr KZAsset::assetWithURL(const NSURL& url, bool allowProbing) {
    return assetWithURL(url, {}, allowProbing, nullptr);
}

// Skips the URL, extension and stored-value rules and lets the content alone pick the class. The
// extension is still passed to the probes, but the asset itself is made without one.
KZAssetPtr KZAsset::assetByProbingURL(const NSURL& url) {
    if (!url) return nullptr;
    ValueDictionary values;
    auto kind = probedClass(url, lowercased(url.pathExtension()), values);
    if (!kind) return nullptr;
    auto assetClass = registeredAssetClass(*kind);
    return assetClass ? assetClass->make(url, values, std::nullopt) : nullptr;
}

// Besides listing the keys for callers, this is the gate for valueForUndefinedKey: a key left out
// here makes that method throw.
const std::vector<std::string>& KZAsset::allAssetValueKeys() {
    static const std::vector<std::string> keys = {
        KZAssetMetadataKeyMediaType,         KZAssetMetadataKeyTitle,           KZAssetMetadataKeyArtist,
        KZAssetMetadataKeyComposer,          KZAssetMetadataKeyAlbumTitle,      KZAssetMetadataKeyAlbumArtist,
        KZAssetMetadataKeyAlbumTrackNumber,  KZAssetMetadataKeyDiscNumber,      KZAssetMetadataKeyIsCompilation,
        KZAssetMetadataKeyReleaseDate,       KZAssetMetadataKeyGenre,           KZAssetMetadataKeyDuration,
        KZAssetMetadataKeyContainerFileType, KZAssetMetadataKeyContainerBitRate, KZAssetMetadataKeyVideoCodec,
        KZAssetMetadataKeyVideoProfile,      KZAssetMetadataKeyVideoProfileLevel, KZAssetMetadataKeyVideoBFrameLevel,
        KZAssetMetadataKeyVideoBitRate,      KZAssetMetadataKeyVideoFrameRate,  KZAssetMetadataKeyVideoWidth,
        KZAssetMetadataKeyVideoHeight,       KZAssetMetadataKeyAudioCodec,      KZAssetMetadataKeyAudioProfile,
        KZAssetMetadataKeyAudioProfileLevel, KZAssetMetadataKeyAudioBitRate,    KZAssetMetadataKeyAudioChannelCount,
        KZAssetMetadataKeyAudioSampleRate,   KZAssetMetadataKeyAudioSampleFormat,
    };
    return keys;
}

int KZAsset::inferContainerFileTypeFromFileName(const std::string& fileName, const NSURL* url) {
    if (!url) return 0;
    // The file name comes first and the URL is only a fallback, so "Clip.MKV" gives mkv whatever
    // the URL ends in. The leading slash turns the bare name into an absolute path for the URL
    // parser.
    std::string extension = lowercased(NSURL::fileURLWithPath("/" + fileName).pathExtension());
    if (extension.empty()) extension = lowercased(url->pathExtension());
    std::string scheme = lowercased(url->scheme());
    if (extension.empty() && (scheme == "http" || scheme == "https"))
        extension = lowercased(valueForParameter(*url, "mediaextension").value_or(""));
    return KZAVMediaUtils::containerTypeFromFileExtension(extension);
}

// Returns a copy of what is cached now and never starts a load. A copy is needed because a load on
// the queue may replace the dictionary at any time.
std::optional<ValueDictionary> KZAsset::metadata() const {
    std::lock_guard lock(mutex_);
    return metadata_;
}

NSErrorPtr KZAsset::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

// Answers from the cache when it can, otherwise loads once and looks again. With only a title
// supplied at construction, title() returns at once while artist() triggers the load. After a
// failed load lastError_ is set, so further misses return empty instead of trying again.
Value KZAsset::valueForMetadataKey(const std::string& key) const {
    // Value and load permission are read under one lock so that they belong to the same moment.
    // The lock is released before loading, since the load block takes the same mutex.
    auto lookUp = [&]() -> std::pair<Value, bool> {
        std::lock_guard lock(mutex_);
        Value value;
        if (metadata_) {
            auto found = metadata_->find(key);
            if (found != metadata_->end()) value = found->second;
        }
        return {value, !hasLoadedMetadata_ && !lastError_};
    };
    auto [value, mayLoad] = lookUp();
    if (value || !mayLoad) return value;
    loadValuesSynchronouslyForKeys(std::nullopt, nullptr);
    return lookUp().first;
}

// Rejects unlisted keys before doing any work. Unlike valueForMetadataKey it asks for a load even
// after an earlier failure, so calling it again retries.
Value KZAsset::valueForUndefinedKey(const std::string& key) const {
    const auto& keys = allAssetValueKeys();
    if (std::find(keys.begin(), keys.end(), key) == keys.end())
        throw std::out_of_range("KZAsset: undefined key " + key);
    loadValuesSynchronouslyForKeys(std::nullopt, nullptr);
    std::lock_guard lock(mutex_);
    if (!metadata_) return Value();
    auto found = metadata_->find(key);
    return found == metadata_->end() ? Value() : found->second;
}

namespace {
// A missing value or one of another type becomes an empty string, so the text getters never
// dereference a non-string.
std::string text(const Value& value) { return value.isString() ? *value.asString() : std::string(); }
}  // namespace

int KZAsset::mediaType() const { return static_cast<int>(valueForMetadataKey(KZAssetMetadataKeyMediaType).integerValue()); }
std::string KZAsset::title() const { return text(valueForMetadataKey(KZAssetMetadataKeyTitle)); }
std::string KZAsset::genre() const { return text(valueForMetadataKey(KZAssetMetadataKeyGenre)); }
std::string KZAsset::artist() const { return text(valueForMetadataKey(KZAssetMetadataKeyArtist)); }
std::string KZAsset::composer() const { return text(valueForMetadataKey(KZAssetMetadataKeyComposer)); }
std::string KZAsset::albumTitle() const { return text(valueForMetadataKey(KZAssetMetadataKeyAlbumTitle)); }
std::string KZAsset::albumArtist() const { return text(valueForMetadataKey(KZAssetMetadataKeyAlbumArtist)); }
unsigned KZAsset::albumTrackNumber() const {
    return static_cast<unsigned>(valueForMetadataKey(KZAssetMetadataKeyAlbumTrackNumber).integerValue());
}
unsigned KZAsset::discNumber() const {
    return static_cast<unsigned>(valueForMetadataKey(KZAssetMetadataKeyDiscNumber).integerValue());
}
bool KZAsset::isCompilation() const { return valueForMetadataKey(KZAssetMetadataKeyIsCompilation).boolValue(); }
Value KZAsset::releaseDate() const { return valueForMetadataKey(KZAssetMetadataKeyReleaseDate); }
double KZAsset::duration() const { return valueForMetadataKey(KZAssetMetadataKeyDuration).doubleValue(); }

// Each expansion defines one getter that narrows the stored integer to int. Like the getters
// above, it may block on the first load.
#define KZ_ASSET_INT_PROPERTY(name, key) \
    int KZAsset::name() const { return static_cast<int>(valueForMetadataKey(key).integerValue()); }
KZ_ASSET_INT_PROPERTY(containerFileType, KZAssetMetadataKeyContainerFileType)
KZ_ASSET_INT_PROPERTY(containerBitRate, KZAssetMetadataKeyContainerBitRate)
KZ_ASSET_INT_PROPERTY(videoCodec, KZAssetMetadataKeyVideoCodec)
KZ_ASSET_INT_PROPERTY(videoProfile, KZAssetMetadataKeyVideoProfile)
KZ_ASSET_INT_PROPERTY(videoProfileLevel, KZAssetMetadataKeyVideoProfileLevel)
KZ_ASSET_INT_PROPERTY(videoBFrameLevel, KZAssetMetadataKeyVideoBFrameLevel)
KZ_ASSET_INT_PROPERTY(videoBitRate, KZAssetMetadataKeyVideoBitRate)
KZ_ASSET_INT_PROPERTY(videoFrameRate, KZAssetMetadataKeyVideoFrameRate)
KZ_ASSET_INT_PROPERTY(audioCodec, KZAssetMetadataKeyAudioCodec)
KZ_ASSET_INT_PROPERTY(audioProfile, KZAssetMetadataKeyAudioProfile)
KZ_ASSET_INT_PROPERTY(audioProfileLevel, KZAssetMetadataKeyAudioProfileLevel)
KZ_ASSET_INT_PROPERTY(audioBitRate, KZAssetMetadataKeyAudioBitRate)
KZ_ASSET_INT_PROPERTY(audioChannelCount, KZAssetMetadataKeyAudioChannelCount)
KZ_ASSET_INT_PROPERTY(audioSampleRate, KZAssetMetadataKeyAudioSampleRate)
KZ_ASSET_INT_PROPERTY(audioSampleFormat, KZAssetMetadataKeyAudioSampleFormat)
#undef KZ_ASSET_INT_PROPERTY

unsigned KZAsset::videoWidth() const {
    return static_cast<unsigned>(valueForMetadataKey(KZAssetMetadataKeyVideoWidth).integerValue());
}
unsigned KZAsset::videoHeight() const {
    return static_cast<unsigned>(valueForMetadataKey(KZAssetMetadataKeyVideoHeight).integerValue());
}

// The order of the checks sets the precedence. After a complete load every key counts as loaded,
// even one the media has no value for; before that, a key supplied at construction does too. A
// retry reports loading although the previous error is still stored.
int KZAsset::statusOfValueForKey(const std::string& key, NSErrorPtr* error) const {
    if (error) error->reset();
    std::lock_guard lock(mutex_);
    if (hasLoadedMetadata_ || (metadata_ && metadata_->count(key))) return KZAssetValueStatusLoaded;
    if (isLoadingMetadata_) return KZAssetValueStatusLoading;
    if (lastError_) {
        if (error) *error = lastError_;
        return KZAssetValueStatusFailed;
    }
    return KZAssetValueStatusUnknown;
}

// The key list is ignored: a load fetches everything the class provides. The asset must be owned
// by a shared_ptr, because the queued block holds a reference that keeps it alive until the
// handler has run.
void KZAsset::loadValuesAsynchronouslyForKeys(const std::optional<std::vector<std::string>>&,
                                              std::function<void()> handler) {
    auto self = std::static_pointer_cast<KZAsset>(shared_from_this());
    {
        std::lock_guard lock(mutex_);
        if (hasLoadedMetadata_ || isLoadingMetadata_) {
            // No second load is started when one is finished or under way, but the handler is
            // still queued so that a waiting caller gets its signal.
            assetQueue()->async([handler = std::move(handler)] {
                if (handler) handler();
            });
            return;
        }
        // Set under the same lock as the check above, so two threads cannot both decide to start a
        // load.
        isLoadingMetadata_ = true;
    }
    assetQueue()->async([self, handler = std::move(handler)] {
        NSErrorPtr error;
        // Runs without the mutex, so other threads can read cached values and the status while the
        // media is being opened.
        auto values = self->loadValuesFromURL(self->url_, self->containerFileExtension_, &error);
        {
            std::lock_guard lock(self->mutex_);
            if (error) {
                // A failure leaves the existing metadata in place; only a success replaces it, and
                // then as a whole rather than key by key.
                self->lastError_ = error;
            } else {
                // An empty dictionary is stored as no metadata, so metadata() has one way to say
                // that nothing was found.
                if (values && values->empty()) values.reset();
                self->metadata_ = std::move(values);
                self->lastError_.reset();
            }
            self->isLoadingMetadata_ = false;
            // Stays false after an error, which is what allows a later load call to try again.
            self->hasLoadedMetadata_ = !error;
        }
        // Called after the new state is in place and the lock is released, so the handler can read
        // the asset's values.
        if (handler) handler();
    });
}

// Returns at once when the values are loaded, leaving error as the caller set it. Otherwise it
// waits without a time limit and then reports the stored error, which is null after a success.
void KZAsset::loadValuesSynchronouslyForKeys(const std::optional<std::vector<std::string>>& keys,
                                             NSErrorPtr* error) const {
    {
        std::lock_guard lock(mutex_);
        if (hasLoadedMetadata_) return;
    }
    if (error) error->reset();
    auto self = std::const_pointer_cast<KZAsset>(std::static_pointer_cast<const KZAsset>(shared_from_this()));
    // A block already running on the asset queue must not wait for one queued behind it, as on a
    // serial queue that would never end. The load is only queued in that case, and values may
    // still be missing on return.
    if (assetQueue()->isCurrent()) {
        self->loadValuesAsynchronouslyForKeys(keys, nullptr);
    } else {
        auto done = DispatchSemaphore::create(0);
        // The closure holds its own reference to the semaphore, so it outlives the signal even if
        // this thread wakes up and leaves first.
        self->loadValuesAsynchronouslyForKeys(keys, [done] { done->signal(); });
        done->wait();
    }
    if (error) *error = lastError();
}

std::shared_ptr<KZAssetContentAccess> KZAsset::assetContentAccess() const {
    auto self = std::const_pointer_cast<KZAsset>(std::static_pointer_cast<const KZAsset>(shared_from_this()));
    return KZAssetContentAccess::assetContentAccessWithAsset(self, KZPlaybackPipelineUnknown, nullptr);
}

// The default loader yields neither values nor an error, so the load counts as successful and the
// asset ends up loaded with no metadata.
std::optional<ValueDictionary> KZAsset::loadValuesFromURL(const NSURL&, const std::optional<std::string>&,
                                                          NSErrorPtr*) const {
    return std::nullopt;
}
