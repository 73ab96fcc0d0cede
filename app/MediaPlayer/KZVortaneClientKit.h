#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"
#include "platform/graphics/ca_layer.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/graphics/cg_image.h"

// What the app reaches of the framework's client kit: its metadata reader, its player wrapper and its
// thumbnail generator. The framework installs its makers once at start; until then nothing is made and
// the app treats the framework's media as unreadable.
namespace vortane {

// The metadata keys a reader answers under.
inline constexpr const char* AssetMetadataKeyTitle = "AssetMetadataKeyTitle";
inline constexpr const char* AssetMetadataKeyDuration = "AssetMetadataKeyDuration";
inline constexpr const char* AssetMetadataKeyContainerType = "AssetMetadataKeyContainerType";
inline constexpr const char* AssetMetadataKeyContainerBitrate = "AssetMetadataKeyContainerBitrate";
inline constexpr const char* AssetMetadataKeyVideoCodec = "AssetMetadataKeyVideoCodec";
inline constexpr const char* AssetMetadataKeyVideoSize = "AssetMetadataKeyVideoSize";
inline constexpr const char* AssetMetadataKeyVideoBitrate = "AssetMetadataKeyVideoBitrate";
inline constexpr const char* AssetMetadataKeyVideoFramerate = "AssetMetadataKeyVideoFramerate";
inline constexpr const char* AssetMetadataKeyAudioCodec = "AssetMetadataKeyAudioCodec";
inline constexpr const char* AssetMetadataKeyAudioBitrate = "AssetMetadataKeyAudioBitrate";

inline constexpr const char* MetadataReaderDomain = "MetadataReaderDomain";
inline constexpr const char* PlayerErrorDomain = "PlayerErrorDomain";
inline constexpr const char* ImageGeneratorDomain = "ImageGeneratorDomain";

// Posted on the main queue with the player as object and no user info.
inline constexpr const char* PlayerDurationAvailableNotification = "PlayerDurationAvailableNotification";
inline constexpr const char* PlayerNaturalSizeAvailableNotification = "PlayerNaturalSizeAvailableNotification";
inline constexpr const char* PlayerDidPlayToEndTimeNotification = "PlayerDidPlayToEndTimeNotification";
inline constexpr const char* PlayerFailedToPlayToEndNotification = "PlayerFailedToPlayToEndNotification";
// The player's load status changed: playable while its buffers hold enough, stalled while it buffers.
inline constexpr const char* PlayerLoadStatusDidChangeNotification = "PlayerLoadStatusDidChangeNotification";

inline constexpr int PlayerLoadStatusPlayable = 2;
inline constexpr int PlayerLoadStatusStalled = 3;

// The player's media type bits and source types.
inline constexpr int PlayerMediaTypeVideo = 2;
inline constexpr int PlayerMediaTypeAudio = 4;
inline constexpr int PlayerSourceTypeFile = 1;
inline constexpr int PlayerSourceTypeStreamed = 2;

// A size as a metadata value: a dictionary of "Width" and "Height".
Value sizeValue(const CGSize& size);
std::optional<CGSize> sizeFromValue(const Value& value);

// Reads a file's metadata on a thread of its own.
class MetadataReader {
public:
    using Handler = std::function<void(const ValueDictionary& metadata, const NSErrorPtr& error)>;
    virtual ~MetadataReader() = default;
    // Calls the handler once on the reader's thread, unless the extraction is cancelled first.
    virtual void extractMetadataForKeys(const std::vector<std::string>& keys, Handler handler) = 0;
    virtual void cancelMetadataExtraction() = 0;
};

// The framework's player of one presentation. Main thread only; its notifications arrive on the main
// queue, its preroll completion there too, or at once on the calling thread when the URL cannot be opened.
class Player : public NSObject {
public:
    virtual CALayerPtr layer() const = 0;
    virtual void setContentURL(const std::optional<NSURL>& url) = 0;
    virtual std::optional<NSURL> contentURL() const = 0;
    virtual void prerollWithCompletionHandler(std::function<void(bool finished)> handler) = 0;
    virtual void setRate(float rate) = 0;
    virtual float rate() const = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void seekToTime(double seconds) = 0;
    virtual double duration() const = 0;
    virtual double currentTime() const = 0;
    virtual CGSize naturalSize() const = 0;
    virtual int mediaTypeMask() const = 0;
    virtual int sourceType() const = 0;
    virtual int loadStatus() const = 0;
    virtual NSErrorPtr error() const = 0;
    virtual void setScalingMode(int mode) = 0;
};

// Makes thumbnails of a local file, one thread per request.
class ImageGenerator {
public:
    using Handler =
        std::function<void(double requestedTime, const CGImageRef& image, double actualTime, const NSErrorPtr& error)>;
    virtual ~ImageGenerator() = default;
    virtual void setMaximumSize(const CGSize& size) = 0;
    virtual void setRequestedTimeToleranceBefore(double seconds) = 0;
    virtual void setRequestedTimeToleranceAfter(double seconds) = 0;
    virtual void generateCGImagesAsynchronuouslyForTimes(const std::vector<double>& times, Handler handler) = 0;
    virtual void cancelAllCGImageGeneration() = 0;
};

// The framework's makers; an empty maker makes nothing.
struct ClientKit {
    std::function<std::shared_ptr<MetadataReader>(const NSURL& url)> makeMetadataReader;
    std::function<std::shared_ptr<Player>()> makePlayer;
    std::function<std::shared_ptr<ImageGenerator>(const NSURL& url)> makeImageGenerator;
    std::function<void()> loadLibrary;
};

// Installs the makers and answers those they replace, so a test can put them back.
ClientKit installClientKit(ClientKit kit);
bool isClientKitInstalled();

std::shared_ptr<MetadataReader> makeMetadataReader(const NSURL& url);
std::shared_ptr<Player> makePlayer();
std::shared_ptr<ImageGenerator> makeImageGenerator(const NSURL& url);
// The framework's load hook.
void loadVortaneLib();

}  // namespace vortane
