// MetadataReader: what a local Kaldor or ASF file contains (title, duration, container, codecs,
// picture size, bit rates, frame rate), read from its header on a thread of its own per request;
// the completion runs there. A cancel before the end means no completion for that request.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

inline const char* const AssetMetadataKeyTitle = "AssetMetadataKeyTitle";
inline const char* const AssetMetadataKeyDuration = "AssetMetadataKeyDuration";
inline const char* const AssetMetadataKeyContainerType = "AssetMetadataKeyContainerType";
inline const char* const AssetMetadataKeyContainerBitrate = "AssetMetadataKeyContainerBitrate";
inline const char* const AssetMetadataKeyVideoCodec = "AssetMetadataKeyVideoCodec";
inline const char* const AssetMetadataKeyVideoSize = "AssetMetadataKeyVideoSize";
inline const char* const AssetMetadataKeyVideoBitrate = "AssetMetadataKeyVideoBitrate";
inline const char* const AssetMetadataKeyVideoFramerate = "AssetMetadataKeyVideoFramerate";
inline const char* const AssetMetadataKeyAudioCodec = "AssetMetadataKeyAudioCodec";
inline const char* const AssetMetadataKeyAudioBitrate = "AssetMetadataKeyAudioBitrate";
inline const char* const MetadataReaderDomain = "MetadataReaderDomain";

class VortaneMetaData;

class MetadataReader : public std::enable_shared_from_this<MetadataReader> {
public:
    using Handler = std::function<void(const std::optional<ValueDictionary>& metadata, const NSErrorPtr& error)>;

    static std::shared_ptr<MetadataReader> initWithContentURL(const NSURL& url);
    const NSURL& contentURL() const { return mContentURL; }
    bool cancelMetadataRequest() const { return mCancel; }
    void setCancelMetadataRequest(bool cancel) { mCancel = cancel; }

    // Nothing happens without keys or without a handler.
    void extractMetadataForKeys(const std::vector<std::string>& keys, Handler handler);
    void cancelMetadataExtraction() { mCancel = true; }

    // The values of the keys from a record; ASF titles are UTF-8, every other text ASCII.
    static ValueDictionary ValuesForKeys(const std::vector<std::string>& keys, const VortaneMetaData& record,
                                         bool isWindowsMedia, const std::atomic<bool>* cancel = nullptr);

private:
    explicit MetadataReader(NSURL url) : mContentURL(std::move(url)) {}
    void run(const std::vector<std::string>& keys, const Handler& handler);

    NSURL mContentURL;
    std::atomic<bool> mCancel = false;
};
