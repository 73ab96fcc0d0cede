#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "app/MediaPlayer/KZAsset.h"
#include "platform/avfoundation/av_asset.h"
#include "platform/avfoundation/cm_format_description.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

class KZMediaItem;

inline constexpr const char* KZAVAssetErrorDomain = "com.mirovo";

// Where one asset value is found in each of the metadata formats, in the order ID3, MPEG-4 item
// list, movie metadata, movie user data; a format without such a key holds the placeholder.
struct KZAVAssetFormatKeyMapping {
    std::array<std::string, 4> keys;
};

inline constexpr const char* KZAVAssetFormatKeyPlaceholder = "dummy.metadata.item";

// The asset of media the platform's media framework plays itself: files of the platform lists, the
// music library's and camera roll's items, and media whose known container the platform takes apart
// (MP4, MOV, MP3). It always plays in pipeline 1, and reads its values from a platform asset.
class KZAVAsset : public KZAsset {
public:
    using KZAsset::KZAsset;

    // The class's record for the asset factory.
    static KZAssetClass assetClass();

    // YES when the known container type is one the platform's demuxer takes (MP4, MOV, MP3).
    static bool canInitWithValues(const ValueDictionary& values);
    // The values of the platform asset for the URL; none with an error when its tracks cannot be loaded.
    static std::optional<ValueDictionary> valuesFromURL(const NSURL& url, const std::optional<std::string>& extension,
                                                        NSErrorPtr* error);
    // The same over a given platform asset of the URL.
    static std::optional<ValueDictionary> valuesFromAVAsset(const AVAssetPtr& asset, const NSURL& url,
                                                            const std::optional<std::string>& extension,
                                                            NSErrorPtr* error);

    static int extractVideoCodecFromFormatDescription(const CMFormatDescriptionRef& description);
    static int extractAudioCodecFromFormatDescription(const CMFormatDescriptionRef& description);
    // Music for the platform's audio extensions, and for its video extensions when the asset has
    // audible tracks and no visual one; unclassified video otherwise.
    static int mediaTypeForAsset(const AVAssetPtr& asset, const NSURL& fileURL);
    // The first value found through the mapping, the formats tried in the mapping's order; none when
    // no format gives one.
    static Value valueOfMetadataItemForFormatKeyMapping(const KZAVAssetFormatKeyMapping& mapping, const AVAssetPtr& asset);
    // The value of the first common-metadata item with the common key; none when there is none.
    static Value stringValueOfMetadataItemForCommonKey(const std::string& commonKey, const AVAssetPtr& asset);
    // The common location of a camera-roll item's platform asset; none for other items.
    static Value locationForMediaItem(const KZMediaItem& item);

    // The mappings of the values read from the formats.
    static const KZAVAssetFormatKeyMapping& albumArtistMapping();
    static const KZAVAssetFormatKeyMapping& composerMapping();
    static const KZAVAssetFormatKeyMapping& trackNumberMapping();
    static const KZAVAssetFormatKeyMapping& discNumberMapping();
    static const KZAVAssetFormatKeyMapping& compilationMapping();
    static const KZAVAssetFormatKeyMapping& releaseDateMapping();

    // Pipeline 1, without a segmenter.
    std::shared_ptr<KZAssetContentAccess> assetContentAccess() const override;

protected:
    std::optional<ValueDictionary> loadValuesFromURL(const NSURL& url, const std::optional<std::string>& extension,
                                                     NSErrorPtr* error) const override;
};
