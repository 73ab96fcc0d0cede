/*
 * Opens a media input with FFmpeg, enables at most one video and one audio stream, hands out their
 * packets and seeks among them. Both ways of opening fill the same format context and end in
 * finishOpening, which probes the streams, selects among them and works out the duration; a
 * failure there closes the demuxer again. The format context owns the streams, so closing or
 * reopening invalidates the stream pointers given out earlier. A flag records whether anything was
 * read or sought since the open, which decides whether a rewind has work to do.
 */
#include "app/HLSProxy/KZFFmpegDemuxer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

extern "C" {
#include <libavutil/parseutils.h>
}

#include "app/HLSProxy/KZFFmpegSegmenterError.h"
#include "app/MediaSupport/KZAVMediaUtils.h"
#include "app/MediaSupport/KZFFmpegUtils.h"
#include "app/MediaSupport/KZStreamInfo.h"
#include "platform/avfoundation/av_demuxer_input.h"

namespace {

// How long a stream lasts by its own account: its duration, else the duration tag Matroska writes for each
// track; NAN when it states neither.
double streamSeconds(const AVStream* stream) {
    // The duration counts in units of the stream's time base: 12500 at 1/1000 is 12.5 s. Zero or a
    // negative value counts as not stated and falls through to the tag.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "DURATION", nullptr, 0);
    std::int64_t microseconds = 0;
    // The last argument makes av_parse_time read the text as a length of time, not a date:
    // "00:00:12.5" gives 12500000 microseconds, returned as 12.5.
    if (!tag || av_parse_time(&microseconds, tag->value, 1) < 0 || microseconds <= 0) return NAN;
    return static_cast<double>(microseconds) / AV_TIME_BASE;
}

}  // namespace

// Does nothing when already closed, so the destructor, the open methods and the failure paths can
// all call it. It leaves url_ alone, which is why a rewind can still find the file to open.
void KZFFmpegDemuxer::close() {
    if (!formatContext_) return;
    videoStream_ = audioStream_ = nullptr;
    videoDecoder_ = audioDecoder_ = nullptr;
    totalDurationSecs_ = 0;
    // A context from openInputFile goes back through the helper paired with its open; over a
    // caller's I/O context, avformat_close_input leaves that I/O context for the caller to free.
    if (ownsIOContext_)
        AVDemuxerCloseInput(&formatContext_);
    else
        avformat_close_input(&formatContext_);
}

int KZFFmpegDemuxer::interruptCallback(void* opaque) {
    return static_cast<KZFFmpegDemuxer*>(opaque)->interruptRequested() ? 1 : 0;
}

// The delegate is held weakly: once the owner is gone, lock() yields null and nothing is
// interrupted any more.
bool KZFFmpegDemuxer::interruptRequested() {
    auto delegate = delegate_.lock();
    return delegate && delegate->shouldInterruptDemuxer(*this);
}

bool KZFFmpegDemuxer::openInputFile(const NSURL& url, NSErrorPtr* error) {
    close();
    KZFFmpegUtils::initLibFFmpeg();
    const std::string path = KZFFmpegUtils::AVIOPathFromURL(url);
    const std::string whitelist = KZFFmpegUtils::protocolWhitelistForURL(url);
    formatContext_ = avformat_alloc_context();
    if (!formatContext_) {
        KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "avformat_open_input failed", AVERROR(ENOMEM));
        return false;
    }
    // Set before the open, since FFmpeg polls the callback during blocking I/O and opening can
    // block too. It keeps a raw pointer to this object, which therefore must stay at its address;
    // the class forbids copying.
    formatContext_->interrupt_callback = {interruptCallback, this};
    // Stays the result when the URL yields no path or no whitelist, so such a URL is refused
    // without FFmpeg being asked to open it.
    int result = AVERROR_PROTOCOL_NOT_FOUND;
    if (!path.empty() && !whitelist.empty()) {
        AVDictionary* options = nullptr;
        AVDemuxerInputOptions(whitelist, &options);
        result = AVDemuxerOpenInput(&formatContext_, path, &options);
        av_dict_free(&options);
    }
    if (result < 0) {
        // A failed open frees the context.
        if (formatContext_) avformat_free_context(formatContext_);
        formatContext_ = nullptr;
        KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "avformat_open_input failed", result);
        return false;
    }
    // Ownership must be settled before finishOpening, which may call close() and there choose the
    // way to release the context.
    ownsIOContext_ = true;
    url_ = url;
    return finishOpening(error);
}

bool KZFFmpegDemuxer::openInputWithIOContext(AVIOContext* ioContext, NSErrorPtr* error) {
    close();
    formatContext_ = avformat_alloc_context();
    if (!formatContext_) {
        KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "avformat_open_input failed", AVERROR(ENOMEM));
        return false;
    }
    formatContext_->interrupt_callback = {interruptCallback, this};
    formatContext_->pb = ioContext;
    // Tells FFmpeg that pb belongs to the caller, so avformat_close_input does not close it.
    formatContext_->flags |= AVFMT_FLAG_CUSTOM_IO;
    const int result = avformat_open_input(&formatContext_, nullptr, nullptr, nullptr);
    if (result < 0) {
        // avformat_open_input has already freed the context on failure, so only the pointer is
        // cleared.
        formatContext_ = nullptr;
        KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "avformat_open_input failed", result);
        return false;
    }
    ownsIOContext_ = false;
    // Without a URL, a rewind seeks in this input instead of opening a file.
    url_.reset();
    return finishOpening(error);
}

bool KZFFmpegDemuxer::finishOpening(NSErrorPtr* error) {
    // The flags have to be in place before avformat_find_stream_info, which already reads and
    // buffers packets.
    formatContext_->flags |= AVFMT_FLAG_GENPTS | AVFMT_FLAG_SORT_DTS;
    const int result = avformat_find_stream_info(formatContext_, nullptr);
    if (result < 0) {
        KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "avformat_find_stream_info failed", result);
        close();
        return false;
    }
    if (!selectStreams()) {
        KZEmitError(error, KZFFmpegSegmenterErrorInternal, "No supported streams found", -1);
        close();
        return false;
    }
    // The container states its duration in microseconds: 12500000 becomes 12.5. An unknown
    // duration becomes 0, and the comparison below leaves it at 0.
    totalDurationSecs_ = formatContext_->duration == AV_NOPTS_VALUE ? 0 : formatContext_->duration * 0.000001;
    // The segments carry only the picture and the sound: a subtitle track that runs on past them does not
    // make the movie longer.
    double played = NAN;
    for (const AVStream* stream : {videoStream_, audioStream_}) {
        if (!stream) continue;
        const double seconds = streamSeconds(stream);
        // One chosen stream of unknown length makes the longest unknowable, so the container's
        // figure stands. With video of 50 s, audio of 50.2 s and a container of 60 s, the total
        // becomes 50.2.
        if (std::isnan(seconds)) {
            played = NAN;
            break;
        }
        played = std::isnan(played) ? seconds : std::max(played, seconds);
    }
    if (!std::isnan(played) && played < totalDurationSecs_) totalDurationSecs_ = played;
    atStart_ = true;
    return true;
}

bool KZFFmpegDemuxer::selectStreams() {
    if (!formatContext_) return false;
    // Everything is discarded first and only the chosen streams are switched back on below, so the
    // demuxer need not deliver the rest.
    for (unsigned i = 0; i < formatContext_->nb_streams; ++i) formatContext_->streams[i]->discard = AVDISCARD_ALL;
    videoStream_ = KZFFmpegUtils::findBestStreamWithFormatContext(
        formatContext_, AVMEDIA_TYPE_VIDEO, nullptr, false, [](AVStream* stream) {
            return KZAVMediaUtils::canUseNativeDecoderForVideoStream(KZVideoStreamInfo::videoStreamInfoWithAVStream(stream), true);
        });
    // The video stream has to be chosen first, because the audio search is given it as an
    // argument.
    audioStream_ = KZFFmpegUtils::findBestStreamWithFormatContext(
        formatContext_, AVMEDIA_TYPE_AUDIO, videoStream_, videoStream_ != nullptr, [](AVStream* stream) {
            return KZAVMediaUtils::canUseNativeDecoderForAudioStream(KZAudioStreamInfo::audioStreamInfoWithAVStream(stream), true);
        });
    if (videoStream_) {
        videoStream_->discard = AVDISCARD_DEFAULT;
        videoDecoder_ = KZFFmpegUtils::findDecoderForCodecID(videoStream_->codecpar->codec_id, false);
    }
    if (audioStream_) {
        audioStream_->discard = AVDISCARD_DEFAULT;
        audioDecoder_ = KZFFmpegUtils::findDecoderForCodecID(audioStream_->codecpar->codec_id, false);
    }
    // One stream is enough. A decoder that was not found does not reject its stream.
    return videoStream_ || audioStream_;
}

// Null means the packet belongs to neither chosen stream; readPacket then drops it.
AVStream* KZFFmpegDemuxer::streamFromPacket(const AVPacket& packet) const {
    if (audioStream_ && packet.stream_index == audioStream_->index) return audioStream_;
    if (videoStream_ && packet.stream_index == videoStream_->index) return videoStream_;
    return nullptr;
}

// The packet pointer must not be null and is written only on success; endOfFile and its flag are
// optional, and the flag is cleared on entry, so it speaks for the latest call alone.
bool KZFFmpegDemuxer::readPacket(KZFFmpegPacketPtr* packet, bool* endOfFile, NSErrorPtr* error) {
    if (endOfFile) *endOfFile = false;
    if (!formatContext_) {
        KZEmitError(error, KZFFmpegSegmenterErrorInternal, "AVFormatContext not opened", 0);
        return false;
    }
    AVPacket* read = av_packet_alloc();
    if (!read) {
        KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "av_read_frame failed", AVERROR(ENOMEM));
        return false;
    }
    // Cleared before the read is tried, so that even a failed or interrupted one makes the next
    // rewind do its work.
    atStart_ = false;
    int failures = 0;
    bool result = false;
    for (;;) {
        // Asked on each pass, so waiting for input can be interrupted as well. A read aborted by
        // the callback comes back as a failure, and this check then ends the loop without an
        // error.
        if (interruptRequested()) break;
        const int status = av_read_frame(formatContext_, read);
        if (status >= 0) {
            // Any successful read breaks the run of failures, even when its packet is from a
            // stream that was not chosen.
            failures = 0;
            AVStream* stream = streamFromPacket(*read);
            if (stream) {
                auto made = KZFFmpegPacket::initWithAVPacket(*read, stream);
                if (!made) {
                    KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "av_read_frame failed", AVERROR(ENOMEM));
                    break;
                }
                *packet = std::move(made);
                result = true;
                break;
            }
            // The same AVPacket is filled again on the next pass, so its reference to the data
            // must be released first.
            av_packet_unref(read);
            continue;
        }
        // The input has nothing ready yet. This does not count as a failure, and the pause keeps
        // the loop from spinning.
        if (status == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        if (status == AVERROR_EOF) {
            if (endOfFile) *endOfFile = true;
            break;
        }
        // A damaged packet is passed over; an input whose reads keep failing is given up.
        if (++failures >= kMaxConsecutiveReadFailures) {
            KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "av_read_frame failed", status);
            break;
        }
    }
    // Reached by every exit from the loop; it also releases the data that the last read left in
    // the packet.
    av_packet_free(&read);
    return result;
}

bool KZFFmpegDemuxer::rewindWithError(NSErrorPtr* error) {
    if (formatContext_ && atStart_) return true;
    // A file that cannot be opened again leaves the demuxer closed, with the open's error: the reads
    // and seeks after it fail.
    if (url_) {
        // A copy, because openInputFile assigns to url_ while its argument is still in use.
        const NSURL url = *url_;
        return openInputFile(url, error);
    }
    // Stream -1 makes FFmpeg pick a default stream and count in AV_TIME_BASE units. With neither a
    // URL nor a context there is nothing to rewind, hence EINVAL.
    const int result = formatContext_ ? av_seek_frame(formatContext_, -1, 0, AVSEEK_FLAG_ANY) : AVERROR(EINVAL);
    if (result < 0) {
        KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "av_seek_frame to timestamp 0 failed", result);
        return false;
    }
    return true;
}

// A null time point means the beginning. The streams may be replaced on that path, since a file is
// opened again.
bool KZFFmpegDemuxer::seekToTimepoint(const KZTimepoint* timepoint, bool backwards, NSErrorPtr* error) {
    if (!timepoint) return rewindWithError(error);
    if (!formatContext_) {
        KZEmitError(error, KZFFmpegSegmenterErrorInternal, "AVFormatContext not opened", 0);
        return false;
    }
    atStart_ = false;
    AVRational timeBase{1, AV_TIME_BASE};
    // A negative index leaves the position in microseconds: 10.05 s is 10050000, whereas a stream
    // with a time base of 1/1000 takes 10050.
    if (timepoint->streamIndex >= 0) {
        const bool chosen = (videoStream_ && timepoint->streamIndex == videoStream_->index) ||
                            (audioStream_ && timepoint->streamIndex == audioStream_->index);
        if (!chosen) {
            KZEmitError(error, KZFFmpegSegmenterErrorInternal, "Seeking timepoint unrelated to selected streams", 0);
            return false;
        }
        timeBase = formatContext_->streams[timepoint->streamIndex]->time_base;
    }
    // An exact DTS wins over the position in seconds and is passed on unconverted, so it must
    // already be in the time base chosen above.
    const std::int64_t target = timepoint->dts != AV_NOPTS_VALUE
                                    ? timepoint->dts
                                    : KZFFmpegUtils::timestampFromSecs(timepoint->dtsPositionSecs, timeBase);
    int flags = backwards ? AVSEEK_FLAG_BACKWARD : 0;
    // Without this flag FFmpeg lands on key frames only and could miss a cut point that lies
    // between two of them.
    if (!timepoint->isKeyframe) flags |= AVSEEK_FLAG_ANY;
    const int result = av_seek_frame(formatContext_, timepoint->streamIndex < 0 ? -1 : timepoint->streamIndex, target, flags);
    if (result < 0) {
        KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "av_seek_frame by timestamp failed", result);
        return false;
    }
    return true;
}

// Unlike seekToTimepoint, this takes any stream index of the file, chosen or not, and never asks
// for frames that are not key frames.
bool KZFFmpegDemuxer::seekToClosestKeyframe(double seconds, int streamIndex, bool backwards, NSErrorPtr* error) {
    if (!formatContext_) {
        KZEmitError(error, KZFFmpegSegmenterErrorInternal, "AVFormatContext not opened", 0);
        return false;
    }
    atStart_ = false;
    // The sign is tested before the cast, which would turn -1 into a huge number. With two
    // streams, indexes 0 and 1 are known; 2 fails with EINVAL and streams[2] is not touched.
    const bool known = streamIndex >= 0 && static_cast<unsigned>(streamIndex) < formatContext_->nb_streams;
    const AVRational timeBase = known ? formatContext_->streams[streamIndex]->time_base : AVRational{1, AV_TIME_BASE};
    const int result = streamIndex < 0 || known ? av_seek_frame(formatContext_, streamIndex,
                                                                KZFFmpegUtils::timestampFromSecs(seconds, timeBase),
                                                                backwards ? AVSEEK_FLAG_BACKWARD : 0)
                                                : AVERROR(EINVAL);
    if (result < 0) {
        KZEmitError(error, KZFFmpegSegmenterErrorFFmpeg, "av_seek_frame by timestamp failed", result);
        return false;
    }
    return true;
}
