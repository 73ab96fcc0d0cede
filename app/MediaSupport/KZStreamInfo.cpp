/*
 * Turns three sources of media facts, an FFmpeg stream, an asset's metadata and a library item,
 * into the same small records for audio and video. Each factory makes a zero-filled record and
 * writes its private fields directly, so 0 stands for not known where a source has nothing to
 * give. The stream path filters its input through KZFFmpegUtils and nonNegative, the asset path
 * goes through loadedInteger, and the item path copies the item's values. description() then
 * prints a record as one line of text.
 */
#include "app/MediaSupport/KZStreamInfo.h"

#include <algorithm>
#include <cstdio>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/MediaPlayer/KZAsset.h"
#include "app/MediaSupport/KZFFmpegUtils.h"

namespace {

constexpr int kStatusLoaded = 2;

// Clamps while the value is still 64 bits wide, then narrows: -1 becomes 0 and 128000 stays
// 128000.
int nonNegative(std::int64_t value) { return static_cast<int>(std::max<std::int64_t>(value, 0)); }

// The asset's value for a metadata key, 0 unless that key is loaded.
std::int64_t loadedInteger(const KZAsset& asset, const char* key) {
    // The error is not asked for, so a caller sees 0 both for a key that is not loaded and for a
    // stored 0.
    if (asset.statusOfValueForKey(key, nullptr) != kStatusLoaded) return 0;
    return asset.valueForMetadataKey(key).integerValue();
}

std::string orEmpty(const std::optional<std::string>& text) { return text.value_or(""); }

}  // namespace

// Null means no stream or a stream of another type, while an unrecognised codec still gives a
// record, with every field 0.
std::shared_ptr<KZAudioStreamInfo> KZAudioStreamInfo::audioStreamInfoWithAVStream(const AVStream* stream) {
    if (!stream || stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) return nullptr;
    auto info = std::make_shared<KZAudioStreamInfo>();
    info->codec_ = static_cast<int>(KZFFmpegUtils::audioCodecFromAVStream(stream));
    // Stops before the numbers are copied, so a record with codec 0 from this factory has no
    // sample rate or bit rate either.
    if (info->codec_ == 0) return info;
    const AVCodecParameters* parameters = stream->codecpar;
    info->profile_ = static_cast<int>(KZFFmpegUtils::audioProfileFromAVStream(stream));
    // A level is read relative to its profile, so it stays 0 while the profile is 0. It is copied
    // without the clamp.
    if (info->profile_ != 0) info->profileLevel_ = parameters->level;
    info->bitRate_ = nonNegative(parameters->bit_rate);
    info->channelCount_ = nonNegative(parameters->ch_layout.nb_channels);
    info->sampleRate_ = nonNegative(parameters->sample_rate);
    info->sampleFormat_ = static_cast<int>(KZFFmpegUtils::audioSampleFormatFromAVStream(stream));
    return info;
}

// Never null. Each key is looked up on its own, so a codec of 0 does not keep the other fields
// from being filled, unlike in the stream factory.
std::shared_ptr<KZAudioStreamInfo> KZAudioStreamInfo::audioStreamInfoWithAsset(const KZAsset& asset) {
    auto info = std::make_shared<KZAudioStreamInfo>();
    info->codec_ = static_cast<int>(loadedInteger(asset, "audioCodec"));
    info->profile_ = static_cast<int>(loadedInteger(asset, "audioProfile"));
    info->profileLevel_ = static_cast<int>(loadedInteger(asset, "audioProfileLevel"));
    info->bitRate_ = static_cast<int>(loadedInteger(asset, "audioBitRate"));
    info->channelCount_ = static_cast<int>(loadedInteger(asset, "audioChannelCount"));
    info->sampleRate_ = static_cast<int>(loadedInteger(asset, "audioSampleRate"));
    info->sampleFormat_ = static_cast<int>(loadedInteger(asset, "audioSampleFormat"));
    return info;
}

std::shared_ptr<KZAudioStreamInfo> KZAudioStreamInfo::audioStreamInfoWithMediaItem(const KZMediaItem& item) {
    auto info = std::make_shared<KZAudioStreamInfo>();
    info->codec_ = static_cast<int>(item.audioCodecs());
    info->profile_ = static_cast<int>(item.audioProfile());
    info->profileLevel_ = static_cast<int>(item.audioProfileLevel());
    info->bitRate_ = static_cast<int>(item.audioBitRate());
    info->channelCount_ = static_cast<int>(item.audioChannelCount());
    info->sampleRate_ = static_cast<int>(item.audioSampleRate());
    info->sampleFormat_ = static_cast<int>(item.audioSampleFormat());
    return info;
}

std::shared_ptr<KZAudioStreamInfo> KZAudioStreamInfo::audioStreamInfoWithAudioCodec(int codec) {
    auto info = std::make_shared<KZAudioStreamInfo>();
    info->codec_ = codec;
    return info;
}

std::string KZAudioStreamInfo::description() const {
    // Four 32-bit numbers take at most 11 characters each, 44 in all; with 53 of fixed text and
    // the terminator that is 98, so 160 holds any values.
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, ", profileLevel=%d, bitRate=%d, channelCount=%d, sampleRate=%d",
                  profileLevel_, bitRate_, channelCount_, sampleRate_);
    return "codec=" + KZAudioCodecDescription(codec_) + ", profile=" + orEmpty(KZAudioProfileDescription(profile_)) +
           numbers + ", sampleFormat=" + orEmpty(KZAudioSampleFormatDescription(sampleFormat_));
}

std::shared_ptr<KZVideoStreamInfo> KZVideoStreamInfo::videoStreamInfoWithAVStream(const AVStream* stream) {
    if (!stream || stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) return nullptr;
    auto info = std::make_shared<KZVideoStreamInfo>();
    info->codec_ = static_cast<int>(KZFFmpegUtils::videoCodecFromAVStream(stream));
    if (info->codec_ == 0) return info;
    const AVCodecParameters* parameters = stream->codecpar;
    info->profile_ = static_cast<int>(KZFFmpegUtils::videoProfileFromAVStream(stream));
    if (info->profile_ != 0) info->profileLevel_ = parameters->level;
    // video_delay is the number of frames by which decoding lags for reordering, which is how
    // B-frames show up in the parameters.
    info->BFrameLevel_ = nonNegative(parameters->video_delay);
    info->bitRate_ = nonNegative(parameters->bit_rate);
    // Width and height go in as a pair: 1920 by 0 leaves both fields 0.
    if (parameters->width > 0 && parameters->height > 0) {
        info->width_ = parameters->width;
        info->height_ = parameters->height;
    }
    // Both parts must be positive, which keeps a zero denominator out of the division. 30000/1001
    // gives about 29.97.
    if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0) {
        info->frameRate_ = static_cast<float>(av_q2d(stream->avg_frame_rate));
    }
    return info;
}

std::shared_ptr<KZVideoStreamInfo> KZVideoStreamInfo::videoStreamInfoWithAsset(const KZAsset& asset) {
    auto info = std::make_shared<KZVideoStreamInfo>();
    info->codec_ = static_cast<int>(loadedInteger(asset, "videoCodec"));
    info->profile_ = static_cast<int>(loadedInteger(asset, "videoProfile"));
    info->profileLevel_ = static_cast<int>(loadedInteger(asset, "videoProfileLevel"));
    info->BFrameLevel_ = static_cast<int>(loadedInteger(asset, "videoBFrameLevel"));
    info->bitRate_ = static_cast<int>(loadedInteger(asset, "videoBitRate"));
    info->width_ = static_cast<int>(loadedInteger(asset, "videoWidth"));
    info->height_ = static_cast<int>(loadedInteger(asset, "videoHeight"));
    info->frameRate_ = static_cast<float>(loadedInteger(asset, "videoFrameRate"));
    return info;
}

std::shared_ptr<KZVideoStreamInfo> KZVideoStreamInfo::videoStreamInfoWithMediaItem(const KZMediaItem& item) {
    auto info = std::make_shared<KZVideoStreamInfo>();
    info->codec_ = static_cast<int>(item.videoCodecs());
    info->profile_ = static_cast<int>(item.videoProfile());
    info->profileLevel_ = static_cast<int>(item.videoProfileLevel());
    info->BFrameLevel_ = static_cast<int>(item.videoBFrameLevel());
    info->bitRate_ = static_cast<int>(item.videoBitRate());
    info->width_ = static_cast<int>(item.videoSize().width);
    info->height_ = static_cast<int>(item.videoSize().height);
    info->frameRate_ = item.videoFrameRate();
    return info;
}

std::shared_ptr<KZVideoStreamInfo> KZVideoStreamInfo::videoStreamInfoWithVideoCodec(int codec) {
    auto info = std::make_shared<KZVideoStreamInfo>();
    info->codec_ = codec;
    return info;
}

std::string KZVideoStreamInfo::description() const {
    // The five integers need up to 55 characters, the largest float 47 with its sign and six
    // decimals, and the fixed text 68: 171 with the terminator, within 200.
    char numbers[200];
    std::snprintf(numbers, sizeof numbers,
                  ", profileLevel=%d, BFrameLevel=%d, bitRate=%d, width=%d, height=%d, frameRate=%f", profileLevel_,
                  BFrameLevel_, bitRate_, width_, height_, frameRate_);
    return "codec=" + KZVideoCodecDescription(codec_) + ", profile=" + orEmpty(KZVideoProfileDescription(profile_)) +
           numbers;
}
