/*
 * Derives a track's characteristics from its media type alone, comparing names by their text.
 * Subtitles and captions count as both visual and legible, timecode and metadata tracks have none
 * of the four, and an unknown characteristic gives false.
 */
#include "platform/avfoundation/av_asset_track.h"

bool AVAssetTrack::hasMediaCharacteristic(const std::string& characteristic) const {
    const std::string& type = properties_.mediaType;
    if (characteristic == AVMediaCharacteristicVisual)
        return type == AVMediaTypeVideo || type == AVMediaTypeText || type == AVMediaTypeSubtitle ||
               type == AVMediaTypeClosedCaption;
    if (characteristic == AVMediaCharacteristicAudible) return type == AVMediaTypeAudio;
    if (characteristic == AVMediaCharacteristicLegible)
        return type == AVMediaTypeText || type == AVMediaTypeSubtitle || type == AVMediaTypeClosedCaption;
    if (characteristic == AVMediaCharacteristicFrameBased) return type == AVMediaTypeVideo;
    return false;
}
