#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/graphics/cg_affine_transform.h"
#include "platform/graphics/cg_geometry.h"

class AVAsset;
class AVAssetTrack;
class KZApplicationSettings;
class KZAudioStreamInfo;
class KZMediaItem;
class KZVideoStreamInfo;
class Reachability;

// Delivery types of cloud and hub media.
enum KZMediaDeliveryType : int {
    KZMediaDeliveryTypeDownload = 1,
    KZMediaDeliveryTypeHLSStream = 2,
    KZMediaDeliveryTypeProgressiveDownload = 3,
};

// What each playback route can take: which file extensions (lower case) each engine plays and the
// container type an extension stands for, the container and codec tests of the pipeline choice, the
// delivery rules of cloud and hub media, streaming bit-rate caps and the orientation of a video
// track. Everything comes from fixed tables; the lists are built once and never change.
//
// Bit-rate caps are in kbit/s: positive a cap, 0 unlimited, -1 undefined. A stream given as null
// counts as codec 0.
class KZAVMediaUtils {
public:
    using ExtensionSet = std::set<std::string>;
    using VideoStream = std::shared_ptr<KZVideoStreamInfo>;
    using AudioStream = std::shared_ptr<KZAudioStreamInfo>;

    static const ExtensionSet& supportedAudioFileExtensionsAVFoundation();
    static const ExtensionSet& supportedVideoFileExtensionsAVFoundation();
    static const ExtensionSet& supportedMediaFileExtensionsAVFoundation();
    static const ExtensionSet& supportedAudioFileExtensionsFFmpeg();
    static const ExtensionSet& supportedVideoFileExtensionsFFmpeg();
    static const ExtensionSet& supportedMediaFileExtensionsFFmpeg();
    static const ExtensionSet& supportedAudioFileExtensionsVortane();
    static const ExtensionSet& supportedVideoFileExtensionsVortane();
    static const ExtensionSet& supportedMediaFileExtensionsVortane();
    // The URL schemes the app's information property list declares for the framework engine
    // ("CFBundleURLTypes" entries naming "Vortane"), lower-cased: its streaming addresses.
    static ExtensionSet supportedURLSchemesVortane();
    static const ExtensionSet& supportedAudioFileExtensions();
    static const ExtensionSet& supportedVideoFileExtensions();
    static const ExtensionSet& supportedMediaFileExtensions();

    // The container type of the lower-cased extension; 0 when no entry has it.
    static int containerTypeFromFileExtension(const std::string& extension);
    // The given container type when not 0, else the extension's.
    static int containerTypeFromMediaItem(std::int64_t itemContainerFileType, const std::string& fileExtension);
    // An extension that stands for the type; none when no entry has it.
    static std::optional<std::string> fileExtensionFromContainerType(int containerType);

    // Container and codec tests; codec values compare exactly unless said otherwise.
    static bool canUseNativeDemuxerForContainerType(std::int64_t containerType);
    static bool canUseNativeDecoderForVideoStream(const VideoStream& stream, bool HLSTransport);
    static bool canUseNativeDecoderForAudioStream(const AudioStream& stream, bool HLSTransport);
    static bool canUseFFmpegDemuxerForContainerType(std::int64_t containerType);
    static bool canUseFFmpegDecoderForVideoCodec(std::int64_t codec);
    static bool canUseFFmpegDecoderForVideoStream(const VideoStream& stream);
    static bool canUseFFmpegCodecParserForVideoCodec(std::int64_t codec);
    static bool canUseFFmpegCodecParserForVideoStream(const VideoStream& stream);
    static bool canUseFFmpegDecoderForAudioCodec(std::int64_t codec);
    static bool canUseFFmpegDecoderForAudioStream(const AudioStream& stream);
    static bool canUseFFmpegCodecParserForAudioCodec(std::int64_t codec);
    static bool canUseFFmpegCodecParserForAudioStream(const AudioStream& stream);
    static bool canUseVortaneDemuxerForContainerType(std::int64_t containerType);
    static bool canUseVortaneDecoderForVideoStream(const VideoStream& stream);
    static bool canUseVortaneDecoderForAudioStream(const AudioStream& stream);
    // MPEG-4 Visual with MP3, both decodable by the platform outside HLS.
    static bool canPlayCompositedVideoStream(const VideoStream& videoStream, const AudioStream& audioStream);
    // An AVI-family container whose video has the MPEG-4 bit and whose audio has the MP3 bit.
    static bool canDecomposeContainerType(std::int64_t containerType, const VideoStream& videoStream,
                                          const AudioStream& audioStream);
    static bool isCompositionPlaybackSupportedForContainerType(std::int64_t containerType,
                                                               const VideoStream& videoStream,
                                                               const AudioStream& audioStream);

    // Delivery rules of library items.
    static bool isPlaybackSupportedForMediaItem(const KZMediaItem& item, int deliveryType);
    static bool isDownloadRequiredForMediaItem(const KZMediaItem& item);
    // The cloud branch reads "cloudHLSPlayback", writing YES first when the user defaults hold no value.
    static bool isProgressiveDownloadPreferredForMediaItem(const KZMediaItem& item, unsigned deviceType,
                                                           int maxBitrate);
    static bool isProgressiveDownloadPreferredForMediaItem(const KZMediaItem& item, unsigned deviceType,
                                                           int maxBitrate, KZApplicationSettings& settings);
    // From the shared internet monitor, or the one given.
    static bool isProgressiveDownloadFeasibleWithCurrentConnectivityForMediaItem(const KZMediaItem& item);
    static bool isProgressiveDownloadFeasibleWithCurrentConnectivityForMediaItem(const KZMediaItem& item,
                                                                                const Reachability& internet);

    // Bit-rate caps.
    static int streamingBitrateCapForCurrentConnectivity();
    static int streamingBitrateCapForCurrentConnectivity(const Reachability& internet);
    static int streamingBitrateCapForVideoQuality(int quality, unsigned deviceType);
    static int videoQualityForMobileStreamingBitrateCap(int cap);
    static int chromecastCameraRollBitrateCapForItem(const KZMediaItem& item);
    static int combineBitrateCap(int cap, int otherCap);
    static std::string bitrateCapDescription(int cap);

    // The orientation (KZMediaVideoOrientation) that a track's preferred transform gives: 1 for no
    // rotation, 2, 3, 4 for 90, 180, 270 degrees; 0 for any transform that is not a pure rotation
    // by one of those.
    static int orientationOfPreferredTransform(const CGAffineTransform& transform);
    // 0 for no track or one that is not video.
    static int orientationOfAVAssetVideoTrack(const std::shared_ptr<AVAssetTrack>& track);
    // 0 when the asset has no video track; the getters wait for the asset's tracks.
    static int orientationOfFirstVideoTrackForAVAsset(const std::shared_ptr<AVAsset>& asset);
    // Of the platform asset made from the item's asset URL.
    static int orientationOfFirstVideoTrackForMediaItem(const KZMediaItem& item);
    // The natural size, width and height swapped for a track turned by 90 or 270 degrees; the zero size
    // without a track.
    static CGSize normalizedVideoTrackDimensionsOfAVAssetVideoTrack(const std::shared_ptr<AVAssetTrack>& track);
    static CGSize normalizedVideoTrackDimensionsOfFirstVideoTrackForAVAsset(const std::shared_ptr<AVAsset>& asset);
};
