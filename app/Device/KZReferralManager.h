#pragma once

// Invitations to the cloud service: the cloud records them and mails the e-mail ones itself; for
// Facebook and Twitter it answers a link that is posted on the user's own account. The user hears once
// per batch whether the invitations went out.

#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"

inline const char* const KZReferralManagerReferringSuceededNotification = "KZReferralManagerReferringSuceededNotification";
inline const char* const KZReferralManagerReferringFailedNotification = "KZReferralManagerReferringFailedNotification";

// Where invitations go, as the share dialog chooses them.
enum KZReferralDestination : unsigned {
    KZReferralDestinationEmail = 1,
    KZReferralDestinationFacebook = 2,
    KZReferralDestinationTwitter = 4,
};

class KZReferralManager : public NSObject {
public:
    static std::shared_ptr<KZReferralManager> sharedInstance();
    KZReferralManager();

    // Returns at once; the batch runs on the manager's queue. The recipients' e-mail addresses (empty
    // ones are skipped) are invited whatever the destinations.
    void sendReferralToRecipients(const std::vector<std::string>& recipientEmails, unsigned destinations);
    // Announces the batch once no social post is pending: a failure when one failed, else success.
    void evaluateReferalsCompleted();
    // On the main queue: the local notification (in the background), the alert and the failure notification.
    void reportFailedToSendReferral();

    const DispatchQueuePtr& serialReferralDispatchQueue() const { return serialReferralDispatchQueue_; }

private:
    void handleReferralAnswer(const Value& referrals, const NSErrorPtr& error);
    void postFinished(bool facebook, const NSErrorPtr& error);

    DispatchQueuePtr serialReferralDispatchQueue_;
    Value fbReferralToSend_;
    NSErrorPtr fbReferralError_;
    Value twitterReferralToSend_;
    NSErrorPtr twitterReferralError_;
};
