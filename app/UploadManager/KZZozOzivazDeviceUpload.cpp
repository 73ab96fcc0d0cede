// The chunked upload a device makes from the upload properties a transfer hands it.

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Device/KZDevice.h"
#include "app/UploadManager/KZZozOzivaz.h"

// Resume data takes precedence over a stream, a stream over a file override, and the override over
// the item's own content. The resume branch does not pass uploadURL on.
std::shared_ptr<KZZozOzivaz> KZZozOzivaz::uploadWithDeviceProperties(std::shared_ptr<KZMediaItem> item, NSInputStreamPtr stream,
                                                                     const ValueDictionary& properties, NSURL uploadURL,
                                                                     KZDevicePtr toDevice) {
    // The upload reads the item on its own queue: a library-bound item may only be read on the main queue.
    if (item) item = KZMediaItem::mediaItemWithMediaItem(*item);
    // A missing key gives an empty Value, so the reads below need no presence checks.
    auto property = [&properties](const char* key) {
        auto found = properties.find(key);
        return found == properties.end() ? Value() : found->second;
    };
    const std::string contentType = property(KZDeviceUploadPropertyContentType).stringValue();
    // An empty content type becomes nullopt, so the initialisers see no override rather than an
    // override with an empty type.
    const std::optional<std::string> contentTypeOverride =
        contentType.empty() ? std::nullopt : std::optional<std::string>(contentType);
    const Value fileOverride = property(KZDeviceUploadPropertyFilePathOverride);
    const Value resumeData = property(KZDeviceUploadPropertyResumeData);
    // Clamped before the cast to unsigned: -1 would otherwise become 18446744073709551615.
    const auto startOffset = static_cast<std::uint64_t>(std::max<std::int64_t>(0, property(KZDeviceUploadPropertyStartOffset).integerValue()));
    std::shared_ptr<KZZozOzivaz> upload;
    if (resumeData) {
        if (!stream) {
            // A file upload continues from the byte the receiver holds.
            const std::string path = fileOverride ? fileOverride.stringValue() : (item ? item->assetURL().path() : std::string());
            // The override path comes before the item's own path; with neither, the path is empty.
            stream = NSInputStream::inputStreamWithFileAtPath(path);
            // Only a stream opened here is moved to startOffset; one handed in by the caller is
            // used at the position it already has.
            if (stream) stream->setPropertyForKey(Value(static_cast<long long>(startOffset)), NSStreamFileCurrentOffsetKey);
        }
        // The item is moved from only here, after its path has been read above.
        upload = initWithMediaItemResumeData(std::move(item), contentTypeOverride, resumeData, std::move(stream), startOffset,
                                             std::move(toDevice));
    } else if (stream) {
        upload = initWithMediaItemInputStream(std::move(item), contentTypeOverride, std::move(stream), std::move(uploadURL),
                                              std::move(toDevice));
    } else if (fileOverride) {
        upload = initWithMediaItemFileURL(std::move(item), contentTypeOverride, NSURL::fileURLWithPath(fileOverride.stringValue()),
                                          std::move(uploadURL), std::move(toDevice));
    } else {
        upload = initWithMediaItem(std::move(item), contentTypeOverride, std::move(uploadURL), std::move(toDevice));
    }
    // Set after the branches so that each kind of upload gets the full dictionary, including the
    // keys already read here.
    upload->setAdditionalProperties(properties);
    return upload;
}
