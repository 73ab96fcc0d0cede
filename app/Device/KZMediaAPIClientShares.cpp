// Share endpoints: sharing with recipients and withdrawing shares, share links and their tokens, items
// shared to the user (leave, mark viewed, copy, block senders), the senders list, the share policy and
// referrals.

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "app/Device/KZAuthHelper.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZHubDevice.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZMediaAPIClientResults.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_log.h"

namespace {

constexpr int kShareSendersTimeout = 15;
constexpr int kReferralTimeout = 15;

NSErrorPtr malformedAnswerError() {
    return mediaAPIError(KZMediaAPIClientErrorDomain, -1, "Malformed API response");
}

// A failure status the answer's body does not already report.
NSErrorPtr shareStatusError(int status, const NSData& body) {
    return status >= 400 ? mediaAPIError("", status, mediaAPIBodyText(body)) : nullptr;
}

ValueArray shareIdentifiers(const std::vector<std::string>& identifiers) {
    return ValueArray(identifiers.begin(), identifiers.end());
}

}  // namespace

std::optional<NSData> KZMediaAPIClient::serializeShareDataForRecipients(const ValueArray& recipients,
                                                                        const std::optional<std::string>& note,
                                                                        unsigned groupIndex, unsigned groupCount,
                                                                        NSErrorPtr* error) {
    ValueDictionary body{{"recipients", recipients}};
    if (groupCount > 1) {
        body["group_index"] = groupIndex;
        body["group_count"] = groupCount;
    }
    if (note) body["note"] = *note;
    NSErrorPtr failure;
    std::string text = NSJSONSerialization::stringWithJSONObject(Value(body), false, &failure);
    if (text.empty()) {
        if (error) *error = failure ? failure : mediaAPIError(NSCocoaErrorDomain, 3840, "The share cannot be written as JSON.");
        return std::nullopt;
    }
    return NSData(text.begin(), text.end());
}

Value KZMediaAPIClient::parseShareResponse(const NSData& body, NSErrorPtr* error) {
    NSErrorPtr parseError;
    Value answer = NSJSONSerialization::JSONObjectWithData(body, &parseError);
    if (parseError) {
        if (error) *error = parseError;
        return answer;
    }
    if (answer.isDictionary() && answer["type"] == Value("error") && error) {
        *error = mediaAPIError(KZMediaAPIClientErrorDomain, -1, answer.description());
    }
    return answer;
}

std::string KZMediaAPIClient::shareNetworkText(int network) {
    switch (network) {
        case KZCloudShareNetworkFacebook: return "facebook";
        case KZCloudShareNetworkTwitter: return "twitter";
        case KZCloudShareNetworkSMS:
        case KZCloudShareNetworkLink: return "public";
        default: return "";
    }
}

NSMutableURLRequest KZMediaAPIClient::createRequestWithPath(const std::string& path, const std::string& method,
                                                            const std::optional<NSData>& body) const {
    NSMutableURLRequest request(constructAPIRequestURL(path));
    request.setValueForHTTPHeaderField(method == "DELETE" ? "application/json, */*" : "application/json", "Accept");
    request.setValueForHTTPHeaderField("application/json", "Content-Type");
    request.setHTTPMethod(method);
    applyHeadersToRequest(request, hubDevice());
    if (body) request.setHTTPBody(*body);
    return request;
}

void KZMediaAPIClient::sendGenericShareRequestWithPath(const std::string& path, const std::string& method,
                                                       const ValueArray& recipients, const std::optional<std::string>& note,
                                                       unsigned groupIndex, unsigned groupCount, bool parseAsShare,
                                                       AnswerCompletion completion) {
    DispatchQueuePtr caller = DispatchQueue::currentOrMain();
    NSErrorPtr serialisationError;
    auto body = serializeShareDataForRecipients(recipients, note, groupIndex, groupCount, &serialisationError);
    if (!body) {
        mediaAPIDeliver(caller, completion, Value(), serialisationError);
        return;
    }
    hubRequest(createRequestWithPath(path, method, body), dispatchQueue_,
               [caller, parseAsShare, completion](const NSURLRequest&, const NSHTTPURLResponsePtr& response,
                                                  const NSErrorPtr& error, const NSData& data) {
                   if (error) return mediaAPIDeliver(caller, completion, Value(), error);
                   Value answer;
                   NSErrorPtr failure;
                   // A removal may be answered without a body; a share always carries its answer.
                   if (parseAsShare || !data.empty()) answer = parseShareResponse(data, &failure);
                   if (!failure) failure = shareStatusError(mediaAPIStatus(response), data);
                   mediaAPIDeliver(caller, completion, answer, failure);
               });
}

void KZMediaAPIClient::sendShareRequestForAssetID(const std::string& assetID, const ValueArray& recipients,
                                                  const std::optional<std::string>& note, unsigned groupIndex,
                                                  unsigned groupCount, AnswerCompletion completion) {
    sendGenericShareRequestWithPath("media_info/" + mediaAPIPathSegment(assetID) + "/share/recipients", "POST", recipients,
                                    note, groupIndex, groupCount, true, std::move(completion));
}

void KZMediaAPIClient::sendAddShareRecipientsRequestForAssetID(const std::string& assetID, const ValueArray& recipients,
                                                               const std::optional<std::string>& note, unsigned groupIndex,
                                                               unsigned groupCount, AnswerCompletion completion) {
    sendShareRequestForAssetID(assetID, recipients, note, groupIndex, groupCount, std::move(completion));
}

void KZMediaAPIClient::sendRemoveRecipientRequestForAssetID(const std::string& assetID, const ValueArray& recipients,
                                                            const std::optional<std::string>& note,
                                                            ErrorCompletion completion) {
    sendGenericShareRequestWithPath("media_info/" + mediaAPIPathSegment(assetID) + "/share/recipients", "DELETE",
                                    recipients, note, 0, 0, false, [completion](const Value&, const NSErrorPtr& error) {
                                        if (completion) completion(error);
                                    });
}

void KZMediaAPIClient::sendUnshareRequestForAssetID(const std::string& assetID, ErrorCompletion completion) {
    DispatchQueuePtr caller = DispatchQueue::currentOrMain();
    hubRequest(createRequestWithPath("media_info/" + mediaAPIPathSegment(assetID) + "/share", "DELETE", std::nullopt),
               dispatchQueue_,
               [caller, completion](const NSURLRequest&, const NSHTTPURLResponsePtr& response, const NSErrorPtr& error,
                                    const NSData& data) {
                   NSErrorPtr failure = error;
                   if (!failure && !data.empty()) parseShareResponse(data, &failure);
                   if (!failure) failure = shareStatusError(mediaAPIStatus(response), data);
                   mediaAPIDeliver(caller, completion, failure);
               });
}

void KZMediaAPIClient::sendShareURLRequestForAssetID(const std::string& assetID, const std::string& userID, int network,
                                                     AnswerCompletion completion) {
    DispatchQueuePtr caller = DispatchQueue::currentOrMain();
    std::string path = "media_info/" + mediaAPIPathSegment(assetID) + "/share/recipients/" + shareNetworkText(network) + "/" +
                       mediaAPIPathSegment(userID) + "/url";
    hubRequest(createRequestWithPath(path, "GET", std::nullopt), dispatchQueue_,
               [caller, completion](const NSURLRequest&, const NSHTTPURLResponsePtr& response, const NSErrorPtr& error,
                                    const NSData& data) {
                   if (error) return mediaAPIDeliver(caller, completion, Value(), error);
                   NSErrorPtr failure;
                   Value answer = parseShareResponse(data, &failure);
                   if (!failure) failure = shareStatusError(mediaAPIStatus(response), data);
                   mediaAPIDeliver(caller, completion, answer, failure);
               });
}

void KZMediaAPIClient::resolveSharedURLToken(const std::string& token, AnswerCompletion completion) {
    DispatchQueuePtr caller = DispatchQueue::currentOrMain();
    NSMutableURLRequest request = createRequestWithPath("media_info/share/auth", "GET", std::nullopt);
    request.setValueForHTTPHeaderField(token, "Authorization");
    if (auto cloud = std::dynamic_pointer_cast<KZCloudDevice>(hubDevice())) {
        request.setValueForHTTPHeaderField(KZAuthHelper::generateCloudXKZCHeaderValueForRequest(request, *cloud),
                                           "X-KZC-AUTHORIZATION");
    }
    hubRequest(request, dispatchQueue_,
               [caller, completion](const NSURLRequest&, const NSHTTPURLResponsePtr& response, const NSErrorPtr& error,
                                    const NSData& data) {
                   if (error) return mediaAPIDeliver(caller, completion, Value(), error);
                   const int status = mediaAPIStatus(response);
                   if (status != 200) {
                       return mediaAPIDeliver(caller, completion, Value(),
                                              mediaAPIError(KZMediaAPIClientErrorDomain, status, mediaAPIBodyText(data)));
                   }
                   Value answer = NSJSONSerialization::JSONObjectWithData(data);
                   if (!answer.isDictionary()) return mediaAPIDeliver(caller, completion, Value(), malformedAnswerError());
                   if (answer["type"] == Value("error")) {
                       return mediaAPIDeliver(caller, completion, Value(),
                                              mediaAPIError(KZMediaAPIClientErrorDomain, -1, answer.description()));
                   }
                   mediaAPIDeliver(caller, completion, answer, NSErrorPtr());
               });
}

void KZMediaAPIClient::resolveMediaGUIDForSharedURLWithToken(const std::string& token, IdentifierCompletion completion) {
    resolveSharedURLToken(token, [completion](const Value& answer, const NSErrorPtr& error) {
        if (!completion) return;
        const std::string* identifier = answer["id"].asString();
        completion(identifier ? std::optional<std::string>(*identifier) : std::nullopt, error);
    });
}

void KZMediaAPIClient::resolveMediaItemForSharedURLWithToken(const std::string& token, ItemCompletion completion) {
    auto self = std::static_pointer_cast<KZMediaAPIClient>(shared_from_this());
    resolveSharedURLToken(token, [self, completion](const Value& answer, const NSErrorPtr& error) {
        if (!completion) return;
        if (error) return completion(nullptr, error);
        FolderGroups groups;
        bool deleted = false;
        completion(self->createKZMediaItemFromJSONObject(answer, true, self->hubDevice(), &groups, &deleted), nullptr);
    });
}

void KZMediaAPIClient::sendRequestToRemoveMeFromSenders(const std::string& senderShareID, const std::string& itemID,
                                                        ErrorCompletion completion) {
    std::string path = "media_info/" + mediaAPIPathSegment(itemID) + "/share/senders/" + mediaAPIPathSegment(senderShareID) +
                       "/me";
    sendStatusRequest(createRequestWithPath(path, "DELETE", std::nullopt), 204, "", dispatchQueue_, std::move(completion));
}

void KZMediaAPIClient::sendRequestToMarkAsViewedSharedToMeMediaItem(const std::string& itemID,
                                                                    const std::string& senderShareID,
                                                                    ErrorCompletion completion) {
    std::string path = "media_info/" + mediaAPIPathSegment(itemID) + "/share/senders/" + mediaAPIPathSegment(senderShareID) +
                       "/me";
    std::string body = R"({"viewed":true})";
    sendStatusRequest(createRequestWithPath(path, "POST", NSData(body.begin(), body.end())), 204, "", dispatchQueue_,
                      std::move(completion));
}

void KZMediaAPIClient::copyEntityToMyCloudAccount(const std::string& assetID, const std::vector<std::string>& collectionIDs,
                                                  ErrorCompletion completion) {
    std::string body = NSJSONSerialization::stringWithJSONObject(
        Value(ValueDictionary{{"collection_ids", shareIdentifiers(collectionIDs)}}));
    sendStatusRequest(createRequestWithPath("media_info/" + mediaAPIPathSegment(assetID) + "/copy", "POST",
                                            NSData(body.begin(), body.end())),
                      200, "", dispatchQueue_, std::move(completion));
}

void KZMediaAPIClient::sendRequestToBlockSenders(const std::vector<std::string>& senders, bool unblock,
                                                 ErrorCompletion completion) {
    std::string body = NSJSONSerialization::stringWithJSONObject(Value(ValueDictionary{{"senders", shareIdentifiers(senders)}}));
    sendStatusRequest(createRequestWithPath("media_info/share/block", unblock ? "DELETE" : "POST",
                                            NSData(body.begin(), body.end())),
                      200, "", DispatchQueue::currentOrMain(), std::move(completion));
}

void KZMediaAPIClient::sendRequestToUnblockSenders(const std::vector<std::string>& senders, ErrorCompletion completion) {
    sendRequestToBlockSenders(senders, true, std::move(completion));
}

std::vector<std::shared_ptr<KZMediaShareParticipant>> KZMediaAPIClient::parseShareSenders(const Value& senders,
                                                                                         const std::string& ownerID) const {
    std::vector<std::shared_ptr<KZMediaShareParticipant>> participants;
    const ValueArray* entries = senders.asArray();
    if (!entries || ownerID.empty()) return participants;
    for (const Value& entry : *entries) {
        if (auto participant = createShareParticipant(entry, ownerID, 2)) participants.push_back(participant);
    }
    return participants;
}

void KZMediaAPIClient::updateShareSendersWithCompletion(ErrorCompletion completion) {
    NSMutableURLRequest request(constructUserAPIRequestURL("media_info/share/senders"), NSURLRequestUseProtocolCachePolicy,
                                kShareSendersTimeout);
    request.setValueForHTTPHeaderField("application/json", "Accept");
    request.setValueForHTTPHeaderField("application/json", "Content-Type");
    applyHeadersToRequest(request, hubDevice());
    auto self = std::static_pointer_cast<KZMediaAPIClient>(shared_from_this());
    hubRequest(request, dispatchQueue_,
               [self, completion](const NSURLRequest&, const NSHTTPURLResponsePtr& response, const NSErrorPtr& error,
                                  const NSData& data) {
                   auto finish = [&](const NSErrorPtr& failure) {
                       if (completion) completion(failure);
                   };
                   if (error) return finish(error);
                   if (mediaAPIStatus(response) != 200 || data.empty()) return finish(mediaAPIError("", 0));
                   NSErrorPtr parseError;
                   Value answer = NSJSONSerialization::JSONObjectWithData(data, &parseError);
                   if (parseError) return finish(parseError);
                   if (!answer.isDictionary()) return finish(malformedAnswerError());
                   auto device = self->hubDevice();
                   auto user = device ? device->currentUser() : nullptr;
                   auto participants = self->parseShareSenders(answer["senders"], user ? user->guid() : "");
                   if (participants.empty()) return finish(nullptr);
                   // The library is opened and handed work on the main thread.
                   DispatchQueue::main()->async([self, participants, completion] {
                       auto library = self->mediaLibrary();
                       if (!library) {
                           if (completion) completion(mediaAPIError("", 0, "The media library is not open."));
                           return;
                       }
                       library->reconcileShareParticipants(participants, std::nullopt, [completion](const NSErrorPtr& failure) {
                           DispatchQueue::main()->async([completion, failure] {
                               if (completion) completion(failure);
                           });
                       });
                   });
               });
}

void KZMediaAPIClient::setMediaLibrary(std::shared_ptr<KZMediaLibrary> library) {
    std::lock_guard lock(mutex_);
    mediaLibrary_ = std::move(library);
}

std::shared_ptr<KZMediaLibrary> KZMediaAPIClient::mediaLibrary() const {
    {
        std::lock_guard lock(mutex_);
        if (mediaLibrary_) return mediaLibrary_;
    }
    return KZMediaLibrary::sharedMediaLibrary();
}

NSURL KZMediaAPIClient::sharePolicyFetchURL() const {
    return constructAPIRequestURL("system/policy");
}

void KZMediaAPIClient::fetchSharePolicyWithCompletion(AnswerCompletion completion) {
    NSMutableURLRequest request(sharePolicyFetchURL());
    applyHeadersToRequest(request, hubDevice());
    hubRequest(request, dispatchQueue_,
               [completion](const NSURLRequest&, const NSHTTPURLResponsePtr& response, const NSErrorPtr& error,
                            const NSData& data) {
                   if (!completion) return;
                   if (error) return completion(Value(), error);
                   // A failure status or an answer that is no JSON object is no policy: the fetch is to be tried again.
                   if (auto failure = shareStatusError(mediaAPIStatus(response), data)) return completion(Value(), failure);
                   NSErrorPtr parseError;
                   Value policy = NSJSONSerialization::JSONObjectWithData(data, &parseError);
                   if (parseError) return completion(Value(), parseError);
                   if (!policy.isDictionary()) return completion(Value(), malformedAnswerError());
                   completion(policy, nullptr);
               });
}

void KZMediaAPIClient::sendReferralWithRecipients(const ValueArray& entries, AnswerCompletion completion) {
    auto path = currentUserPath("/referrals");
    if (!path) {
        mediaAPIDeliver(dispatchQueue_, completion, Value(), mediaAPIError("", -1, "No current user."));
        return;
    }
    putJSON(constructUserAPIRequestURL(*path), Value(ValueDictionary{{"referrals", entries}}), "POST", kReferralTimeout,
            dispatchQueue_, [completion](const NSHTTPURLResponsePtr& response, const NSData& data, const NSErrorPtr& error) {
                if (!completion) return;
                if (error) return completion(Value(), error);
                const int status = mediaAPIStatus(response);
                // The answer's text is the user's invitations: only its status and size are logged.
                NSLog("Referral answer: status %d, %zu bytes", status, data.size());
                if (auto failure = shareStatusError(status, data)) return completion(Value(), failure);
                NSErrorPtr parseError;
                Value answer = NSJSONSerialization::JSONObjectWithData(data, &parseError);
                if (parseError) return completion(Value(), parseError);
                completion(answer["referrals"], nullptr);
            });
}
