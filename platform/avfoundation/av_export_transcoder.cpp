/*
 * Re-encodes the best video and sound stream of one source file into a new MP4 or QuickTime movie.
 * A job opens the source and its decoders, then the output and its encoders, and pumps packets
 * until the source, the range or the length limit ends. Video frames go from decoder through
 * scaler to encoder; sound goes through the resampler and a sample FIFO. Encoded packets wait in a
 * queue per track until writeInterleaved picks the earliest across both. Failures travel up as
 * optional texts, while reaching the length limit is a flag that each loop checks and that still
 * counts as success.
 */
#include "platform/avfoundation/av_export_transcoder.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

struct ExportFormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct ExportOutputCloser {
    void operator()(AVFormatContext* context) const {
        // avformat_free_context does not close the file, so it is closed first. pb is still null
        // when the job failed before avio_open.
        if (context->pb) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct ExportCodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct ExportFrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ExportPacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ExportScaleCloser {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct ExportResampleCloser {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct ExportFifoCloser {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

using ExportCodec = std::unique_ptr<AVCodecContext, ExportCodecCloser>;
using ExportFrame = std::unique_ptr<AVFrame, ExportFrameCloser>;
using ExportPacket = std::unique_ptr<AVPacket, ExportPacketCloser>;

// Joins the step that failed with FFmpeg's text for the code, as in "opening the source: No such
// file or directory".
std::string exportErrorText(const char* what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return std::string(what) + ": " + text;
}

// Rounds a side down to an even number of at least 2, since 4:2:0 chroma covers the picture in 2x2
// blocks. 853.33 gives 852. The small addend keeps a product such as 639.9999999999 at 640 instead
// of dropping it to 638.
int exportEvenSide(double side) {
    return std::max(2, static_cast<int>(side / 2.0 + 1e-6) * 2);
}

// Answers null for every kind of failure, which openInput turns into a text naming the stream.
ExportCodec openExportDecoder(const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    ExportCodec context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) return nullptr;
    // Tells the decoder the unit of the packet times, which it cannot learn from the codec
    // parameters.
    context->pkt_timebase = stream->time_base;
    // Zero lets libavcodec choose the number of threads.
    context->thread_count = 0;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
    return context;
}

// One output stream with its encoder and what feeds it.
struct ExportTrack {
    // Stays -1, with null decoder and encoder, when the source has no such stream; no packet
    // carries that index.
    int sourceIndex = -1;
    ExportCodec decoder;
    ExportCodec encoder;
    // Owned by the output context, not by the track.
    AVStream* stream = nullptr;
    // Set once a frame at or past the end of the range is seen; pump then stops decoding this
    // track's packets.
    bool ended = false;
    // Set when the encoder is told that no more frames come. After that the track no longer makes
    // writeInterleaved wait.
    bool encoderFlushed = false;
    std::deque<ExportPacket> pending;  // encoded, not yet written
    double lastSeconds = 0;            // of the newest encoded packet
};

// Holds the state of a single run. The two tracks share the output, the byte counts and
// limitReached_, so a limit hit by one track stops both.
class ExportTranscodeJob {
public:
    ExportTranscodeJob(const AVExportTranscodeRequest& request, const std::atomic<bool>& cancelled,
                       const std::function<void(float)>& progress)
        : request_(request), cancelled_(cancelled), progress_(progress) {}

    // The steps must run in this order, since the encoders are set up from the opened decoders. A
    // cancel skips the flush but still writes the trailer, because the movie cannot be played
    // without its index; the "cancelled" text is answered afterwards. Any other failure returns
    // without a trailer.
    std::optional<std::string> run() {
        if (auto failure = openInput()) return failure;
        if (auto failure = openOutput()) return failure;
        auto failure = pump();
        if (failure && *failure != "cancelled") return failure;
        if (!failure) {
            if (auto flushed = flush()) return flushed;
        }
        const int trailer = av_write_trailer(output_.get());
        if (failure) return failure;
        if (trailer < 0) return exportErrorText("writing the movie index", trailer);
        return std::nullopt;
    }

private:
    std::optional<std::string> openInput() {
        AVFormatContext* input = nullptr;
        AVDictionary* options = nullptr;
        // The prefix makes a path containing a colon read as a file name rather than as a
        // protocol, and the whitelist keeps a source that refers to further inputs, such as a
        // playlist, to local files.
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const int opened = avformat_open_input(&input, ("file:" + request_.sourcePath).c_str(), nullptr, &options);
        // avformat_open_input leaves the options it did not use in the dictionary, so it is freed
        // on success and failure alike.
        av_dict_free(&options);
        if (opened < 0) return exportErrorText("opening the source", opened);
        input_.reset(input);
        if (const int found = avformat_find_stream_info(input, nullptr); found < 0)
            return exportErrorText("reading the source", found);
        const int videoIndex = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        // Cover art in a sound file appears as a video stream of one picture; it is left out so
        // that such a file exports as sound only.
        if (videoIndex >= 0 && !(input->streams[videoIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            video_.sourceIndex = videoIndex;
            video_.decoder = openExportDecoder(input->streams[videoIndex]);
            if (!video_.decoder) return "no decoder for the source's video";
        }
        const int audioIndex = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (audioIndex >= 0) {
            audio_.sourceIndex = audioIndex;
            audio_.decoder = openExportDecoder(input->streams[audioIndex]);
            if (!audio_.decoder) return "no decoder for the source's sound";
        }
        if (video_.sourceIndex < 0 && audio_.sourceIndex < 0) return "the source has neither video nor sound";
        // The duration is in microseconds, and an unknown one is negative and becomes 0 here. With
        // start 10, duration 30 and a total of 25, the end is 25. When neither a duration nor a
        // total is known the end stays 0, which isInExportedRange reads as no end.
        const double total = input->duration > 0 ? input->duration / static_cast<double>(AV_TIME_BASE) : 0;
        endSeconds_ = request_.durationSeconds > 0 ? request_.startSeconds + request_.durationSeconds : total;
        if (total > 0) endSeconds_ = std::min(endSeconds_, total);
        // Seeks to a point at or before the start, so that the decoder begins on a key frame. The
        // frames between there and the start are decoded but dropped by isInExportedRange.
        if (request_.startSeconds > 0)
            av_seek_frame(input, -1, static_cast<std::int64_t>(request_.startSeconds * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
        return std::nullopt;
    }

    std::optional<std::string> openOutput() {
        AVFormatContext* output = nullptr;
        // The container is named explicitly, so the extension of the output path does not decide
        // it. The context must exist before the encoders are opened, because they read its format
        // flags.
        const int made = avformat_alloc_output_context2(&output, nullptr, request_.quickTime ? "mov" : "mp4",
                                                        request_.outputPath.c_str());
        if (made < 0 || !output) return exportErrorText("making the movie", made);
        output_.reset(output);
        if (video_.decoder)
            if (auto failure = openVideoEncoder()) return failure;
        if (audio_.decoder)
            if (auto failure = openAudioEncoder()) return failure;
        if (const int opened = avio_open(&output->pb, request_.outputPath.c_str(), AVIO_FLAG_WRITE); opened < 0)
            return exportErrorText("opening the output file", opened);
        AVDictionary* options = nullptr;
        // Makes the trailer step move the index in front of the media once all of it is written.
        if (request_.moovFirst) av_dict_set(&options, "movflags", "+faststart", 0);
        // Needs the streams that the encoder setup has added. The muxer may change their time
        // bases here, which is why encode rescales each packet.
        const int written = avformat_write_header(output, &options);
        av_dict_free(&options);
        if (written < 0) return exportErrorText("writing the movie header", written);
        // Counted towards the length limit by wouldPassLimit.
        headerBytes_ = avio_tell(output->pb);
        return std::nullopt;
    }

    std::optional<std::string> openVideoEncoder() {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) return "no H.264 encoder";
        const AVCodecContext& decoder = *video_.decoder;
        auto [width, height] = AVExportFittedPictureSize(decoder.width, decoder.height, request_.box);
        video_.encoder.reset(avcodec_alloc_context3(codec));
        AVCodecContext& encoder = *video_.encoder;
        const AVStream* source = input_->streams[video_.sourceIndex];
        AVRational rate = av_guess_frame_rate(input_.get(), const_cast<AVStream*>(source), nullptr);
        // Only a nominal rate for the encoder when none can be guessed; the frames keep their own
        // times.
        if (rate.num <= 0 || rate.den <= 0) rate = {30, 1};
        encoder.width = width;
        encoder.height = height;
        encoder.pix_fmt = AV_PIX_FMT_YUV420P;
        // Using the source's unit lets frame times carry over without coarser rounding, also when
        // the frame rate varies.
        encoder.time_base = source->time_base;
        encoder.framerate = rate;
        encoder.sample_aspect_ratio = {1, 1};
        encoder.bit_rate = request_.videoBitRate;
        encoder.thread_count = 0;
        // MP4 and QuickTime keep the codec's setup data in the header rather than in the stream,
        // so the encoder must put it in extradata before the parameters are copied to the stream.
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(encoder.priv_data, "preset", "veryfast", 0);
        if (const int opened = avcodec_open2(&encoder, codec, nullptr); opened < 0)
            return exportErrorText("opening the H.264 encoder", opened);
        video_.stream = avformat_new_stream(output_.get(), nullptr);
        avcodec_parameters_from_context(video_.stream->codecpar, &encoder);
        video_.stream->time_base = encoder.time_base;
        // Converts the pixel format as well as the size, so it is needed even when the size stays
        // the same.
        scale_.reset(sws_getContext(decoder.width, decoder.height, decoder.pix_fmt, width, height, AV_PIX_FMT_YUV420P,
                                    SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!scale_) return "no picture scaler for the source";
        // One picture is reused for every frame. Format and size must be set before
        // av_frame_get_buffer, which works out the allocation from them.
        scaled_.reset(av_frame_alloc());
        scaled_->format = AV_PIX_FMT_YUV420P;
        scaled_->width = width;
        scaled_->height = height;
        if (av_frame_get_buffer(scaled_.get(), 0) < 0) return "no memory for the scaled picture";
        return std::nullopt;
    }

    std::optional<std::string> openAudioEncoder() {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec) return "no AAC encoder";
        const AVCodecContext& decoder = *audio_.decoder;
        audio_.encoder.reset(avcodec_alloc_context3(codec));
        AVCodecContext& encoder = *audio_.encoder;
        // Mono stays mono, and anything above two channels is mixed down to stereo: six channels
        // give 2.
        const int channels = std::clamp(decoder.ch_layout.nb_channels, 1, 2);
        av_channel_layout_default(&encoder.ch_layout, channels);
        encoder.sample_rate = decoder.sample_rate > 0 ? decoder.sample_rate : 44100;
        encoder.sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder.bit_rate = request_.audioBitRate;
        // One tick is one sample, so audioSamples_ can serve directly as the frame time.
        encoder.time_base = {1, encoder.sample_rate};
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (const int opened = avcodec_open2(&encoder, codec, nullptr); opened < 0)
            return exportErrorText("opening the AAC encoder", opened);
        audio_.stream = avformat_new_stream(output_.get(), nullptr);
        avcodec_parameters_from_context(audio_.stream->codecpar, &encoder);
        audio_.stream->time_base = encoder.time_base;
        SwrContext* resample = nullptr;
        AVChannelLayout sourceLayout;
        if (decoder.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || decoder.ch_layout.nb_channels <= 0)
            av_channel_layout_default(&sourceLayout, std::max(1, decoder.ch_layout.nb_channels));
        else
            av_channel_layout_copy(&sourceLayout, &decoder.ch_layout);
        // Brings the decoder's sample format, rate and channels to those of the encoder.
        const int made = swr_alloc_set_opts2(&resample, &encoder.ch_layout, encoder.sample_fmt, encoder.sample_rate,
                                             &sourceLayout, decoder.sample_fmt, decoder.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&sourceLayout);
        resample_.reset(resample);
        if (made < 0 || swr_init(resample) < 0) return "no sound resampler for the source";
        // The encoder wants frames of a fixed size while decoders deliver other sizes, so samples
        // collect here. 4096 is only the starting capacity; av_audio_fifo_write enlarges it as
        // needed.
        fifo_.reset(av_audio_fifo_alloc(encoder.sample_fmt, channels, 4096));
        return std::nullopt;
    }

    // Reads until the source ends, both tracks pass the range, the limit is reached or a cancel is
    // seen. The cancel flag is checked once per packet. Frames still held by decoders and encoders
    // at the end of the source are left to flush.
    std::optional<std::string> pump() {
        ExportPacket packet(av_packet_alloc());
        ExportFrame frame(av_frame_alloc());
        while (true) {
            if (cancelled_.load()) return "cancelled";
            if (limitReached_) return std::nullopt;
            const int read = av_read_frame(input_.get(), packet.get());
            if (read == AVERROR_EOF) return std::nullopt;
            if (read < 0) return exportErrorText("reading the source", read);
            ExportTrack* track = packet->stream_index == video_.sourceIndex   ? &video_
                                 : packet->stream_index == audio_.sourceIndex ? &audio_
                                                                              : nullptr;
            if (track && !track->ended) {
                if (auto failure = decode(*track, packet.get(), frame.get())) return failure;
                // A track that has just passed the range is finished at once. Otherwise
                // writeInterleaved would go on waiting for it and hold back the other track's
                // packets.
                if (track->ended && !track->encoderFlushed && !limitReached_)
                    if (auto failure = finishEncoding(*track)) return failure;
            }
            av_packet_unref(packet.get());
            // Absent tracks count as ended, so a short range does not read the rest of a long
            // file.
            if ((!video_.decoder || video_.ended) && (!audio_.decoder || audio_.ended)) return std::nullopt;
        }
    }

    // Sends one packet and encodes every frame that comes out, which can be none or several. A
    // null packet asks the decoder for the frames it has delayed. Receiving until EAGAIN leaves
    // the decoder ready to take the next packet.
    std::optional<std::string> decode(ExportTrack& track, const AVPacket* packet, AVFrame* frame) {
        int sent = avcodec_send_packet(track.decoder.get(), packet);
        if (sent < 0 && sent != AVERROR_EOF && packet) return std::nullopt;  // a damaged packet is passed over
        while (true) {
            const int received = avcodec_receive_frame(track.decoder.get(), frame);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return std::nullopt;
            if (received < 0) return exportErrorText("decoding the source", received);
            auto failure = &track == &video_ ? encodeVideo(frame) : encodeAudio(frame);
            av_frame_unref(frame);
            if (failure) return failure;
            if (limitReached_) return std::nullopt;
        }
    }

    // Seconds of a frame from the start of the exported range.
    double frameSeconds(const AVFrame* frame, AVRational timeBase) const {
        // The best-effort time also covers frames whose own time is missing. The result is on the
        // source's clock: 180000 ticks of 1/90000 give 2.0 whatever the start of the range, and
        // encodeVideo subtracts the start itself.
        const std::int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        return pts == AV_NOPTS_VALUE ? 0 : pts * av_q2d(timeBase);
    }

    // Whether a frame at the time is exported; one past the range ends the track.
    bool isInExportedRange(ExportTrack& track, double seconds) {
        // The start is included and the end is not. For a range of 5 to 10 seconds, a frame at
        // 4.99 is dropped and the track goes on, one at 5.0 is kept, and one at 10.0 ends the
        // track.
        if (seconds < request_.startSeconds) return false;
        if (endSeconds_ > 0 && seconds >= endSeconds_) {
            track.ended = true;
            return false;
        }
        return true;
    }

    // An empty frame of the sound encoder's format for the number of samples; none without memory.
    ExportFrame audioEncoderFrame(int samples) const {
        // Format, layout and sample count have to be set before the buffer is requested. The
        // callers turn a null answer into a text.
        const AVCodecContext& encoder = *audio_.encoder;
        ExportFrame frame(av_frame_alloc());
        frame->format = encoder.sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &encoder.ch_layout);
        frame->sample_rate = encoder.sample_rate;
        frame->nb_samples = samples;
        if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
        return frame;
    }

    std::optional<std::string> encodeVideo(AVFrame* frame) {
        const double seconds = frameSeconds(frame, input_->streams[video_.sourceIndex]->time_base);
        if (!isInExportedRange(video_, seconds)) return std::nullopt;
        // The encoder may still hold a reference to the previous picture. This gives the frame a
        // buffer of its own in that case; without it, scaling would overwrite a picture not yet
        // encoded.
        if (av_frame_make_writable(scaled_.get()) < 0) return "no memory for the scaled picture";
        sws_scale(scale_.get(), frame->data, frame->linesize, 0, frame->height, scaled_->data, scaled_->linesize);
        // Moves the time to the start of the export, by way of microseconds. A frame at 12.5 s
        // with start 10 becomes 2500000, which is 225000 in units of 1/90000.
        std::int64_t pts = av_rescale_q(static_cast<std::int64_t>((seconds - request_.startSeconds) * AV_TIME_BASE),
                                        AV_TIME_BASE_Q, video_.encoder->time_base);
        // The encoder needs rising times, so a frame that lands on or before the last tick moves
        // one past it: a second 225000 becomes 225001.
        if (pts <= lastVideoPts_) pts = lastVideoPts_ + 1;
        lastVideoPts_ = pts;
        scaled_->pts = pts;
        reportProgress(seconds);
        return encode(video_, scaled_.get());
    }

    std::optional<std::string> encodeAudio(AVFrame* frame) {
        const double seconds = frameSeconds(frame, input_->streams[audio_.sourceIndex]->time_base);
        if (!isInExportedRange(audio_, seconds)) return std::nullopt;
        // An upper bound that includes samples the resampler still holds from earlier calls. It is
        // raised to at least 1 because a buffer for no samples cannot be allocated. Only the count
        // that swr_convert reports goes into the FIFO.
        const int capacity = swr_get_out_samples(resample_.get(), frame->nb_samples);
        ExportFrame converted = audioEncoderFrame(std::max(capacity, 1));
        if (!converted) return "no memory for the sound";
        const int made = swr_convert(resample_.get(), converted->data, converted->nb_samples,
                                     const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        if (made < 0) return exportErrorText("converting the sound", made);
        av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(converted->data), made);
        // With video present its frames drive the progress, so the two tracks do not report in
        // turns.
        if (!video_.decoder) reportProgress(seconds);
        return drainAudioFifo(false);
    }

    // Encodes whole frames and keeps the remainder for the next call; with final set the remainder
    // goes out too. At a frame size of 1024, 2500 samples give 1024, 1024 and, only when final,
    // 452. A short frame is accepted only as the last, so a final call must be followed by the
    // null frame, as in finishEncoding.
    std::optional<std::string> drainAudioFifo(bool final) {
        AVCodecContext& encoder = *audio_.encoder;
        const int frameSize = encoder.frame_size > 0 ? encoder.frame_size : 1024;
        while (av_audio_fifo_size(fifo_.get()) >= frameSize || (final && av_audio_fifo_size(fifo_.get()) > 0)) {
            const int count = std::min(frameSize, av_audio_fifo_size(fifo_.get()));
            ExportFrame chunk = audioEncoderFrame(count);
            if (!chunk) return "no memory for the sound";
            av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(chunk->data), count);
            // Times come from the number of samples handed over, not from the source: 0, 1024,
            // 2048 and so on.
            chunk->pts = audioSamples_;
            audioSamples_ += count;
            if (auto failure = encode(audio_, chunk.get())) return failure;
            if (limitReached_) return std::nullopt;
        }
        return std::nullopt;
    }

    // Sends one frame, or null to end the encoder, and queues every packet that is ready. The
    // encoder takes no more frames after null.
    std::optional<std::string> encode(ExportTrack& track, const AVFrame* frame) {
        // Set before writeInterleaved runs below, so that this track's empty queue no longer holds
        // the other one back.
        if (!frame) track.encoderFlushed = true;
        const int sent = avcodec_send_frame(track.encoder.get(), frame);
        if (sent < 0 && sent != AVERROR_EOF) return exportErrorText("encoding", sent);
        while (true) {
            // A new packet each round, since ownership passes to the queue.
            ExportPacket packet(av_packet_alloc());
            const int received = avcodec_receive_packet(track.encoder.get(), packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
            if (received < 0) return exportErrorText("encoding", received);
            // Must come before packetSeconds, which reads the times in the stream's time base.
            av_packet_rescale_ts(packet.get(), track.encoder->time_base, track.stream->time_base);
            packet->stream_index = track.stream->index;
            track.lastSeconds = packetSeconds(*packet, track);
            track.pending.push_back(std::move(packet));
        }
        return writeInterleaved();
    }

    // Writes the encoded packets in time order across the tracks, so that a length limit cuts every
    // track at the same time: the encoders hold different amounts of media (the video encoder's
    // delay can be most of a short clip), so their packets cannot be written as they come out. A
    // track that has fallen silent for longer than the muxer's own interleaving window holds
    // nothing back, so a sound track that ends early does not keep the video in memory.
    std::optional<std::string> writeInterleaved() {
        while (!limitReached_) {
            ExportTrack* next = nullptr;
            for (ExportTrack* track : {&video_, &audio_}) {
                // Picks the earlier of the two queue heads. On equal times the video stays chosen,
                // as comesBefore is strict.
                if (track->encoder && !track->pending.empty() &&
                    (!next || comesBefore(*track->pending.front(), *track, *next->pending.front(), *next)))
                    next = track;
            }
            if (!next) return std::nullopt;
            const double nextSeconds = packetSeconds(*next->pending.front(), *next);
            for (const ExportTrack* track : {&video_, &audio_}) {
                // With a video packet at 2.0 s, an empty sound queue and the last sound packet at
                // 1.5 s, the gap of 0.5 s means waiting. Once the gap reaches 10 s the video is
                // written anyway.
                if (track->encoder && track->pending.empty() && !track->encoderFlushed &&
                    nextSeconds - track->lastSeconds < kInterleaveWindowSeconds)
                    return std::nullopt;  // its next packet may come first
            }
            ExportPacket packet = std::move(next->pending.front());
            next->pending.pop_front();
            // The first packet that does not fit ends the export for both tracks. Smaller packets
            // behind it are not tried, as that would leave gaps.
            if (wouldPassLimit(packet->size)) {
                limitReached_ = true;
                video_.pending.clear();
                audio_.pending.clear();
                return std::nullopt;
            }
            // The size is added before the write, because av_interleaved_write_frame takes over
            // the packet's data and leaves the packet blank.
            payloadBytes_ += packet->size;
            const int written = av_interleaved_write_frame(output_.get(), packet.get());
            if (written < 0) return exportErrorText("writing the movie", written);
            ++packetsWritten_;
        }
        return std::nullopt;
    }

    static constexpr double kInterleaveWindowSeconds = 10.0;

    // Decoding time comes first because packets are stored in decoding order, which differs from
    // display order when there are B-frames.
    static double packetSeconds(const AVPacket& packet, const ExportTrack& track) {
        const std::int64_t time = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
        return time == AV_NOPTS_VALUE ? 0 : time * av_q2d(track.stream->time_base);
    }

    // Compares in whole ticks across different time bases, without rounding through seconds: 90000
    // of 1/90000 and 44100 of 1/44100 are equal, so neither comes before the other.
    static bool comesBefore(const AVPacket& a, const ExportTrack& aTrack, const AVPacket& b, const ExportTrack& bTrack) {
        const std::int64_t aTime = a.dts != AV_NOPTS_VALUE ? a.dts : a.pts;
        const std::int64_t bTime = b.dts != AV_NOPTS_VALUE ? b.dts : b.pts;
        return av_compare_ts(aTime, aTrack.stream->time_base, bTime, bTrack.stream->time_base) < 0;
    }

    // The media written so far, this packet, and room for the header and the index the trailer
    // writes (about 32 bytes per sample plus its fixed boxes), against the limit.
    bool wouldPassLimit(int packetSize) const {
        if (request_.fileLengthLimit <= 0) return false;
        // The packet being tested is counted as well. With a header of 48 bytes, 100000 bytes in
        // 99 packets and a new packet of 2000, the index takes 11392 and the sum is 113440; a
        // limit of exactly that still admits it.
        const std::int64_t index = 8192 + 32 * (packetsWritten_ + 1);
        return headerBytes_ + payloadBytes_ + packetSize + index > request_.fileLengthLimit;
    }

    // Hands the encoder of a track that has ended what it still waits for, and empties it.
    std::optional<std::string> finishEncoding(ExportTrack& track) {
        // Samples left in the FIFO have to reach the encoder before the null frame closes it.
        if (&track == &audio_)
            if (auto failure = drainAudioFifo(true)) return failure;
        if (limitReached_) return std::nullopt;
        return encode(track, nullptr);
    }

    // Finishes the tracks that pump left open because the source ended before the range did. The
    // video decoder is drained first, since its delayed frames must reach the encoder before the
    // null frame.
    std::optional<std::string> flush() {
        if (video_.decoder && !video_.encoderFlushed) {
            ExportFrame frame(av_frame_alloc());
            if (auto failure = decode(video_, nullptr, frame.get())) return failure;
            if (!limitReached_)
                if (auto failure = encode(video_, nullptr)) return failure;
        }
        if (audio_.decoder && !audio_.encoderFlushed && !limitReached_)
            if (auto failure = finishEncoding(audio_)) return failure;
        return writeInterleaved();
    }

    // Reports nothing when the end is unknown, as there is no span to measure against. For a range
    // of 10 to 30, a frame at 15 gives 0.25.
    void reportProgress(double seconds) {
        const double span = endSeconds_ - request_.startSeconds;
        if (span > 0 && progress_) progress_(static_cast<float>(std::clamp((seconds - request_.startSeconds) / span, 0.0, 1.0)));
    }

    // These refer to the caller's objects, which must outlive the job; AVExportTranscode keeps the
    // job within its own call.
    const AVExportTranscodeRequest& request_;
    const std::atomic<bool>& cancelled_;
    const std::function<void(float)>& progress_;
    std::unique_ptr<AVFormatContext, ExportFormatCloser> input_;
    std::unique_ptr<AVFormatContext, ExportOutputCloser> output_;
    ExportTrack video_;
    ExportTrack audio_;
    std::unique_ptr<SwsContext, ExportScaleCloser> scale_;
    ExportFrame scaled_;
    std::unique_ptr<SwrContext, ExportResampleCloser> resample_;
    std::unique_ptr<AVAudioFifo, ExportFifoCloser> fifo_;
    std::int64_t audioSamples_ = 0;
    // Starts below 0 so that a first frame at time 0 keeps it.
    std::int64_t lastVideoPts_ = -1;
    std::int64_t packetsWritten_ = 0;
    std::int64_t payloadBytes_ = 0;
    std::int64_t headerBytes_ = 0;
    double endSeconds_ = 0;
    // Not a failure: run still writes the trailer and answers none.
    bool limitReached_ = false;
};

}  // namespace

// The box is turned to match the source before the smaller of the two ratios is taken. A 1080x1920
// source with a 640x480 box uses 480x640; the ratios are 0.444 and 0.333, so the result is
// 360x640. A source without a valid size gets 2x2, the smallest even picture.
std::pair<int, int> AVExportFittedPictureSize(int width, int height, const std::optional<std::pair<int, int>>& box) {
    if (width <= 0 || height <= 0) return {2, 2};
    if (!box) return {exportEvenSide(width), exportEvenSide(height)};
    auto [boxWidth, boxHeight] = *box;
    if ((height > width) != (boxHeight > boxWidth)) std::swap(boxWidth, boxHeight);
    if (width <= boxWidth && height <= boxHeight) return {exportEvenSide(width), exportEvenSide(height)};
    const double scale = std::min(static_cast<double>(boxWidth) / width, static_cast<double>(boxHeight) / height);
    return {std::min(boxWidth, exportEvenSide(width * scale)), std::min(boxHeight, exportEvenSide(height * scale))};
}

std::optional<std::string> AVExportTranscode(const AVExportTranscodeRequest& request, const std::atomic<bool>& cancelled,
                                             const std::function<void(float)>& progress) {
    ExportTranscodeJob job(request, cancelled, progress);
    return job.run();
}
