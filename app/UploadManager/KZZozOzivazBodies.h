#pragma once

// The JSON bodies of a chunked upload's init and commit.

#include <cstdint>
#include <optional>
#include <string>

#include "app/AssetLibrary/KZMediaItem.h"
#include "platform/foundation/value.h"

// Additional upload properties of a share to a group of items.
inline constexpr const char* KZZozOzivazShareGroupCountKey = "KZZozOzivazShareGroupCountKey";
inline constexpr const char* KZZozOzivazShareGroupIndexKey = "KZZozOzivazShareGroupIndexKey";

// What a transcoding source delivers in place of the item's own file.
struct KZZozOzivazDelivery {
    std::int64_t containerFileType = 0;
    std::int64_t videoCodec = 0;
    std::int64_t audioCodec = 0;
};

struct KZZozOzivazCommitFields {
    std::string fileName;  // the upload file name
    std::uint32_t checksum = 0;
    std::uint64_t fileSize = 0;  // the offset after the last chunk
    std::optional<std::string> contentTypeOverride;
    std::optional<KZZozOzivazDelivery> delivery;  // set when the bytes sent are transcoded
};

class KZZozOzivazBodies {
public:
    // `expectedSize` is the upload's total length when known; otherwise the item's file size goes.
    static ValueDictionary initBody(const KZMediaItem& item, const std::string& fileName,
                                    std::optional<std::uint64_t> expectedSize, const ValueDictionary& additionalProperties);
    static ValueDictionary commitBody(const KZMediaItem& item, const KZZozOzivazCommitFields& fields);
    // The file name a transcoded delivery is described by: its extension becomes the delivered
    // container's format when the item had another container and the format is known.
    static std::string deliveredFileName(const KZMediaItem& item, const std::string& fileName,
                                         const KZZozOzivazDelivery& delivery);
};
