#pragma once

// The mail service that sends web and Facebook clips to recipients as links: one form-encoded POST per
// recipient to the information key "kz.mailerapi.url", one at a time. Only the signed-in cloud user
// sends, under the user's token, and only over https.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_operation_queue.h"
#include "platform/foundation/ns_url.h"

class KZMediaItem;
class KZMediaShareParticipant;

inline const char* const KZMailerAPIClientErrorDomain = "KZMailerAPIClient";

class KZMailerAPIClient : public NSObject {
public:
    using Completion = std::function<void(const NSErrorPtr& error)>;
    using Participants = std::vector<std::shared_ptr<KZMediaShareParticipant>>;

    static std::shared_ptr<KZMailerAPIClient> sharedInstance();
    // The service at "kz.mailerapi.url" of the info dictionary.
    KZMailerAPIClient();
    explicit KZMailerAPIClient(NSURL apiURL);

    // Web videos and Facebook items can be sent by mail as links.
    static bool canShareMediaItem(const std::shared_ptr<KZMediaItem>& item);

    // One mail to each participant (once each), the link shortened first when asked and the web-video
    // service is connected; the completion gets the last error, or none, later on the calling queue once
    // every mail is done (at once for no participant).
    virtual void sendRequestToShareClipWithTitle(const std::optional<std::string>& title, const NSURL& url,
                                         const NSURL& shareThumbnailURL, const Participants& shareParticipants,
                                         const std::optional<std::string>& senderEmail,
                                         const std::optional<std::string>& senderName,
                                         const std::optional<std::string>& message, bool sendToSelf,
                                         const std::optional<std::string>& language, bool shortenURL,
                                         unsigned groupIndex, unsigned groupCount, Completion completion);
    // One mail to one recipient; the completion runs later on the calling queue.
    void sendRequestToShareClipWithTitle(const std::optional<std::string>& title, const NSURL& url,
                                         const NSURL& shareThumbnailURL, const std::optional<std::string>& recipientEmail,
                                         const std::optional<std::string>& senderEmail,
                                         const std::optional<std::string>& senderName,
                                         const std::optional<std::string>& message, bool sendToSelf,
                                         const std::optional<std::string>& language, unsigned groupIndex,
                                         unsigned groupCount, Completion completion);

    const NSURL& apiURL() const { return apiURL_; }
    const NSOperationQueuePtr& requestQueue() const { return requestQueue_; }

private:
    NSOperationQueuePtr requestQueue_;
    NSURL apiURL_;
};
