#pragma once

// The wire values of a chunked upload that depend on the media item (upload file name, media type,
// source) and the request URLs and bodies the receiver expects.

#include <cstdint>
#include <optional>
#include <string>

#include "app/AssetLibrary/KZMediaItem.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

class KZZozOzivazUtils {
public:
    // False exactly when the cloud device's environment is "none": the init then takes its legacy form.
    static bool isUploadToCloudPostAlphaEnv();
    // The upload file name before clean-up, by where the item's file lies.
    static std::string hubFileNameForMediaItem(const KZMediaItem& item);
    // The text with each of / \ : * ? < > | and the double quote replaced by a space.
    static std::string cloudFriendlyFileNameFromFileName(const std::string& fileName);
    // The cleaned file name the init and the commit send.
    static std::string uploadFileNameForMediaItem(const KZMediaItem& item);
    // "audio", "video", "photo" or none, by the bits of the item's media type.
    static std::optional<std::string> hubMediaTypeForItemMediaType(const KZMediaItem& item);
    // The item's source text, or none.
    static std::optional<std::string> sourceForMediaItem(const KZMediaItem& item);
    // "upload_id" of the JSON object in the data; none when the data is no such object.
    static std::optional<std::string> uploadIDFromResponseData(const NSData& data);

    // The commit's "file_name": every character but letters, digits and - . _ ~ as %XX of its UTF-8 bytes.
    static std::string percentEscapedFileName(const std::string& fileName);

    // Request URLs on the upload URL U. The upload id goes in as an encoded query value, so that an id
    // the receiver made up cannot add parameters or change the path; plain ids come out unchanged.
    static NSURL initURL(const NSURL& uploadURL, bool multiple, bool legacy);
    static NSURL thumbnailURL(const NSURL& uploadURL, const std::string& uploadID, const std::string& imageName);
    static NSURL chunkURL(const NSURL& uploadURL, const std::string& uploadID, std::uint64_t offset);
    static NSURL commitURL(const NSURL& uploadURL, const std::string& uploadID);
    static NSURL uploadStatusURL(const NSURL& uploadURL, const std::string& uploadID);
    // The cancel notice goes to "/v1/media_files" on the upload URL's own scheme, host and port, so
    // that a cloud token it carries travels over TLS as the upload does.
    static NSURL cancelNoticeURL(const NSURL& uploadURL, const std::string& uploadID);
    // The cancel notice's body.
    static ValueDictionary cancelNoticeBody(const std::string& reason, const std::string& reasonAPI,
                                            std::int64_t statusCode);
};
