/*
 * Makes still pictures of a video asset at requested times, using FFmpeg to demux, decode and
 * scale. A request, direct or queued, takes a copy of the settings and a rising generation number,
 * and both kinds end in the same routine. That routine checks the asset's tracks, opens the
 * decoder on first use, turns the time and tolerances into a window in microseconds, decodes the
 * first picture meeting it, then scales and turns it. The decoder is kept between requests and
 * guarded by its own mutex, so one picture is made at a time. Cancelling raises a threshold that
 * requests compare their number with, even during blocking reads.
 */
#include "platform/avfoundation/av_asset_image_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "platform/avfoundation/av_asset_track.h"
#include "platform/avfoundation/cv_pixel_buffer.h"
#include "platform/avfoundation/av_error.h"
#include "platform/avfoundation/data_referenced_movie.h"
#include "platform/avfoundation/av_library_item_urls.h"
#include "platform/avfoundation/av_demuxer_input.h"
#include "platform/graphics/cg_affine_transform.h"

// One flag for the whole process, atomic so that it can be read and set from different threads
// without a lock.
std::atomic<bool> AVFoundationCapabilities::playerItemOutput_{true};

bool AVFoundationCapabilities::hasPlayerItemOutput() { return playerItemOutput_.load(); }

void AVFoundationCapabilities::setHasPlayerItemOutput(bool present) { playerItemOutput_.store(present); }

namespace {

// In memory this is blue, green, red, alpha, the layout the scaler is told to write as
// AV_PIX_FMT_BGRA; the two have to change together.
constexpr CGBitmapInfo kPictureBitmapInfo = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;
// Twenty seconds, handed to the library as the limit for a single blocking read or write.
constexpr std::int64_t kOpenTimeoutMicroseconds = 20'000'000;

// The description is the same for every failure here; what went wrong is found under the failure
// reason key.
NSErrorPtr generatorError(long code, const std::string& reason) {
    return NSError::errorWithDomain(AVFoundationErrorDomain, code,
                                    {{NSLocalizedDescriptionKey, Value("The operation could not be completed")},
                                     {NSLocalizedFailureReasonErrorKey, Value(reason)}});
}

// The input the library opens for a URL and the protocols it may use for it; false for other schemes.
bool inputForURL(NSURL url, std::string* path, std::string* whitelist) {
    // A library item URL is first exchanged for the URL of its file, since the demuxer input is
    // worked out from that; an item without a file ends as unsupported.
    if (AVLibraryItemURLs::isLibraryItemURL(url)) {
        url = AVLibraryItemURLs::fileURLForItemURL(url);
        if (!url) return false;
    }
    return AVDemuxerInputForURL(url, path, whitelist);
}

// An infinite, indefinite or invalid tolerance sets no limit on its side of the requested time.
bool isOpenTolerance(CMTime tolerance) { return !CMTIME_IS_NUMERIC(tolerance); }

// Clamps before casting, because converting a double outside the integer's range is undefined. The
// largest 64-bit integer rounds up to 2^63 as a double, hence the comparison with >=. The clamped
// ends equal the values that stand for an open window, so a huge tolerance also acts as unlimited.
// Example: 1.5 gives 1500000.
std::int64_t microseconds(double seconds) {
    const double value = std::round(seconds * 1e6);
    if (value <= static_cast<double>(std::numeric_limits<std::int64_t>::min())) return INT64_MIN;
    if (value >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) return INT64_MAX;
    return static_cast<std::int64_t>(value);
}

// The corners of a w by h picture through the linear part of `t`: the smallest and largest x and y.
std::array<double, 4> boundsThrough(const CGAffineTransform& t, double w, double h) {
    // The shift of the transform is left out, so bounds can be negative. A quarter turn with a=0,
    // b=1, c=-1, d=0 on 1920x1080 gives x from -1080 to 0 and y from 0 to 1920, that is a
    // 1080x1920 picture.
    const std::array<CGPoint, 4> corners{CGPoint{0, 0}, CGPoint{w, 0}, CGPoint{0, h}, CGPoint{w, h}};
    std::array<double, 4> bounds{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                                 std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    for (const CGPoint& corner : corners) {
        const double x = t.a * corner.x + t.c * corner.y;
        const double y = t.b * corner.x + t.d * corner.y;
        bounds = {std::min(bounds[0], x), std::min(bounds[1], y), std::max(bounds[2], x), std::max(bounds[3], y)};
    }
    return bounds;
}

// At least one pixel, so that strong scaling of a narrow picture never asks for an empty bitmap.
std::size_t wholeSide(double side) { return static_cast<std::size_t>(std::max(1.0, std::round(side))); }

// The picture turned by the linear part of `t` (pixel rows top first, y growing downwards), inside the smallest
// picture holding it; pixels are taken from the nearest source pixel.
CGImageRef transformedPicture(const CGImage& picture, const CGAffineTransform& t) {
    const double determinant = t.a * t.d - t.b * t.c;
    // Such a matrix flattens the picture and has no inverse, and the mapping below divides by the
    // determinant.
    if (determinant == 0 || !std::isfinite(determinant)) return nullptr;
    const auto bounds =
        boundsThrough(t, static_cast<double>(picture.width()), static_cast<double>(picture.height()));
    const std::size_t width = wholeSide(bounds[2] - bounds[0]);
    const std::size_t height = wholeSide(bounds[3] - bounds[1]);
    // Zero bytes are transparent pixels, which is what remains wherever the turned picture does
    // not reach.
    std::vector<std::uint8_t> bytes(width * height * 4, 0);
    // Walks the pixels of the result and looks up where each came from; going from source to
    // result could leave holes.
    for (std::size_t row = 0; row < height; ++row) {
        for (std::size_t column = 0; column < width; ++column) {
            // The half addresses the pixel's centre, and adding the lower bound moves from the
            // bitmap's origin back into the transform's coordinates.
            const double x = static_cast<double>(column) + 0.5 + bounds[0];
            const double y = static_cast<double>(row) + 0.5 + bounds[1];
            // The inverse of the linear part. With the quarter turn above, result pixel (0, 0) has
            // x = -1079.5 and y = 0.5, which maps to 0.5 and 1079.5: source pixel (0, 1079), the
            // bottom left corner now at the top left.
            const double sourceX = (t.d * x - t.c * y) / determinant;
            const double sourceY = (-t.b * x + t.a * y) / determinant;
            // Negative positions must be dropped before the cast to an unsigned type, where they
            // would not convert to a meaningful index.
            if (sourceX < 0 || sourceY < 0) continue;
            const std::uint8_t* source =
                picture.pixelAt(static_cast<std::size_t>(sourceX), static_cast<std::size_t>(sourceY));
            // Where the source offers no pixel, the result keeps its transparent one.
            if (source != nullptr) std::memcpy(&bytes[(row * width + column) * 4], source, 4);
        }
    }
    return CGImageCreateWithCopiedBytes(width, height, width * 4, picture.colorSpace(), picture.bitmapInfo(),
                                        bytes.data());
}

}  // namespace

// The open input, its video decoder and the scaler, kept between requests.
class AVAssetImageGenerator::Decoder {
public:
    // Also runs for a decoder whose open failed half way: the library's free functions accept null
    // pointers, and the input is closed only if it is there.
    ~Decoder() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format != nullptr) AVDemuxerCloseInput(&format);
    }

    // 0 or the library's error number; `stop` is asked during blocking reads. A movie whose samples lie in
    // `dataReferencePath` is read through its reader (`moviePath` is then the movie's file).
    int open(const std::string& path, const std::string& whitelist, const std::string& moviePath = {},
             const std::string& dataReferencePath = {}) {
        // Allocated by hand because the interrupt callback and the custom reader have to be in
        // place before the input is opened.
        format = avformat_alloc_context();
        if (format == nullptr) return AVERROR(ENOMEM);
        format->interrupt_callback = {&Decoder::interrupted, this};
        if (!dataReferencePath.empty()) {
            std::string reason;
            dataReferencedMovie = DataReferencedMovieReader::open(moviePath, dataReferencePath, &reason);
            if (!dataReferencedMovie) return AVERROR_INVALIDDATA;
            format->pb = dataReferencedMovie->ioContext();
            // Tells the library that the I/O context belongs to the caller, so closing the input
            // leaves it to the reader that owns it.
            format->flags |= AVFMT_FLAG_CUSTOM_IO;
        }
        AVDictionary* options = nullptr;
        AVDemuxerInputOptions(whitelist, &options);
        av_dict_set_int(&options, "rw_timeout", kOpenTimeoutMicroseconds, 0);
        int result = AVDemuxerOpenInput(&format, path, &options);
        // Entries the library did not use stay in the dictionary, so it is freed on success and
        // failure alike, before the result is looked at.
        av_dict_free(&options);
        if (result < 0) return result;
        result = avformat_find_stream_info(format, nullptr);
        if (result < 0) return result;
        const AVCodec* decoder = nullptr;
        // Picks the stream together with a decoder for it; a negative number, for no video or no
        // matching decoder, is passed on as the error.
        videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (videoIndex < 0) return videoIndex;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            // The demuxer may then skip the packets of the other streams, which saves reading and
            // parsing them.
            format->streams[i]->discard = static_cast<int>(i) == videoIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        }
        stream = format->streams[videoIndex];
        codec = avcodec_alloc_context3(decoder);
        frame = av_frame_alloc();
        if (codec == nullptr || frame == nullptr) return AVERROR(ENOMEM);
        // The size, format and codec setup data come from the container and must be in the context
        // before the decoder is opened.
        result = avcodec_parameters_to_context(codec, stream->codecpar);
        if (result < 0) return result;
        return avcodec_open2(codec, decoder, nullptr);
    }

    // Seconds of a timestamp of the video stream, counted from the container's start.
    double secondsOf(std::int64_t timestamp) const {
        // Example: timestamp 180000 in a 1/90000 time base is 2000000 microseconds; with a
        // container start of 500000 the result is 1.5 seconds.
        return static_cast<double>(av_rescale_q(timestamp, stream->time_base, AV_TIME_BASE_Q) - startMicroseconds()) /
               1e6;
    }

    std::int64_t startMicroseconds() const {
        // A container that states no start counts as starting at zero. The value is in
        // microseconds, the library's common time base.
        return format->start_time == AV_NOPTS_VALUE ? 0 : format->start_time;
    }

    // Decodes into `frame` the first picture whose span meets [lowest, highest] (microseconds from the start);
    // 0 when found, else the error that ended the search.
    int decodeWithin(std::int64_t target, std::int64_t lowest, std::int64_t highest) {
        // With both ends open the first decoded picture will do, and the seek may land on either
        // side of the target.
        const bool anyTime = lowest == INT64_MIN && highest == INT64_MAX;
        const std::int64_t start = startMicroseconds();
        const std::int64_t at = target + start;
        // Stream -1 makes the times count in microseconds. A limited window needs an entry point
        // at or before the target, as decoding runs forward from a key frame.
        int result = avformat_seek_file(format, -1, INT64_MIN, at, anyTime ? INT64_MAX : at, 0);
        // Some inputs have no entry point that early, so the second try accepts a later one before
        // the request is given up.
        if (result < 0 && !anyTime) result = avformat_seek_file(format, -1, INT64_MIN, at, INT64_MAX, 0);
        if (result < 0) return result;
        // Drops pictures left from before the seek, and ends the draining state an earlier request
        // may have reached at the end of the file; without it the decoder would refuse new
        // packets.
        avcodec_flush_buffers(codec);
        AVPacket* packet = av_packet_alloc();
        if (packet == nullptr) return AVERROR(ENOMEM);
        int decoderError = 0;
        result = AVERROR_EOF;
        bool found = false;
        while (!found && !(stop && stop())) {
            const int read = av_read_frame(format, packet);
            const bool atEnd = read == AVERROR_EOF;
            if (read < 0 && !atEnd) {
                result = read;
                break;
            }
            if (!atEnd && packet->stream_index != videoIndex) {
                av_packet_unref(packet);
                continue;
            }
            // At the end of the file a null packet starts draining, which brings out the pictures
            // the decoder was still holding back for reordering.
            const int sent = avcodec_send_packet(codec, atEnd ? nullptr : packet);
            av_packet_unref(packet);
            // A packet that fails to decode does not end the search; the error is remembered and
            // reported only if no picture is found.
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF) decoderError = sent;
            bool pastWindow = false;
            // One packet can yield no picture or several, so the decoder is emptied before the
            // next read.
            while (!found && !pastWindow) {
                const int received = avcodec_receive_frame(codec, frame);
                if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
                if (received < 0) {
                    decoderError = received;
                    break;
                }
                // An accepted picture stays in the frame for the scaling step, while a rejected
                // one is released at once.
                found = anyTime || covers(lowest, highest, &pastWindow);
                if (!found) av_frame_unref(frame);
            }
            // Pictures come out in display order, so after one that begins beyond the window none
            // that follows can match.
            if (!found && (atEnd || pastWindow)) {
                result = decoderError != 0 ? decoderError : AVERROR_EOF;
                break;
            }
        }
        av_packet_free(&packet);
        // Being stopped takes precedence over the read error that an interrupted read leaves
        // behind.
        if (!found && stop && stop()) return AVERROR_EXIT;
        return found ? 0 : result;
    }

    // The decoded picture scaled to width by height, 32-bit little-endian with alpha first.
    CGImageRef picture(std::size_t width, std::size_t height) {
        // Returns the same scaler while sizes and formats are unchanged and otherwise frees it and
        // makes another, so the old pointer must always be replaced by the result.
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                      static_cast<int>(width), static_cast<int>(height), AV_PIX_FMT_BGRA,
                                      SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (scaler == nullptr) return nullptr;
        // The converter writes whole blocks of pixels, past the last pixel of some widths: rows padded as a
        // picture buffer's take them.
        const std::size_t rowBytes = CVPixelBufferRowBytes(width);
        std::vector<std::uint8_t> bytes(rowBytes * height);
        std::uint8_t* planes[4] = {bytes.data(), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(rowBytes), 0, 0, 0};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        return CGImageCreateWithCopiedBytes(width, height, rowBytes, CGColorSpaceCreateDeviceRGB(),
                                            kPictureBitmapInfo, bytes.data());
    }

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    // Points into the format context and is not freed separately.
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    int videoIndex = -1;
    // Belongs to the request being served and is replaced for each one. An empty function means
    // that nothing interrupts the work.
    std::function<bool()> stop;
    // Freed after the destructor has closed the format context that reads through it.
    std::unique_ptr<DataReferencedMovieReader> dataReferencedMovie;

private:
    // A static function, as the C library needs a plain pointer; the opaque value is the decoder
    // registered in open, and a result other than zero aborts the blocking call.
    static int interrupted(void* opaque) {
        const auto* self = static_cast<const Decoder*>(opaque);
        return self->stop && self->stop() ? 1 : 0;
    }

    // Whether the decoded picture, shown from its timestamp for its duration, meets the window; notes when
    // it lies past it.
    bool covers(std::int64_t lowest, std::int64_t highest, bool* pastWindow) const {
        // Without a timestamp there is nothing to compare, so the picture is accepted.
        if (frame->best_effort_timestamp == AV_NOPTS_VALUE) return true;
        const std::int64_t begins =
            av_rescale_q(frame->best_effort_timestamp, stream->time_base, AV_TIME_BASE_Q) - startMicroseconds();
        std::int64_t duration = frame->pkt_duration > 0 ? av_rescale_q(frame->pkt_duration, stream->time_base, AV_TIME_BASE_Q) : 0;
        // When the frame carries no duration, the average rate supplies it: 25 pictures a second
        // give 40000 microseconds. The checks keep a zero out of the inverted fraction.
        if (duration == 0 && stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0) {
            duration = av_rescale_q(1, av_inv_q(stream->avg_frame_rate), AV_TIME_BASE_Q);
        }
        if (begins > highest) {
            *pastWindow = true;
            return false;
        }
        // The end of a picture is exclusive. With both limits at 1010000, a picture from 1000000
        // lasting 40000 ends at 1040000 and matches, while the one from 960000 ends at 1000000 and
        // does not. Without a duration its beginning alone must lie inside.
        return lowest == INT64_MIN || (duration > 0 ? begins + duration > lowest : begins >= lowest);
    }
};

// Has to be owned by a shared pointer, because queued requests obtain their own reference through
// shared_from_this.
AVAssetImageGeneratorPtr AVAssetImageGenerator::assetImageGeneratorWithAsset(AVAssetPtr asset) {
    return std::make_shared<AVAssetImageGenerator>(std::move(asset));
}

// Nothing is opened yet; the input is opened by the first request that needs it.
AVAssetImageGenerator::AVAssetImageGenerator(AVAssetPtr asset)
    : asset_(std::move(asset)), queue_(DispatchQueue::create("avfoundation.asset-image-generator")) {}

// Defined here, where the nested decoder class is complete and can be destroyed.
AVAssetImageGenerator::~AVAssetImageGenerator() = default;

// The settings have a lock apart from the decoder's, so reading or changing them does not wait for
// a picture being decoded.
bool AVAssetImageGenerator::appliesPreferredTrackTransform() const {
    std::lock_guard lock(settingsMutex_);
    return settings_.appliesTransform;
}

void AVAssetImageGenerator::setAppliesPreferredTrackTransform(bool applies) {
    std::lock_guard lock(settingsMutex_);
    settings_.appliesTransform = applies;
}

CGSize AVAssetImageGenerator::maximumSize() const {
    std::lock_guard lock(settingsMutex_);
    return settings_.maximumSize;
}

// A side of zero or less sets no limit in that direction.
void AVAssetImageGenerator::setMaximumSize(const CGSize& size) {
    std::lock_guard lock(settingsMutex_);
    settings_.maximumSize = size;
}

CMTime AVAssetImageGenerator::requestedTimeToleranceBefore() const {
    std::lock_guard lock(settingsMutex_);
    return settings_.toleranceBefore;
}

void AVAssetImageGenerator::setRequestedTimeToleranceBefore(CMTime tolerance) {
    std::lock_guard lock(settingsMutex_);
    settings_.toleranceBefore = tolerance;
}

CMTime AVAssetImageGenerator::requestedTimeToleranceAfter() const {
    std::lock_guard lock(settingsMutex_);
    return settings_.toleranceAfter;
}

void AVAssetImageGenerator::setRequestedTimeToleranceAfter(CMTime tolerance) {
    std::lock_guard lock(settingsMutex_);
    settings_.toleranceAfter = tolerance;
}

// A copy taken under one lock, so a request works with values that belong together even if a
// setter runs meanwhile.
AVAssetImageGenerator::Settings AVAssetImageGenerator::settings() const {
    std::lock_guard lock(settingsMutex_);
    return settings_;
}

// The threshold itself is included: cancelling when five numbers have been given out stops
// requests 1 to 5, and number 6 runs.
bool AVAssetImageGenerator::isCancelled(std::uint64_t generation) const {
    return generation <= cancelledBelow_.load();
}

// Works on the calling thread and may wait there for a queued request to release the decoder. Both
// out parameters are optional; without a picture time to report, the actual time is the requested
// one, and success clears the error.
CGImageRef AVAssetImageGenerator::copyCGImageAtTime(CMTime requestedTime, CMTime* actualTime, NSErrorPtr* error) {
    NSErrorPtr failure;
    CMTime actual = requestedTime;
    CGImageRef image = generate(requestedTime, settings(), ++generation_, &actual, &failure);
    if (actualTime != nullptr) *actualTime = actual;
    if (error != nullptr) *error = failure;
    return image;
}

// Each requested time leads to one call of the handler, made on the generator's queue.
void AVAssetImageGenerator::generateCGImagesAsynchronouslyForTimes(const std::vector<CMTime>& requestedTimes,
                                                                   CompletionHandler handler) {
    if (!handler) return;
    // Taken once for the whole batch, so later changes to the settings do not affect requests
    // already queued.
    const Settings current = settings();
    for (const CMTime& time : requestedTimes) {
        // Numbered when queued and not when run, so that a cancel also reaches requests still
        // waiting their turn.
        const std::uint64_t generation = ++generation_;
        // The shared pointer keeps the generator alive until the request has run, even if its
        // owner has let go of it.
        queue_->async([self = std::static_pointer_cast<AVAssetImageGenerator>(shared_from_this()), time, current, generation, handler] {
            if (self->isCancelled(generation)) {
                handler(time, nullptr, time, AVAssetImageGeneratorCancelled, nullptr);
                return;
            }
            NSErrorPtr error;
            CMTime actual = time;
            const CGImageRef image = self->generate(time, current, generation, &actual, &error);
            // The picture is tested before cancellation, so one finished just as the cancel
            // arrives is still delivered; without a picture, a cancelled request is told apart
            // from a failed one.
            if (image) {
                handler(time, image, actual, AVAssetImageGeneratorSucceeded, nullptr);
            } else if (self->isCancelled(generation)) {
                handler(time, nullptr, time, AVAssetImageGeneratorCancelled, nullptr);
            } else {
                handler(time, nullptr, time, AVAssetImageGeneratorFailed, error);
            }
        });
    }
}

// Shares the decoder's lock because the path is read when the input is opened. An input already
// open is kept, so the path has to be set before the first picture is requested.
void AVAssetImageGenerator::setAllowedDataReferencePath(std::string path) {
    std::lock_guard lock(decoderMutex_);
    allowedDataReferencePath_ = std::move(path);
}

// Covers the request being decoded too, since its stop function compares against the same
// threshold.
void AVAssetImageGenerator::cancelAllCGImageGeneration() { cancelledBelow_.store(generation_.load()); }

CGImageRef AVAssetImageGenerator::generate(CMTime requestedTime, const Settings& settings, std::uint64_t generation,
                                           CMTime* actualTime, NSErrorPtr* error) {
    const auto urlAsset = std::dynamic_pointer_cast<AVURLAsset>(asset_);
    if (!urlAsset || !CMTIME_IS_NUMERIC(requestedTime)) {
        *error = generatorError(AVErrorOperationNotSupportedForAsset, "No pictures can be made of this asset");
        return nullptr;
    }
    // Only what the asset side has read is opened.
    const std::vector<AVAssetTrackPtr> videoTracks = asset_->tracksWithMediaType(AVMediaTypeVideo);
    NSErrorPtr loadError;
    // Checked before the empty list, so a failed load is reported with its own error and not as a
    // missing video track.
    if (asset_->statusOfValueForKey("tracks", &loadError) != AVKeyValueStatusLoaded) {
        *error = loadError ? loadError : generatorError(AVErrorUnknown, "The asset could not be read");
        return nullptr;
    }
    if (videoTracks.empty()) {
        *error = generatorError(AVErrorOperationNotSupportedForAsset, "The asset has no video track");
        return nullptr;
    }
    std::lock_guard lock(decoderMutex_);
    // The wait for the lock may have been long, so cancellation is looked at again. No error is
    // set here; the queued path asks once more and reports the request as cancelled.
    if (isCancelled(generation)) return nullptr;
    if (!decoder_) {
        std::string path;
        std::string whitelist;
        if (!inputForURL(urlAsset->URL(), &path, &whitelist)) {
            *error = generatorError(AVErrorUnknown, "The URL scheme is not supported");
            return nullptr;
        }
        auto decoder = std::make_unique<Decoder>();
        // Set before opening, because opening reads from the input and can block as well.
        decoder->stop = [this, generation] { return isCancelled(generation); };
        // The reader for samples in another file needs a movie on disk, so it is used with file
        // URLs and a path that was set beforehand.
        const bool dataReferenced = !allowedDataReferencePath_.empty() && urlAsset->URL().isFileURL();
        const int opened = dataReferenced ? decoder->open(path, whitelist, urlAsset->URL().path(), allowedDataReferencePath_)
                                          : decoder->open(path, whitelist);
        if (opened < 0) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(opened, text, sizeof text);
            *error = generatorError(AVErrorUnknown, std::string("Cannot open the media: ") + text);
            return nullptr;
        }
        // Stored only after a successful open, so after a failure the next request starts again
        // with a fresh decoder.
        decoder_ = std::move(decoder);
    }
    // A kept decoder still holds the number of an earlier request and would follow the wrong
    // cancellation.
    decoder_->stop = [this, generation] { return isCancelled(generation); };

    const double seconds = CMTimeGetSeconds(requestedTime);
    const std::int64_t target = microseconds(seconds);
    // Example: 2.0 seconds with 0.5 before and an infinite tolerance after gives a target of
    // 2000000, a lower limit of 1500000 and an open upper end.
    const std::int64_t lowest =
        isOpenTolerance(settings.toleranceBefore) ? INT64_MIN
                                                  : microseconds(seconds - CMTimeGetSeconds(settings.toleranceBefore));
    const std::int64_t highest =
        isOpenTolerance(settings.toleranceAfter) ? INT64_MAX
                                                 : microseconds(seconds + CMTimeGetSeconds(settings.toleranceAfter));
    const int decoded = decoder_->decodeWithin(target, lowest, highest);
    if (decoded != 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(decoded, text, sizeof text);
        *error = generatorError(decoded == AVERROR_EOF ? AVErrorUnknown : AVErrorDecodeFailed,
                                std::string("No picture near the requested time: ") + text);
        return nullptr;
    }
    const AVFrame* frame = decoder_->frame;
    // The time is expressed in 600ths of a second, so 1.04 becomes 624/600. Without a timestamp
    // the caller's initial value, the requested time, stands.
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        *actualTime = CMTimeMakeWithSeconds(decoder_->secondsOf(frame->best_effort_timestamp), 600);
    }

    // The track's turn, when applied, decides the shown size; the maximum size then scales it down.
    const CGAffineTransform transform =
        settings.appliesTransform ? videoTracks.front()->preferredTransform() : CGAffineTransformIdentity;
    const double width = frame->width;
    const double height = frame->height;
    const auto shown = boundsThrough(transform, width, height);
    const double shownWidth = shown[2] - shown[0];
    const double shownHeight = shown[3] - shown[1];
    // Starts at one, so pictures are never enlarged. A 1920x1080 frame shown upright as 1080x1920
    // with a maximum of 540x540 takes the smaller of 0.5 and 0.28125.
    double scale = 1;
    if (settings.maximumSize.width > 0 && shownWidth > 0) scale = std::min(scale, settings.maximumSize.width / shownWidth);
    if (settings.maximumSize.height > 0 && shownHeight > 0) scale = std::min(scale, settings.maximumSize.height / shownHeight);
    // Scales the frame's own sides before turning, so fewer pixels are turned: in that example
    // 540x304, which becomes 304x540 afterwards.
    CGImageRef picture = decoder_->picture(wholeSide(width * scale), wholeSide(height * scale));
    // The scaled copy exists by now, so the decoder's picture can go; after this line the frame's
    // data must not be used.
    av_frame_unref(decoder_->frame);
    // The shift is zeroed for this test, as a transform that merely moves the picture needs no
    // turning.
    if (picture && !CGAffineTransformIsIdentity(CGAffineTransformMake(transform.a, transform.b, transform.c,
                                                                      transform.d, 0, 0))) {
        picture = transformedPicture(*picture, transform);
    }
    // Covers both a scaler that could not be made and a transform that cannot be inverted.
    if (!picture) *error = generatorError(AVErrorUnknown, "The picture could not be made");
    return picture;
}
