#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/MediaPlayer/KZAsset.h"

extern "C" {
#include <libavformat/avformat.h>
}

class KZAudioStreamInfo;
class KZVideoStreamInfo;

inline constexpr const char* KZFMAssetErrorDomain = "com.tessolan.averror";
inline constexpr long KZFMAssetErrorCodeProbe = 2;

// The asset of media the platform cannot open by itself (AVI, DivX, Matroska, WebM, FLV, MPEG program
// and elementary streams). Its values come from opening the media with the FFmpeg library, and it is the
// one asset class that chooses among several pipelines: the remuxed composition (2), the platform player
// directly (1) or through the local HLS proxy (3), and the FFmpeg player (4).
class KZFMAsset : public KZAsset {
public:
    using KZAsset::KZAsset;

    // The class's record for the asset factory.
    static KZAssetClass assetClass();

    // YES when the known container type can be taken apart by FFmpeg's demuxers.
    static bool canInitWithValues(const ValueDictionary& values);
    // Opens and analyses the URL under the probe deadline and answers its values; none with an error of
    // KZFMAssetErrorDomain when the media cannot be opened or analysed.
    static std::optional<ValueDictionary> valuesFromURL(const NSURL& url, const std::optional<std::string>& extension,
                                                        NSErrorPtr* error);
    // One tag by name (matched regardless of case): the streams' tags first when preferred, then the
    // program's, the container's and the streams'. None when no dictionary has it.
    static std::optional<std::string> extractMetadataForKey(const std::string& key, const AVFormatContext* formatContext,
                                                            const AVProgram* program, const AVStream* videoStream,
                                                            const AVStream* audioStream, bool preferStreamMetadata);

    // Whether the local HLS proxy can carry the media; the segmenter it would use goes to `segmenter`.
    bool shouldUseProxyPlaybackForVideoStream(const std::shared_ptr<KZVideoStreamInfo>& videoStream,
                                              const std::shared_ptr<KZAudioStreamInfo>& audioStream,
                                              std::shared_ptr<KZHLSSegmenter>* segmenter) const;
    // The pipeline chosen from the loaded values only (asking starts no load).
    std::shared_ptr<KZAssetContentAccess> assetContentAccess() const override;

protected:
    std::optional<ValueDictionary> loadValuesFromURL(const NSURL& url, const std::optional<std::string>& extension,
                                                     NSErrorPtr* error) const override;
};
