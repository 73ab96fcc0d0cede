#pragma once

// Input timestamp tracking (one clock per input stream, in microseconds) and the timestamps of the
// re-timed output packets, by the rules FFmpeg's command-line tool applies to stream copy: missing DTS
// come from the running input clock, audio is made sample-exact, and DTS that would not increase are
// pushed past the output stream's last one.

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

struct KZFFmpegOutputStream;

class KZFFmpegStreamTiming {
public:
    KZFFmpegStreamTiming() { reset(); }
    void reset();
    std::shared_ptr<KZFFmpegStreamTiming> clone() const { return std::make_shared<KZFFmpegStreamTiming>(*this); }
    void updateFromPacket(const AVPacket& packet, const AVStream& stream);
    std::string description() const;

    bool sawFirstPacket = false;
    std::int64_t dtsLast = AV_NOPTS_VALUE;
    std::int64_t dtsNext = AV_NOPTS_VALUE;
};

class KZFFmpegTimingFilter {
public:
    KZFFmpegTimingFilter() { reset(); }
    void reset();
    // An independent copy of both clocks and the audio rescaling state.
    std::shared_ptr<KZFFmpegTimingFilter> clone() const;
    void updateStreamTimingFromInputPacket(const AVPacket& packet, const AVStream& inputStream);
    // Gives the output packet its PTS, DTS and duration in the output stream's time base.
    void applyTimingFromInputPacket(const AVPacket& input, const AVStream& inputStream, AVPacket& output,
                                    const KZFFmpegOutputStream& outputStream) const;
    std::string description() const;

    KZFFmpegStreamTiming inputVideoStreamTiming;
    KZFFmpegStreamTiming inputAudioStreamTiming;
    mutable std::int64_t audioRescaleDeltaLast = AV_NOPTS_VALUE;
};

using KZFFmpegTimingFilterPtr = std::shared_ptr<KZFFmpegTimingFilter>;
