#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/avfoundation/cm_format_description.h"
#include "platform/avfoundation/cm_time.h"
#include "platform/foundation/ns_object.h"
#include "platform/graphics/cg_affine_transform.h"
#include "platform/graphics/cg_geometry.h"

// Media types of tracks.
inline const char* const AVMediaTypeVideo = "vide";
inline const char* const AVMediaTypeAudio = "soun";
inline const char* const AVMediaTypeText = "text";
inline const char* const AVMediaTypeSubtitle = "sbtl";
inline const char* const AVMediaTypeClosedCaption = "clcp";
inline const char* const AVMediaTypeTimecode = "tmcd";
inline const char* const AVMediaTypeMetadata = "meta";

// Characteristics of tracks, shared by several media types.
inline const char* const AVMediaCharacteristicVisual = "AVMediaCharacteristicVisual";
inline const char* const AVMediaCharacteristicAudible = "AVMediaCharacteristicAudible";
inline const char* const AVMediaCharacteristicLegible = "AVMediaCharacteristicLegible";
inline const char* const AVMediaCharacteristicFrameBased = "AVMediaCharacteristicFrameBased";

// What is known of one track of an asset.
struct AVAssetTrackProperties {
    int trackID = 0;
    std::string mediaType;
    std::vector<CMFormatDescriptionRef> formatDescriptions;
    CGSize naturalSize;
    CGAffineTransform preferredTransform;
    float estimatedDataRate = 0;  // bits per second
    float nominalFrameRate = 0;   // frames per second; 0 for tracks without frames
    CMTimeRange timeRange = kCMTimeRangeZero;
    std::string languageCode;
    bool enabled = true;
};

// One track of an asset; read-only.
class AVAssetTrack : public NSObject {
public:
    explicit AVAssetTrack(AVAssetTrackProperties properties) : properties_(std::move(properties)) {}

    int trackID() const { return properties_.trackID; }
    const std::string& mediaType() const { return properties_.mediaType; }
    const std::vector<CMFormatDescriptionRef>& formatDescriptions() const { return properties_.formatDescriptions; }
    // The stored picture size, before the preferred transform; zero for tracks without pictures.
    CGSize naturalSize() const { return properties_.naturalSize; }
    CGAffineTransform preferredTransform() const { return properties_.preferredTransform; }
    float estimatedDataRate() const { return properties_.estimatedDataRate; }
    float nominalFrameRate() const { return properties_.nominalFrameRate; }
    CMTimeRange timeRange() const { return properties_.timeRange; }
    const std::string& languageCode() const { return properties_.languageCode; }
    bool isEnabled() const { return properties_.enabled; }
    // Video is visual and frame-based, audio audible, text and subtitles legible.
    bool hasMediaCharacteristic(const std::string& characteristic) const;

private:
    AVAssetTrackProperties properties_;
};

using AVAssetTrackPtr = std::shared_ptr<AVAssetTrack>;
