/*
 * Opens media with FFmpeg, turns what it finds into metadata values, and picks the playback
 * pipeline from such values. Probing opens the input, copies the chosen streams' facts into a
 * dictionary and closes the input again. Choosing happens apart from that: it rebuilds the stream
 * descriptions from the asset and runs a fixed list of rules, of which the first match wins. The
 * order of the rules is therefore part of the behaviour, and a value left out of the dictionary
 * can change which rule matches.
 */
#include "app/MediaPlayer/KZFMAsset.h"

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/MediaPlayer/KZAssetMetadataKeys.h"
#include "app/HLSProxy/KZHLSSegmenterRegistry.h"
#include "app/MediaSupport/KZAVMediaUtils.h"
#include "app/MediaSupport/KZFFmpegUtils.h"
#include "app/MediaSupport/KZStreamInfo.h"
#include "platform/avfoundation/av_demuxer_input.h"
#include "platform/avfoundation/lowercased.h"

namespace {

// The failed step leads the message, followed by FFmpeg's number and text, for example
// "avformat_open_input failed: FFmpegError=[-2, No such file or directory]" for a missing file on
// Linux. The buffer size is passed along, so a long text is cut short.
NSErrorPtr probeError(const std::string& message, int averror) {
    char text[64] = {};
    av_strerror(averror, text, sizeof text);
    const std::string description =
        message + ": FFmpegError=[" + std::to_string(averror) + ", " + std::string(text) + "]";
    return NSError::errorWithDomain(KZFMAssetErrorDomain, KZFMAssetErrorCodeProbe,
                                    ValueDictionary{{NSLocalizedDescriptionKey, Value(description)}});
}

// The returned pointer belongs to the dictionary, so a caller that outlives it has to copy the
// text. Flags of 0 ask for a whole-name match without regard to case. A tag with an empty value
// still counts as found.
const char* tagIn(const AVDictionary* tags, const std::string& key) {
    if (!tags) return nullptr;
    const AVDictionaryEntry* entry = av_dict_get(tags, key.c_str(), nullptr, 0);
    return entry ? entry->value : nullptr;
}

// Codec 0 stores nothing, not even the rate or channel count. For other codecs a bit rate, channel
// count or sample rate of zero is left out as unknown, while a zero profile is stored and just
// keeps its level out.
void storeAudioValues(const KZAudioStreamInfo& audio, ValueDictionary& values) {
    if (audio.codec() == 0) return;
    values[KZAssetMetadataKeyAudioCodec] = audio.codec();
    values[KZAssetMetadataKeyAudioProfile] = audio.profile();
    if (audio.profile() != 0) values[KZAssetMetadataKeyAudioProfileLevel] = audio.profileLevel();
    if (audio.bitRate() > 0) values[KZAssetMetadataKeyAudioBitRate] = audio.bitRate();
    if (audio.channelCount() > 0) values[KZAssetMetadataKeyAudioChannelCount] = audio.channelCount();
    if (audio.sampleRate() > 0) values[KZAssetMetadataKeyAudioSampleRate] = audio.sampleRate();
    values[KZAssetMetadataKeyAudioSampleFormat] = audio.sampleFormat();
}

void storeVideoValues(const KZVideoStreamInfo& video, ValueDictionary& values) {
    if (video.codec() == 0) return;
    values[KZAssetMetadataKeyVideoCodec] = video.codec();
    values[KZAssetMetadataKeyVideoProfile] = video.profile();
    if (video.profile() != 0) values[KZAssetMetadataKeyVideoProfileLevel] = video.profileLevel();
    values[KZAssetMetadataKeyVideoBFrameLevel] = video.BFrameLevel();
    // Width and height go in together or not at all: 160 by 0 stores neither, so a reader that
    // finds one key can count on the other.
    if (video.width() > 0 && video.height() > 0) {
        values[KZAssetMetadataKeyVideoWidth] = static_cast<unsigned>(video.width());
        values[KZAssetMetadataKeyVideoHeight] = static_cast<unsigned>(video.height());
    }
    if (video.frameRate() > 0) values[KZAssetMetadataKeyVideoFrameRate] = video.frameRate();
    if (video.bitRate() > 0) values[KZAssetMetadataKeyVideoBitRate] = video.bitRate();
}

// The first stream of the type whose codec the app has no name for (Other): the best-stream rule passes
// such a stream over, yet the file carries it, and a route judged without it would play the file blind or
// silent. Attached pictures (cover art) are not a video.
AVStream* unnamedStream(const AVFormatContext* context, AVMediaType mediaType) {
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type != mediaType || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
        const std::int64_t codec = mediaType == AVMEDIA_TYPE_VIDEO ? KZFFmpegUtils::videoCodecFromAVStream(stream)
                                                                   : KZFFmpegUtils::audioCodecFromAVStream(stream);
        if (codec != 0) return stream;
    }
    return nullptr;
}

// Everything read from an opened and analysed input.
ValueDictionary valuesFromContext(AVFormatContext* context, const std::optional<std::string>& extension) {
    ValueDictionary values;
    KZFFmpegUtils::setDebugFlagsForAVFormatContext(context);
    values[KZAssetMetadataKeyContainerFileType] =
        KZFFmpegUtils::containerTypeFromAVInputFormat(context->iformat, extension.value_or(""));
    if (KZFFmpegUtils::numStreamsWithFormatContext(context, AVMEDIA_TYPE_VIDEO) > 0) {
        values[KZAssetMetadataKeyMediaType] = static_cast<std::int64_t>(KZMediaTypeVideoUnclassified);
    } else if (KZFFmpegUtils::numStreamsWithFormatContext(context, AVMEDIA_TYPE_AUDIO) > 0) {
        values[KZAssetMetadataKeyMediaType] = static_cast<std::int64_t>(KZMediaTypeMusic);
    }
    // The library's streams carry no codec context of their own, so there is nothing to set debug flags on.
    AVStream* video = KZFFmpegUtils::findBestStreamWithFormatContext(context, AVMEDIA_TYPE_VIDEO, nullptr, false, {});
    // The chosen video goes into the audio search, so it is looked up first. The fallbacks wait
    // until both searches are done, so an unnamed video never steers the choice of sound.
    AVStream* audio = KZFFmpegUtils::findBestStreamWithFormatContext(context, AVMEDIA_TYPE_AUDIO, video, true, {});
    if (!video) video = unnamedStream(context, AVMEDIA_TYPE_VIDEO);
    if (!audio) audio = unnamedStream(context, AVMEDIA_TYPE_AUDIO);
    if (!video && !audio) return values;
    const AVProgram* program = nullptr;
    // The video's program comes first, and the audio's is asked for just when that gives none.
    // Many files have no programs, which leaves this null.
    if (video) program = av_find_program_from_stream(context, nullptr, video->index);
    if (!program && audio) program = av_find_program_from_stream(context, nullptr, audio->index);

    if (auto title = KZFMAsset::extractMetadataForKey("title", context, program, video, audio, false))
        values[KZAssetMetadataKeyTitle] = *title;
    // FFmpeg counts duration in microseconds, so 12500000 becomes 12.5 seconds. An unknown
    // duration is negative there and is stored as 0.0, so the key exists for media with a stream
    // even when the length is not known.
    values[KZAssetMetadataKeyDuration] = context->duration > 0 ? static_cast<double>(context->duration) * 1e-6 : 0.0;
    if (context->bit_rate > 0) values[KZAssetMetadataKeyContainerBitRate] = context->bit_rate;
    if (auto info = KZAudioStreamInfo::audioStreamInfoWithAVStream(audio)) storeAudioValues(*info, values);
    if (auto info = KZVideoStreamInfo::videoStreamInfoWithAVStream(video)) storeVideoValues(*info, values);
    return values;
}

// The container type when it is loaded, else 0: judging the pipeline never starts a load.
std::int64_t loadedContainerType(const KZAsset& asset) {
    // The status is checked first because reading the container type of an asset not yet loaded
    // would start the load.
    if (asset.statusOfValueForKey(KZAssetMetadataKeyContainerFileType, nullptr) != KZAssetValueStatusLoaded) return 0;
    return asset.containerFileType();
}

// The pointer comes by value, so the caller's own copy is not cleared and must not be used
// afterwards.
void closeInput(AVFormatContext* context) { AVDemuxerCloseInput(&context); }

}  // namespace

KZAssetClass KZFMAsset::assetClass() {
    KZFFmpegUtils::initLibFFmpeg();
    return {canInitWithValues, valuesFromURL,
            [](const NSURL& url, const std::optional<ValueDictionary>& values,
               const std::optional<std::string>& extension) -> KZAssetPtr {
                return std::make_shared<KZFMAsset>(url, values, extension);
            }};
}

bool KZFMAsset::canInitWithValues(const ValueDictionary& values) {
    auto found = values.find(KZAssetMetadataKeyContainerFileType);
    return found != values.end() && KZAVMediaUtils::canUseFFmpegDemuxerForContainerType(found->second.integerValue());
}

std::optional<ValueDictionary> KZFMAsset::valuesFromURL(const NSURL& url, const std::optional<std::string>& extension,
                                                        NSErrorPtr* error) {
    KZFFmpegUtils::initLibFFmpeg();
    AVFormatContext* context = nullptr;
    bool opened = false;
    const int result = KZFFmpegUtils::openAndProbeInput(url, &context, nullptr, &opened);
    if (result < 0) {
        // The opened flag tells which of the two steps failed, and a null error pointer is
        // allowed.
        if (error)
            *error = probeError(opened ? "avformat_find_stream_info failed" : "avformat_open_input failed", result);
        return std::nullopt;
    }
    // The streams and their tags belong to the context, so the values are read out before it is
    // closed.
    ValueDictionary values = valuesFromContext(context, extension);
    closeInput(context);
    return values;
}

std::optional<std::string> KZFMAsset::extractMetadataForKey(const std::string& key, const AVFormatContext* formatContext,
                                                            const AVProgram* program, const AVStream* videoStream,
                                                            const AVStream* audioStream, bool preferStreamMetadata) {
    const AVDictionary* videoTags = videoStream ? videoStream->metadata : nullptr;
    const AVDictionary* audioTags = audioStream ? audioStream->metadata : nullptr;
    // Null slots are skipped, so without the preference the search starts at the program. With it
    // the stream tags appear twice, which changes nothing. For title A in the container and B on
    // the audio stream alone, the answer is B when streams are preferred and A otherwise.
    const AVDictionary* order[] = {
        preferStreamMetadata ? videoTags : nullptr,
        preferStreamMetadata ? audioTags : nullptr,
        program ? program->metadata : nullptr,
        formatContext ? formatContext->metadata : nullptr,
        videoTags,
        audioTags,
    };
    for (const AVDictionary* tags : order) {
        if (const char* value = tagIn(tags, key)) return std::string(value);
    }
    return std::nullopt;
}

bool KZFMAsset::shouldUseProxyPlaybackForVideoStream(const std::shared_ptr<KZVideoStreamInfo>& videoStream,
                                                     const std::shared_ptr<KZAudioStreamInfo>& audioStream,
                                                     std::shared_ptr<KZHLSSegmenter>* segmenter) const {
    // The segmenter carries only the streams the platform decodes over HLS and leaves the others out, so
    // media with a known stream it would leave out goes another way (whatever the container).
    if (!KZAVMediaUtils::canUseNativeDecoderForVideoStream(videoStream, true) ||
        !KZAVMediaUtils::canUseNativeDecoderForAudioStream(audioStream, true))
        return false;
    const std::int64_t container = loadedContainerType(*this);
    // For Matroska and FLV the registry is told to ignore codec information; by then the decoder
    // checks above have already ruled on the codecs. A refusal there leaves the caller's segmenter
    // untouched.
    const bool ignoreCodecInfo = container == KZContainerFileTypeMKV || container == KZContainerFileTypeFLV;
    return KZHLSSegmenterRegistry::canSegmentAsset(*this, ignoreCodecInfo, segmenter);
}

std::shared_ptr<KZAssetContentAccess> KZFMAsset::assetContentAccess() const {
    // shared_from_this() needs the asset to be held by a shared_ptr already, and in this const
    // method it gives a const pointer, hence the cast.
    auto self = std::const_pointer_cast<KZAsset>(std::static_pointer_cast<const KZAsset>(shared_from_this()));
    auto access = [&](KZPlaybackPipeline pipeline, std::shared_ptr<KZHLSSegmenter> segmenter = nullptr) {
        return KZAssetContentAccess::assetContentAccessWithAsset(self, pipeline, std::move(segmenter));
    };
    const auto video = KZVideoStreamInfo::videoStreamInfoWithAsset(*this);
    const auto audio = KZAudioStreamInfo::audioStreamInfoWithAsset(*this);
    const std::int64_t container = loadedContainerType(*this);
    const std::string scheme = lowercased(URL().scheme());
    if (KZAVMediaUtils::isCompositionPlaybackSupportedForContainerType(container, video, audio) && scheme != "http" &&
        scheme != "https")
        return access(KZPlaybackPipelineAVComposition);
    // This stands before the proxy, so an MP4 of H.264 and AAC plays directly even when a
    // segmenter would accept it.
    if (KZAVMediaUtils::canUseNativeDemuxerForContainerType(container) &&
        KZAVMediaUtils::canUseNativeDecoderForVideoStream(video, false) &&
        KZAVMediaUtils::canUseNativeDecoderForAudioStream(audio, false))
        return access(KZPlaybackPipelineAVPlayer);
    std::shared_ptr<KZHLSSegmenter> segmenter;
    if (shouldUseProxyPlaybackForVideoStream(video, audio, &segmenter))
        return access(KZPlaybackPipelineHLSProxy, segmenter);
    // This rule goes by the extension alone, whatever is known of the container and codecs, so it
    // also serves an asset with nothing loaded. It comes ahead of the FFmpeg player.
    const auto& extension = containerFileExtension();
    if (extension && KZAVMediaUtils::supportedMediaFileExtensionsAVFoundation().count(*extension))
        return access(KZPlaybackPipelineAVPlayer);
    // The video must be one FFmpeg decodes, but the sound may be decoded by either side: MJPEG
    // with MP3 qualifies through the platform's audio decoder.
    if (KZAVMediaUtils::canUseFFmpegDemuxerForContainerType(container) &&
        KZAVMediaUtils::canUseFFmpegDecoderForVideoStream(video) &&
        (KZAVMediaUtils::canUseFFmpegDecoderForAudioStream(audio) ||
         KZAVMediaUtils::canUseNativeDecoderForAudioStream(audio, false)))
        return access(KZPlaybackPipelineFFmpeg);
    return access(KZPlaybackPipelineUnknown);
}

std::optional<ValueDictionary> KZFMAsset::loadValuesFromURL(const NSURL& url, const std::optional<std::string>& extension,
                                                            NSErrorPtr* error) const {
    return valuesFromURL(url, extension, error);
}
