#pragma once

// The framework's client kit played by the tests: a metadata reader, a player and a thumbnail generator
// that answer from a script of media files, with the behaviour the app relies on (threads, errors,
// notifications, preroll completion). Install it with VortaneClientKitStandIn::Scope; the script names
// each media file's path with what the framework would find in it.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/MediaPlayer/KZVortaneClientKit.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"

// One media file as the framework would read it.
struct VortaneStandInMedia {
    ValueDictionary metadata;  // under the reader's key names; a key absent here is absent in answers
    double duration = 10.0;
    CGSize naturalSize{320, 240};
    bool opens = true;         // false: the player cannot open the URL
    bool hasVideo = true;      // the media turns out to have video once open
};

class VortaneClientKitStandIn {
public:
    // The script and the records all stand-in objects share.
    struct World {
        std::mutex mutex;
        std::map<std::string, VortaneStandInMedia> media;  // by the URL's path
        // Set this before an extraction starts, because its thread looks at the flag once.
        bool holdReaders = false;                           // readers wait for releaseReaders()
        std::condition_variable readersReleased;
        // Stays true once set, so after releaseReaders() later readers of the same World no longer
        // wait.
        bool readersGo = false;
        std::vector<std::string> playerLog;                 // the players' commands in order
        // Counts extractions started, not threads still running; it never goes down.
        // generatorThreads works the same way.
        int metadataThreads = 0;
        int generatorThreads = 0;
        int loadCalls = 0;

        void log(std::string line) {
            std::lock_guard lock(mutex);
            playerLog.push_back(std::move(line));
        }
        std::vector<std::string> takePlayerLog() {
            std::lock_guard lock(mutex);
            return std::exchange(playerLog, {});
        }
        // Returns a copy, so the caller can use the entry without the lock and later changes to
        // the script do not reach it.
        std::optional<VortaneStandInMedia> find(const NSURL& url) {
            std::lock_guard lock(mutex);
            auto found = media.find(url.path());
            if (found == media.end()) return std::nullopt;
            return found->second;
        }
        void releaseReaders() {
            std::lock_guard lock(mutex);
            readersGo = true;
            readersReleased.notify_all();
        }
    };

    // Returns a reference so that Scope can swap in a new World. Code that runs on another thread
    // should take its own shared_ptr first, as Reader does, so that it stays with the World it
    // started in.
    static std::shared_ptr<World>& world() {
        static std::shared_ptr<World> instance = std::make_shared<World>();
        return instance;
    }

    // The code is always 1, so tests can tell errors apart only by domain and text.
    static NSErrorPtr domainError(const char* domain, const std::string& text) {
        return NSError::errorWithDomain(domain, 1, {{NSLocalizedDescriptionKey, Value(text)}});
    }

    // Extracts on a detached thread and calls the handler there, not on the caller's thread. The
    // thread captures the state, the World and copies of the URL and keys, never the reader
    // itself, so the reader may be destroyed while it runs.
    class Reader : public vortane::MetadataReader {
    public:
        explicit Reader(NSURL url) : url_(std::move(url)) {}
        void extractMetadataForKeys(const std::vector<std::string>& keys, Handler handler) override {
            auto state = state_;
            state->cancelled = false;
            auto shared = world();
            {
                std::lock_guard lock(shared->mutex);
                ++shared->metadataThreads;
            }
            std::thread([state, shared, keys, handler = std::move(handler), url = url_] {
                {
                    std::unique_lock lock(shared->mutex);
                    // The predicate is tested before waiting, so a release that came earlier is
                    // not missed.
                    if (shared->holdReaders) shared->readersReleased.wait(lock, [&] { return shared->readersGo; });
                }
                ValueDictionary answer;
                NSErrorPtr error = extract(*shared, url, keys, answer);
                // Cancelling suppresses the handler only if it happens before this check; the
                // extraction itself still runs to the end.
                if (!state->cancelled) handler(answer, error);
            }).detach();
        }
        void cancelMetadataExtraction() override { state_->cancelled = true; }

        // Static so that the player's preroll can use the same lookup without a thread. answer
        // must come in empty, because an empty answer at the end is what counts as failure.
        static NSErrorPtr extract(World& shared, const NSURL& url, const std::vector<std::string>& keys,
                                  ValueDictionary& answer) {
            std::string extension = url.pathExtension();
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            static const std::vector<std::string> handled = {"kd", "kdvb", "tw", "ew", "wma", "wmv"};
            // The extension is checked before the script, in lower case: "a.TW" passes, while
            // "a.mp3" fails even if the script has an entry for it.
            if (std::find(handled.begin(), handled.end(), extension) == handled.end())
                return domainError(vortane::MetadataReaderDomain, "Unsupport media file format.");
            auto media = shared.find(url);
            if (media)
                for (const auto& key : keys) {
                    auto found = media->metadata.find(key);
                    if (found != media->metadata.end()) answer[key] = found->second;
                }
            // Covers a path missing from the script as well as an entry that has none of the
            // requested keys.
            if (answer.empty()) return domainError(vortane::MetadataReaderDomain, "Fail to get metadata.");
            return nullptr;
        }

    private:
        struct State {
            // Atomic because the caller's thread sets it while the extraction thread reads it.
            std::atomic<bool> cancelled{false};
        };
        NSURL url_;
        std::shared_ptr<State> state_ = std::make_shared<State>();
    };

    // Keeps playback state in plain fields without a lock, so it belongs on the main thread, where
    // its queued blocks run. Commands are logged before they are checked, so the log also shows
    // ones that had no effect. The exception is a preroll without a URL, which leaves no trace.
    class StandInPlayer : public vortane::Player {
    public:
        // One layer serves all players, so a layer does not identify its player.
        static const CALayerPtr& sharedLayer() {
            static const CALayerPtr layer = std::make_shared<CALayer>();
            return layer;
        }
        CALayerPtr layer() const override { return sharedLayer(); }
        void setContentURL(const std::optional<NSURL>& url) override { contentURL_ = url; }
        std::optional<NSURL> contentURL() const override { return contentURL_; }

        // Resets the state, derives the media types, then either fails at once or completes later
        // on the main queue. Without a content URL it returns and the handler is never called.
        // Duration, position and natural size keep their earlier values until the queued block
        // replaces the first and last of them.
        void prerollWithCompletionHandler(std::function<void(bool)> handler) override {
            if (!contentURL_) return;
            world()->log("preroll");
            paused_ = false;
            mediaTypeMask_ = 0;
            state_ = 0;
            loadStatus_ = 0;
            error_.reset();
            pendingPreroll_ = std::move(handler);
            ValueDictionary metadata;
            // The error is ignored on purpose of the flow: a file with an unhandled extension
            // yields no metadata here but can still open below if the script has it.
            Reader::extract(*world(), *contentURL_, allMetadataKeys(), metadata);
            if (metadata.count(vortane::AssetMetadataKeyAudioCodec) || metadata.count(vortane::AssetMetadataKeyAudioBitrate))
                mediaTypeMask_ |= vortane::PlayerMediaTypeAudio;
            // The mask is filled before the open check, so media that fails to open can still
            // report types found in its metadata.
            for (const char* key : {vortane::AssetMetadataKeyVideoCodec, vortane::AssetMetadataKeyVideoSize,
                                    vortane::AssetMetadataKeyVideoBitrate, vortane::AssetMetadataKeyVideoFramerate})
                if (metadata.count(key)) mediaTypeMask_ |= vortane::PlayerMediaTypeVideo;
            const std::string scheme = contentURL_->scheme();
            // Other schemes leave the source type from an earlier preroll in place.
            if (scheme == "file") sourceType_ = vortane::PlayerSourceTypeFile;
            if (scheme == "https") sourceType_ = vortane::PlayerSourceTypeStreamed;
            media_ = world()->find(*contentURL_);
            if (!media_ || !media_->opens) {
                media_.reset();
                // The handler is moved out of the member before it is called, so a handler that
                // starts another preroll does not have its new handler wiped. It runs
                // synchronously, before failWithText, so error() is still null inside it.
                auto completion = std::exchange(pendingPreroll_, nullptr);
                completion(false);
                failWithText("can not open the url!");
                return;
            }
            if (media_->hasVideo) mediaTypeMask_ |= vortane::PlayerMediaTypeVideo;
            auto weak = weakSelf();
            // The weak pointer lets a player released before the block runs drop its completion
            // silently.
            DispatchQueue::main()->async([weak] {
                auto self = weak.lock();
                // An empty handler means another preroll has already finished or failed. The check
                // also protects media_, which is reset only together with the handler. If two
                // prerolls overlap, the first block completes the newer handler and the second
                // stops here.
                if (!self || !self->pendingPreroll_) return;
                self->loadStatus_ = 2;
                self->duration_ = self->media_->duration;
                // post() only queues, so the completion below runs before observers hear of the
                // duration and size, and all fields are already set when they do.
                self->post(vortane::PlayerDurationAvailableNotification);
                self->naturalSize_ = self->media_->naturalSize;
                self->post(vortane::PlayerNaturalSizeAvailableNotification);
                auto completion = std::exchange(self->pendingPreroll_, nullptr);
                completion(true);
            });
        }
        void setRate(float rate) override {
            world()->log("rate " + number(rate));
            const float previous = rate_;
            rate_ = rate;
            // State becomes 1 only when the rate leaves 0: going from 1 to 2 changes nothing, and
            // any rate of 0 sets state 0.
            if (rate == 0) state_ = 0;
            else if (previous == 0) state_ = 1;
        }
        float rate() const override { return rate_; }
        void pause() override {
            world()->log("pause");
            // Pausing a stopped player is logged but does not set paused_, so a following resume()
            // does nothing.
            if (rate_ == 0) return;
            paused_ = true;
            rate_ = 0;
        }
        void resume() override {
            world()->log("resume");
            if (!contentURL_ || !paused_) return;
            paused_ = false;
            // Resumes at normal speed even if the rate before the pause was different.
            rate_ = 1.0f;
        }
        void seekToTime(double seconds) override {
            world()->log("seek " + number(seconds));
            // Allows 0.01 s of overshoot and clamps it: with a duration of 10, 10.005 lands on 10
            // and 10.5 is ignored. Before the first preroll completes the duration is 0, so only
            // times around 0 are accepted.
            if (media_ && seconds >= -0.01 && seconds <= duration_ + 0.01) currentTime_ = std::clamp(seconds, 0.0, duration_);
        }
        double duration() const override { return duration_; }
        double currentTime() const override { return currentTime_; }
        CGSize naturalSize() const override { return naturalSize_; }
        int mediaTypeMask() const override { return mediaTypeMask_; }
        int sourceType() const override { return sourceType_; }
        int loadStatus() const override { return loadStatus_; }
        NSErrorPtr error() const override { return error_; }
        void setScalingMode(int mode) override {
            world()->log("scaling " + std::to_string(mode));
            scalingMode_ = mode;
        }

        // What the framework does at the media's end or on an error of its own.
        void playToEnd() { post(vortane::PlayerDidPlayToEndTimeNotification); }
        // What the framework does when its buffers run short (stalled) or are full again (playable).
        void changeLoadStatus(int status) {
            loadStatus_ = status;
            post(vortane::PlayerLoadStatusDidChangeNotification);
        }
        // Sets every field before posting, so observers that read error() or state() see the
        // failure.
        void failWithText(const std::string& text) {
            error_ = NSError::errorWithDomain(vortane::PlayerErrorDomain, 1, {{NSLocalizedDescriptionKey, Value(text)}});
            rate_ = 0;
            state_ = 2;
            loadStatus_ = 0;
            post(vortane::PlayerFailedToPlayToEndNotification);
        }
        int state() const { return state_; }
        int scalingMode() const { return scalingMode_; }

    private:
        // %g drops trailing zeros, so the log reads "rate 1" or "seek 2.5"; it keeps six
        // significant digits.
        static std::string number(double value) {
            char text[32];
            std::snprintf(text, sizeof text, "%g", value);
            return text;
        }
        static std::vector<std::string> allMetadataKeys() {
            return {vortane::AssetMetadataKeyTitle,        vortane::AssetMetadataKeyDuration,
                    vortane::AssetMetadataKeyContainerType, vortane::AssetMetadataKeyContainerBitrate,
                    vortane::AssetMetadataKeyVideoCodec,    vortane::AssetMetadataKeyVideoSize,
                    vortane::AssetMetadataKeyVideoBitrate,  vortane::AssetMetadataKeyVideoFramerate,
                    vortane::AssetMetadataKeyAudioCodec,    vortane::AssetMetadataKeyAudioBitrate};
        }
        // Needs the player to be owned by a shared_ptr, as the kit's factory makes it.
        std::weak_ptr<StandInPlayer> weakSelf() {
            return std::static_pointer_cast<StandInPlayer>(shared_from_this());
        }
        // Holds a strong reference, so the player outlives its queued notification, unlike the
        // weak one in preroll.
        void post(const char* name) {
            auto self = std::static_pointer_cast<NSObject>(shared_from_this());
            DispatchQueue::main()->async([self, name = std::string(name)] {
                NSNotificationCenter::defaultCenter().postNotificationName(name, Value(self));
            });
        }

        std::optional<NSURL> contentURL_;
        std::optional<VortaneStandInMedia> media_;
        std::function<void(bool)> pendingPreroll_;
        float rate_ = 0;
        bool paused_ = false;
        int mediaTypeMask_ = 0;
        int sourceType_ = 0;
        // 0 after a preroll starts or the rate is set to 0, 1 once the rate leaves 0, 2 after a
        // failure. pause() leaves it unchanged.
        int state_ = 0;
        int loadStatus_ = 0;
        int scalingMode_ = 0;
        double duration_ = 0;
        double currentTime_ = 0;
        CGSize naturalSize_{};
        NSErrorPtr error_;
    };

    // Looks the media up on the caller's thread, then answers the times in order on a detached
    // thread. Media and maximum size are captured at the start, so later changes affect only the
    // next request.
    class Generator : public vortane::ImageGenerator {
    public:
        explicit Generator(NSURL url) : url_(std::move(url)) {}
        void setMaximumSize(const CGSize& size) override { maximumSize = size; }
        void setRequestedTimeToleranceBefore(double seconds) override { toleranceBefore = seconds; }
        void setRequestedTimeToleranceAfter(double seconds) override { toleranceAfter = seconds; }
        void generateCGImagesAsynchronuouslyForTimes(const std::vector<double>& times, Handler handler) override {
            cancelled_->store(false);
            auto shared = world();
            {
                // The block ends before find(), which locks the same mutex.
                std::lock_guard lock(shared->mutex);
                ++shared->generatorThreads;
            }
            auto media = shared->find(url_);
            std::thread([times, handler = std::move(handler), media, cancelled = cancelled_, size = maximumSize] {
                for (double time : times) {
                    // Checked before each time, so cancelling ends the run without calling the
                    // handler for the remaining times.
                    if (cancelled->load()) return;
                    // Both ends are included: for a duration of 10, the times -1, 5, 10 and 11
                    // give an error, two pictures and an error. A failed time does not stop the
                    // later ones.
                    if (!media || time < 0 || time > media->duration) {
                        char text[64];
                        std::snprintf(text, sizeof text, "Fail to get thumbnail at time %f.", time);
                        handler(time, nullptr, time, domainError(vortane::ImageGeneratorDomain, text));
                        continue;
                    }
                    handler(time, picture(size), time, nullptr);
                }
            }).detach();
        }
        void cancelAllCGImageGeneration() override { cancelled_->store(true); }

        CGSize maximumSize{};
        // The tolerances are only recorded for tests to read and do not affect the pictures; -1
        // means they were not set.
        double toleranceBefore = -1;
        double toleranceAfter = -1;

    private:
        // A grey picture of the largest whole size within the maximum.
        static CGImageRef picture(const CGSize& size) {
            // Fractions are cut off and each side is at least 1, so 120.7 x 67.5 gives 120 x 67
            // and an unset size gives 1 x 1.
            const std::size_t width = std::max<std::size_t>(1, static_cast<std::size_t>(size.width));
            const std::size_t height = std::max<std::size_t>(1, static_cast<std::size_t>(size.height));
            auto* pixels = new std::uint8_t[width * height * 4];
            std::fill(pixels, pixels + width * height * 4, 0x80);
            // The image takes over the pixel buffer, and the callback passed here frees it.
            return std::make_shared<const CGImage>(width, height, 8, 32, width * 4, CGColorSpaceCreateDeviceRGB(),
                                                   kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, pixels,
                                                   [](const std::uint8_t* data) { delete[] data; });
        }
        NSURL url_;
        std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    };

    // Installs the stand-in for its lifetime with a fresh script, and puts the previous kit back after.
    class Scope {
    public:
        Scope() {
            // Threads left from an earlier Scope keep their own World, so they cannot touch the
            // new counters or script.
            world() = std::make_shared<World>();
            vortane::ClientKit kit;
            // The factories capture nothing and look up world() when called; this is why the
            // object lists are static.
            kit.makeMetadataReader = [](const NSURL& url) { return std::make_shared<Reader>(url); };
            kit.makePlayer = [] {
                auto player = std::make_shared<StandInPlayer>();
                std::lock_guard lock(world()->mutex);
                players.push_back(player);
                return player;
            };
            kit.makeImageGenerator = [](const NSURL& url) {
                auto generator = std::make_shared<Generator>(url);
                std::lock_guard lock(world()->mutex);
                generators.push_back(generator);
                return generator;
            };
            kit.loadLibrary = [] {
                std::lock_guard lock(world()->mutex);
                ++world()->loadCalls;
            };
            previous_ = vortane::installClientKit(std::move(kit));
        }
        ~Scope() {
            // Wakes held readers first so their threads can finish. It locks the mutex itself, so
            // it must come before the lock below.
            world()->releaseReaders();
            vortane::installClientKit(std::move(previous_));
            std::lock_guard lock(world()->mutex);
            players.clear();
            generators.clear();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        // Gives access without the lock; hold its mutex when touching fields that reader or
        // generator threads may use at the same time.
        World& script() { return *world(); }
        void addMedia(const std::string& path, VortaneStandInMedia media) {
            std::lock_guard lock(world()->mutex);
            world()->media[path] = std::move(media);
        }
        // The index follows creation order, and destroyed players keep their place. The result is
        // null for an index out of range or a player that is gone.
        std::shared_ptr<StandInPlayer> player(std::size_t index = 0) {
            std::lock_guard lock(world()->mutex);
            return index < players.size() ? players[index].lock() : nullptr;
        }
        // Looks only at the newest generator, so it returns null once that one is destroyed, even
        // if older ones are alive.
        std::shared_ptr<Generator> lastGenerator() {
            std::lock_guard lock(world()->mutex);
            return generators.empty() ? nullptr : generators.back().lock();
        }

    private:
        vortane::ClientKit previous_;
        inline static std::vector<std::weak_ptr<StandInPlayer>> players;
        inline static std::vector<std::weak_ptr<Generator>> generators;
    };
};
