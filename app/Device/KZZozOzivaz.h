#pragma once

// An upload of a media item to a device: from the item's file, a given file, or a stream (new, or
// resumed from resume data at an offset). This shell keeps what it was made with; the upload plumbing
// moves the bytes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/Device/KZDevice.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

class KZZozOzivaz : public NSObject {
public:
    // How the upload was made.
    enum class Source { ItemFile, GivenFile, Stream, ResumedStream };

    static std::shared_ptr<KZZozOzivaz> initWithMediaItem(std::shared_ptr<KZMediaItem> item, std::string contentType,
                                                          NSURL uploadURL, KZDevicePtr toDevice) {
        return make(Source::ItemFile, std::move(item), std::move(contentType), std::move(uploadURL), std::move(toDevice));
    }
    static std::shared_ptr<KZZozOzivaz> initWithMediaItemFileURL(std::shared_ptr<KZMediaItem> item, std::string contentType,
                                                                 NSURL fileURL, NSURL uploadURL, KZDevicePtr toDevice) {
        auto upload = make(Source::GivenFile, std::move(item), std::move(contentType), std::move(uploadURL), std::move(toDevice));
        upload->fileURL_ = std::move(fileURL);
        return upload;
    }
    static std::shared_ptr<KZZozOzivaz> initWithMediaItemInputStream(std::shared_ptr<KZMediaItem> item,
                                                                     std::string contentType, NSURL uploadURL,
                                                                     KZDevicePtr toDevice) {
        return make(Source::Stream, std::move(item), std::move(contentType), std::move(uploadURL), std::move(toDevice));
    }
    static std::shared_ptr<KZZozOzivaz> initWithMediaItemResumeData(std::shared_ptr<KZMediaItem> item, std::string contentType,
                                                                    Value resumeData, std::uint64_t startOffset,
                                                                    KZDevicePtr toDevice) {
        auto upload = make(Source::ResumedStream, std::move(item), std::move(contentType), NSURL(), std::move(toDevice));
        upload->resumeData_ = std::move(resumeData);
        upload->startOffset_ = startOffset;
        return upload;
    }

    Source source() const { return source_; }
    const std::shared_ptr<KZMediaItem>& mediaItem() const { return item_; }
    const std::string& contentType() const { return contentType_; }
    const NSURL& uploadURL() const { return uploadURL_; }
    const NSURL& fileURL() const { return fileURL_; }
    const Value& resumeData() const { return resumeData_; }
    std::uint64_t startOffset() const { return startOffset_; }
    const KZDevicePtr& toDevice() const { return toDevice_; }
    const ValueDictionary& additionalProperties() const { return additionalProperties_; }
    void setAdditionalProperties(ValueDictionary properties) { additionalProperties_ = std::move(properties); }

private:
    static std::shared_ptr<KZZozOzivaz> make(Source source, std::shared_ptr<KZMediaItem> item, std::string contentType,
                                             NSURL uploadURL, KZDevicePtr toDevice) {
        auto upload = std::make_shared<KZZozOzivaz>();
        upload->source_ = source;
        upload->item_ = std::move(item);
        upload->contentType_ = std::move(contentType);
        upload->uploadURL_ = std::move(uploadURL);
        upload->toDevice_ = std::move(toDevice);
        return upload;
    }

    Source source_ = Source::ItemFile;
    std::shared_ptr<KZMediaItem> item_;
    std::string contentType_;
    NSURL uploadURL_;
    NSURL fileURL_;
    Value resumeData_;
    std::uint64_t startOffset_ = 0;
    KZDevicePtr toDevice_;
    ValueDictionary additionalProperties_;
};
