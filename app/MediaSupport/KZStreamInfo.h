/*
 * Two read-only records, one for audio and one for video, that hold a stream's properties as plain
 * integers, plus a float for the frame rate. Static factories fill them: being members they can
 * write the private fields, and there are no setters, so a record keeps its values once handed
 * out. Callers share it through a shared_ptr.
 */
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

// Used by reference alone here, so the declarations are enough and includers are spared both
// headers.
class KZAsset;
class KZMediaItem;

// One audio stream described with the app's enumerations.
class KZAudioStreamInfo {
public:
    // The one audio factory that can return null: for a null or non-audio stream.
    static std::shared_ptr<KZAudioStreamInfo> audioStreamInfoWithAVStream(const AVStream* stream);
    static std::shared_ptr<KZAudioStreamInfo> audioStreamInfoWithAsset(const KZAsset& asset);
    static std::shared_ptr<KZAudioStreamInfo> audioStreamInfoWithMediaItem(const KZMediaItem& item);
    static std::shared_ptr<KZAudioStreamInfo> audioStreamInfoWithAudioCodec(int codec);

    int codec() const { return codec_; }
    int profile() const { return profile_; }
    int profileLevel() const { return profileLevel_; }
    int bitRate() const { return bitRate_; }
    int channelCount() const { return channelCount_; }
    int sampleRate() const { return sampleRate_; }
    int sampleFormat() const { return sampleFormat_; }
    std::string description() const;

private:
    // The zeros are what a factory leaves where its source gives nothing, so readers take 0 as not
    // known.
    int codec_ = 0, profile_ = 0, profileLevel_ = 0, bitRate_ = 0, channelCount_ = 0, sampleRate_ = 0,
        sampleFormat_ = 0;
};

// One video stream described with the app's enumerations.
class KZVideoStreamInfo {
public:
    static std::shared_ptr<KZVideoStreamInfo> videoStreamInfoWithAVStream(const AVStream* stream);
    static std::shared_ptr<KZVideoStreamInfo> videoStreamInfoWithAsset(const KZAsset& asset);
    static std::shared_ptr<KZVideoStreamInfo> videoStreamInfoWithMediaItem(const KZMediaItem& item);
    static std::shared_ptr<KZVideoStreamInfo> videoStreamInfoWithVideoCodec(int codec);

    int codec() const { return codec_; }
    int profile() const { return profile_; }
    int profileLevel() const { return profileLevel_; }
    int BFrameLevel() const { return BFrameLevel_; }
    int bitRate() const { return bitRate_; }
    int width() const { return width_; }
    int height() const { return height_; }
    float frameRate() const { return frameRate_; }
    std::string description() const;

private:
    int codec_ = 0, profile_ = 0, profileLevel_ = 0, BFrameLevel_ = 0, bitRate_ = 0, width_ = 0, height_ = 0;
    float frameRate_ = 0;
};
