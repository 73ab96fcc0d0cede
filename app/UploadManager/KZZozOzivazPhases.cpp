/*
 * Supplies the step-specific halves of the four upload steps: how each builds its POST request and
 * what each makes of the answer. A factory only fills the fields; the base class then calls
 * postRequest when it sends, and one of the two answer methods when the receiver has replied.
 * Failure statuses go through KZZozOzivazFailureRules together with the step's own history_, and
 * the resulting decision either schedules a retry or ends the step. Steps end through
 * endWithState, which sets the state before running the handler, except when no request could be
 * made. The chunk step adds a third outcome, a corrected offset.
 */
#include "app/UploadManager/KZZozOzivazPhases.h"

#include "app/Device/KZMediaAPIClient.h"
#include "app/MediaSupport/KZAVMediaUtils.h"
#include "app/UploadManager/KZZozOzivazUploadStatus.h"
#include "app/UploadManager/KZZozOzivazUtils.h"
#include "platform/foundation/json.h"

namespace {

// Also sent with the legacy init, whose body is empty.
const char* const kJSONContentType = "application/json;charset=UTF-8";
const char* const kPhaseOctetStream = "application/octet-stream";

// The JSON text of a body, or none with the error when the body cannot be written as JSON.
std::shared_ptr<const NSData> jsonBody(const ValueDictionary& body, NSErrorPtr& error) {
    // A dictionary that can be written gives at least "{}", so an empty text can only mean
    // failure.
    const std::string text = NSJSONSerialization::stringWithJSONObject(Value(body), false, &error);
    if (text.empty()) {
        // Keeps the serialiser's own error if it set one, and otherwise fills one in, so that a
        // null result always comes with an error for the failure handler.
        if (!error) error = KZZozOzivazFailureRules::error("The request body cannot be written as JSON.", 0);
        return nullptr;
    }
    return std::make_shared<const NSData>(text.begin(), text.end());
}

// Applies a failure decision that retries or fails; the chunk step handles its offset corrections itself.
template <class Fail>
void applyDecision(const KZZozOzivazFailureDecision& decision, const std::function<void(double)>& retry, Fail fail) {
    // Whatever is not a retry ends up in fail, including CorrectOffset. A caller whose step can
    // get that action must therefore take it out first, as applyChunkDecision does.
    if (decision.action == KZZozOzivazFailureDecision::Action::Retry) {
        retry(decision.retryDelay);
    } else {
        fail(decision.error);
    }
}

}  // namespace

// Init.

std::shared_ptr<KZZozOzivazPhaseInit> KZZozOzivazPhaseInit::initWithMediaItem(
    std::shared_ptr<KZMediaItem> mediaItem, KZDevicePtr destinationDevice, std::string name,
    DispatchQueuePtr notificationDispatchQueue, bool isMultiPart, std::uint64_t expectedSize,
    ValueDictionary additionalProperties, KZZozOzivazFailureHandler failureHandler, SuccessHandler successHandler,
    ProgressChangeHandler progressChangeHandler) {
    // Nothing is sent here. The fields have to be complete before start(), because postRequest
    // reads them to build the URL and the body.
    auto phase = std::shared_ptr<KZZozOzivazPhaseInit>(
        new KZZozOzivazPhaseInit(std::move(destinationDevice), std::move(name), std::move(notificationDispatchQueue)));
    phase->mediaItem_ = std::move(mediaItem);
    phase->isMultiPart_ = isMultiPart;
    phase->expectedSize_ = expectedSize;
    phase->additionalProperties_ = std::move(additionalProperties);
    phase->failureHandler_ = std::move(failureHandler);
    phase->successHandler_ = std::move(successHandler);
    phase->setProgressChangeHandler(std::move(progressChangeHandler));
    return phase;
}

KZPOSTRequestPtr KZZozOzivazPhaseInit::postRequest(NSErrorPtr& error) {
    // Looked up when the request is built and not when the step is created, so the cloud
    // environment at sending time decides the form.
    const bool legacy = !KZZozOzivazUtils::isUploadToCloudPostAlphaEnv();
    const NSURL url = KZZozOzivazUtils::initURL(uploadURL(), isMultiPart_, legacy);
    // The legacy request ends here with a null body: file name, expected size and additional
    // properties are not sent, and there is no JSON that could fail.
    if (legacy) return makeRequest(url, nullptr, kJSONContentType);
    const std::string fileName = KZZozOzivazUtils::uploadFileNameForMediaItem(*mediaItem_);
    auto body = jsonBody(KZZozOzivazBodies::initBody(*mediaItem_, fileName, expectedSize_, additionalProperties_), error);
    // The error set by jsonBody goes back to the base, which marks the step failed and calls
    // requestCouldNotBeMade.
    if (!body) return nullptr;
    return makeRequest(url, std::move(body), kJSONContentType);
}

void KZZozOzivazPhaseInit::requestFailedWithBadResponse(const std::optional<NSHTTPURLResponse>& response,
                                                        std::int32_t status, const NSData&, const Value&,
                                                        const NSErrorPtr&) {
    // history_ lives as long as the step and carries earlier failures from attempt to attempt.
    // That is how a third 500 in a row can fail the step while 500, 502, 500, 502 keeps it going.
    auto decision = KZZozOzivazFailureRules::decide(KZZozOzivazStep::Init, history_, status, retryAfterHeader(response));
    // The lambdas capture this and the error by reference. That holds because applyDecision calls
    // one of them before it returns, and the report must likewise run within endWithState.
    applyDecision(decision, [this](double delay) { retryAfter(delay); }, [this](const NSErrorPtr& error) {
        endWithState(KZZozOzivazPhaseStateFailed, [&] { failureHandler_(error); });
    });
}

void KZZozOzivazPhaseInit::requestFinishedWithResponse(const std::optional<NSHTTPURLResponse>&, const NSData& data,
                                                       const Value&, const NSErrorPtr&) {
    const auto uploadID = KZZozOzivazUtils::uploadIDFromResponseData(data);
    // A success status alone is not enough, since the later steps need the ID in their URLs. A 200
    // with "{}" therefore fails the step at once, without a retry.
    if (!uploadID || uploadID->empty()) {
        endWithState(KZZozOzivazPhaseStateFailed, [&] { failureHandler_(KZZozOzivazFailureRules::missingUploadIDError()); });
        return;
    }
    endWithState(KZZozOzivazPhaseStateSucceeded, [&] { successHandler_(*uploadID); });
}

// Calls the handler directly because the state is already failed at this point; endWithState is
// for steps whose request was sent.
void KZZozOzivazPhaseInit::requestCouldNotBeMade(const NSErrorPtr& error) { failureHandler_(error); }

// Thumbnail.

std::shared_ptr<KZZozOzivazPhaseUploadThumbnail> KZZozOzivazPhaseUploadThumbnail::initWithUploadID(
    std::string uploadID, NSData imageData, std::string imageFileName, KZDevicePtr destinationDevice, std::string name,
    DispatchQueuePtr notificationDispatchQueue, FailureHandler failureHandler, SuccessHandler successHandler,
    ProgressChangeHandler progressChangeHandler) {
    auto phase = std::shared_ptr<KZZozOzivazPhaseUploadThumbnail>(new KZZozOzivazPhaseUploadThumbnail(
        std::move(destinationDevice), std::move(name), std::move(notificationDispatchQueue)));
    phase->uploadID_ = std::move(uploadID);
    // The image is moved into a shared buffer once, and requests then share it instead of copying
    // the bytes.
    phase->imageData_ = std::make_shared<const NSData>(std::move(imageData));
    phase->imageFileName_ = std::move(imageFileName);
    phase->failureHandler_ = std::move(failureHandler);
    phase->successHandler_ = std::move(successHandler);
    phase->setProgressChangeHandler(std::move(progressChangeHandler));
    return phase;
}

// The error stays untouched: the body is raw bytes, so nothing here can fail to serialise.
KZPOSTRequestPtr KZZozOzivazPhaseUploadThumbnail::postRequest(NSErrorPtr&) {
    return makeRequest(KZZozOzivazUtils::thumbnailURL(uploadURL(), uploadID_, imageFileName_), imageData_, kPhaseOctetStream);
}

void KZZozOzivazPhaseUploadThumbnail::requestFailedWithBadResponse(const std::optional<NSHTTPURLResponse>& response,
                                                                   std::int32_t status, const NSData&, const Value&,
                                                                   const NSErrorPtr&) {
    auto decision =
        KZZozOzivazFailureRules::decide(KZZozOzivazStep::Thumbnail, history_, status, retryAfterHeader(response));
    applyDecision(decision, [this](double delay) { retryAfter(delay); }, [this](const NSErrorPtr& error) {
        // The second argument is false here and in requestCouldNotBeMade, so it does not tell the
        // two failure paths apart.
        endWithState(KZZozOzivazPhaseStateFailed, [&] { failureHandler_(error, false); });
    });
}

void KZZozOzivazPhaseUploadThumbnail::requestFinishedWithResponse(const std::optional<NSHTTPURLResponse>&,
                                                                  const NSData&, const Value&, const NSErrorPtr&) {
    // The answer's body is not looked at; a success status is all this step needs.
    endWithState(KZZozOzivazPhaseStateSucceeded, [&] { successHandler_(); });
}

void KZZozOzivazPhaseUploadThumbnail::requestCouldNotBeMade(const NSErrorPtr& error) { failureHandler_(error, false); }

// Chunk.

std::shared_ptr<KZZozOzivazPhaseChunkUpload> KZZozOzivazPhaseChunkUpload::initWithUploadID(
    std::string uploadID, std::shared_ptr<const NSData> chunkData, std::uint64_t chunkOffset, KZDevicePtr destinationDevice,
    std::string name, DispatchQueuePtr notificationDispatchQueue, InvalidOffsetHandler invalidOffsetHandler,
    KZZozOzivazFailureHandler failureHandler, SuccessHandler successHandler, ProgressChangeHandler progressChangeHandler) {
    auto phase = std::shared_ptr<KZZozOzivazPhaseChunkUpload>(
        new KZZozOzivazPhaseChunkUpload(std::move(destinationDevice), std::move(name), std::move(notificationDispatchQueue)));
    phase->uploadID_ = std::move(uploadID);
    // Shares the caller's buffer without a copy. The step's share lasts until the chunk is
    // accepted or the step is destroyed, so a chunk that failed can still be sent again.
    phase->chunkData_ = std::move(chunkData);
    phase->chunkOffset_ = chunkOffset;
    phase->invalidOffsetHandler_ = std::move(invalidOffsetHandler);
    phase->failureHandler_ = std::move(failureHandler);
    phase->successHandler_ = std::move(successHandler);
    phase->setProgressChangeHandler(std::move(progressChangeHandler));
    return phase;
}

KZPOSTRequestPtr KZZozOzivazPhaseChunkUpload::postRequest(NSErrorPtr&) {
    // The offset goes into the URL, and the same value is later compared with the offset named by
    // the receiver, so both must describe the start of chunkData_.
    return makeRequest(KZZozOzivazUtils::chunkURL(uploadURL(), uploadID_, chunkOffset_),
                       chunkData_, kPhaseOctetStream);
}

void KZZozOzivazPhaseChunkUpload::requestFailedWithBadResponse(const std::optional<NSHTTPURLResponse>& response,
                                                               std::int32_t status, const NSData&, const Value& json,
                                                               const NSErrorPtr&) {
    const auto answerOffset = KZZozOzivazFailureRules::answerOffset(json);
    // Decided before the status question below, so this failure is counted in history_ whatever
    // the receiver then says about its offset. For a chunk at 100, an answer naming 40 gives a
    // correction to 40.
    auto decision = KZZozOzivazFailureRules::decide(KZZozOzivazStep::Chunk, history_, status, retryAfterHeader(response),
                                                    answerOffset, chunkOffset_);
    // A refusal that names no offset (a receiver whose errors are plain text) may come from a receiver
    // that holds more than this chunk's offset: an earlier request for these bytes was taken after its
    // answer was lost, or after the upload was stopped. Its upload status tells where to go on.
    if (status == 400 && !answerOffset) {
        askReceiverOffset(decision);
        return;
    }
    applyChunkDecision(decision);
}

void KZZozOzivazPhaseChunkUpload::askReceiverOffset(const KZZozOzivazFailureDecision& decision) {
    // Weak, so that an open question does not keep the step and its chunk bytes alive after the
    // upload has dropped it.
    std::weak_ptr<KZZozOzivazPhaseChunkUpload> weak = std::static_pointer_cast<KZZozOzivazPhaseChunkUpload>(shared_from_this());
    // Taken before asking. The step stays in the running state while the question is open, so it
    // can be paused or cancelled in the meantime.
    const std::uint64_t attempt = currentAttempt();
    KZZozOzivazUploadStatus::askHeldOffset(
        uploadURL(), uploadID_, destinationDevice(), notificationDispatchQueue(),
        [weak, attempt, decision](std::optional<std::uint64_t> held) {
            auto self = weak.lock();
            if (!self) return;
            // The check of the attempt and the action that follows must be one unit; otherwise a
            // cancel could slip in between. The mutex is recursive, so the methods called under it
            // may lock it again.
            std::lock_guard lock(self->mutex_);
            // A pause followed by a resume leaves the step running but with a higher attempt
            // number, so the state alone would not reveal that this answer is outdated.
            if (!self->isCurrentAttempt(attempt)) return;
            // For a chunk at 100, a held offset of 200 ends the step and reports 200. A held
            // offset of 100, or no offset at all, explains nothing about the refusal, so the
            // decision made earlier applies.
            if (held && *held != self->chunkOffset_) {
                self->endWithState(KZZozOzivazPhaseStateFailed, [&] { self->invalidOffsetHandler_(*held); });
                return;
            }
            self->applyChunkDecision(decision);
        });
}

void KZZozOzivazPhaseChunkUpload::applyChunkDecision(const KZZozOzivazFailureDecision& decision) {
    if (decision.action == KZZozOzivazFailureDecision::Action::CorrectOffset) {
        // The step counts as failed because its chunk was not accepted as sent, but the offset
        // handler is called in place of the failure handler, so the upload can continue from
        // decision.offset.
        endWithState(KZZozOzivazPhaseStateFailed, [&] { invalidOffsetHandler_(decision.offset); });
        return;
    }
    applyDecision(decision, [this](double delay) { retryAfter(delay); }, [this](const NSErrorPtr& error) {
        endWithState(KZZozOzivazPhaseStateFailed, [&] { failureHandler_(error); });
    });
}

void KZZozOzivazPhaseChunkUpload::requestFinishedWithResponse(const std::optional<NSHTTPURLResponse>&, const NSData&,
                                                              const Value&, const NSErrorPtr&) {
    // An accepted chunk is never sent again: its bytes go back to the upload before it reads the next one.
    chunkData_.reset();
    // From the succeeded state start() does nothing, so postRequest is not reached again with the
    // buffer that was just released.
    endWithState(KZZozOzivazPhaseStateSucceeded, [&] { successHandler_(); });
}

void KZZozOzivazPhaseChunkUpload::requestCouldNotBeMade(const NSErrorPtr& error) { failureHandler_(error); }

// Commit.

std::shared_ptr<KZZozOzivazPhaseCommit> KZZozOzivazPhaseCommit::initWithUploadID(
    Fields fields, KZDevicePtr destinationDevice, std::string name, DispatchQueuePtr notificationDispatchQueue,
    KZZozOzivazFailureHandler failureHandler, SuccessHandler successHandler, ProgressChangeHandler progressChangeHandler) {
    auto phase = std::shared_ptr<KZZozOzivazPhaseCommit>(
        new KZZozOzivazPhaseCommit(std::move(destinationDevice), std::move(name), std::move(notificationDispatchQueue)));
    // Taken as a whole; the media item must be set, because postRequest dereferences it without a
    // check.
    phase->fields_ = std::move(fields);
    phase->failureHandler_ = std::move(failureHandler);
    phase->successHandler_ = std::move(successHandler);
    phase->setProgressChangeHandler(std::move(progressChangeHandler));
    return phase;
}

// Describes the converted form of an item that will arrive in another format than its own, or
// gives none when the item's own format applies.
std::optional<KZZozOzivazDelivery> KZZozOzivazPhaseCommit::transcodedDelivery(const KZMediaItem& item,
                                                                              const KZDevicePtr& destination) {
    const KZDevicePtr source = item.device();
    // An item without a device gets type 0, which matches neither bit below, so it never has a
    // delivery.
    const unsigned sourceType = source ? source->type() : 0;
    const bool fromServerOrCloud = (sourceType & 2u) != 0 || (sourceType & 4u) != 0;
    // A missing destination counts as not being a cloud.
    const bool toCloud = destination && (destination->type() & 4u) != 0;
    // Three conditions must hold together. A source of type 2 and a destination of type 1 give a
    // delivery if playback is not supported; with a destination of type 4, or with a playable
    // item, there is none. The playback check runs only if the first two have passed.
    if (!fromServerOrCloud || toCloud || KZAVMediaUtils::isPlaybackSupportedForMediaItem(item, 1)) return std::nullopt;
    KZZozOzivazDelivery delivery;
    std::string urlParams;
    // The call also fills URL parameters, which are dropped here; only the container and the two
    // codecs go into the commit.
    KZMediaAPIClient::setupTranscodingParamsForMediaItem(item, urlParams, delivery.containerFileType, delivery.videoCodec,
                                                         delivery.audioCodec);
    return delivery;
}

KZPOSTRequestPtr KZZozOzivazPhaseCommit::postRequest(NSErrorPtr& error) {
    KZZozOzivazCommitFields commit;
    commit.fileName = KZZozOzivazUtils::uploadFileNameForMediaItem(*fields_.mediaItem);
    commit.checksum = fields_.checksum;
    // The size sent is the offset reached by the upload, not a size read from the media item.
    commit.fileSize = fields_.lastOffset;
    commit.contentTypeOverride = fields_.contentTypeOverride;
    commit.delivery = transcodedDelivery(*fields_.mediaItem, destinationDevice());
    // The additional commit fields and the item's own properties are written into one JSON body;
    // if that fails, the step ends without contacting the receiver.
    auto body = jsonBody(KZZozOzivazBodies::commitBody(*fields_.mediaItem, commit), error);
    if (!body) return nullptr;
    return makeRequest(KZZozOzivazUtils::commitURL(uploadURL(), fields_.uploadID), std::move(body), kJSONContentType);
}

void KZZozOzivazPhaseCommit::requestFailedWithBadResponse(const std::optional<NSHTTPURLResponse>& response,
                                                          std::int32_t status, const NSData&, const Value&,
                                                          const NSErrorPtr&) {
    auto decision = KZZozOzivazFailureRules::decide(KZZozOzivazStep::Commit, history_, status, retryAfterHeader(response));
    // There is no offset to correct in this step: a decision either sends the same commit again
    // later or ends the step with the error.
    applyDecision(decision, [this](double delay) { retryAfter(delay); }, [this](const NSErrorPtr& error) {
        endWithState(KZZozOzivazPhaseStateFailed, [&] { failureHandler_(error); });
    });
}

void KZZozOzivazPhaseCommit::requestFinishedWithResponse(const std::optional<NSHTTPURLResponse>&, const NSData& data,
                                                         const Value&, const NSErrorPtr&) {
    // Hands on the raw bytes, which may be empty; making sense of them is left to the success
    // handler.
    endWithState(KZZozOzivazPhaseStateSucceeded, [&] { successHandler_(data); });
}

void KZZozOzivazPhaseCommit::requestCouldNotBeMade(const NSErrorPtr& error) { failureHandler_(error); }
