#include "app/Device/KZMailerAPIClient.h"

#include <algorithm>
#include <mutex>

#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "app/Categories/NSDictionary+KZ.h"
#include "app/Device/KZAuthHelper.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZMediaAPIClientResults.h"
#include "app/Device/KZTessolanWebVideoDevice.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_url_connection.h"

namespace {

NSErrorPtr mailerError(long code, const std::string& description) {
    return mediaAPIError(KZMailerAPIClientErrorDomain, code, description);
}

// The three leading fields stop at the first one without a value.
ValueDictionary mailerFields(const std::optional<std::string>& recipient, const std::optional<std::string>& sender,
                             const NSURL& clip) {
    ValueDictionary fields;
    if (!recipient) return fields;
    fields["emailTo"] = *recipient;
    if (!sender) return fields;
    fields["emailAddress"] = *sender;
    if (clip) fields["clipUrl"] = clip.absoluteString();
    return fields;
}

}  // namespace

std::shared_ptr<KZMailerAPIClient> KZMailerAPIClient::sharedInstance() {
    static std::once_flag once;
    static std::shared_ptr<KZMailerAPIClient> client;
    std::call_once(once, [] { client = std::make_shared<KZMailerAPIClient>(); });
    return client;
}

KZMailerAPIClient::KZMailerAPIClient()
    : KZMailerAPIClient(NSURL::URLWithString(NSBundle::mainBundle().objectForInfoDictionaryKey("kz.mailerapi.url").stringValue())) {}

KZMailerAPIClient::KZMailerAPIClient(NSURL apiURL) : requestQueue_(std::make_shared<NSOperationQueue>()), apiURL_(std::move(apiURL)) {
    requestQueue_->setName(KZDispatchQueueNameWithSuffix("KZMailerRequest"));
    requestQueue_->setMaxConcurrentOperationCount(1);
}

bool KZMailerAPIClient::canShareMediaItem(const std::shared_ptr<KZMediaItem>& item) {
    return item && (item->deviceTypeMask() & (KZDeviceType_Facebook | KZDeviceType_Web)) != 0;
}

void KZMailerAPIClient::sendRequestToShareClipWithTitle(const std::optional<std::string>& title, const NSURL& url,
                                                        const NSURL& shareThumbnailURL,
                                                        const std::optional<std::string>& recipientEmail,
                                                        const std::optional<std::string>& senderEmail,
                                                        const std::optional<std::string>& senderName,
                                                        const std::optional<std::string>& message, bool sendToSelf,
                                                        const std::optional<std::string>& language, unsigned, unsigned,
                                                        Completion completion) {
    DispatchQueuePtr caller = DispatchQueue::currentOrMain();
    auto fail = [&](const NSErrorPtr& error) { mediaAPIDeliver(caller, completion, error); };
    if (!recipientEmail || recipientEmail->empty()) return fail(mailerError(-1, "No recipient address"));
    // The service sends in the sender's name: only the signed-in user's own address, under the user's token.
    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
    auto user = cloud ? cloud->currentUser() : nullptr;
    if (!user || user->token().empty() || !senderEmail || user->email() != *senderEmail) {
        return fail(mailerError(-1, "The sender is not the signed-in user"));
    }
    if (apiURL_.scheme() != "https" || apiURL_.host().empty()) {
        return fail(mailerError(-1, "The mail service is not reached over https"));
    }
    ValueDictionary fields = mailerFields(recipientEmail, senderEmail, url);
    if (title) fields["clipTitle"] = *title;
    if (senderName) fields["name"] = *senderName;
    if (message) fields["message"] = *message;
    fields["sendToSelf"] = sendToSelf ? "true" : "false";
    if (shareThumbnailURL) fields["shareThumbnailUrl"] = shareThumbnailURL.absoluteString();
    if (language) fields["lang"] = *language;
    NSMutableURLRequest request(apiURL_);
    request.setHTTPMethod("POST");
    request.setValueForHTTPHeaderField(KZAuthHelper::cloudAuthorizationHeaderValueWithKZCToken(user->token()), "Authorization");
    request.setHTTPBody(postBody(fields));
    requestQueue_->addOperationWithBlock([request, caller, completion] {
        NSHTTPURLResponsePtr response;
        NSErrorPtr error;
        NSURLConnection::sendSynchronousRequest(request, &response, &error);
        NSErrorPtr failure = error;
        if (!failure && !response) failure = mailerError(-1, "Invalid response received");
        if (!failure && response->statusCode() != 200) failure = mailerError(response->statusCode(), "Share failed");
        mediaAPIDeliver(caller, completion, failure);
    });
}

void KZMailerAPIClient::sendRequestToShareClipWithTitle(const std::optional<std::string>& title, const NSURL& url,
                                                        const NSURL& shareThumbnailURL, const Participants& shareParticipants,
                                                        const std::optional<std::string>& senderEmail,
                                                        const std::optional<std::string>& senderName,
                                                        const std::optional<std::string>& message, bool sendToSelf,
                                                        const std::optional<std::string>& language, bool shortenURL,
                                                        unsigned groupIndex, unsigned groupCount, Completion completion) {
    DispatchQueuePtr caller = DispatchQueue::currentOrMain();
    if (shortenURL) {
        auto webVideo =
            std::dynamic_pointer_cast<KZTessolanWebVideoDevice>(KZDeviceManager::deviceManager()->tessolanWebVideoDevice());
        if (webVideo && webVideo->state() == KZDeviceState_Connected) {
            auto self = std::static_pointer_cast<KZMailerAPIClient>(shared_from_this());
            webVideo->shortenURL(url, [=](const NSURL& shortURL, const NSErrorPtr& error) {
                caller->async([=] {
                    self->sendRequestToShareClipWithTitle(title, error || !shortURL ? url : shortURL, shareThumbnailURL,
                                                          shareParticipants, senderEmail, senderName, message, sendToSelf,
                                                          language, false, groupIndex, groupCount, completion);
                });
            });
            return;
        }
    }
    Participants unique;
    for (const auto& participant : shareParticipants) {
        if (participant && std::find(unique.begin(), unique.end(), participant) == unique.end()) unique.push_back(participant);
    }
    if (unique.empty()) {
        mediaAPIDeliver(caller, completion, NSErrorPtr());
        return;
    }
    // The remaining participants and the last error, touched only on the calling queue.
    struct Batch {
        Participants remaining;
        NSErrorPtr lastError;
    };
    auto batch = std::make_shared<Batch>(Batch{unique, nullptr});
    for (const auto& participant : unique) {
        sendRequestToShareClipWithTitle(
            title, url, shareThumbnailURL, participant->email(), senderEmail, senderName, message, sendToSelf, language,
            groupIndex, groupCount, [batch, participant, caller, completion](const NSErrorPtr& error) {
                auto& remaining = batch->remaining;
                remaining.erase(std::remove(remaining.begin(), remaining.end(), participant), remaining.end());
                if (error) batch->lastError = error;
                if (remaining.empty()) mediaAPIDeliver(caller, completion, batch->lastError);
            });
    }
}
