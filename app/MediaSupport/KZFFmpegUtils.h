#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// Everything the app does with FFmpeg outside the player threads: set-up, the mapping of the library's
// formats and codecs to the app's media enumerations, the best-stream choice, decoder lookup, time-stamp
// conversion and the one guarded way of opening and probing an input.
class KZFFmpegUtils {
public:
    using StreamFilter = std::function<bool(AVStream*)>;

    static void initLibFFmpeg();
    static void closeLibFFmpeg();
    static bool isLibFFmpegInited();
    static void setDebugFlagsForAVFormatContext(AVFormatContext*) {}
    static void setDebugFlagsForAVCodecContext(AVCodecContext*) {}

    static std::int64_t containerTypeFromAVInputFormat(const AVInputFormat* format, const std::string& pathExtension);
    // The same by the format's names; 0 for an empty name.
    static std::int64_t containerTypeFromFormatName(const std::string& formatName, const std::string& pathExtension);
    static std::int64_t videoCodecFromAVStream(const AVStream* stream);
    static std::int64_t videoProfileFromAVStream(const AVStream* stream);
    static std::int64_t audioCodecFromAVStream(const AVStream* stream);
    static std::int64_t audioProfileFromAVStream(const AVStream* stream);
    static std::int64_t audioSampleFormatFromAVStream(const AVStream* stream);
    static std::int64_t videoCodecFromCodecID(AVCodecID codecID);
    static std::int64_t audioCodecFromCodecID(AVCodecID codecID);

    static std::int64_t timestampFromSecs(double seconds, AVRational timebase);
    static double secsFromTimestamp(std::int64_t timestamp, AVRational timebase);

    static AVStream* findBestStreamWithFormatContext(AVFormatContext* context, AVMediaType mediaType,
                                                     AVStream* relatedStream, bool forceSameProgram,
                                                     const StreamFilter& streamFilter);
    static int numStreamsWithFormatContext(const AVFormatContext* context, AVMediaType type);
    static bool isSnifferDecoder(const AVCodec* decoder);
    static const AVCodec* findDecoderForCodecID(AVCodecID codecID, bool ignoreSniffers);

    // The path FFmpeg opens for a URL: "file:" plus the path for file URLs, the absolute string for http(s)
    // URLs, empty for any other scheme (which the library must never be handed).
    static std::string AVIOPathFromURL(const NSURL& url);
    // The protocol whitelist that goes with AVIOPathFromURL's path; empty when the URL is refused.
    static std::string protocolWhitelistForURL(const NSURL& url);

    // Seconds a probe may take in all; the "ffmpegProbeTimeoutSecs" user default (fractions allowed), 20
    // when unset or not positive. Every probe of the app, in the asset factory too, goes by this one setting.
    static double probeDeadlineSeconds();

    // Opens the URL and reads its stream information under the interrupt deadline (and the caller's own
    // interrupt callback, when given), with the protocol whitelist of the URL. Every later read of the
    // context asks the caller's callback, so its record must live as long as the context. Returns 0 and the context,
    // or the library's error (AVERROR_PROTOCOL_NOT_FOUND for refused schemes, AVERROR_EXIT past the
    // deadline) with no context. `openSucceeded`, when given, tells whether the open itself succeeded, so that a
    // failure can be told apart as one of the stream analysis.
    static int openAndProbeInput(const NSURL& url, AVFormatContext** context,
                                 const AVIOInterruptCB* interruptCallback = nullptr, bool* openSucceeded = nullptr);
};

// The app's text hook for the library: logs nothing.
void KZFFmpegUtils_LogMessageCallback(void* avcl, int level, const char* format, va_list arguments);
// A lock manager answering the library's four operations (create, obtain, release, destroy) on a POSIX mutex.
int KZFFmpegUtils_LockManagerCB(void** mutex, int operation);

// None for 0; otherwise an error of domain "com.tessolan.player.averror" with the library's text.
std::shared_ptr<NSError> KZNSErrorFromAVError(int error);
