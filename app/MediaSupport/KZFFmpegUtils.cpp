/*
 * Bridges FFmpeg and the app: it sets the library up once, translates its format, codec and
 * profile identifiers into the app's own numbers, chooses streams and decoders, and opens inputs
 * under a time limit. Opening a URL first derives a path and a protocol whitelist, then
 * initializes the library, opens and probes the input, and finally lets the parameter sniffers
 * complete the streams. The deadline reaches the library's blocking calls through a thread-local
 * pointer that the interrupt callback reads. The translations keep no state of their own.
 */
#include "app/MediaSupport/KZFFmpegUtils.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <mutex>

#include <pthread.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/MediaSupport/KZParameterSniffers.h"
#include "platform/avfoundation/av_demuxer_input.h"
#include "platform/avfoundation/lowercased.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

// Guards the flag below and also the setup and teardown calls, so a second thread that asks for
// initialization waits until the first has finished it.
std::mutex g_libFFmpegSync;
bool g_libFFmpegInited = false;

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The deadline of the probe running on this thread, if any. The library's I/O layer keeps the
// interrupt callback it was opened with for the context's whole life, so that callback may refer
// only to state that lives as long: the caller's callback record, never the probe's own frame.
thread_local const std::chrono::steady_clock::time_point* probeDeadline = nullptr;

// Opaque: the caller's callback record, or null.
int probeInterrupted(void* opaque) {
    // A nonzero answer makes the library abandon its blocking operation. Once the probe's scope
    // has ended the pointer is restored, so later reads on the same context depend on the caller's
    // callback alone.
    if (probeDeadline && std::chrono::steady_clock::now() >= *probeDeadline) return 1;
    auto* caller = static_cast<const AVIOInterruptCB*>(opaque);
    return caller && caller->callback ? caller->callback(caller->opaque) : 0;
}

// Puts a probe's deadline in force on this thread for the scope's life.
class ProbeDeadlineScope {
public:
    // The scope stores only a pointer, so the time point must outlive it. Keeping the previous
    // pointer lets probes nest on one thread: the inner deadline replaces the outer one and then
    // gives way to it again.
    explicit ProbeDeadlineScope(const std::chrono::steady_clock::time_point* deadline) : previous_(probeDeadline) {
        probeDeadline = deadline;
    }
    ~ProbeDeadlineScope() { probeDeadline = previous_; }
    // A copy would restore the old pointer a second time, at a moment unrelated to the scope.
    ProbeDeadlineScope(const ProbeDeadlineScope&) = delete;
    ProbeDeadlineScope& operator=(const ProbeDeadlineScope&) = delete;

private:
    const std::chrono::steady_clock::time_point* previous_;
};

}  // namespace

// Swallows the library's messages. It may be called from whichever thread logs, which is harmless
// as it touches no state.
void KZFFmpegUtils_LogMessageCallback(void*, int, const char*, va_list) {}

// Serves mutex requests by number: 0 creates, 1 locks, 2 unlocks and 3 destroys. It answers 0 for
// success and 1 for failure, including an unknown operation.
int KZFFmpegUtils_LockManagerCB(void** mutex, int operation) {
    switch (operation) {
    case 0: {
        auto* made = static_cast<pthread_mutex_t*>(av_malloc(sizeof(pthread_mutex_t)));
        if (!made) return 1;
        // The caller's slot is written only after the mutex is ready, so a failed creation frees
        // the memory and leaves the slot as it was.
        if (pthread_mutex_init(made, nullptr) != 0) {
            av_free(made);
            return 1;
        }
        *mutex = made;
        return 0;
    }
    case 1: return pthread_mutex_lock(static_cast<pthread_mutex_t*>(*mutex)) == 0 ? 0 : 1;
    case 2: return pthread_mutex_unlock(static_cast<pthread_mutex_t*>(*mutex)) == 0 ? 0 : 1;
    case 3: {
        auto* held = static_cast<pthread_mutex_t*>(*mutex);
        int result = pthread_mutex_destroy(held) == 0 ? 0 : 1;
        // The memory came from av_malloc and must go back through av_free. It is released even
        // when destroying the mutex reports an error.
        av_free(held);
        *mutex = nullptr;
        return result;
    }
    default: return 1;
    }
}

// May be called before each use, since later calls return at the flag. Calls are not counted: a
// single close undoes them all, and the next call then sets the library up again.
void KZFFmpegUtils::initLibFFmpeg() {
    std::lock_guard<std::mutex> lock(g_libFFmpegSync);
    if (g_libFFmpegInited) return;
    g_libFFmpegInited = true;
    av_log_set_level(AV_LOG_QUIET);
    av_log_set_callback(KZFFmpegUtils_LogMessageCallback);
    avformat_network_init();
}

void KZFFmpegUtils::closeLibFFmpeg() {
    std::lock_guard<std::mutex> lock(g_libFFmpegSync);
    if (!g_libFFmpegInited) return;
    // Balances the one avformat_network_init that the flag stands for; without the check above, a
    // repeated close would undo more than was set up.
    avformat_network_deinit();
    g_libFFmpegInited = false;
}

bool KZFFmpegUtils::isLibFFmpegInited() {
    std::lock_guard<std::mutex> lock(g_libFFmpegSync);
    return g_libFFmpegInited;
}

std::int64_t KZFFmpegUtils::containerTypeFromAVInputFormat(const AVInputFormat* format,
                                                           const std::string& pathExtension) {
    if (!format || !format->name) return KZContainerFileTypeUnknown;
    return containerTypeFromFormatName(format->name, pathExtension);
}

// FFmpeg names a demuxer by a comma-separated list such as "matroska,webm", hence the substring
// search. Where one demuxer serves several containers, the file extension decides: the same mp4
// match gives MOV for "mov" and MP4 for anything else.
std::int64_t KZFFmpegUtils::containerTypeFromFormatName(const std::string& formatName, const std::string& pathExtension) {
    if (formatName.empty()) return KZContainerFileTypeUnknown;
    const std::string name = lowercased(formatName);
    const std::string extension = lowercased(pathExtension);
    if (contains(name, "mp4")) return extension == "mov" ? KZContainerFileTypeMOV : KZContainerFileTypeMP4;
    if (contains(name, "avi"))
        return extension == "divx" || extension == "xvid" ? KZContainerFileTypeDMF : KZContainerFileTypeAVI;
    if (contains(name, "matroska")) return extension == "webm" ? KZContainerFileTypeWEBM : KZContainerFileTypeMKV;
    if (contains(name, "flv")) return KZContainerFileTypeFLV;
    if (contains(name, "mp3")) return KZContainerFileTypeMP3;
    // The longer names must come before the plain "mpeg" test, which would match them too and
    // report both as MPEGPS.
    if (contains(name, "mpegts")) return KZContainerFileTypeMPEGTS;
    if (contains(name, "mpegvideo")) return KZContainerFileTypeMPEGRAW;
    if (contains(name, "mpeg")) return KZContainerFileTypeMPEGPS;
    return KZContainerFileTypeOther;
}

std::int64_t KZFFmpegUtils::videoCodecFromCodecID(AVCodecID id) {
    // Subtitle ids and those after them lie beyond the audio and video ranges, so they answer None
    // instead of reaching the default case.
    if (id == AV_CODEC_ID_NONE || id >= AV_CODEC_ID_FIRST_SUBTITLE) return KZVideoCodecNone;
    switch (id) {
    case AV_CODEC_ID_MPEG1VIDEO: return KZVideoCodecMPEG1;
    case AV_CODEC_ID_MPEG2VIDEO: return KZVideoCodecMPEG2;
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_H263P:
    case AV_CODEC_ID_H263I:
    case AV_CODEC_ID_FLV1: return KZVideoCodecH263;
    case AV_CODEC_ID_MJPEG:
    case AV_CODEC_ID_MJPEGB: return KZVideoCodecMJPEG;
    case AV_CODEC_ID_MPEG4: return KZVideoCodecMPEG4;
    case AV_CODEC_ID_MSMPEG4V1: return KZVideoCodecMP41;
    case AV_CODEC_ID_MSMPEG4V2: return KZVideoCodecMP42;
    case AV_CODEC_ID_MSMPEG4V3: return KZVideoCodecMP43;
    case AV_CODEC_ID_H264: return KZVideoCodecH264;
    case AV_CODEC_ID_VP6:
    case AV_CODEC_ID_VP6F:
    case AV_CODEC_ID_VP6A: return KZVideoCodecVP6;
    case AV_CODEC_ID_VP8: return KZVideoCodecVP8;
    default: return KZVideoCodecOther;
    }
}

std::int64_t KZFFmpegUtils::audioCodecFromCodecID(AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_PCM_S16LE: case AV_CODEC_ID_PCM_S16BE: case AV_CODEC_ID_PCM_U16LE: case AV_CODEC_ID_PCM_U16BE:
    case AV_CODEC_ID_PCM_S8: case AV_CODEC_ID_PCM_U8: case AV_CODEC_ID_PCM_MULAW: case AV_CODEC_ID_PCM_ALAW:
    case AV_CODEC_ID_PCM_S32LE: case AV_CODEC_ID_PCM_S32BE: case AV_CODEC_ID_PCM_U32LE: case AV_CODEC_ID_PCM_U32BE:
    case AV_CODEC_ID_PCM_S24LE: case AV_CODEC_ID_PCM_S24BE: case AV_CODEC_ID_PCM_U24LE: case AV_CODEC_ID_PCM_U24BE:
    case AV_CODEC_ID_PCM_S24DAUD: case AV_CODEC_ID_PCM_S16LE_PLANAR: case AV_CODEC_ID_PCM_DVD:
    case AV_CODEC_ID_PCM_F32BE: case AV_CODEC_ID_PCM_F32LE: case AV_CODEC_ID_PCM_F64BE: case AV_CODEC_ID_PCM_F64LE:
    case AV_CODEC_ID_PCM_BLURAY: case AV_CODEC_ID_PCM_S8_PLANAR: case AV_CODEC_ID_PCM_S24LE_PLANAR:
    case AV_CODEC_ID_PCM_S32LE_PLANAR: case AV_CODEC_ID_PCM_S16BE_PLANAR: return KZAudioCodecPCM;
    case AV_CODEC_ID_ADPCM_IMA_QT: case AV_CODEC_ID_ADPCM_IMA_WAV: case AV_CODEC_ID_ADPCM_MS:
    case AV_CODEC_ID_ADPCM_G726: case AV_CODEC_ID_ADPCM_CT: case AV_CODEC_ID_ADPCM_SWF:
    case AV_CODEC_ID_ADPCM_YAMAHA: case AV_CODEC_ID_ADPCM_SBPRO_4: case AV_CODEC_ID_ADPCM_SBPRO_3:
    case AV_CODEC_ID_ADPCM_SBPRO_2: case AV_CODEC_ID_ADPCM_IMA_AMV: case AV_CODEC_ID_ADPCM_G722:
        return KZAudioCodecADPCM;
    case AV_CODEC_ID_MP2: return KZAudioCodecMP2;
    case AV_CODEC_ID_MP3: case AV_CODEC_ID_MP3ADU: case AV_CODEC_ID_MP3ON4: return KZAudioCodecMP3;
    case AV_CODEC_ID_AAC: case AV_CODEC_ID_AAC_LATM: return KZAudioCodecAAC;
    case AV_CODEC_ID_AC3: case AV_CODEC_ID_EAC3: return KZAudioCodecAC3;
    case AV_CODEC_ID_VORBIS: return KZAudioCodecVorbis;
    case AV_CODEC_ID_ATRAC3: case AV_CODEC_ID_ATRAC3P: case AV_CODEC_ID_ATRAC1: return KZAudioCodecAtrc;
    case AV_CODEC_ID_SIPR: return KZAudioCodecSipr;
    case AV_CODEC_ID_MP1: return KZAudioCodecMP1;
    default: break;
    }
    // Reached by ids without a case of their own. The library's type lookup separates an unlisted
    // audio codec, which is Other, from a video codec, which is None.
    if (id == AV_CODEC_ID_NONE || id >= AV_CODEC_ID_FIRST_SUBTITLE) return KZAudioCodecNone;
    return avcodec_get_type(id) == AVMEDIA_TYPE_AUDIO ? KZAudioCodecOther : KZAudioCodecNone;
}

std::int64_t KZFFmpegUtils::videoCodecFromAVStream(const AVStream* stream) {
    return stream ? videoCodecFromCodecID(stream->codecpar->codec_id) : KZVideoCodecNone;
}

std::int64_t KZFFmpegUtils::audioCodecFromAVStream(const AVStream* stream) {
    return stream ? audioCodecFromCodecID(stream->codecpar->codec_id) : KZAudioCodecNone;
}

std::int64_t KZFFmpegUtils::videoProfileFromAVStream(const AVStream* stream) {
    if (!stream) return 0;
    const int profile = stream->codecpar->profile;
    // FFmpeg marks an unknown profile with a negative number, and 0 is this method's answer for
    // that.
    if (profile < 0) return 0;
    switch (stream->codecpar->codec_id) {
    // Shifts MPEG-4 profiles 0 to 15 onto 14 to 29, clear of the H.264 answers 1 to 13. Larger
    // values share 30 with unlisted H.264 profiles.
    case AV_CODEC_ID_MPEG4: return profile <= 15 ? profile + 14 : 30;
    case AV_CODEC_ID_H264:
        switch (profile) {
        case FF_PROFILE_H264_BASELINE: return 1;
        case FF_PROFILE_H264_CONSTRAINED_BASELINE: return 2;
        case FF_PROFILE_H264_MAIN: return 3;
        case FF_PROFILE_H264_EXTENDED: return 4;
        case FF_PROFILE_H264_HIGH: return 5;
        case FF_PROFILE_H264_HIGH_10: return 6;
        case FF_PROFILE_H264_HIGH_10_INTRA: return 7;
        case FF_PROFILE_H264_HIGH_422: return 8;
        case FF_PROFILE_H264_HIGH_422_INTRA: return 9;
        case FF_PROFILE_H264_HIGH_444: return 10;
        case FF_PROFILE_H264_HIGH_444_PREDICTIVE: return 11;
        case FF_PROFILE_H264_HIGH_444_INTRA: return 12;
        case FF_PROFILE_H264_CAVLC_444: return 13;
        default: return 30;
        }
    default: return 0;
    }
}

std::int64_t KZFFmpegUtils::audioProfileFromAVStream(const AVStream* stream) {
    if (!stream) return 0;
    const AVCodecID id = stream->codecpar->codec_id;
    const int profile = stream->codecpar->profile;
    if ((id != AV_CODEC_ID_AAC && id != AV_CODEC_ID_AAC_LATM) || profile < 0) return 0;
    // FFmpeg counts the Main profile as 0, so the answers start at 1 to keep 0 for a stream
    // without a known AAC profile. An unlisted profile becomes 9.
    switch (profile) {
    case FF_PROFILE_AAC_MAIN: return 1;
    case FF_PROFILE_AAC_LOW: return 2;
    case FF_PROFILE_AAC_SSR: return 3;
    case FF_PROFILE_AAC_LTP: return 4;
    case FF_PROFILE_AAC_HE: return 5;
    case FF_PROFILE_AAC_HE_V2: return 6;
    case FF_PROFILE_AAC_LD: return 7;
    case FF_PROFILE_AAC_ELD: return 8;
    default: return 9;
    }
}

std::int64_t KZFFmpegUtils::audioSampleFormatFromAVStream(const AVStream* stream) {
    if (!stream || stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) return 0;
    const int format = stream->codecpar->format;
    // The library's formats start at 0 for U8, so adding one frees 0 to mean no known format: FLTP
    // is 8 and gives 9. Formats numbered after DBLP also answer 0.
    return format >= AV_SAMPLE_FMT_U8 && format <= AV_SAMPLE_FMT_DBLP ? format + 1 : 0;
}

std::int64_t KZFFmpegUtils::timestampFromSecs(double seconds, AVRational timebase) {
    // The cast cuts off the fraction toward zero. At a timebase of 1/90000, 1.5 seconds become
    // 135000. The numerator must not be zero, because an infinite quotient has no integer value.
    return static_cast<std::int64_t>(seconds * timebase.den / timebase.num);
}

double KZFFmpegUtils::secsFromTimestamp(std::int64_t timestamp, AVRational timebase) {
    return static_cast<double>(timebase.num) / timebase.den * static_cast<double>(timestamp);
}

// Scores each usable stream of the wanted type and keeps the highest. Equal scores are settled by
// probing state, then bit rate, then frame count, and a complete tie goes to the later stream. The
// answer is null if nothing qualifies; otherwise the stream still belongs to the context.
AVStream* KZFFmpegUtils::findBestStreamWithFormatContext(AVFormatContext* context, AVMediaType mediaType,
                                                         AVStream* relatedStream, bool,
                                                         const StreamFilter& streamFilter) {
    if (!context) return nullptr;
    const unsigned* indexes = nullptr;
    unsigned count = context->nb_streams;
    if (relatedStream) {
        // A related stream limits the choice to its own program, so that audio and video of one
        // broadcast channel stay together. If it belongs to no program, all streams compete.
        if (AVProgram* program = av_find_program_from_stream(context, nullptr, relatedStream->index)) {
            indexes = program->stream_index;
            count = program->nb_stream_indexes;
        }
    }
    AVStream* best = nullptr;
    int bestScore = -1;
    std::int64_t bestProbed = -1, bestBitRate = -1, bestFrames = -1;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned index = indexes ? indexes[i] : i;
        // A program lists its streams by number, so each number is checked before it indexes the
        // stream array.
        if (index >= context->nb_streams) continue;
        AVStream* stream = context->streams[index];
        const AVCodecParameters* parameters = stream->codecpar;
        if (parameters->codec_type != mediaType) continue;
        if (mediaType == AVMEDIA_TYPE_VIDEO) {
            // Masking out Other drops streams whose codec the app has no specific value for,
            // before they can win on score.
            if ((videoCodecFromAVStream(stream) & ~KZVideoCodecOther) == 0) continue;
        } else if (mediaType == AVMEDIA_TYPE_AUDIO) {
            if ((audioCodecFromAVStream(stream) & ~KZAudioCodecOther) == 0) continue;
        } else {
            continue;
        }
        if (streamFilter && !streamFilter(stream)) continue;
        int score = 0;
        if (stream->disposition & AV_DISPOSITION_DEFAULT) score += 16;
        if (!(stream->disposition & (AV_DISPOSITION_HEARING_IMPAIRED | AV_DISPOSITION_VISUAL_IMPAIRED))) score += 1;
        if (mediaType == AVMEDIA_TYPE_AUDIO) {
            // Channel layout outweighs the flags, which add at most 17. A stereo track without the
            // default flag scores 1024 + 1 and beats a six-channel default track with 256 + 16 +
            // 1. An unknown channel count adds nothing.
            const int channels = parameters->ch_layout.nb_channels;
            if (channels == 2) score += 0x400;
            else if (channels == 1) score += 0x200;
            else if (channels != 0) score += 0x100;
        }
        if (score < bestScore) continue;
        // The library keeps its count of frames probed per stream private: a stream whose parameters are
        // complete counts as fully probed, one with frames counted in the container counts by those.
        const std::int64_t frames = std::max<std::int64_t>(stream->nb_frames, 0);
        const bool complete = mediaType == AVMEDIA_TYPE_VIDEO ? parameters->width > 0 && parameters->height > 0
                                                              : parameters->sample_rate > 0;
        const std::int64_t probed = complete ? 5 : std::min<std::int64_t>(frames, 5);
        // Each criterion counts only if the one before it is equal. With the same score and
        // probing state, 192 kbit/s replaces 128 kbit/s whatever the frame counts are.
        if (score == bestScore) {
            if (probed != bestProbed) {
                if (probed < bestProbed) continue;
            } else if (parameters->bit_rate != bestBitRate) {
                if (parameters->bit_rate < bestBitRate) continue;
            } else if (frames < bestFrames) {
                continue;
            }
        }
        // All five values must change together, as later streams are measured against the winner's
        // own figures.
        best = stream;
        bestScore = score;
        bestProbed = probed;
        bestBitRate = parameters->bit_rate;
        bestFrames = frames;
    }
    return best;
}

// Counts by type alone, without the codec and filter checks of the stream choice, so a positive
// count does not promise that a best stream exists.
int KZFFmpegUtils::numStreamsWithFormatContext(const AVFormatContext* context, AVMediaType type) {
    if (!context) return 0;
    int count = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type == type) ++count;
    }
    return count;
}

// Goes by the decoder's name, which must match the names the sniffers are registered under
// exactly.
bool KZFFmpegUtils::isSnifferDecoder(const AVCodec* decoder) {
    if (!decoder || !decoder->name) return false;
    const std::string name = decoder->name;
    return name == "aac_sniffer" || name == "h264_sniffer" || name == "mp3_sniffer";
}

const AVCodec* KZFFmpegUtils::findDecoderForCodecID(AVCodecID codecID, bool ignoreSniffers) {
    // H.264, AAC and MP3 have only the parameter sniffers, which never decode.
    if (const AVCodec* sniffer = KZParameterSnifferDecoder(codecID)) return ignoreSniffers ? nullptr : sniffer;
    // The app decodes only its own codec set with the library: Motion JPEG and the PCM and ADPCM variants
    // it reports as such.
    const bool inSet = codecID == AV_CODEC_ID_MJPEG || codecID == AV_CODEC_ID_MJPEGB ||
                       audioCodecFromCodecID(codecID) == KZAudioCodecPCM ||
                       audioCodecFromCodecID(codecID) == KZAudioCodecADPCM;
    // Codecs outside the set get null even if the linked library could decode them; VP8 is one
    // example.
    if (!inSet) return nullptr;
    return avcodec_find_decoder(codecID);
}

std::string KZFFmpegUtils::AVIOPathFromURL(const NSURL& url) {
    // The explicit prefix keeps FFmpeg from taking a colon in a file name for the end of a
    // protocol name.
    if (url.isFileURL()) return "file:" + url.path();
    const std::string scheme = lowercased(url.scheme());
    if (scheme == "http" || scheme == "https") return url.absoluteString();
    // An empty path stands for an unsupported scheme, which openAndProbeInput turns into an error
    // before touching the library.
    return {};
}

std::string KZFFmpegUtils::protocolWhitelistForURL(const NSURL& url) {
    if (url.isFileURL()) return "file";
    const std::string scheme = lowercased(url.scheme());
    // The list has to name the layers underneath as well: https runs over tls, which runs over
    // tcp. It must accept the same schemes as AVIOPathFromURL, since opening needs both answers.
    if (scheme == "http" || scheme == "https") return "http,https,tcp,tls,crypto";
    return {};
}

double KZFFmpegUtils::probeDeadlineSeconds() {
    const double seconds = NSUserDefaults::standardUserDefaults()->doubleForKey("ffmpegProbeTimeoutSecs");
    // Zero, a negative number and NaN all fail this comparison and fall back to 20 seconds.
    return seconds > 0 ? seconds : 20.0;
}

// On success the caller receives an open context and has to close it; on failure the context is
// null and the result is a negative error code. The optional flag tells an input that could not be
// opened from one that opened but failed to probe. The caller's callback record must stay valid as
// long as the returned context.
int KZFFmpegUtils::openAndProbeInput(const NSURL& url, AVFormatContext** context,
                                     const AVIOInterruptCB* interruptCallback, bool* openSucceeded) {
    *context = nullptr;
    if (openSucceeded) *openSucceeded = false;
    const std::string path = AVIOPathFromURL(url);
    const std::string whitelist = protocolWhitelistForURL(url);
    if (path.empty() || whitelist.empty()) return AVERROR_PROTOCOL_NOT_FOUND;
    initLibFFmpeg();
    const double deadline = probeDeadlineSeconds();
    // One point in time covers opening, stream analysis and the packet pass together, so a slow
    // open leaves less for the rest. The steady clock is unaffected by changes to the system time.
    const auto deadlineTime = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(deadline));
    // Declared after the time point it refers to, so it is destroyed first and never leaves the
    // thread pointing at a dead local.
    const ProbeDeadlineScope deadlineScope(&deadlineTime);
    // The opaque field is not const, hence the cast; probeInterrupted reads the record back as
    // const.
    const AVIOInterruptCB interrupt{probeInterrupted, const_cast<AVIOInterruptCB*>(interruptCallback)};
    // Opens the input under the deadline and the whitelist; the sniffers' packet pass opens it a second time.
    auto openInput = [&](AVFormatContext** input) {
        *input = avformat_alloc_context();
        if (!*input) return AVERROR(ENOMEM);
        (*input)->interrupt_callback = interrupt;
        AVDictionary* options = nullptr;
        AVDemuxerInputOptions(whitelist, &options);
        // The option counts in microseconds, so 20 seconds become 20000000. It limits a single
        // network read or write, while the callback limits the whole probe.
        av_dict_set_int(&options, "rw_timeout", static_cast<std::int64_t>(deadline * 1000000), 0);
        const int opened = AVDemuxerOpenInput(input, path, &options);
        // Frees whatever entries are left in the dictionary, whether or not the open succeeded.
        av_dict_free(&options);
        return opened;
    };
    AVFormatContext* opened = nullptr;
    int result = openInput(&opened);
    if (result < 0) return result;
    if (openSucceeded) *openSucceeded = true;
    result = avformat_find_stream_info(opened, nullptr);
    // Stream analysis can report success after being interrupted, with details still missing.
    // Looking at the clock again turns such a late result into an error.
    if (result >= 0 && std::chrono::steady_clock::now() >= deadlineTime) result = AVERROR_EXIT;
    if (result >= 0) {
        // A packet pass that the deadline or the caller interrupts keeps what it learned so far.
        KZApplyParameterSniffers(opened, [&]() -> AVFormatContext* {
            AVFormatContext* packets = nullptr;
            return openInput(&packets) < 0 ? nullptr : packets;
        });
    }
    if (result < 0) {
        // The context has not been handed out yet, so it is closed here and the caller's pointer
        // stays null.
        AVDemuxerCloseInput(&opened);
        return result;
    }
    *context = opened;
    return 0;
}

// Zero means no error and gives null. Otherwise the FFmpeg code is kept as the error's code, with
// its text as the description.
std::shared_ptr<NSError> KZNSErrorFromAVError(int error) {
    if (error == 0) return nullptr;
    char text[64] = {};
    // The return value can be ignored: for a code it does not know, av_strerror still writes a
    // generic text with the number.
    av_strerror(error, text, sizeof text);
    return NSError::errorWithDomain("com.tessolan.player.averror", error,
                                    ValueDictionary{{NSLocalizedDescriptionKey, Value(std::string(text))}});
}
