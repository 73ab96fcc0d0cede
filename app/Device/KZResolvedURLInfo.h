#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"

// The header size of a download whose header is not known; never a size.
inline constexpr std::int32_t KZFileHeaderSizeUnknown = -1122334455;

// A URL a device resolved, with what it delivers.
class KZResolvedURLInfo : public NSObject {
public:
    KZResolvedURLInfo(NSURL resolvedURL, bool deliveredTranscoded, std::int32_t deliveredContainerFileType,
                      std::int32_t deliveredVideoCodec, std::int32_t deliveredAudioCodec)
        : resolvedURL_(std::move(resolvedURL)),
          deliveredTranscoded_(deliveredTranscoded),
          deliveredContainerFileType_(deliveredContainerFileType),
          deliveredVideoCodec_(deliveredVideoCodec),
          deliveredAudioCodec_(deliveredAudioCodec) {}

    const NSURL& resolvedURL() const { return resolvedURL_; }
    bool deliveredTranscoded() const { return deliveredTranscoded_; }
    std::int32_t deliveredContainerFileType() const { return deliveredContainerFileType_; }
    std::int32_t deliveredVideoCodec() const { return deliveredVideoCodec_; }
    std::int32_t deliveredAudioCodec() const { return deliveredAudioCodec_; }

private:
    const NSURL resolvedURL_;
    const bool deliveredTranscoded_;
    const std::int32_t deliveredContainerFileType_;
    const std::int32_t deliveredVideoCodec_;
    const std::int32_t deliveredAudioCodec_;
};

// A resolved download URL with the size of the file header the service reported.
class KZResolvedDownloadURLInfo : public KZResolvedURLInfo {
public:
    KZResolvedDownloadURLInfo(NSURL resolvedURL, bool deliveredTranscoded, std::int32_t deliveredContainerFileType,
                              std::int32_t deliveredVideoCodec, std::int32_t deliveredAudioCodec, std::int32_t headerSize)
        : KZResolvedURLInfo(std::move(resolvedURL), deliveredTranscoded, deliveredContainerFileType, deliveredVideoCodec,
                            deliveredAudioCodec),
          headerSize_(headerSize) {}

    static std::shared_ptr<KZResolvedDownloadURLInfo> infoWithResolvedURL(NSURL resolvedURL, bool deliveredTranscoded,
                                                                          std::int32_t deliveredContainerFileType,
                                                                          std::int32_t deliveredVideoCodec,
                                                                          std::int32_t deliveredAudioCodec,
                                                                          std::int32_t headerSize) {
        return std::make_shared<KZResolvedDownloadURLInfo>(std::move(resolvedURL), deliveredTranscoded,
                                                           deliveredContainerFileType, deliveredVideoCodec,
                                                           deliveredAudioCodec, headerSize);
    }

    std::int32_t headerSize() const { return headerSize_; }
    bool isHeaderSizeKnown() const { return headerSize_ != KZFileHeaderSizeUnknown; }
    // The six fields, the three enumerations by their names.
    std::string description() const override;

private:
    const std::int32_t headerSize_;
};
