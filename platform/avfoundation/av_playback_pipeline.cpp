#include "platform/avfoundation/av_playback_pipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

#include "platform/audio/audio_output.h"
#include "platform/avfoundation/av_demuxer_input.h"
#include "platform/avfoundation/av_error.h"
#include "platform/avfoundation/av_picture_converter.h"
#include "platform/avfoundation/data_referenced_movie.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

using Clock = std::chrono::steady_clock;

// Pictures decoded ahead of the clock; more are read only while the sound needs data.
constexpr std::size_t kPicturesAhead = 4;
constexpr std::size_t kPicturesAheadLimit = 64;
// Seconds short of its duration a network input's packets may end and still count as the whole movie.
constexpr double kWholeMargin = 0.1;

NSErrorPtr pipelineError(long code, const std::string& reason,
                         const char* description = AVDemuxerInputFailureText(AVERROR_UNKNOWN, NSURL())) {
    return NSError::errorWithDomain(AVFoundationErrorDomain, code,
                                    {{NSLocalizedDescriptionKey, Value(description)},
                                     {NSLocalizedFailureReasonErrorKey, Value(reason)}});
}

std::string libraryErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct FormatDeleter {
    void operator()(AVFormatContext* context) const { AVDemuxerCloseInput(&context); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct SwrDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

std::unique_ptr<AVCodecContext, CodecDeleter> openDecoder(const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    std::unique_ptr<AVCodecContext, CodecDeleter> context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) return nullptr;
    context->pkt_timebase = stream->time_base;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
    return context;
}

double secondsOf(std::int64_t timestamp, AVRational timeBase) {
    return timestamp == AV_NOPTS_VALUE ? NAN : timestamp * av_q2d(timeBase);
}

// One opened source. A movie whose samples lie in another file is read through its reader, which
// reaches that one file only; no other data reference is ever followed.
struct PipelineInput {
    std::unique_ptr<DataReferencedMovieReader> dataReferencedMovie;  // outlives the format context
    std::unique_ptr<AVFormatContext, FormatDeleter> format;
    std::string path;
    int videoIndex = -1;
    int audioIndex = -1;
    double startOffset = 0;  // media times count from the container's first time
    double duration = NAN;
    double lastTime = 0;
    double furthestPacketEnd = 0;
    bool endOfInput = false;
    bool untouched = true;  // no packet read since the source opened
    bool network = false;   // read from a server
    // The last packet the index holds for the played video or sound stream was read.
    bool lastVideoRead = false;
    bool lastAudioRead = false;

    double mediaSeconds(std::int64_t timestamp, AVRational timeBase) const { return secondsOf(timestamp, timeBase) - startOffset; }
};

// The time a network read may wait for data, as for opening assets.
double networkReadTimeoutSeconds() {
    const double seconds = NSUserDefaults::standardUserDefaults()->doubleForKey("ffmpegProbeTimeoutSecs");
    return seconds > 0 ? seconds : 20.0;
}

// A frame ending at the time (within rounding of the stream's time base) ends before it: a seek to a frame
// boundary shows the frame that starts there.
bool endsBefore(double end, double time) { return end <= time + 1e-6; }

// Whether the packet is the stream's last: its index holds every packet of the stream (as many as the
// container counts), in reading order, and the packet is the last of them.
bool isLastIndexed(AVStream* stream, const AVPacket* packet) {
    const int count = avformat_index_get_entries_count(stream);
    const AVIndexEntry* last = count > 0 && count == stream->nb_frames ? avformat_index_get_entry(stream, count - 1) : nullptr;
    return last && packet->dts != AV_NOPTS_VALUE && packet->dts >= last->timestamp;
}

}  // namespace

struct AVPlaybackPipeline::Core {
    static int interruptRequested(void* opaque) { return static_cast<Core*>(opaque)->interrupted.load() ? 1 : 0; }

    AVPlaybackPipelineEvents events;
    std::vector<std::unique_ptr<PipelineInput>> inputs;
    PipelineInput* videoInput = nullptr;
    PipelineInput* audioInput = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    std::unique_ptr<AVCodecContext, CodecDeleter> video;
    std::unique_ptr<AVCodecContext, CodecDeleter> audio;
    std::unique_ptr<SwrContext, SwrDeleter> resampler;
    std::shared_ptr<AudioSink> sink;
    double duration = NAN;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool quit = false;
    // Set with quit; ends a blocking read of the inputs at once.
    std::atomic<bool> interrupted{false};
    std::atomic<std::size_t> largestWidth{0};
    std::atomic<std::size_t> largestHeight{0};
    float rate = 0;
    bool writesCancelled = false;
    // Sound decoded while paused (reading on to the picture after a seek): it is written once play
    // starts, so the sound that comes before the first picture is not lost.
    std::vector<std::int16_t> heldSound;

    struct SeekRequest {
        double target = 0, toleranceBefore = 0;
        std::function<void(bool)> handler;
    };
    std::optional<SeekRequest> seekRequest;

    // Decoding state, touched by the pipeline thread only (the clock fields under the mutex).
    bool endOfInput = false;
    bool ended = false;
    // After a seek the picture at the target is shown also while paused.
    bool showNextPicture = false;
    double discardBefore = -INFINITY;
    std::deque<CVPixelBufferRef> pictures;
    // Pictures handed to the converter and not come back yet, and the seeks so far: a picture handed in
    // before the latest seek is left out when it comes back.
    std::size_t picturesConverting = 0;
    std::uint64_t seeks = 0;

    // The clock: on the sink's played frames, or on the wall clock times the rate.
    bool audioClock = false;
    double anchorTime = 0;
    std::int64_t anchorFrames = 0;
    Clock::time_point anchorWall = Clock::now();
    float anchorRate = 0;

    bool soundPlays() const { return sink && rate == 1.0f; }

    double clockLocked() const {
        if (audioClock)
            return anchorTime + static_cast<double>(sink->framesPlayed() - anchorFrames) / sink->format().sampleRate;
        return anchorTime + anchorRate * std::chrono::duration<double>(Clock::now() - anchorWall).count();
    }

    // Restarts the clock at a time in the mode the rate and the sound's state ask for.
    void reanchorLocked(double time) {
        anchorTime = time;
        anchorWall = Clock::now();
        anchorRate = rate;
        audioClock = soundPlays() && !soundFinishedLocked();
        anchorFrames = sink ? sink->framesPlayed() : 0;
    }

    bool soundFinishedLocked() const {
        return !sink || (endOfInput && heldSound.empty() && sink->framesPlayed() >= sink->framesWritten());
    }

    void run();
    void performSeek(std::unique_lock<std::mutex>& lock);
    // Reads and decodes one packet (or flushes the decoders at the end). Called without the lock.
    std::optional<NSErrorPtr> readOne();
    void decodeVideo(AVFrame* frame);
    void decodeAudio(AVFrame* frame);
    void drain(AVCodecContext* context, bool isVideo, AVFrame* frame);
    // The converter's thread: a picture back from the converter.
    void pictureConverted(const CVPixelBufferRef& picture, std::uint64_t seek);
    bool convertedAllLocked() const { return picturesConverting == 0; }
    // The pictures due at the time (the newest of them), or the oldest when too many wait; none when none is due.
    CVPixelBufferRef takeDueLocked(double now);
    // The pipeline's thread, before a sound write that may wait for the sink to play: the pictures being
    // converted come back, and those due go out first, so that a picture due now does not wait for the sound.
    void handOutDueBeforeSoundWaits();

    // Converts on a thread of its own while this one decodes on; made with the video decoder. Destroyed
    // first: a picture it is converting still comes back into the state above.
    std::unique_ptr<AVPictureConverter> converter;
};

std::unique_ptr<AVPlaybackPipeline> AVPlaybackPipeline::open(const NSURL& url, AVPlaybackPipelineEvents events,
                                                             NSErrorPtr* error) {
    return open(std::vector<AVPlaybackSource>{AVPlaybackSource{url, {}, 0, {}}}, std::move(events), error);
}

namespace {

// The stream of a source: the track of the given ID, else the best stream of the type.
int streamOfSource(AVFormatContext* context, AVMediaType type, int trackID) {
    if (trackID > 0) {
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const AVStream* stream = context->streams[i];
            const int id = stream->id > 0 ? stream->id : stream->index + 1;
            if (id == trackID && stream->codecpar->codec_type == type) return static_cast<int>(i);
        }
        return -1;
    }
    const int index = av_find_best_stream(context, type, -1, -1, nullptr, 0);
    if (index >= 0 && (context->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC)) return -1;
    return index;
}

// How long the played streams last, from the input's start, where each of them states its end; NAN where one
// does not (the container's duration counts then).
double playedStreamsDuration(const AVFormatContext* context, int videoIndex, int audioIndex) {
    const double start = context->start_time != AV_NOPTS_VALUE ? static_cast<double>(context->start_time) / AV_TIME_BASE : 0;
    double longest = NAN;
    for (const int index : {videoIndex, audioIndex}) {
        if (index < 0) continue;
        const AVStream* stream = context->streams[index];
        if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) return NAN;
        const std::int64_t first = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        const double end = secondsOf(first + stream->duration, stream->time_base) - start;
        longest = std::isnan(longest) ? end : std::max(longest, end);
    }
    return longest;
}

}  // namespace

std::unique_ptr<AVPlaybackPipeline> AVPlaybackPipeline::open(const std::vector<AVPlaybackSource>& sources,
                                                             AVPlaybackPipelineEvents events, NSErrorPtr* error) {
    auto fail = [&](long code, const std::string& reason) -> std::unique_ptr<AVPlaybackPipeline> {
        if (error) *error = pipelineError(code, reason);
        return nullptr;
    };
    auto core = std::make_shared<Core>();
    core->events = std::move(events);
    for (const AVPlaybackSource& source : sources) {
        const bool wantsVideo = source.mediaType.empty() || source.mediaType == "vide";
        const bool wantsAudio = source.mediaType.empty() || source.mediaType == "soun";
        if ((!wantsVideo || core->videoInput) && (!wantsAudio || core->audioInput)) continue;
        auto input = std::make_unique<PipelineInput>();
        std::string whitelist;
        if (!AVDemuxerInputForURL(source.url, &input->path, &whitelist))
            return fail(AVErrorUnknown, "The URL's scheme is not supported");
        AVDictionary* options = nullptr;
        AVDemuxerInputOptions(whitelist, &options);
        if (!source.url.isFileURL()) {
            input->network = true;
            av_dict_set(&options, "http_persistent", "0", 0);
            // A server that stops sending fails the read (and with it the opening or the item) in time.
            av_dict_set_int(&options, "rw_timeout", static_cast<std::int64_t>(networkReadTimeoutSeconds() * 1000000), 0);
        }
        AVFormatContext* context = avformat_alloc_context();
        context->interrupt_callback = AVIOInterruptCB{Core::interruptRequested, core.get()};
        if (!source.allowedDataReferencePath.empty() && source.url.isFileURL()) {
            std::string reason;
            input->dataReferencedMovie = DataReferencedMovieReader::open(source.url.path(), source.allowedDataReferencePath, &reason);
            if (!input->dataReferencedMovie) {
                avformat_free_context(context);
                av_dict_free(&options);
                return fail(AVErrorFileFailedToParse, reason);
            }
            context->pb = input->dataReferencedMovie->ioContext();
            context->flags |= AVFMT_FLAG_CUSTOM_IO;
        }
        const int opened = AVDemuxerOpenInput(&context, input->path, &options);
        av_dict_free(&options);
        if (opened < 0) {
            if (error) *error = pipelineError(AVErrorUnknown, libraryErrorText(opened), AVDemuxerInputFailureText(opened, source.url));
            return nullptr;
        }
        input->format.reset(context);
        if (avformat_find_stream_info(context, nullptr) < 0) return fail(AVErrorFileFailedToParse, "No stream information");
        if (context->start_time != AV_NOPTS_VALUE) input->startOffset = static_cast<double>(context->start_time) / AV_TIME_BASE;
        if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
            input->duration = static_cast<double>(context->duration) / AV_TIME_BASE;
        if (wantsVideo && !core->videoInput) {
            const int index = streamOfSource(context, AVMEDIA_TYPE_VIDEO, source.trackID);
            if (index >= 0 && (core->video = openDecoder(context->streams[index]))) {
                input->videoIndex = index;
                core->videoInput = input.get();
            }
        }
        if (wantsAudio && !core->audioInput) {
            const int index = streamOfSource(context, AVMEDIA_TYPE_AUDIO, source.trackID);
            if (index >= 0 && (core->audio = openDecoder(context->streams[index]))) {
                input->audioIndex = index;
                core->audioInput = input.get();
            }
        }
        // The streams played say how long the input lasts: a subtitle track may run on past them.
        if (const double played = playedStreamsDuration(context, input->videoIndex, input->audioIndex); !std::isnan(played))
            input->duration = played;
        if (input->videoIndex >= 0 || input->audioIndex >= 0) {
            if (!std::isnan(input->duration)) core->duration = std::isnan(core->duration) ? input->duration : std::max(core->duration, input->duration);
            core->inputs.push_back(std::move(input));
        }
    }
    if (!core->videoInput && !core->audioInput) return fail(AVErrorFileFailedToParse, "No playable stream");
    core->videoIndex = core->videoInput ? core->videoInput->videoIndex : -1;
    if (core->videoInput)
        core->converter = std::make_unique<AVPictureConverter>(
            [state = core.get()](const CVPixelBufferRef& picture, std::uint64_t seek) { state->pictureConverted(picture, seek); });
    core->audioIndex = core->audioInput ? core->audioInput->audioIndex : -1;

    AVPlaybackMediaInfo info;
    if (core->videoInput) {
        AVFormatContext* context = core->videoInput->format.get();
        AVStream* stream = context->streams[core->videoIndex];
        const AVRational aspect = av_guess_sample_aspect_ratio(context, stream, nullptr);
        const double widthScale = aspect.num > 0 && aspect.den > 0 ? av_q2d(aspect) : 1.0;
        info.presentationSize =
            CGSize{std::round(stream->codecpar->width * widthScale), static_cast<double>(stream->codecpar->height)};
        info.hasVideo = true;
    }
    if (core->audioInput) {
        AVCodecContext* audio = core->audio.get();
        AudioSinkFormat sinkFormat;
        sinkFormat.sampleFormat = AudioSampleFormat::S16;
        sinkFormat.sampleRate = audio->sample_rate > 0 ? audio->sample_rate : 44100;
        sinkFormat.channels = audio->ch_layout.nb_channels >= 2 ? 2 : 1;
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, sinkFormat.channels);
        SwrContext* resampler = nullptr;
        if (swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, sinkFormat.sampleRate, &audio->ch_layout,
                                audio->sample_fmt, audio->sample_rate, 0, nullptr) < 0 ||
            swr_init(resampler) < 0) {
            swr_free(&resampler);
            return fail(AVErrorFileFailedToParse, "The sound cannot be converted");
        }
        core->resampler.reset(resampler);
        core->sink = makeDefaultAudioSink(sinkFormat);
        core->sink->setPaused(true);
        info.hasAudio = true;
    }
    info.duration = std::isnan(core->duration) ? kCMTimeIndefinite : CMTimeMakeWithSeconds(core->duration, 1000);
    std::thread thread([core] { core->run(); });
    return std::unique_ptr<AVPlaybackPipeline>(new AVPlaybackPipeline(std::move(core), std::move(thread), info));
}

AVPlaybackPipeline::AVPlaybackPipeline(std::shared_ptr<Core> core, std::thread thread, AVPlaybackMediaInfo info)
    : core_(std::move(core)), thread_(std::move(thread)), info_(info) {}

AVPlaybackPipeline::~AVPlaybackPipeline() {
    std::optional<Core::SeekRequest> dropped;
    {
        std::lock_guard lock(core_->mutex);
        core_->quit = true;
        core_->interrupted = true;
        dropped.swap(core_->seekRequest);
        core_->events = {};
    }
    if (core_->sink) core_->sink->cancelWrites();
    core_->wake.notify_all();
    if (dropped && dropped->handler) dropped->handler(false);
    // An event handler of the pipeline's own thread may drop the last owner: that thread then finishes
    // on its own (it holds the core). Any other owner waits, so nothing decodes after the pipeline is gone.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

void AVPlaybackPipeline::setRate(float rate) {
    {
        std::lock_guard lock(core_->mutex);
        if (rate == core_->rate) return;
        const double now = core_->clockLocked();
        core_->rate = rate;
        if (core_->sink) {
            core_->sink->setPaused(rate != 1.0f);
            // Paused, the sound written so far waits in the sink; at any other rate it does not play.
        if (rate != 1.0f && rate != 0.0f) {
            core_->sink->drop();
            core_->heldSound.clear();
        }
        }
        core_->reanchorLocked(now);
    }
    core_->wake.notify_all();
}

void AVPlaybackPipeline::setVolume(float volume) {
    if (core_->sink) core_->sink->setVolume(volume);
}

void AVPlaybackPipeline::setLargestPictureSize(std::size_t width, std::size_t height) {
    core_->largestWidth = width;
    core_->largestHeight = height;
}

double AVPlaybackPipeline::currentTime() const {
    std::lock_guard lock(core_->mutex);
    const double time = core_->clockLocked();
    const double upper = std::isnan(core_->duration) ? time : core_->duration;
    return std::clamp(time, 0.0, std::max(0.0, upper));
}

void AVPlaybackPipeline::seek(double target, double toleranceBefore, double, std::function<void(bool)> handler) {
    std::optional<Core::SeekRequest> replaced;
    {
        std::lock_guard lock(core_->mutex);
        replaced.swap(core_->seekRequest);
        core_->seekRequest = Core::SeekRequest{std::max(0.0, target), toleranceBefore, std::move(handler)};
        core_->writesCancelled = true;
    }
    if (core_->sink) core_->sink->cancelWrites();
    core_->wake.notify_all();
    if (replaced && replaced->handler) replaced->handler(false);
}

void AVPlaybackPipeline::Core::performSeek(std::unique_lock<std::mutex>& lock) {
    SeekRequest request = std::move(*seekRequest);
    seekRequest.reset();
    for (auto& input : inputs) {
        // Nothing read yet and the start asked for: the demuxer stands there already (and a live or
        // segmented stream may refuse to seek at all).
        if (!(input->untouched && request.target <= 0)) {
            const auto timestamp = static_cast<std::int64_t>((request.target + input->startOffset) * AV_TIME_BASE);
            av_seek_frame(input->format.get(), -1, timestamp, AVSEEK_FLAG_BACKWARD);
            if (video && input.get() == videoInput) avcodec_flush_buffers(video.get());
            if (audio && input.get() == audioInput) avcodec_flush_buffers(audio.get());
        }
        input->endOfInput = false;
        input->lastTime = request.target;
        input->lastVideoRead = input->lastAudioRead = false;
    }
    if (sink) sink->drop();
    heldSound.clear();
    pictures.clear();
    ++seeks;
    if (converter) picturesConverting -= converter->dropWaiting();
    endOfInput = false;
    ended = false;
    showNextPicture = videoIndex >= 0;
    discardBefore = std::isfinite(request.toleranceBefore) ? request.target - request.toleranceBefore : -INFINITY;
    reanchorLocked(request.target);
    lock.unlock();
    if (request.handler) request.handler(true);
    lock.lock();
}

void AVPlaybackPipeline::Core::decodeVideo(AVFrame* frame) {
    const AVStream* stream = videoInput->format->streams[videoIndex];
    const double time = videoInput->mediaSeconds(frame->best_effort_timestamp, stream->time_base);
    const double frameDuration = frame->pkt_duration > 0 ? secondsOf(frame->pkt_duration, stream->time_base) : 0.0;
    if (!std::isnan(time) && frameDuration > 0 && endsBefore(time + frameDuration, discardBefore)) return;
    if (!std::isnan(time) && frameDuration == 0 && time < discardBefore) return;
    std::uint64_t seek = 0;
    {
        std::lock_guard lock(mutex);
        ++picturesConverting;
        seek = seeks;
    }
    converter->convert(frame, time, largestWidth, largestHeight, seek);
}

void AVPlaybackPipeline::Core::pictureConverted(const CVPixelBufferRef& picture, std::uint64_t seek) {
    {
        std::lock_guard lock(mutex);
        --picturesConverting;
        if (picture && seek == seeks) pictures.push_back(picture);
    }
    wake.notify_all();
}

CVPixelBufferRef AVPlaybackPipeline::Core::takeDueLocked(double now) {
    CVPixelBufferRef due;
    while (!pictures.empty() &&
           (CMTimeGetSeconds(pictures.front()->presentationTime()) <= now || pictures.size() > kPicturesAheadLimit)) {
        due = pictures.front();
        pictures.pop_front();
    }
    return due;
}

void AVPlaybackPipeline::Core::handOutDueBeforeSoundWaits() {
    std::unique_lock lock(mutex);
    wake.wait(lock, [this] { return convertedAllLocked() || quit || seekRequest; });
    if (quit || seekRequest || rate == 0) return;
    const CVPixelBufferRef due = takeDueLocked(clockLocked());
    auto pictureDue = events.pictureDue;
    lock.unlock();
    if (due && pictureDue) pictureDue(due);
}

void AVPlaybackPipeline::Core::decodeAudio(AVFrame* frame) {
    const AVStream* stream = audioInput->format->streams[audioIndex];
    const double time = audioInput->mediaSeconds(frame->best_effort_timestamp, stream->time_base);
    const double frameDuration = frame->sample_rate > 0 ? static_cast<double>(frame->nb_samples) / frame->sample_rate : 0;
    if (!std::isnan(time) && endsBefore(time + frameDuration, discardBefore)) return;
    {
        std::lock_guard lock(mutex);
        if (!sink || writesCancelled || (rate != 1.0f && rate != 0.0f)) return;
    }
    const int capacity = swr_get_out_samples(resampler.get(), frame->nb_samples);
    if (capacity <= 0) return;
    const std::size_t channels = static_cast<std::size_t>(sink->format().channels);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(capacity) * channels);
    std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(samples.data())};
    const int converted =
        swr_convert(resampler.get(), out, capacity, const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted <= 0) return;
    samples.resize(static_cast<std::size_t>(converted) * channels);
    {
        std::lock_guard lock(mutex);
        if (writesCancelled) return;
        if (rate == 0.0f || !heldSound.empty()) {
            heldSound.insert(heldSound.end(), samples.begin(), samples.end());
            if (rate == 0.0f) return;
            samples.swap(heldSound);
            heldSound.clear();
        }
    }
    handOutDueBeforeSoundWaits();
    sink->write(samples.data(), samples.size() / channels);
}

void AVPlaybackPipeline::Core::drain(AVCodecContext* context, bool isVideo, AVFrame* frame) {
    while (avcodec_receive_frame(context, frame) == 0) {
        if (isVideo)
            decodeVideo(frame);
        else
            decodeAudio(frame);
        av_frame_unref(frame);
    }
}

std::optional<NSErrorPtr> AVPlaybackPipeline::Core::readOne() {
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    // The source furthest behind reads next, so that sources of one item stay together.
    PipelineInput* input = nullptr;
    for (auto& candidate : inputs)
        if (!candidate->endOfInput && (!input || candidate->lastTime < input->lastTime)) input = candidate.get();
    if (!input) {
        for (AVCodecContext* context : {video.get(), audio.get()}) {
            if (!context) continue;
            avcodec_send_packet(context, nullptr);
            drain(context, context == video.get(), frame.get());
        }
        std::lock_guard lock(mutex);
        endOfInput = true;
        return std::nullopt;
    }
    const int read = av_read_frame(input->format.get(), packet.get());
    input->untouched = false;
    if (read < 0) {
        input->endOfInput = true;
        // A server that frames a whole movie wrongly (a length or a total larger than the file, the
        // connection held after the last byte) fails the read past the movie's end: the movie is whole.
        const bool whole = !std::isnan(input->duration) && input->furthestPacketEnd + kWholeMargin >= input->duration;
        if (read != AVERROR_EOF && !(whole && input->network))
            return pipelineError(AVErrorFileFailedToParse, libraryErrorText(read));
        // A file cut short ends its packets well before its stated duration.
        const double margin = std::max(0.25, 0.05 * input->duration);
        if (!std::isnan(input->duration) && input->furthestPacketEnd + margin < input->duration)
            return pipelineError(AVErrorFileFailedToParse, "The media data ends before the media's duration");
        return std::nullopt;
    }
    const bool isVideo = input == videoInput && packet->stream_index == videoIndex;
    const bool isAudio = input == audioInput && packet->stream_index == audioIndex;
    AVCodecContext* context = isVideo ? video.get() : isAudio ? audio.get() : nullptr;
    if (!context) return std::nullopt;
    AVStream* stream = input->format->streams[packet->stream_index];
    const double start = input->mediaSeconds(packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts, stream->time_base);
    if (!std::isnan(start)) {
        const double end = start + std::max(0.0, secondsOf(packet->duration, stream->time_base));
        input->lastTime = start;
        input->furthestPacketEnd = std::max(input->furthestPacketEnd, end);
    }
    if (isLastIndexed(stream, packet.get())) (isVideo ? input->lastVideoRead : input->lastAudioRead) = true;
    // A network input whose played streams gave their last indexed packets, up to its duration, is not
    // read past them: a server that holds the connection after the last byte (under a length longer
    // than the file) keeps that read waiting out its time limit.
    if (input->network && (input->videoIndex < 0 || input->lastVideoRead) && (input->audioIndex < 0 || input->lastAudioRead) &&
        !std::isnan(input->duration) && input->furthestPacketEnd + kWholeMargin >= input->duration)
        input->endOfInput = true;
    // A packet that does not decode is left out.
    if (avcodec_send_packet(context, packet.get()) == 0) drain(context, isVideo, frame.get());
    return std::nullopt;
}

void AVPlaybackPipeline::Core::run() {
    std::unique_lock lock(mutex);
    std::optional<NSErrorPtr> failure;
    while (!quit) {
        if (writesCancelled) {
            writesCancelled = false;
            if (sink) sink->resumeWrites();
        }
        if (seekRequest) {
            performSeek(lock);
            failure.reset();
            continue;
        }
        if (showNextPicture && rate == 0) {
            if (!pictures.empty() || (endOfInput && convertedAllLocked())) {
                showNextPicture = false;
                if (pictures.empty()) continue;
                auto picture = pictures.front();
                pictures.pop_front();
                auto pictureDue = events.pictureDue;
                lock.unlock();
                if (pictureDue) pictureDue(picture);
                lock.lock();
                continue;
            }
            // The converter calls back with each picture it finishes.
            if (!convertedAllLocked()) {
                wake.wait(lock);
                continue;
            }
            lock.unlock();
            auto error = readOne();
            lock.lock();
            if (error && *error) failure = error;
            continue;
        }
        if (rate == 0 || ended) {
            wake.wait(lock);
            continue;
        }
        showNextPicture = false;
        if (!heldSound.empty() && soundPlays()) {
            std::vector<std::int16_t> held;
            held.swap(heldSound);
            lock.unlock();
            handOutDueBeforeSoundWaits();
            sink->write(held.data(), held.size() / static_cast<std::size_t>(sink->format().channels));
            lock.lock();
            continue;
        }
        if (audioClock && soundFinishedLocked()) reanchorLocked(clockLocked());
        const double now = clockLocked();
        if (const CVPixelBufferRef due = takeDueLocked(now)) {
            auto pictureDue = events.pictureDue;
            lock.unlock();
            if (pictureDue) pictureDue(due);
            lock.lock();
            continue;
        }
        const bool soundStarved = audioClock && sink->framesPlayed() >= sink->framesWritten();
        if (!endOfInput && (pictures.size() + picturesConverting < kPicturesAhead || soundStarved || videoIndex < 0)) {
            lock.unlock();
            auto error = readOne();
            lock.lock();
            if (error && *error) failure = error;
            continue;
        }
        if (endOfInput && pictures.empty() && convertedAllLocked() && soundFinishedLocked()) {
            ended = true;
            auto events = this->events;
            auto error = failure.value_or(nullptr);
            lock.unlock();
            if (error) {
                if (events.failedToPlayToEnd) events.failedToPlayToEnd(error);
            } else if (events.playedToEnd) {
                events.playedToEnd();
            }
            lock.lock();
            continue;
        }
        // Waiting for the clock: the next picture's time, or a short while for the sound to play.
        double wait = 0.005;
        if (!pictures.empty()) wait = CMTimeGetSeconds(pictures.front()->presentationTime()) - now;
        if (audioClock || wait > 0.005) wait = std::min(wait, 0.005);
        wake.wait_for(lock, std::chrono::duration<double>(std::max(wait, 0.0005)));
    }
}
