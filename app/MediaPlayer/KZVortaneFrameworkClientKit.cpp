/*
 * Adapts the framework's reader, player and image generator to the interfaces the app uses, and
 * installs makers for them. Each adapter owns one framework object and mostly forwards to it; the
 * player also relays notifications under its own identity. Installation only stores the makers,
 * and framework objects are created when a maker is called. The still generator stands apart from
 * the kit: it extends the app's own image generator class and is made by a separate function.
 */
#include "app/MediaPlayer/KZVortaneFrameworkClientKit.h"

#include <memory>
#include <utility>

#include "framework/clientkit/videolayer/video_layer.h"
#include "framework/wrapper/image_generator.h"
#include "framework/wrapper/metadata_reader.h"
#include "framework/wrapper/player.h"
#include "framework/wrapper/vx_ns_additions.h"
#include "platform/foundation/ns_notification_center.h"

namespace {

// The leading colons on the framework's type matter: inside this class the plain name
// MetadataReader means the vortane base class.
class FrameworkMetadataReader final : public vortane::MetadataReader {
public:
    explicit FrameworkMetadataReader(std::shared_ptr<::MetadataReader> reader) : reader_(std::move(reader)) {}

    void extractMetadataForKeys(const std::vector<std::string>& keys, Handler handler) override {
        reader_->extractMetadataForKeys(
            keys, [handler = std::move(handler)](const std::optional<ValueDictionary>& metadata, const NSErrorPtr& error) {
                // The app's handler takes a plain dictionary, so absent metadata arrives as an
                // empty one. Receivers must look at the error to tell a failure from a file with
                // nothing to report.
                handler(metadata.value_or(ValueDictionary{}), error);
            });
    }
    void cancelMetadataExtraction() override { reader_->cancelMetadataExtraction(); }

private:
    std::shared_ptr<::MetadataReader> reader_;
};

// The framework's player posts its notifications with itself as object; this one posts them again,
// on the same (main) queue, with the app's player as object, which is what the app observes.
class FrameworkPlayer final : public vortane::Player {
public:
    // Relaying is a second step because weak_from_this is empty until a shared_ptr owns the
    // object; observers registered in the constructor would hold a dead reference and relay
    // nothing. The constructor is private so that no player skips this step.
    static std::shared_ptr<FrameworkPlayer> make() {
        std::shared_ptr<FrameworkPlayer> player(new FrameworkPlayer(::Player::init()));
        player->relayNotifications();
        return player;
    }
    // The observers are registered under this pointer, so they have to be removed before the
    // address can be reused.
    ~FrameworkPlayer() override { NSNotificationCenter::defaultCenter().removeObserver(this); }

    CALayerPtr layer() const override { return player_->layer(); }
    void setContentURL(const std::optional<NSURL>& url) override { player_->setContentURL(url); }
    std::optional<NSURL> contentURL() const override { return player_->contentURL(); }
    void prerollWithCompletionHandler(std::function<void(bool finished)> handler) override {
        player_->prerollWithCompletionHandler(std::move(handler));
    }
    void setRate(float rate) override { player_->setRate(rate); }
    float rate() const override { return player_->rate(); }
    void pause() override { player_->pause(); }
    void resume() override { player_->resume(); }
    void seekToTime(double seconds) override { player_->seekToTime(seconds); }
    double duration() const override { return player_->duration(); }
    double currentTime() const override { return player_->currentTime(); }
    CGSize naturalSize() const override { return player_->naturalSize(); }
    int mediaTypeMask() const override { return player_->mediaTypeMask(); }
    int sourceType() const override { return player_->sourceType(); }
    int loadStatus() const override { return player_->loadStatus(); }
    NSErrorPtr error() const override { return player_->error(); }
    void setScalingMode(int mode) override { player_->setScalingMode(mode); }

private:
    explicit FrameworkPlayer(std::shared_ptr<::Player> player) : player_(std::move(player)) {}

    void relayNotifications() {
        auto& center = NSNotificationCenter::defaultCenter();
        // Restricts the observers to the wrapped player, so with two players open neither relays
        // the other's notifications.
        const Value sender(std::static_pointer_cast<NSObject>(player_));
        // The notification centre keeps the callbacks. A strong reference in them would keep this
        // player alive, and the destructor that removes them would never run.
        std::weak_ptr<NSObject> weak = weak_from_this();
        for (const char* name : {PlayerDurationAvailableNotification, PlayerNaturalSizeAvailableNotification,
                                 PlayerDidPlayToEndTimeNotification, PlayerFailedToPlayToEndNotification,
                                 PlayerLoadStatusDidChangeNotification})
            center.addObserver(this, name, sender, [weak](const NSNotification& note) {
                // Locking keeps the player alive while its observers run. The name stays the same
                // but the object differs, so the new post does not match the sender filter above
                // and cannot loop back here.
                if (auto self = weak.lock()) NSNotificationCenter::defaultCenter().postNotificationName(note.name, Value(self));
            });
    }

    std::shared_ptr<::Player> player_;
};

class FrameworkImageGenerator final : public vortane::ImageGenerator {
public:
    explicit FrameworkImageGenerator(std::shared_ptr<::ImageGenerator> generator) : generator_(std::move(generator)) {}

    void setMaximumSize(const CGSize& size) override { generator_->setMaximumSize(size); }
    void setRequestedTimeToleranceBefore(double seconds) override { generator_->setRequestedTimeToleranceBefore(seconds); }
    void setRequestedTimeToleranceAfter(double seconds) override { generator_->setRequestedTimeToleranceAfter(seconds); }
    void generateCGImagesAsynchronuouslyForTimes(const std::vector<double>& times, Handler handler) override {
        generator_->generateCGImagesAsynchronuouslyForTimes(times, std::move(handler));
    }
    void cancelAllCGImageGeneration() override { generator_->cancelAllCGImageGeneration(); }

private:
    std::shared_ptr<::ImageGenerator> generator_;
};

// Makes single images synchronously for the app's image generator interface, unlike the class
// above, which hands its results to a handler.
class FrameworkStillGenerator final : public KZImageGenerator {
public:
    explicit FrameworkStillGenerator(const NSURL& url)
        : KZImageGenerator(url), generator_(::ImageGenerator::initWithContentURL(url)) {}

    CGImageRef copyPosterCGImage() override {
        // The size limit is kept by the base class, so it is copied over before each image; a
        // limit changed between two calls applies to the next one.
        generator_->setMaximumSize(maximumSize());
        return generator_->copyPosterCGImage();
    }
    CGImageRef copyCGImageAtTime(double time, double* actualTime, std::shared_ptr<NSError>* error) override {
        generator_->setMaximumSize(maximumSize());
        return generator_->copyCGImageAtTime(time, actualTime, error);
    }

private:
    std::shared_ptr<::ImageGenerator> generator_;
};

}  // namespace

// Does not go through the installed kit, so it works whether or not the makers have been
// installed.
std::shared_ptr<KZImageGenerator> KZMakeFrameworkImageGenerator(const NSURL& contentURL) {
    return std::make_shared<FrameworkStillGenerator>(contentURL);
}

vortane::ClientKit KZVortaneFrameworkClientKit() {
    vortane::ClientKit kit;
    // Each call creates a new framework reader for its URL, so cancelling one extraction leaves
    // the others running.
    kit.makeMetadataReader = [](const NSURL& url) -> std::shared_ptr<vortane::MetadataReader> {
        return std::make_shared<FrameworkMetadataReader>(::MetadataReader::initWithContentURL(url));
    };
    kit.makePlayer = []() -> std::shared_ptr<vortane::Player> { return FrameworkPlayer::make(); };
    kit.makeImageGenerator = [](const NSURL& url) -> std::shared_ptr<vortane::ImageGenerator> {
        return std::make_shared<FrameworkImageGenerator>(::ImageGenerator::initWithContentURL(url));
    };
    // Must name the framework's global function: vortane::loadVortaneLib calls this very maker, so
    // using it here would recurse without end.
    kit.loadLibrary = [] { ::loadVortaneLib(); };
    return kit;
}

// Has to run before the app asks for a reader or player, since until then those requests return
// null. The replaced makers are dropped, so a caller that wants to restore them must use
// installClientKit itself.
void KZInstallVortaneClientKit() {
    vortane::installClientKit(KZVortaneFrameworkClientKit());
}
