/*
 * Derives the names, labels and URLs that the upload's requests carry. File names come from a
 * media item's properties and are then cleaned for the cloud; type and source labels come from its
 * flags and identifiers. The URL builders append a path or query to the device's upload URL and
 * encode the values they insert. The functions keep no upload state of their own, though some
 * consult the device classes.
 */
#include "app/UploadManager/KZZozOzivazUtils.h"

#include <regex>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZFacebookDevice.h"
#include "platform/foundation/json.h"

namespace {

// Searching backwards from position 0 can match at the very start alone, so this is a prefix test.
// A missing text gives false.
bool startsWith(const std::optional<std::string>& text, const char* prefix) {
    return text && text->rfind(prefix, 0) == 0;
}

// The extension of a file name: the text after its last dot, when the dot is not the first character.
std::optional<std::size_t> extensionDot(const std::string& name) {
    // A leading dot does not count, so .mp4 is a name without an extension, while clip.tar.mp4
    // splits before mp4.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return dot;
}

// A downloaded file's last path component without the "_<digits>" the downloads folder appends to a
// base name that was taken.
std::string withoutDownloadCounter(const std::string& component) {
    const auto dot = extensionDot(component);
    std::string base = dot ? component.substr(0, *dot) : component;
    const std::string extension = dot ? component.substr(*dot) : "";
    // The first character is set aside so that a name is never reduced to nothing: clip_2.mp4
    // becomes clip.mp4, but _2.mp4 stays as it is. Just the last counter goes, so clip_2_3 becomes
    // clip_2. The size check also keeps substr(1) from throwing on an empty base.
    if (base.size() >= 2) {
        static const std::regex counter("_[0-9]+$", std::regex::icase);
        base = base.substr(0, 1) + std::regex_replace(base.substr(1), counter, "");
    }
    return base + extension;
}

// Plain text joining, so the upload URL must not carry a query of its own, or the suffix would end
// up inside it.
NSURL withSuffix(const NSURL& uploadURL, const std::string& suffix) {
    return NSURL::URLWithString(uploadURL.absoluteString() + suffix);
}

// Values pass through here before they join a query, since a raw ampersand or hash sign in a file
// name would break the URL apart.
std::string queryValue(const std::string& value) { return percentEncode(value, ""); }

}  // namespace

std::string KZZozOzivazUtils::hubFileNameForMediaItem(const KZMediaItem& item) {
    const std::int64_t location = item.valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue();
    const std::string fileName = item.assetFileName().value_or("");
    std::string name;
    // The location is a set of bits and the camera roll is tested first, so it decides when both
    // bits are set.
    if (location & KZMediaLocalFileLocationCameraRoll)
        name = fileName;
    else if (location & KZMediaLocalFileLocationAppSandboxDownloads)
        name = !fileName.empty() ? fileName : withoutDownloadCounter(item.assetURL().lastPathComponent());
    else
        name = item.assetFileName() ? fileName : item.assetURL().lastPathComponent();
    // Clip becomes Clip.mp4, and .hidden becomes .hidden.mp4 because its leading dot marks no
    // extension.
    if (!extensionDot(name)) name += ".mp4";
    return name;
}

std::string KZZozOzivazUtils::cloudFriendlyFileNameFromFileName(const std::string& fileName) {
    std::string clean = fileName;
    for (char& c : clean)
        if (std::string_view("/\\:*?<>|\"").find(c) != std::string_view::npos) c = ' ';
    return clean;
}

std::string KZZozOzivazUtils::uploadFileNameForMediaItem(const KZMediaItem& item) {
    return cloudFriendlyFileNameFromFileName(hubFileNameForMediaItem(item));
}

std::optional<std::string> KZZozOzivazUtils::hubMediaTypeForItemMediaType(const KZMediaItem& item) {
    const std::int64_t type = item.mediaType();
    // The masks are tested in order and the first match wins: 0x200 gives video, but 0x201 gives
    // audio because of its low bit.
    if (type & 0xFF) return "audio";
    if (type & 0xFF00) return "video";
    if (type & 0x10000) return "photo";
    return std::nullopt;
}

std::optional<std::string> KZZozOzivazUtils::sourceForMediaItem(const KZMediaItem& item) {
    // A source stated by the item comes before all the guesses below, which go from the
    // identifier's prefix to the local origin.
    if (auto source = item.mediaSource()) return source;
    const auto globalID = item.globalPersistentId();
    if (startsWith(globalID, "ioscam://")) return "ios_camera";
    // An item without a local origin takes the one its Facebook groups give it.
    std::int64_t origin = item.valueForProperty(KZMediaItemPropertyLocalFileOrigin).integerValue();
    if (origin == 0) origin = KZFacebookDevice::originForMediaItem(item);
    switch (origin) {
    case KZMediaLocalFileOriginFacebookShared: return "facebook_shared";
    case KZMediaLocalFileOriginFacebookLiked: return "facebook_liked";
    case KZMediaLocalFileOriginFacebook: return "facebook";
    default: return startsWith(globalID, "fb://") ? std::optional<std::string>("facebook") : std::nullopt;
    }
}

std::optional<std::string> KZZozOzivazUtils::uploadIDFromResponseData(const NSData& data) {
    const Value json = NSJSONSerialization::JSONObjectWithData(data);
    const Value& uploadID = json["upload_id"];
    // Numbers are accepted as well as strings, so an ID of 42 comes back as text. Other kinds of
    // value give nullopt.
    if (!uploadID.isString() && !uploadID.isNumber()) return std::nullopt;
    return uploadID.stringValue();
}

std::string KZZozOzivazUtils::percentEscapedFileName(const std::string& fileName) { return percentEncode(fileName, ""); }

bool KZZozOzivazUtils::isUploadToCloudPostAlphaEnv() {
    auto manager = KZDeviceManager::deviceManager();
    auto cloud = manager ? std::dynamic_pointer_cast<KZCloudDevice>(manager->cloudDevice()) : nullptr;
    // Without a device manager or a cloud device the answer is true; it is false just for a cloud
    // device whose environment is KZCloudEnvironmentNone.
    return !cloud || cloud->cloudEnvironment() != KZCloudEnvironmentNone;
}

// The legacy form posts to the upload URL itself, the other to its init path. A multiple,
// non-legacy upload gets /init?chunked=true&multiple=true.
NSURL KZZozOzivazUtils::initURL(const NSURL& uploadURL, bool multiple, bool legacy) {
    return withSuffix(uploadURL, std::string(legacy ? "?chunked=true" : "/init?chunked=true") + (multiple ? "&multiple=true" : ""));
}

NSURL KZZozOzivazUtils::thumbnailURL(const NSURL& uploadURL, const std::string& uploadID, const std::string& imageName) {
    return withSuffix(uploadURL, "/images?upload_id=" + queryValue(uploadID) + "&name=" + queryValue(imageName));
}

// Adds no path, so a chunk goes to the same path as a legacy init and is told apart by its query.
NSURL KZZozOzivazUtils::chunkURL(const NSURL& uploadURL, const std::string& uploadID, std::uint64_t offset) {
    return withSuffix(uploadURL, "?upload_id=" + queryValue(uploadID) + "&offset=" + std::to_string(offset));
}

NSURL KZZozOzivazUtils::commitURL(const NSURL& uploadURL, const std::string& uploadID) {
    return withSuffix(uploadURL, "/commit?upload_id=" + queryValue(uploadID));
}

NSURL KZZozOzivazUtils::uploadStatusURL(const NSURL& uploadURL, const std::string& uploadID) {
    return withSuffix(uploadURL, "/upload_status?upload_id=" + queryValue(uploadID));
}

// Unlike the builders above, this keeps just scheme, host and port of the upload URL and sets a
// fixed path.
NSURL KZZozOzivazUtils::cancelNoticeURL(const NSURL& uploadURL, const std::string& uploadID) {
    std::string authority = uploadURL.host();
    // A colon within the host marks an IPv6 address, which needs brackets to keep it apart from
    // the port: ::1 with port 8080 becomes [::1]:8080.
    if (authority.find(':') != std::string::npos) authority = "[" + authority + "]";
    if (uploadURL.port()) authority += ":" + std::to_string(*uploadURL.port());
    return NSURL::URLWithString(uploadURL.scheme() + "://" + authority + "/v1/media_files?upload_id=" + queryValue(uploadID));
}

ValueDictionary KZZozOzivazUtils::cancelNoticeBody(const std::string& reason, const std::string& reasonAPI,
                                                   std::int64_t statusCode) {
    // The reason is sent as an array of one element, while the other two values are sent plain.
    return {{"reason", ValueArray{reason}}, {"reason_api", reasonAPI}, {"reason_http_status_code", statusCode}};
}
