/*
 * Builds the dictionaries that open and close a chunked upload. The init body announces title,
 * name, size and share properties; the commit body describes the finished file with its checksum,
 * formats, times and device. When the bytes sent were transcoded, name, codecs and container come
 * from the delivery, while title, duration and picture size still come from the item. Optional
 * commit values that are unknown are left out instead of being sent as zero.
 */
#include "app/UploadManager/KZZozOzivazBodies.h"

#include <cmath>

#include "app/ApplicationSupport/KZDeviceInfo.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDevice.h"
#include "app/Device/KZMediaAPIHelper.h"
#include "app/MediaPlayer/KZAVAsset.h"
#include "app/UploadManager/KZZozOzivazUtils.h"
#include "platform/avfoundation/lowercased.h"
#include "platform/uikit/ui_device.h"

namespace {

// An empty optional leaves the key out of the body altogether; an empty string still counts as
// known and is written.
void setWhenKnown(ValueDictionary& body, const char* key, const std::optional<std::string>& value) {
    if (value) body[key] = *value;
}

ValueDictionary captureInfo(const KZMediaItem& item) {
    ValueDictionary info{{"make", "Apple"}};
    if (Value location = KZAVAsset::locationForMediaItem(item)) info["location"] = location;
    const auto device = UIDevice::currentDevice();
    if (std::string model = platform(*device); !model.empty()) info["model"] = model;
    if (std::string software = device->systemVersion(); !software.empty()) info["software"] = software;
    return info;
}

}  // namespace

ValueDictionary KZZozOzivazBodies::initBody(const KZMediaItem& item, const std::string& fileName,
                                            std::optional<std::uint64_t> expectedSize,
                                            const ValueDictionary& additionalProperties) {
    // An item without a title is announced under its file name, whereas commitBody then leaves the
    // title out. A given expectedSize wins over the item's own size, even when it is 0.
    ValueDictionary body{
        {"title", item.title().value_or(fileName)},
        {"file_name", fileName},
        {"file_size", expectedSize.value_or(item.assetFileSize())},
    };
    auto property = [&](const char* key) -> const Value& {
        // Static because the lambda returns a reference: a missing key needs a value that outlives
        // the call.
        static const Value none;
        const auto found = additionalProperties.find(key);
        return found == additionalProperties.end() ? none : found->second;
    };
    if (const Value& overwrite = property(KZDeviceUploadPropertyReuploadOverwriteID)) body["overwrite_id"] = overwrite;
    // The index decides for both keys: a group count that comes without an index is not sent.
    if (const Value& index = property(KZZozOzivazShareGroupIndexKey)) {
        body["group_index"] = index;
        body["group_count"] = property(KZZozOzivazShareGroupCountKey);
    }
    return body;
}

std::string KZZozOzivazBodies::deliveredFileName(const KZMediaItem& item, const std::string& fileName,
                                                 const KZZozOzivazDelivery& delivery) {
    const std::int64_t container = item.containerFileType();
    // A container of 0 never counts as a match, so such an item goes on to the extension check
    // below.
    if (container != 0 && container == delivery.containerFileType) return fileName;
    const auto format = KZMediaAPIHelper::hubFileFormatForKZContainerFileType(delivery.containerFileType);
    if (!format) return fileName;
    const std::size_t dot = fileName.rfind('.');
    // A leading dot begins a name, not an extension: with the format mp4, ".clip" becomes
    // ".clip.mp4", while "Summer.mkv" becomes "Summer.mp4".
    const bool hasExtension = dot != std::string::npos && dot != 0;
    const std::string extension = hasExtension ? fileName.substr(dot + 1) : "";
    if (lowercased(*format) == lowercased(extension)) return fileName;
    return (hasExtension ? fileName.substr(0, dot) : fileName) + "." + *format;
}

ValueDictionary KZZozOzivazBodies::commitBody(const KZMediaItem& item, const KZZozOzivazCommitFields& fields) {
    const std::string fileName = KZZozOzivazUtils::percentEscapedFileName(
        fields.delivery ? deliveredFileName(item, fields.fileName, *fields.delivery) : fields.fileName);
    // The resume offset is cut to whole seconds before it is turned into milliseconds: 12.9 s
    // gives 12000, not 12900.
    ValueDictionary body{
        {"file_name", fileName},
        {"hashsum_type", "kzcs1"},
        {"hashsum", fields.checksum},
        {"resume_offset", static_cast<std::int64_t>(std::trunc(item.lastPlayedPosition())) * 1000},
        {"file_size", fields.fileSize},
        {"capture_info", captureInfo(item)},
    };
    setWhenKnown(body, "title", item.title());
    setWhenKnown(body, "media_type", KZZozOzivazUtils::hubMediaTypeForItemMediaType(item));
    // Rounded up to a whole millisecond, so 61.0004 s gives 61001.
    if (const double duration = item.playbackDuration(); duration > 0)
        body["duration"] = static_cast<std::int64_t>(std::ceil(duration * 1000));
    // With a delivery all three values come from it, even where one is 0; no single field falls
    // back to the item.
    const std::int64_t videoCodec = fields.delivery ? fields.delivery->videoCodec : item.videoCodecs();
    const std::int64_t audioCodec = fields.delivery ? fields.delivery->audioCodec : item.audioCodecs();
    const std::int64_t container = fields.delivery ? fields.delivery->containerFileType : item.containerFileType();
    setWhenKnown(body, "video_format", KZMediaAPIHelper::hubVideoFormatForKZVideoCodec(videoCodec));
    setWhenKnown(body, "audio_format", KZMediaAPIHelper::hubAudioFormatForKZAudioCodec(audioCodec));
    setWhenKnown(body, "mime_type",
                 fields.contentTypeOverride ? fields.contentTypeOverride
                                            : KZMediaAPIHelper::hubMimeTypeForKZContainerFileType(container));
    const CGSize size = item.videoSize();
    if (size.width > 0 && size.height > 0) {
        body["width"] = static_cast<std::int64_t>(size.width);
        body["height"] = static_cast<std::int64_t>(size.height);
    }
    setWhenKnown(body, "source", KZZozOzivazUtils::sourceForMediaItem(item));
    // The id is compared with one derived from the committed size and the escaped name, so a
    // change to either can decide whether source_id is sent.
    if (const auto globalID = item.globalPersistentId();
        globalID && globalID != KZMediaAPIHelper::sourceIDForFileSize(fields.fileSize, fileName))
        body["source_id"] = *globalID;
    if (const Value& released = item.valueForProperty(KZMediaItemPropertyReleaseDate); released.isDate())
        body["create_date"] = static_cast<std::int64_t>(released.asDate()->timeIntervalSince1970() * 1000);
    return body;
}
