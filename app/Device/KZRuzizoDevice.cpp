#include "app/Device/KZRuzizoDevice.h"

#include <cctype>

#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZMediaAPIHelper.h"
#include "app/Device/KZMediaAPIPoller.h"
#include "app/Device/KZRuzizoClient.h"
#include "app/UploadManager/KZPOSTRequest.h"
#include "app/UploadManager/KZUpload.h"

namespace {

// Percent-encodes everything but the unreserved characters of URLs.
std::string allReservedEncoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded.push_back(static_cast<char>(c));
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

std::string lastPathComponentOf(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

Value driveUploadPropertyOf(const ValueDictionary& properties, const char* key) {
    auto found = properties.find(key);
    return found == properties.end() ? Value() : found->second;
}

}  // namespace

KZRuzizoDevice::KZRuzizoDevice(std::string serverURL, std::string name, std::string identifier)
    : KZMediaServerDevice(std::move(serverURL), "RuzizoAPI", std::move(name), std::move(identifier), "_http._tcp",
                          KZDeviceType_Ruzizo) {}

std::shared_ptr<KZRuzizoDevice> KZRuzizoDevice::initWithServerURL(std::string serverURL, std::string name,
                                                                 std::string identifier) {
    return make<KZRuzizoDevice>(std::move(serverURL), std::move(name), std::move(identifier));
}

bool KZRuzizoDevice::isWebDAV() const {
    return name().compare(0, 13, "SanDisk Flash") == 0;
}

void KZRuzizoDevice::applicationDidBecomeActive(const NSNotification&) {
    if (state() != KZDeviceState_Connected) return beginAutotransitionIfPossible();
    if (mediaAPIPoller()) mediaAPIPoller()->startPolling();
}

std::string KZRuzizoDevice::webDAVUploadFileName(const std::shared_ptr<KZMediaItem>& item) {
    if (!item) return "";
    const std::string assetName = item->valueForProperty(KZMediaItemPropertyAssetFileName).stringValue();
    if (!assetName.empty()) return assetName;
    const auto format = KZMediaAPIHelper::hubFileFormatForKZContainerFileType(item->containerFileType());
    const std::string extension = format && !format->empty() ? *format : "mp4";
    return lastPathComponentOf(item->valueForProperty(KZMediaItemPropertyTitle).stringValue()) + "." + extension;
}

void KZRuzizoDevice::uploadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSInputStreamPtr& stream,
                                        const ValueDictionary& additionalProperties, UploadHandler handler) {
    const NSURL uploadURL = resolvedUploadURL();
    const std::string contentTypeOverride = driveUploadPropertyOf(additionalProperties, KZDeviceUploadPropertyContentType).stringValue();
    KZPOSTRequestPtr request;
    if (isWebDAV()) {
        const std::string base = uploadURL.absoluteString();
        const std::string slash = !base.empty() && base.back() == '/' ? "" : "/";
        request = KZPOSTRequest::initWithRemoteURL(NSURL::URLWithString(base + slash + "files/" +
                                                                        allReservedEncoded(webDAVUploadFileName(item))));
        request->postRequest().setHTTPMethod("PUT");
        // The file's bytes alone: no boundaries, no part headers.
        request->setShouldSendBodyPartPrefix(false);
        request->setShouldSendBodyPartSuffix(false);
    } else {
        request = KZPOSTRequest::initWithRemoteURL(uploadURL);
        request->addRequestHeader("Rezari-Api-Version", "1.0");
    }
    if (stream) {
        // A stream of open length: its owner tells the length, type and name when it knows them.
        const std::string type = contentTypeOverride.empty()
                                     ? "multipart/form-data; boundary=0xKhTmLbOuNdArY-" + KZUniqueIdentifier::generateUUID()
                                     : contentTypeOverride;
        request->addInputStream(stream, std::nullopt, type, "file", KZInputStreamUnknownLength);
    } else if (item) {
        const Value override = driveUploadPropertyOf(additionalProperties, KZDeviceUploadPropertyFilePathOverride);
        const std::string text = override.stringValue();
        const std::string path = !override                     ? item->assetURL().path()
                                 : text.compare(0, 5, "file:") == 0 ? NSURL::URLWithString(text).path()
                                                                    : text;
        const std::optional<std::string> type =
            contentTypeOverride.empty() ? KZMediaAPIHelper::hubMimeTypeForKZContainerFileType(2) : contentTypeOverride;
        request->addFile(path, std::nullopt, type, "file");
    }
    auto upload = KZUpload::initWithName(lastPathComponentOf(item ? item->valueForProperty(KZMediaItemPropertyTitle).stringValue() : ""),
                                         request);
    if (handler) handler(upload, nullptr);
}
