#pragma once

// The segmenter's input: opens the media with FFmpeg, chooses one video and one audio stream the
// platform player decodes over HLS, reads their packets and seeks to cut points. The owner can abort a
// blocking FFmpeg call through the delegate's answer.

#include <memory>
#include <optional>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "app/HLSProxy/KZFFmpegPacket.h"
#include "app/HLSProxy/KZTimepoint.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"

class KZFFmpegDemuxer;

class KZFFmpegDemuxerDelegate {
public:
    virtual ~KZFFmpegDemuxerDelegate() = default;
    // True asks the demuxer to abort the FFmpeg call in progress.
    virtual bool shouldInterruptDemuxer(KZFFmpegDemuxer& demuxer) = 0;
};

class KZFFmpegDemuxer {
public:
    // Consecutive failed reads (neither end of file nor an interrupt) after which reading gives up.
    static constexpr int kMaxConsecutiveReadFailures = 100;

    KZFFmpegDemuxer() = default;
    explicit KZFFmpegDemuxer(std::weak_ptr<KZFFmpegDemuxerDelegate> delegate) : delegate_(std::move(delegate)) {}
    KZFFmpegDemuxer(const KZFFmpegDemuxer&) = delete;
    KZFFmpegDemuxer& operator=(const KZFFmpegDemuxer&) = delete;
    ~KZFFmpegDemuxer() { close(); }

    void close();
    // A file URL or an http(s) URL, opened with the protocol whitelist of its scheme.
    bool openInputFile(const NSURL& url, NSErrorPtr* error);
    // The same over an I/O context of the caller's, which must outlive the demuxer.
    bool openInputWithIOContext(AVIOContext* ioContext, NSErrorPtr* error);
    bool selectStreams();
    AVStream* streamFromPacket(const AVPacket& packet) const;
    // A packet of a chosen stream and true; false at end of file (endOfFile set), on an interrupt (no
    // error) or after too many failed reads in a row (191 "av_read_frame failed").
    bool readPacket(KZFFmpegPacketPtr* packet, bool* endOfFile, NSErrorPtr* error);
    // Back to the first packet. An index of key frames would land a seek to 0 on the first video key
    // frame and pass over the audio before it, so a file URL is opened afresh instead (a demuxer that has
    // read nothing yet stays as it is); other inputs seek.
    bool rewindWithError(NSErrorPtr* error);
    bool seekToTimepoint(const KZTimepoint* timepoint, bool backwards, NSErrorPtr* error);
    bool seekToClosestKeyframe(double seconds, int streamIndex, bool backwards, NSErrorPtr* error);

    AVFormatContext* formatContext() const { return formatContext_; }
    AVStream* videoStream() const { return videoStream_; }
    AVStream* audioStream() const { return audioStream_; }
    const AVCodec* videoDecoder() const { return videoDecoder_; }
    const AVCodec* audioDecoder() const { return audioDecoder_; }
    double totalDurationSecs() const { return totalDurationSecs_; }

private:
    static int interruptCallback(void* opaque);
    bool interruptRequested();
    bool finishOpening(NSErrorPtr* error);

    std::weak_ptr<KZFFmpegDemuxerDelegate> delegate_;
    AVFormatContext* formatContext_ = nullptr;
    bool ownsIOContext_ = false;
    std::optional<NSURL> url_;
    // Nothing was read or sought since the input was opened.
    bool atStart_ = false;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    const AVCodec* videoDecoder_ = nullptr;
    const AVCodec* audioDecoder_ = nullptr;
    double totalDurationSecs_ = 0;
};

using KZFFmpegDemuxerPtr = std::shared_ptr<KZFFmpegDemuxer>;
