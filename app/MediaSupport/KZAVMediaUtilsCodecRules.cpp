/*
 * Decides which demuxer, decoder and codec parser can take a container or codec by comparing the
 * value with short fixed lists. The stream overloads first reduce a shared pointer to its codec
 * number and then apply the same comparison, so they agree with the plain codec versions. The
 * composition tests at the end build on the native decoder tests and add the container family.
 * Nothing here keeps state, so the calls can come in any order.
 */
#include <initializer_list>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/MediaSupport/KZAVMediaUtils.h"
#include "app/MediaSupport/KZStreamInfo.h"

namespace {

// Plain equality, so a value that combines two codec bits matches no single-codec entry, even when
// each of its bits is listed on its own.
bool isOneOf(std::int64_t value, std::initializer_list<std::int64_t> values) {
    for (std::int64_t v : values)
        if (v == value) return true;
    return false;
}

// A null stream becomes 0 here, which the codec lists accept through their None entry; a video
// without sound therefore passes the audio tests.
std::int64_t codecOf(const KZAVMediaUtils::VideoStream& stream) { return stream ? stream->codec() : 0; }
std::int64_t codecOf(const KZAVMediaUtils::AudioStream& stream) { return stream ? stream->codec() : 0; }

}  // namespace

// Unlike the codec lists, the container lists have no None entry, so container type 0 is refused
// by all three demuxer tests.
bool KZAVMediaUtils::canUseNativeDemuxerForContainerType(std::int64_t containerType) {
    return isOneOf(containerType, {KZContainerFileTypeMP4, KZContainerFileTypeMOV, KZContainerFileTypeMP3});
}

bool KZAVMediaUtils::canUseNativeDecoderForVideoStream(const VideoStream& stream, bool HLSTransport) {
    const std::int64_t codec = codecOf(stream);
    if (isOneOf(codec, {KZVideoCodecNone, KZVideoCodecH264})) return true;
    // MPEG-4 Visual and Motion JPEG count only outside HLS; over HLS the answer stays at None and
    // H.264.
    return !HLSTransport && isOneOf(codec, {KZVideoCodecMPEG4, KZVideoCodecMJPEG});
}

bool KZAVMediaUtils::canUseNativeDecoderForAudioStream(const AudioStream& stream, bool HLSTransport) {
    const std::int64_t codec = codecOf(stream);
    if (isOneOf(codec, {KZAudioCodecNone, KZAudioCodecAAC, KZAudioCodecMP3})) return true;
    return !HLSTransport && isOneOf(codec, {KZAudioCodecPCM, KZAudioCodecADPCM});
}

bool KZAVMediaUtils::canUseFFmpegDemuxerForContainerType(std::int64_t containerType) {
    return isOneOf(containerType, {KZContainerFileTypeDMF, KZContainerFileTypeAVI, KZContainerFileTypeMKV,
                                   KZContainerFileTypeFLV, KZContainerFileTypeWEBM, KZContainerFileTypeMPEGPS,
                                   KZContainerFileTypeMPEGRAW});
}

bool KZAVMediaUtils::canUseFFmpegDecoderForVideoCodec(std::int64_t codec) {
    return isOneOf(codec, {KZVideoCodecNone, KZVideoCodecMJPEG});
}

bool KZAVMediaUtils::canUseFFmpegDecoderForVideoStream(const VideoStream& stream) {
    return canUseFFmpegDecoderForVideoCodec(codecOf(stream));
}

bool KZAVMediaUtils::canUseFFmpegCodecParserForVideoCodec(std::int64_t codec) {
    return isOneOf(codec, {KZVideoCodecNone, KZVideoCodecH264});
}

bool KZAVMediaUtils::canUseFFmpegCodecParserForVideoStream(const VideoStream& stream) {
    return canUseFFmpegCodecParserForVideoCodec(codecOf(stream));
}

bool KZAVMediaUtils::canUseFFmpegDecoderForAudioCodec(std::int64_t codec) {
    return isOneOf(codec, {KZAudioCodecNone, KZAudioCodecPCM, KZAudioCodecADPCM});
}

bool KZAVMediaUtils::canUseFFmpegDecoderForAudioStream(const AudioStream& stream) {
    return canUseFFmpegDecoderForAudioCodec(codecOf(stream));
}

// Accepts whatever the decoder test accepts and adds AAC and MP3, so a codec added to the decoder
// list is accepted here too. The video pair is not nested this way: MJPEG has a decoder but no
// parser.
bool KZAVMediaUtils::canUseFFmpegCodecParserForAudioCodec(std::int64_t codec) {
    return canUseFFmpegDecoderForAudioCodec(codec) ||
           isOneOf(codec, {KZAudioCodecNone, KZAudioCodecAAC, KZAudioCodecMP3});
}

bool KZAVMediaUtils::canUseFFmpegCodecParserForAudioStream(const AudioStream& stream) {
    return canUseFFmpegCodecParserForAudioCodec(codecOf(stream));
}

bool KZAVMediaUtils::canUseVortaneDemuxerForContainerType(std::int64_t containerType) {
    return isOneOf(containerType, {KZContainerFileTypeKD, KZContainerFileTypeWMV});
}

bool KZAVMediaUtils::canUseVortaneDecoderForVideoStream(const VideoStream& stream) {
    return isOneOf(codecOf(stream), {KZVideoCodecNone, KZVideoCodecTW, KZVideoCodecTW30, KZVideoCodecTW40,
                                     KZVideoCodecWMV1, KZVideoCodecWMV2, KZVideoCodecWMV3, KZVideoCodecWVC1,
                                     KZVideoCodecMP43, KZVideoCodecMP42});
}

bool KZAVMediaUtils::canUseVortaneDecoderForAudioStream(const AudioStream& stream) {
    return isOneOf(codecOf(stream), {KZAudioCodecNone, KZAudioCodecMP3, KZAudioCodecEW, KZAudioCodecTarvel,
                                     KZAudioCodecSipr, KZAudioCodecAtrc, KZAudioCodecEwlf, KZAudioCodec161,
                                     KZAudioCodec162});
}

// Passes false for HLS because the native test refuses MPEG-4 Visual over HLS. The two equality
// tests then narrow the result to one codec pair, which also rules out null streams: their codec 0
// passes the native tests but equals neither constant.
bool KZAVMediaUtils::canPlayCompositedVideoStream(const VideoStream& videoStream, const AudioStream& audioStream) {
    return canUseNativeDecoderForVideoStream(videoStream, false) &&
           canUseNativeDecoderForAudioStream(audioStream, false) && codecOf(videoStream) == KZVideoCodecMPEG4 &&
           codecOf(audioStream) == KZAudioCodecMP3;
}

// Tests bits where the composited test compares whole values: MPEG-4 combined with H.264 passes
// here and fails there.
bool KZAVMediaUtils::canDecomposeContainerType(std::int64_t containerType, const VideoStream& videoStream,
                                               const AudioStream& audioStream) {
    return KZContainerFamilyFromContainerFileType(containerType) == KZContainerFamilyAVI &&
           (codecOf(videoStream) & KZVideoCodecMPEG4) != 0 && (codecOf(audioStream) & KZAudioCodecMP3) != 0;
}

// Neither half is enough alone: MKV with MPEG-4 and MP3 passes the first and fails the second,
// while AVI with extra codec bits does the reverse.
bool KZAVMediaUtils::isCompositionPlaybackSupportedForContainerType(std::int64_t containerType,
                                                                    const VideoStream& videoStream,
                                                                    const AudioStream& audioStream) {
    return canPlayCompositedVideoStream(videoStream, audioStream) &&
           canDecomposeContainerType(containerType, videoStream, audioStream);
}
