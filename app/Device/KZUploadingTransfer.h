#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/UploadManager/KZUploadProtocol.h"

// What the kinds that end in an upload to the destination share: the upload they run and its class, the
// upload's part of their resume record, the content type they send, the destination's answer, and the
// upload's questions answered for the transfer.
class KZUploadingTransfer : public KZDeviceMediaTransfer, public KZUploadDelegate {
public:
    using KZDeviceMediaTransfer::KZDeviceMediaTransfer;

    // The upload classes a resume record may name.
    static bool isKnownUploadClassName(const std::string& name);

    NSData responseData() const override { return responseData_; }
    std::uint64_t networkTrafficLengthStreamed() const override;
    void transferFailedWithError(const NSErrorPtr& error, int component) override;
    bool uploadShouldRetryFailedPhase(KZUploadProtocol& upload) override;
    NSURL latestUploadURL() override;

protected:
    static constexpr const char* kUploadResumeDataKey = "ResumeDataDictionaryKeyUploadResumeData";
    static constexpr const char* kUploadClassNameKey = "ResumeDataDictionaryKeyUploadClassName";
    static constexpr const char* kContentTypeOverrideKey = "ResumeDataDictionaryContentTypeOverride";

    // Asks the destination for an upload of the source item. Its answer comes on the main thread, where
    // `answered` runs first; then, unless the transfer has ended meanwhile (the answer may come inside
    // doStart, before the transfer is marked running), a refusal fails the transfer and an upload goes to
    // `taken`.
    void requestDestinationUpload(const NSInputStreamPtr& stream, const ValueDictionary& properties,
                                  std::function<void(const std::shared_ptr<KZUploadProtocol>&)> taken,
                                  std::function<void()> answered = {});
    // Asks the upload class of the kept record for the receiver's offset.
    void askUploadResumeOffset(const KZUploadResumeOffsetCompletion& answer) const;
    // Runs the upload in place of the one before: its class is noted and it asks this transfer its questions.
    void keepUpload(const std::shared_ptr<KZUploadProtocol>& upload);
    // Hears the kept upload's progress and state on the main queue.
    void observeUpload();
    // The upload's class, record and content type from a resume record; false when it names another class.
    bool restoreUploadRecord(const Value& record);
    // Told of the upload's progress.
    virtual void uploadProgressChanged() = 0;
    // Told when the upload has finished or failed, before the transfer ends.
    virtual void uploadEnded() {}
    // Told first when the upload failed: true when the transfer goes on another way and does not fail.
    virtual bool goesOnAfterFailedUpload(KZUploadProtocol&) { return false; }

    std::shared_ptr<KZUploadProtocol> upload_;
    std::string uploadClass_;
    Value uploadResumeData_;
    std::optional<std::string> contentTypeOverride_;
    NSData responseData_;

private:
    void uploadStateChanged();
};
