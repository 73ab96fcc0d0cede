#pragma once

// The wireless storage drive as a device: a media-server device whose client is the drive's own
// (WebDAV or its XML API) and whose poller asks the drive every 5 s. Files go to the drive by PUT
// (WebDAV) or as a multipart form (XML API).

#include <memory>
#include <string>

#include "app/Device/KZMediaServerDevice.h"

inline constexpr const char* KZRuzizoDeviceIdentifier = "KZRuzizoDeviceIdentifier";

class KZRuzizoDevice : public KZMediaServerDevice {
public:
    KZRuzizoDevice(std::string serverURL, std::string name, std::string identifier);
    static std::shared_ptr<KZRuzizoDevice> initWithServerURL(std::string serverURL, std::string name, std::string identifier);

    void applicationDidBecomeActive(const NSNotification& notification) override;
    bool canTransferMediaItem(const std::shared_ptr<KZMediaItem>&) const override { return true; }
    bool canRenameMediaItem(const std::shared_ptr<KZMediaItem>&) const override { return false; }
    // Answers at once, on the calling thread, with an upload that its owner queues.
    void uploadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSInputStreamPtr& stream,
                            const ValueDictionary& additionalProperties, UploadHandler handler) override;

    // The name a WebDAV upload of the item gets on the drive.
    static std::string webDAVUploadFileName(const std::shared_ptr<KZMediaItem>& item);
    bool isWebDAV() const;
};
