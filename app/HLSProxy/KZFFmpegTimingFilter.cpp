/*
 * Gives stream-copied packets their output timestamps with the help of two running input clocks in
 * microseconds, one for video and one for everything else. A packet first advances its stream's
 * clock and is then re-timed, because the clock's dtsLast stands in for a DTS the packet lacks.
 * The clocks and the audio rounding state carry over from packet to packet, so packets must pass
 * through in reading order.
 */
#include "app/HLSProxy/KZFFmpegTimingFilter.h"

#include <algorithm>
#include <cstdio>

#include "app/HLSProxy/KZFFmpegMuxer.h"

namespace {

constexpr AVRational kMicroseconds{1, 1000000};

}  // namespace

void KZFFmpegStreamTiming::reset() {
    sawFirstPacket = false;
    dtsLast = AV_NOPTS_VALUE;
    dtsNext = AV_NOPTS_VALUE;
}

void KZFFmpegStreamTiming::updateFromPacket(const AVPacket& packet, const AVStream& stream) {
    const AVCodecParameters& codec = *stream.codecpar;
    if (!sawFirstPacket) {
        dtsLast = 0;
        // The first DTS is guessed to lie video_delay frames before the first PTS: a delay of 2 at
        // 25 frames per second gives -80000, and a PTS of 0.2 s lifts that to 120000.
        if (stream.avg_frame_rate.num != 0)
            dtsLast = -static_cast<std::int64_t>(codec.video_delay) * AV_TIME_BASE * stream.avg_frame_rate.den /
                      stream.avg_frame_rate.num;
        if (packet.pts != AV_NOPTS_VALUE) dtsLast += av_rescale_q(packet.pts, stream.time_base, kMicroseconds);
        sawFirstPacket = true;
    }
    if (dtsNext == AV_NOPTS_VALUE) dtsNext = dtsLast;
    // A DTS in the packet overrides the predicted one, so errors of estimated durations do not add
    // up. Afterwards dtsLast belongs to this packet and dtsNext is the forecast for the following
    // one.
    if (packet.dts != AV_NOPTS_VALUE) dtsNext = av_rescale_q(packet.dts, stream.time_base, kMicroseconds);
    dtsLast = dtsNext;
    if (codec.codec_type == AVMEDIA_TYPE_AUDIO) {
        // 1024 samples at 44100 Hz advance the clock by 23219 microseconds; the division drops the
        // fraction.
        if (codec.sample_rate != 0) dtsNext += std::int64_t{AV_TIME_BASE} * codec.frame_size / codec.sample_rate;
    } else if (packet.duration != 0) {
        dtsNext += av_rescale_q(packet.duration, stream.time_base, kMicroseconds);
    } else if (stream.avg_frame_rate.num != 0 && stream.avg_frame_rate.den != 0) {
        // No codec time base in stream copy: one frame of the stream's rate.
        dtsNext += std::int64_t{AV_TIME_BASE} * stream.avg_frame_rate.den / stream.avg_frame_rate.num;
    }
}

std::string KZFFmpegStreamTiming::description() const {
    char text[160];
    std::snprintf(text, sizeof text, "<KZFFmpegStreamTiming %p: sawFirstPacket=%d, dtsLast=%lld, dtsNext=%lld>",
                  static_cast<const void*>(this), sawFirstPacket ? 1 : 0, static_cast<long long>(dtsLast),
                  static_cast<long long>(dtsNext));
    return text;
}

void KZFFmpegTimingFilter::reset() {
    inputVideoStreamTiming.reset();
    inputAudioStreamTiming.reset();
    audioRescaleDeltaLast = AV_NOPTS_VALUE;
}

std::shared_ptr<KZFFmpegTimingFilter> KZFFmpegTimingFilter::clone() const {
    return std::make_shared<KZFFmpegTimingFilter>(*this);
}

void KZFFmpegTimingFilter::updateStreamTimingFromInputPacket(const AVPacket& packet, const AVStream& inputStream) {
    if (inputStream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        inputAudioStreamTiming.updateFromPacket(packet, inputStream);
    else
        inputVideoStreamTiming.updateFromPacket(packet, inputStream);
}

void KZFFmpegTimingFilter::applyTimingFromInputPacket(const AVPacket& input, const AVStream& inputStream, AVPacket& output,
                                                      const KZFFmpegOutputStream& outputStream) const {
    const AVRational in = inputStream.time_base, out = outputStream.timeBase;
    const bool audio = inputStream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    const KZFFmpegStreamTiming& timing = inputStream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? inputVideoStreamTiming
                                                                                               : inputAudioStreamTiming;
    output.pts = input.pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(input.pts, in, out);
    // With the clock already advanced for this packet, dtsLast is the packet's own estimated DTS,
    // not its predecessor's.
    output.dts = input.dts == AV_NOPTS_VALUE ? av_rescale_q(timing.dtsLast, kMicroseconds, out) : av_rescale_q(input.dts, in, out);
    const int sampleRate = inputStream.codecpar->sample_rate;
    if (audio && input.dts != AV_NOPTS_VALUE && sampleRate > 0) {
        int duration = av_get_audio_frame_duration2(inputStream.codecpar, input.size);
        if (duration == 0) duration = inputStream.codecpar->frame_size;
        // Counting in samples removes the jitter of coarse input time bases: 1024-sample frames at
        // 44100 Hz stamped 0, 23 and 46 ms come out as 0, 2090 and 4180 at 90 kHz, where 23 ms
        // alone would give 2070. The running sample position is kept in audioRescaleDeltaLast,
        // which this const method therefore changes.
        output.pts = output.dts = av_rescale_delta(in, input.dts, AVRational{1, sampleRate}, duration, &audioRescaleDeltaLast, out);
    }
    output.duration = static_cast<std::int32_t>(av_rescale_q(input.duration, in, out));
    // The transport stream muxer is strict: each DTS must pass the last one written.
    if (output.dts != AV_NOPTS_VALUE && outputStream.lastDTS != 0 && outputStream.lastDTS != AV_NOPTS_VALUE) {
        // After a last DTS of 9000, a packet with DTS 8990 and PTS 8995 gets 9001 for both, so
        // that it is not shown before it is decoded; a PTS of 12000 would stay.
        const std::int64_t limit = outputStream.lastDTS + 1;
        if (output.dts < limit) {
            if (output.pts != AV_NOPTS_VALUE && output.pts >= output.dts) output.pts = std::max(output.pts, limit);
            output.dts = limit;
        }
    }
}

std::string KZFFmpegTimingFilter::description() const {
    char text[400];
    std::snprintf(text, sizeof text, "<KZFFmpegTimingFilter %p: inputVideoStreamTiming=%s, inputAudioStreamTiming=%s, audioRescaleDeltaLast=%lld>",
                  static_cast<const void*>(this), inputVideoStreamTiming.description().c_str(),
                  inputAudioStreamTiming.description().c_str(), static_cast<long long>(audioRescaleDeltaLast));
    return text;
}
