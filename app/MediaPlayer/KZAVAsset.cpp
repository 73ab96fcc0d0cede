#include "app/MediaPlayer/KZAVAsset.h"

#include <cctype>
#include <cmath>
#include <map>

#include "app/ApplicationSupport/KZBlockingExecution.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/MediaPlayer/KZAssetMetadataKeys.h"
#include "app/MediaSupport/KZAVMediaUtils.h"
#include "app/MediaSupport/KZFFmpegUtils.h"
#include "platform/avfoundation/av_metadata_keys.h"
#include "platform/avfoundation/lowercased.h"

namespace {

const char* const kPlaceholder = KZAVAssetFormatKeyPlaceholder;

// The metadata formats with their key spaces, in the order every mapping is tried.
struct Format {
    const char* format;
    const char* keySpace;
};
const std::array<Format, 4> kFormats = {{
    {AVMetadataFormatID3Metadata, AVMetadataKeySpaceID3},
    {AVMetadataFormatiTunesMetadata, AVMetadataKeySpaceiTunes},
    {AVMetadataFormatQuickTimeMetadata, AVMetadataKeySpaceQuickTimeMetadata},
    {AVMetadataFormatQuickTimeUserData, AVMetadataKeySpaceQuickTimeUserData},
}};

bool isEmptyValue(const Value& value) {
    if (!value || value.isNull()) return true;
    if (value.isString()) return value.asString()->empty();
    return false;
}

// A whole text read as a number the way a plain number formatter reads it: optional spaces around
// an optionally signed decimal number; none for anything else ("7/12" is no number).
Value numberFromString(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos) return Value();
    const std::string number = text.substr(begin, end - begin + 1);
    std::size_t at = (number[0] == '-' || number[0] == '+') ? 1 : 0;
    std::size_t digits = 0;
    bool point = false;
    for (; at < number.size(); ++at) {
        if (std::isdigit(static_cast<unsigned char>(number[at]))) {
            ++digits;
        } else if (number[at] == '.' && !point) {
            point = true;
        } else {
            return Value();
        }
    }
    if (digits == 0) return Value();
    return point ? Value(std::stod(number)) : Value(static_cast<long long>(std::stoll(number)));
}

FourCharCode code(const char* text) { return FourCharCodeFromString(text); }

}  // namespace

KZAssetClass KZAVAsset::assetClass() {
    KZAssetClass record;
    record.canInitWithValues = &KZAVAsset::canInitWithValues;
    record.loadValuesFromURL = &KZAVAsset::valuesFromURL;
    record.make = [](const NSURL& url, const std::optional<ValueDictionary>& values,
                     const std::optional<std::string>& extension) -> KZAssetPtr {
        return std::make_shared<KZAVAsset>(url, values, extension);
    };
    return record;
}

bool KZAVAsset::canInitWithValues(const ValueDictionary& values) {
    auto found = values.find(KZAssetMetadataKeyContainerFileType);
    if (found == values.end()) return false;
    return KZAVMediaUtils::canUseNativeDemuxerForContainerType(static_cast<int>(found->second.integerValue()));
}

const KZAVAssetFormatKeyMapping& KZAVAsset::albumArtistMapping() {
    static const KZAVAssetFormatKeyMapping mapping{
        {kPlaceholder, AVMetadataiTunesMetadataKeyAlbumArtist, kPlaceholder, kPlaceholder}};
    return mapping;
}

const KZAVAssetFormatKeyMapping& KZAVAsset::composerMapping() {
    static const KZAVAssetFormatKeyMapping mapping{{AVMetadataID3MetadataKeyComposer, AVMetadataiTunesMetadataKeyComposer,
                                                    AVMetadataQuickTimeMetadataKeyComposer,
                                                    AVMetadataQuickTimeUserDataKeyComposer}};
    return mapping;
}

const KZAVAssetFormatKeyMapping& KZAVAsset::trackNumberMapping() {
    static const KZAVAssetFormatKeyMapping mapping{
        {AVMetadataID3MetadataKeyTrackNumber, AVMetadataiTunesMetadataKeyTrackNumber, kPlaceholder, kPlaceholder}};
    return mapping;
}

const KZAVAssetFormatKeyMapping& KZAVAsset::discNumberMapping() {
    static const KZAVAssetFormatKeyMapping mapping{
        {kPlaceholder, AVMetadataiTunesMetadataKeyDiscNumber, kPlaceholder, kPlaceholder}};
    return mapping;
}

const KZAVAssetFormatKeyMapping& KZAVAsset::compilationMapping() {
    static const KZAVAssetFormatKeyMapping mapping{
        {kPlaceholder, AVMetadataiTunesMetadataKeyDiscCompilation, kPlaceholder, kPlaceholder}};
    return mapping;
}

const KZAVAssetFormatKeyMapping& KZAVAsset::releaseDateMapping() {
    static const KZAVAssetFormatKeyMapping mapping{
        {AVMetadataID3MetadataKeyOriginalReleaseYear, AVMetadataiTunesMetadataKeyReleaseDate, kPlaceholder, kPlaceholder}};
    return mapping;
}

int KZAVAsset::extractVideoCodecFromFormatDescription(const CMFormatDescriptionRef& description) {
    const FourCharCode subtype = CMFormatDescriptionGetMediaSubType(description);
    if (subtype == 0) return KZVideoCodecNone;
    static const std::map<FourCharCode, int> codecs = {
        {code("avc1"), KZVideoCodecH264},  {code("mp4v"), KZVideoCodecMPEG4}, {code("mp1v"), KZVideoCodecMPEG1},
        {code("mp2v"), KZVideoCodecMPEG2}, {code("jpeg"), KZVideoCodecMJPEG}, {code("dmb1"), KZVideoCodecMJPEG},
        {code("h263"), KZVideoCodecH263},  {code("SVQ1"), KZVideoCodecH263},  {code("SVQ3"), KZVideoCodecH263},
    };
    auto found = codecs.find(subtype);
    return found == codecs.end() ? static_cast<int>(KZVideoCodecOther) : found->second;
}

int KZAVAsset::extractAudioCodecFromFormatDescription(const CMFormatDescriptionRef& description) {
    const FourCharCode subtype = CMFormatDescriptionGetMediaSubType(description);
    if (subtype == 0) return KZAudioCodecNone;
    static const std::map<FourCharCode, int> codecs = {
        {code("aac "), KZAudioCodecAAC},   {code(".mp3"), KZAudioCodecMP3},   {code("lpcm"), KZAudioCodecPCM},
        {code("sowt"), KZAudioCodecPCM},   {code("twos"), KZAudioCodecPCM},   {code("raw "), KZAudioCodecPCM},
        {code("ulaw"), KZAudioCodecPCM},   {code("alaw"), KZAudioCodecPCM},   {code("fl32"), KZAudioCodecPCM},
        {code("fl64"), KZAudioCodecPCM},   {code("in24"), KZAudioCodecPCM},   {code("in32"), KZAudioCodecPCM},
        {code("ima4"), KZAudioCodecADPCM}, {FourCharCodeFromBytes('m', 's', 0x00, 0x11), KZAudioCodecADPCM},
    };
    auto found = codecs.find(subtype);
    return found == codecs.end() ? static_cast<int>(KZAudioCodecOther) : found->second;
}

int KZAVAsset::mediaTypeForAsset(const AVAssetPtr& asset, const NSURL& fileURL) {
    const std::string extension = lowercased(fileURL.pathExtension());
    if (KZAVMediaUtils::supportedAudioFileExtensionsAVFoundation().count(extension)) return KZMediaTypeMusic;
    if (KZAVMediaUtils::supportedVideoFileExtensionsAVFoundation().count(extension) && asset) {
        const bool audible = !asset->tracksWithMediaCharacteristic(AVMediaCharacteristicAudible).empty();
        const bool visual = !asset->tracksWithMediaCharacteristic(AVMediaCharacteristicVisual).empty();
        if (audible && !visual) return KZMediaTypeMusic;
    }
    return KZMediaTypeVideoUnclassified;
}

Value KZAVAsset::valueOfMetadataItemForFormatKeyMapping(const KZAVAssetFormatKeyMapping& mapping, const AVAssetPtr& asset) {
    if (!asset) return Value();
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        const std::string& key = mapping.keys[i];
        if (key.empty() || key == kPlaceholder) continue;
        auto items = AVMetadataItem::metadataItemsFromArrayWithKey(asset->metadataForFormat(kFormats[i].format), key,
                                                                   kFormats[i].keySpace);
        for (const auto& item : items)
            if (item->value()) return item->value();
    }
    return Value();
}

Value KZAVAsset::stringValueOfMetadataItemForCommonKey(const std::string& commonKey, const AVAssetPtr& asset) {
    if (!asset) return Value();
    for (const auto& item : asset->commonMetadata())
        if (item->commonKey() == commonKey) return item->value();
    return Value();
}

Value KZAVAsset::locationForMediaItem(const KZMediaItem& item) {
    const std::int64_t location = item.valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue();
    if (!(location & KZMediaLocalFileLocationCameraRoll)) return Value();
    const NSURL url = item.assetURL();
    if (!url) return Value();
    return stringValueOfMetadataItemForCommonKey(AVMetadataCommonKeyLocation, AVURLAsset::URLAssetWithURL(url));
}

std::optional<ValueDictionary> KZAVAsset::valuesFromURL(const NSURL& url, const std::optional<std::string>& extension,
                                                        NSErrorPtr* error) {
    return valuesFromAVAsset(AVURLAsset::URLAssetWithURL(url), url, extension, error);
}

std::optional<ValueDictionary> KZAVAsset::valuesFromAVAsset(const AVAssetPtr& asset, const NSURL& url,
                                                            const std::optional<std::string>& extension,
                                                            NSErrorPtr* error) {
    ValueDictionary values;
    values[KZAssetMetadataKeyDuration] = Value(CMTimeGetSeconds(asset->duration()));

    auto titles = AVMetadataItem::metadataItemsFromArrayWithKey(asset->commonMetadata(), AVMetadataCommonKeyTitle,
                                                                AVMetadataKeySpaceCommon);
    for (const auto& title : titles) {
        if (isEmptyValue(title->value())) continue;
        values[KZAssetMetadataKeyTitle] = title->value();
        break;
    }
    const std::pair<const char*, const char*> commonValues[] = {
        {KZAssetMetadataKeyArtist, AVMetadataCommonKeyArtist},
        {KZAssetMetadataKeyAlbumTitle, AVMetadataCommonKeyAlbumName},
        {KZAssetMetadataKeyGenre, AVMetadataCommonKeyType},
    };
    for (const auto& [key, commonKey] : commonValues) {
        Value value = stringValueOfMetadataItemForCommonKey(commonKey, asset);
        if (!isEmptyValue(value)) values[key] = value;
    }
    if (Value value = valueOfMetadataItemForFormatKeyMapping(albumArtistMapping(), asset); !isEmptyValue(value))
        values[KZAssetMetadataKeyAlbumArtist] = value;
    if (Value value = valueOfMetadataItemForFormatKeyMapping(composerMapping(), asset); !isEmptyValue(value))
        values[KZAssetMetadataKeyComposer] = value;

    Value track = valueOfMetadataItemForFormatKeyMapping(trackNumberMapping(), asset);
    if (track.isString()) track = numberFromString(*track.asString());
    if (track.isNumber()) values[KZAssetMetadataKeyAlbumTrackNumber] = Value(static_cast<unsigned>(track.integerValue()));
    if (Value disc = valueOfMetadataItemForFormatKeyMapping(discNumberMapping(), asset); disc.isNumber())
        values[KZAssetMetadataKeyDiscNumber] = Value(static_cast<unsigned>(disc.integerValue()));
    if (Value compilation = valueOfMetadataItemForFormatKeyMapping(compilationMapping(), asset); compilation.isNumber())
        values[KZAssetMetadataKeyIsCompilation] = Value(compilation.boolValue());
    if (Value date = valueOfMetadataItemForFormatKeyMapping(releaseDateMapping(), asset); date)
        values[KZAssetMetadataKeyReleaseDate] = date;

    values[KZAssetMetadataKeyMediaType] = Value(mediaTypeForAsset(asset, url));
    int container = KZAVMediaUtils::containerTypeFromFileExtension(extension.value_or(""));

    KZExecuteBlockAndWaitForSemaphore([&asset](const KZDispatchSemaphorePtr& semaphore) {
        asset->loadValuesAsynchronouslyForKeys({"tracks"}, [semaphore] { semaphore->signal(); });
    });
    NSErrorPtr tracksError;
    if (asset->statusOfValueForKey("tracks", &tracksError) != AVKeyValueStatusLoaded) {
        ValueDictionary userInfo{{NSLocalizedDescriptionKey, Value("Unable to load tracks from AVAsset at: " + url.path())}};
        if (tracksError) userInfo[NSUnderlyingErrorKey] = Value(tracksError);
        if (error) *error = NSError::errorWithDomain(KZAVAssetErrorDomain, 0, std::move(userInfo));
        return std::nullopt;
    }
    // A video extension of the platform's own that names no container (".3gp") is named by what the file
    // holds, when that is a container the platform takes apart.
    if (container == 0 && KZAVMediaUtils::supportedVideoFileExtensionsAVFoundation().count(extension.value_or(""))) {
        const auto found = static_cast<int>(
            KZFFmpegUtils::containerTypeFromFormatName(asset->containerFormatName(), extension.value_or("")));
        if (KZAVMediaUtils::canUseNativeDemuxerForContainerType(found)) container = found;
    }
    if (container != 0) values[KZAssetMetadataKeyContainerFileType] = Value(container);
    auto videoTracks = asset->tracksWithMediaType(AVMediaTypeVideo);
    if (!videoTracks.empty()) {
        const AVAssetTrackPtr& video = videoTracks.front();
        const CMFormatDescriptionRef description =
            video->formatDescriptions().empty() ? nullptr : video->formatDescriptions().front();
        if (const int codec = extractVideoCodecFromFormatDescription(description); codec != 0)
            values[KZAssetMetadataKeyVideoCodec] = Value(codec);
        const CGSize size = KZAVMediaUtils::normalizedVideoTrackDimensionsOfAVAssetVideoTrack(video);
        const auto width = static_cast<unsigned>(std::floor(std::fabs(size.width)));
        const auto height = static_cast<unsigned>(std::floor(std::fabs(size.height)));
        if (width != 0 && height != 0) {
            values[KZAssetMetadataKeyVideoWidth] = Value(width);
            values[KZAssetMetadataKeyVideoHeight] = Value(height);
        }
        values[KZAssetMetadataKeyVideoBitRate] = Value(static_cast<int>(video->estimatedDataRate()));
        values[KZAssetMetadataKeyVideoFrameRate] = Value(static_cast<double>(video->nominalFrameRate()));
    }
    auto audioTracks = asset->tracksWithMediaType(AVMediaTypeAudio);
    if (!audioTracks.empty()) {
        const AVAssetTrackPtr& audio = audioTracks.front();
        values[KZAssetMetadataKeyAudioBitRate] = Value(static_cast<int>(audio->estimatedDataRate()));
        const CMFormatDescriptionRef description =
            audio->formatDescriptions().empty() ? nullptr : audio->formatDescriptions().front();
        if (const int codec = extractAudioCodecFromFormatDescription(description); codec != 0)
            values[KZAssetMetadataKeyAudioCodec] = Value(codec);
        if (description && description->channelCount() > 0)
            values[KZAssetMetadataKeyAudioChannelCount] = Value(description->channelCount());
        if (description && description->sampleRate() > 0)
            values[KZAssetMetadataKeyAudioSampleRate] = Value(static_cast<int>(description->sampleRate()));
    }
    return values;
}

std::shared_ptr<KZAssetContentAccess> KZAVAsset::assetContentAccess() const {
    auto self = std::const_pointer_cast<KZAsset>(std::static_pointer_cast<const KZAsset>(shared_from_this()));
    return KZAssetContentAccess::assetContentAccessWithAsset(self, KZPlaybackPipelineAVPlayer, nullptr);
}

std::optional<ValueDictionary> KZAVAsset::loadValuesFromURL(const NSURL& url, const std::optional<std::string>& extension,
                                                            NSErrorPtr* error) const {
    return valuesFromURL(url, extension, error);
}
