/*
 * Models each step of the upload as an object over a common phase base, made by a static factory
 * that returns a shared_ptr. A step supplies its request through postRequest and learns the
 * outcome through one of three hooks: a finished request, a bad response, or a request that could
 * not be made. The handlers given to the factory carry that outcome back to the caller. The upload
 * ID links the steps: init passes it to its success handler, and the thumbnail, chunk and commit
 * steps take it as input, so init has to come first.
 */
#pragma once

// The four step requests of a chunked upload: init, thumbnail, chunk and commit, each with its
// request format, its failure rules and its handlers.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/UploadManager/KZZozOzivazBodies.h"
#include "app/UploadManager/KZZozOzivazFailureRules.h"
#include "app/UploadManager/KZZozOzivazPhase.h"

using KZZozOzivazFailureHandler = std::function<void(const NSErrorPtr&)>;

// Takes no upload ID, since its success handler is where the ID first appears. The ID is handled
// as text from here on, even when a receiver numbers its uploads.
class KZZozOzivazPhaseInit : public KZZozOzivazPhase {
public:
    using SuccessHandler = std::function<void(const std::string& uploadID)>;
    static std::shared_ptr<KZZozOzivazPhaseInit> initWithMediaItem(
        std::shared_ptr<KZMediaItem> mediaItem, KZDevicePtr destinationDevice, std::string name,
        DispatchQueuePtr notificationDispatchQueue, bool isMultiPart, std::uint64_t expectedSize,
        ValueDictionary additionalProperties, KZZozOzivazFailureHandler failureHandler, SuccessHandler successHandler,
        ProgressChangeHandler progressChangeHandler);

private:
    using KZZozOzivazPhase::KZZozOzivazPhase;
    // The error is a reference to a pointer, so an override can give back a reason beside the
    // returned request. Failing to build a request is a different case from a refusal by the
    // receiver, and it has its own hook below.
    KZPOSTRequestPtr postRequest(NSErrorPtr& error) override;
    // The response is optional because a request can fail without an HTTP answer, so test it
    // before reading it. The body comes both raw and parsed; look at jsonError before relying on
    // json, as an error page need not be JSON.
    void requestFailedWithBadResponse(const std::optional<NSHTTPURLResponse>& response, std::int32_t status,
                                      const NSData& data, const Value& json, const NSErrorPtr& jsonError) override;
    void requestFinishedWithResponse(const std::optional<NSHTTPURLResponse>& response, const NSData& data,
                                     const Value& json, const NSErrorPtr& jsonError) override;
    void requestCouldNotBeMade(const NSErrorPtr& error) override;

    KZZozOzivazFailureHandler failureHandler_;
    SuccessHandler successHandler_;
    // Shared ownership keeps the item alive for as long as the step exists, even if the caller
    // lets go of it.
    std::shared_ptr<KZMediaItem> mediaItem_;
    bool isMultiPart_ = false;
    // 64 bits wide, because a video can exceed the 4294967295 bytes that 32 bits can count.
    std::uint64_t expectedSize_ = 0;
    ValueDictionary additionalProperties_;
    // Belongs to this one step object, so what is noted here stays apart from the histories of the
    // thumbnail, chunk and commit steps.
    KZZozOzivazFailureHistory history_;
};

// The failure handler takes a bool beside the error, so a KZZozOzivazFailureHandler, which accepts
// the error alone, does not convert to it. The success handler takes nothing, as this step yields
// no value that a later step needs.
class KZZozOzivazPhaseUploadThumbnail : public KZZozOzivazPhase {
public:
    using FailureHandler = std::function<void(const NSErrorPtr&, bool)>;
    using SuccessHandler = std::function<void()>;
    static std::shared_ptr<KZZozOzivazPhaseUploadThumbnail> initWithUploadID(
        std::string uploadID, NSData imageData, std::string imageFileName, KZDevicePtr destinationDevice,
        std::string name, DispatchQueuePtr notificationDispatchQueue, FailureHandler failureHandler,
        SuccessHandler successHandler, ProgressChangeHandler progressChangeHandler);

private:
    using KZZozOzivazPhase::KZZozOzivazPhase;
    KZPOSTRequestPtr postRequest(NSErrorPtr& error) override;
    void requestFailedWithBadResponse(const std::optional<NSHTTPURLResponse>& response, std::int32_t status,
                                      const NSData& data, const Value& json, const NSErrorPtr& jsonError) override;
    void requestFinishedWithResponse(const std::optional<NSHTTPURLResponse>& response, const NSData& data,
                                     const Value& json, const NSErrorPtr& jsonError) override;
    void requestCouldNotBeMade(const NSErrorPtr& error) override;

    std::string uploadID_;
    // The factory takes the image by value, but the step holds it behind a shared pointer to
    // const, so the bytes can be handed on without another copy and cannot be altered through this
    // pointer.
    std::shared_ptr<const NSData> imageData_;
    std::string imageFileName_;
    FailureHandler failureHandler_;
    SuccessHandler successHandler_;
    KZZozOzivazFailureHistory history_;
};

// Carries one piece of the file. Data and offset are fixed at creation, so a file sent in several
// pieces needs one such object per piece: with pieces of 1000 bytes, the third is created with
// offset 2000.
class KZZozOzivazPhaseChunkUpload : public KZZozOzivazPhase {
public:
    using SuccessHandler = std::function<void()>;
    using InvalidOffsetHandler = std::function<void(std::uint64_t offset)>;
    static std::shared_ptr<KZZozOzivazPhaseChunkUpload> initWithUploadID(
        std::string uploadID, std::shared_ptr<const NSData> chunkData, std::uint64_t chunkOffset,
        KZDevicePtr destinationDevice, std::string name, DispatchQueuePtr notificationDispatchQueue,
        InvalidOffsetHandler invalidOffsetHandler, KZZozOzivazFailureHandler failureHandler,
        SuccessHandler successHandler, ProgressChangeHandler progressChangeHandler);

private:
    using KZZozOzivazPhase::KZZozOzivazPhase;
    KZPOSTRequestPtr postRequest(NSErrorPtr& error) override;
    void requestFailedWithBadResponse(const std::optional<NSHTTPURLResponse>& response, std::int32_t status,
                                      const NSData& data, const Value& json, const NSErrorPtr& jsonError) override;
    void requestFinishedWithResponse(const std::optional<NSHTTPURLResponse>& response, const NSData& data,
                                     const Value& json, const NSErrorPtr& jsonError) override;
    void requestCouldNotBeMade(const NSErrorPtr& error) override;
    // Asks the receiver's upload status before the decision on a refusal that gave no offset is applied.
    void askReceiverOffset(const KZZozOzivazFailureDecision& decision);
    // Separate from the response hook because a decision may have to wait: when a refusal gave no
    // offset, it is applied after the receiver's status has been asked.
    void applyChunkDecision(const KZZozOzivazFailureDecision& decision);

    std::string uploadID_;
    // Shared with the caller instead of copied, which matters for large pieces; const, so the step
    // cannot alter bytes that the caller may still use.
    std::shared_ptr<const NSData> chunkData_;
    std::uint64_t chunkOffset_ = 0;
    KZZozOzivazFailureHandler failureHandler_;
    SuccessHandler successHandler_;
    // A third outcome beside success and failure. It carries a byte position instead of an error,
    // so the caller can go on from there without treating the upload as failed.
    InvalidOffsetHandler invalidOffsetHandler_;
    KZZozOzivazFailureHistory history_;
};

// Its success handler receives the receiver's answer as raw bytes, which leaves the reading of
// them to the caller.
class KZZozOzivazPhaseCommit : public KZZozOzivazPhase {
public:
    using SuccessHandler = std::function<void(const NSData& answer)>;
    // Gathers the request's values into one factory argument. lastOffset and bytesTotal have the
    // same type, so a positional initialiser with the two swapped still compiles; assign them by
    // name.
    struct Fields {
        std::string uploadID;
        std::shared_ptr<KZMediaItem> mediaItem;
        std::uint64_t lastOffset = 0;
        std::uint64_t bytesTotal = 0;
        std::uint32_t checksum = 0;
        std::int32_t uploadMode = 0;
        ValueDictionary additionalProperties;
        // Optional, so that having no override can be told from an override that is empty text.
        std::optional<std::string> contentTypeOverride;
    };
    static std::shared_ptr<KZZozOzivazPhaseCommit> initWithUploadID(Fields fields, KZDevicePtr destinationDevice,
                                                                    std::string name, DispatchQueuePtr notificationDispatchQueue,
                                                                    KZZozOzivazFailureHandler failureHandler,
                                                                    SuccessHandler successHandler,
                                                                    ProgressChangeHandler progressChangeHandler);
    // What a transcoding source delivers in place of the item's file, when the bytes sent are transcoded.
    static std::optional<KZZozOzivazDelivery> transcodedDelivery(const KZMediaItem& item, const KZDevicePtr& destination);

private:
    using KZZozOzivazPhase::KZZozOzivazPhase;
    KZPOSTRequestPtr postRequest(NSErrorPtr& error) override;
    void requestFailedWithBadResponse(const std::optional<NSHTTPURLResponse>& response, std::int32_t status,
                                      const NSData& data, const Value& json, const NSErrorPtr& jsonError) override;
    void requestFinishedWithResponse(const std::optional<NSHTTPURLResponse>& response, const NSData& data,
                                     const Value& json, const NSErrorPtr& jsonError) override;
    void requestCouldNotBeMade(const NSErrorPtr& error) override;

    Fields fields_;
    KZZozOzivazFailureHandler failureHandler_;
    SuccessHandler successHandler_;
    KZZozOzivazFailureHistory history_;
};
