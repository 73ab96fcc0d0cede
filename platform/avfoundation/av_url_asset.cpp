/*
 * Opens a media URL with FFmpeg and turns what the demuxer reports into asset contents: duration,
 * tracks, container name and metadata grouped by format. readContents drives it all: it resolves
 * the URL, opens the input under one deadline, rejects containers outside a fixed list, probes the
 * streams, then hands each stream to trackOf and the tags to the metadata helpers. The deadline is
 * shared with FFmpeg through an interrupt callback, so it must outlive the open input. Failures
 * come back as an error with empty contents.
 */
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <set>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "platform/avfoundation/av_asset.h"
#include "platform/avfoundation/av_error.h"
#include "platform/avfoundation/av_library_item_urls.h"
#include "platform/avfoundation/av_metadata_from_tags.h"
#include "platform/avfoundation/av_metadata_keys.h"
#include "platform/avfoundation/av_demuxer_input.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

// The description is the general text and the reason the specific cause. The default description
// is the one for an unknown failure; the open step passes its own, chosen from FFmpeg's result and
// the URL.
NSErrorPtr assetError(long code, const std::string& reason,
                      const char* description = AVDemuxerInputFailureText(AVERROR_UNKNOWN, NSURL())) {
    return NSError::errorWithDomain(AVFoundationErrorDomain, code,
                                    {{NSLocalizedDescriptionKey, Value(description)},
                                     {NSLocalizedFailureReasonErrorKey, Value(reason)}});
}

// Seconds an open may take in all: the "ffmpegProbeTimeoutSecs" user default, 20 when unset or not
// positive.
double openDeadlineSeconds() {
    const double seconds = NSUserDefaults::standardUserDefaults()->doubleForKey("ffmpegProbeTimeoutSecs");
    return seconds > 0 ? seconds : 20.0;
}

// FFmpeg calls this while it blocks on input, and a nonzero answer makes it give up with
// AVERROR_EXIT. The opaque pointer is the deadline in readContents, on the steady clock so that
// changes of the system time don't shorten or extend it.
int deadlinePassed(void* opaque) {
    return std::chrono::steady_clock::now() >= *static_cast<std::chrono::steady_clock::time_point*>(opaque) ? 1 : 0;
}

// The containers the device's player opens, by demuxer name.
bool isPlayableContainer(const AVInputFormat* format) {
    // Never destroyed: loads still running on the dispatch workers while the process exits read it.
    static const std::set<std::string>* const names = new std::set<std::string>{
        "mov,mp4,m4a,3gp,3g2,mj2", "mp3", "aac", "wav", "aiff", "caf", "amr", "amrnb", "amrwb", "hls"};
    // The whole name is compared, so the comma-separated list of the movie demuxer is a single
    // entry of the set. A null format counts as not playable.
    return format && names->count(format->name) != 0;
}

// Decides by container, not by the tags found: a demuxer whose name lacks "mov" counts as ID3,
// WAVE and HLS included. Among movies, a major brand starting with "qt" means QuickTime; another
// brand, such as "isom", or none at all means MPEG-4.
AVTagStorage tagStorageOf(const AVFormatContext* context) {
    if (std::string(context->iformat->name).find("mov") == std::string::npos) return AVTagStorage::ID3;
    const AVDictionaryEntry* brand = av_dict_get(context->metadata, "major_brand", nullptr, 0);
    return brand && std::string(brand->value).rfind("qt", 0) == 0 ? AVTagStorage::QuickTimeMovie : AVTagStorage::MPEG4;
}

// Each call passes the previous entry back to resume after it, until null ends the walk. Keys and
// values are copied into strings, so the result doesn't depend on the dictionary staying alive.
std::vector<std::pair<std::string, std::string>> tagsOf(const AVDictionary* dictionary) {
    std::vector<std::pair<std::string, std::string>> tags;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) tags.emplace_back(entry->key, entry->value);
    return tags;
}

// Relies on FFmpeg numbering its PCM codecs in one block that ends before the ADPCM ones. Mu-law
// and A-law fall in this range too, but mediaSubTypeOf has answered for them before it asks.
bool isPCM(AVCodecID id) { return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT; }

// The media subtype the device reports for a stream: the codec's own code for the codecs it knows,
// the sample entry's code for other codecs of a movie, linear PCM as 'lpcm' outside movies, and for
// other WAVE formats 'ms' followed by the two-byte format tag.
FourCharCode mediaSubTypeOf(const AVCodecParameters* parameters, bool movieFamily, bool wave) {
    switch (parameters->codec_id) {
    case AV_CODEC_ID_H264: return FourCharCodeFromString("avc1");
    case AV_CODEC_ID_HEVC: return FourCharCodeFromString("hvc1");
    case AV_CODEC_ID_MPEG4: return FourCharCodeFromString("mp4v");
    case AV_CODEC_ID_MJPEG: return FourCharCodeFromString("jpeg");
    case AV_CODEC_ID_H263: return FourCharCodeFromString("h263");
    case AV_CODEC_ID_MPEG1VIDEO: return FourCharCodeFromString("mp1v");
    case AV_CODEC_ID_MPEG2VIDEO: return FourCharCodeFromString("mp2v");
    case AV_CODEC_ID_SVQ1: return FourCharCodeFromString("SVQ1");
    case AV_CODEC_ID_SVQ3: return FourCharCodeFromString("SVQ3");
    case AV_CODEC_ID_AAC: return FourCharCodeFromString("aac ");
    case AV_CODEC_ID_MP3: return FourCharCodeFromString(".mp3");
    case AV_CODEC_ID_ALAC: return FourCharCodeFromString("alac");
    case AV_CODEC_ID_AC3: return FourCharCodeFromString("ac-3");
    case AV_CODEC_ID_AMR_NB: return FourCharCodeFromString("samr");
    case AV_CODEC_ID_AMR_WB: return FourCharCodeFromString("sawb");
    case AV_CODEC_ID_PCM_MULAW: return FourCharCodeFromString("ulaw");
    case AV_CODEC_ID_PCM_ALAW: return FourCharCodeFromString("alaw");
    case AV_CODEC_ID_ADPCM_IMA_QT: return FourCharCodeFromString("ima4");
    default: break;
    }
    // The tag's high byte comes first: IMA ADPCM, format tag 0x0011, gives 'm', 's', 0x00, 0x11.
    // Codecs named in the switch, such as MP3, keep their own code even inside WAVE.
    if (wave && !isPCM(parameters->codec_id))
        return FourCharCodeFromBytes('m', 's', static_cast<char>((parameters->codec_tag >> 8) & 0xFF),
                                     static_cast<char>(parameters->codec_tag & 0xFF));
    // PCM in a movie keeps its sample entry's code, for example 'sowt', when the demuxer gives
    // one; a movie stream without a tag is 'lpcm' like the rest.
    if (isPCM(parameters->codec_id) && !(movieFamily && parameters->codec_tag)) return FourCharCodeFromString("lpcm");
    if (parameters->codec_tag == 0) return 0;
    // A demuxer's tag holds the code's first character in its lowest byte.
    const std::uint32_t tag = parameters->codec_tag;
    // For 'sowt' the lowest byte is 's' and the highest 't', so reading upwards from the low byte
    // restores the order of the characters.
    return FourCharCodeFromBytes(static_cast<char>(tag & 0xFF), static_cast<char>((tag >> 8) & 0xFF),
                                 static_cast<char>((tag >> 16) & 0xFF), static_cast<char>((tag >> 24) & 0xFF));
}

// Keeps the time exact by using the denominator as the timescale: timestamp 2 in a base of
// 1001/30000 becomes 2002/30000. A time base that isn't positive gives an invalid time instead of
// a zero timescale.
CMTime timeOf(std::int64_t timestamp, AVRational timeBase) {
    if (timeBase.den <= 0 || timeBase.num <= 0) return kCMTimeInvalid;
    return CMTimeMake(timestamp * timeBase.num, timeBase.den);
}

CGAffineTransform transformOf(const AVStream* stream) {
    std::size_t size = 0;
    const auto* matrix =
        reinterpret_cast<const std::int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
    // A missing or short matrix means no transform. Nine 32-bit values are needed, as the code
    // reads up to index 7.
    if (!matrix || size < 9 * sizeof(std::int32_t)) return CGAffineTransformIdentity;
    // Rows (a b u) (c d v) (tx ty w); all but u, v and w are 16.16 fixed point.
    auto fixed = [](std::int32_t value) { return value / 65536.0; };
    // Indexes 2, 5 and 8 are u, v and w, which an affine transform has no place for. A stored
    // 65536 becomes 1.0, so a quarter turn arrives as 0 and plus or minus 1.
    return CGAffineTransformMake(fixed(matrix[0]), fixed(matrix[1]), fixed(matrix[3]), fixed(matrix[4]), fixed(matrix[6]),
                                 fixed(matrix[7]));
}

// An empty type means the stream becomes no track; trackOf turns it into null and readContents
// skips it. Data streams and attachments end up there too.
std::string mediaTypeOf(const AVStream* stream) {
    switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        // Cover art is a picture of the tags, not a track.
        return (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) ? std::string() : AVMediaTypeVideo;
    case AVMEDIA_TYPE_AUDIO: return AVMediaTypeAudio;
    case AVMEDIA_TYPE_SUBTITLE:
        return stream->codecpar->codec_id == AV_CODEC_ID_MOV_TEXT ? AVMediaTypeText : AVMediaTypeSubtitle;
    default: return {};
    }
}

AVAssetTrackPtr trackOf(const AVFormatContext* context, const AVStream* stream, bool movieFamily, bool wave) {
    AVAssetTrackProperties properties;
    properties.mediaType = mediaTypeOf(stream);
    if (properties.mediaType.empty()) return nullptr;
    const AVCodecParameters* parameters = stream->codecpar;
    // Containers without stream ids leave 0 here; the index plus one then stands in, so the first
    // stream gets track 1, not 0.
    properties.trackID = stream->id > 0 ? stream->id : stream->index + 1;
    const FourCharCode subtype = mediaSubTypeOf(parameters, movieFamily, wave);
    if (properties.mediaType == AVMediaTypeVideo) {
        properties.formatDescriptions.push_back(
            CMFormatDescription::videoDescription(subtype, CMVideoDimensions{parameters->width, parameters->height}));
        // The natural size is in square pixels, while the format description above keeps the coded
        // size: 720 wide with an aspect of 8:9 gives 640. An unknown aspect, 0 in the numerator,
        // leaves the width as coded.
        double width = parameters->width;
        const AVRational aspect = parameters->sample_aspect_ratio;
        if (aspect.num > 0 && aspect.den > 0) width = width * aspect.num / aspect.den;
        properties.naturalSize = CGSize{width, static_cast<double>(parameters->height)};
        properties.preferredTransform = transformOf(stream);
        // The average rate is preferred; r_frame_rate is FFmpeg's guess at the base rate and
        // serves when no average is known. If neither is usable the property keeps its default.
        AVRational rate = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0 ? stream->avg_frame_rate
                                                                                            : stream->r_frame_rate;
        if (rate.num > 0 && rate.den > 0) properties.nominalFrameRate = static_cast<float>(av_q2d(rate));
    } else if (properties.mediaType == AVMediaTypeAudio) {
        properties.formatDescriptions.push_back(
            CMFormatDescription::audioDescription(subtype, parameters->sample_rate, parameters->ch_layout.nb_channels));
    } else {
        properties.formatDescriptions.push_back(std::make_shared<CMFormatDescription>(
            properties.mediaType == AVMediaTypeText ? kCMMediaType_Text : kCMMediaType_Subtitle, subtype));
    }
    properties.estimatedDataRate = static_cast<float>(parameters->bit_rate);
    const std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    // A stream without its own duration takes that of the whole file, which FFmpeg counts in
    // AV_TIME_BASE units of a microsecond. If that is unknown as well, the range's duration stays
    // invalid.
    CMTime duration = stream->duration == AV_NOPTS_VALUE ? kCMTimeInvalid : timeOf(stream->duration, stream->time_base);
    if (!CMTIME_IS_VALID(duration) && context->duration != AV_NOPTS_VALUE)
        duration = CMTimeMake(context->duration, AV_TIME_BASE);
    properties.timeRange = CMTimeRangeMake(timeOf(start, stream->time_base), duration);
    if (const AVDictionaryEntry* language = av_dict_get(stream->metadata, "language", nullptr, 0))
        properties.languageCode = language->value;
    return std::make_shared<AVAssetTrack>(std::move(properties));
}

// The first picture attached to the file as the artwork item of its tags: an ID3 picture frame whose value
// holds the picture under "data", or an item-list cover whose value is the picture.
void addAttachedPicture(const AVFormatContext* context, AVMetadataByFormat& formats) {
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        // The disposition marks cover art, which mediaTypeOf keeps out of the tracks. A picture
        // without bytes is passed over, so a later one may still be used.
        if (!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) || stream->attached_pic.size <= 0) continue;
        NSData data(stream->attached_pic.data, stream->attached_pic.data + stream->attached_pic.size);
        const bool id3 = tagStorageOf(context) == AVTagStorage::ID3;
        const char* format = id3 ? AVMetadataFormatID3Metadata : AVMetadataFormatiTunesMetadata;
        auto item = id3 ? std::make_shared<AVMetadataItem>(AVMetadataKeySpaceID3, AVMetadataID3MetadataKeyAttachedPicture,
                                                           Value(ValueDictionary{{"data", Value(std::move(data))}}),
                                                           AVMetadataCommonKeyArtwork)
                        : std::make_shared<AVMetadataItem>(AVMetadataKeySpaceiTunes, AVMetadataiTunesMetadataKeyCoverArt,
                                                           Value(std::move(data)), AVMetadataCommonKeyArtwork);
        // The artwork joins the group its format already has from the tags, so a format isn't
        // listed twice; a file with a picture but no other tags gets a new group.
        auto existing = std::find_if(formats.begin(), formats.end(), [&](const auto& entry) { return entry.first == format; });
        if (existing == formats.end()) {
            formats.emplace_back(format, std::vector<AVMetadataItemPtr>{item});
        } else {
            existing->second.push_back(item);
        }
        return;
    }
}

// Closes the input on every way out of readContents, early error returns included. The pointer is
// passed by address to the open call, which may change it, hence the null check.
struct OpenInput {
    AVFormatContext* context = nullptr;
    ~OpenInput() {
        if (context) AVDemuxerCloseInput(&context);
    }
};

}  // namespace

// On failure this sets *error and returns empty contents; on success *error is left as it was, so
// a caller should start with null. The pointer itself must not be null, as it is written without a
// check.
AVAssetContents AVURLAsset::readContents(NSErrorPtr* error) const {
    NSURL url = url_;
    // A library item URL is first swapped for the file that stands for it; from here on url is
    // what gets opened, while url_ still names the item for the error text.
    if (AVLibraryItemURLs::isLibraryItemURL(url)) {
        url = AVLibraryItemURLs::fileURLForItemURL(url);
        if (!url) {
            *error = assetError(AVErrorUnknown, "No file stands for the library item " + url_.absoluteString());
            return {};
        }
    }
    std::string path;
    std::string whitelist;
    if (!AVDemuxerInputForURL(url, &path, &whitelist)) {
        *error = assetError(AVErrorUnknown, "The URL scheme is not supported: " + url.absoluteString());
        return {};
    }
    const double seconds = openDeadlineSeconds();
    // Declared before input so that it is destroyed after it: the context holds a pointer to the
    // deadline, and closing the input may still call the interrupt callback.
    std::chrono::steady_clock::time_point deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    OpenInput input;
    input.context = avformat_alloc_context();
    if (!input.context) {
        *error = assetError(AVErrorUnknown, "Out of memory");
        return {};
    }
    // Set before the open so that connecting and probing are covered as well as later reads.
    input.context->interrupt_callback = {deadlinePassed, &deadline};
    AVDictionary* options = nullptr;
    AVDemuxerInputOptions(whitelist, &options);
    // In microseconds, so the default 20 s becomes 20000000. It limits a single network wait,
    // while the deadline limits the sum of them.
    av_dict_set_int(&options, "rw_timeout", static_cast<std::int64_t>(seconds * 1000000), 0);
    int result = AVDemuxerOpenInput(&input.context, path, &options);
    // FFmpeg leaves the options it didn't use in the dictionary, so it is freed on success and
    // failure alike, before the result is looked at.
    av_dict_free(&options);
    if (result < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof text);
        *error = assetError(result == AVERROR_INVALIDDATA ? AVErrorFileFormatNotRecognized : AVErrorUnknown,
                            std::string("Cannot open the media: ") + text, AVDemuxerInputFailureText(result, url));
        return {};
    }
    // The demuxer is known once the input is open. Checking here avoids reading through the
    // streams of a container that would be refused anyway.
    if (!isPlayableContainer(input.context->iformat)) {
        *error = assetError(AVErrorFileFormatNotRecognized,
                            std::string("The container is not one the player opens: ") + input.context->iformat->name);
        return {};
    }
    result = avformat_find_stream_info(input.context, nullptr);
    // An interrupted probe can still return success with incomplete streams, so the clock is
    // checked again and a late result is treated as a timeout.
    if (result >= 0 && std::chrono::steady_clock::now() >= deadline) result = AVERROR_EXIT;
    if (result < 0) {
        *error = assetError(result == AVERROR_EXIT ? AVErrorUnknown : AVErrorFileFailedToParse,
                            result == AVERROR_EXIT ? "The media took too long to read" : "The media could not be parsed");
        return {};
    }
    AVAssetContents contents;
    // An unknown length is indefinite here, as with a live stream, whereas trackOf leaves an
    // unknown track duration invalid.
    contents.duration = input.context->duration == AV_NOPTS_VALUE ? kCMTimeIndefinite
                                                                   : CMTimeMake(input.context->duration, AV_TIME_BASE);
    // True for QuickTime and MPEG-4 alike; it decides whether PCM streams keep the code of their
    // sample entry.
    const bool movieFamily = tagStorageOf(input.context) != AVTagStorage::ID3;
    const bool wave = std::string(input.context->iformat->name) == "wav";
    for (unsigned i = 0; i < input.context->nb_streams; ++i)
        if (auto track = trackOf(input.context, input.context->streams[i], movieFamily, wave))
            contents.tracks.push_back(std::move(track));
    contents.containerFormatName = input.context->iformat->name;
    contents.metadataByFormat = AVMetadataFromTags(tagStorageOf(input.context), tagsOf(input.context->metadata));
    // Has to follow the assignment above, which replaces the whole list and would drop an artwork
    // item added earlier.
    addAttachedPicture(input.context, contents.metadataByFormat);
    return contents;
}
