#include "app/Device/KZReferralManager.h"

#include <mutex>

#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZTwitterDevice.h"
#include "app/FacebookManager/KZFacebookManager.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_application.h"

namespace {

ValueDictionary referralEntry(const char* type, const std::string& identifier) {
    return {{"type", type}, {"id", identifier}};
}

}  // namespace

std::shared_ptr<KZReferralManager> KZReferralManager::sharedInstance() {
    static std::once_flag once;
    static std::shared_ptr<KZReferralManager> manager;
    std::call_once(once, [] { manager = std::make_shared<KZReferralManager>(); });
    return manager;
}

KZReferralManager::KZReferralManager()
    : serialReferralDispatchQueue_(DispatchQueue::create(KZDispatchQueueNameWithSuffix("share.queue"))) {}

void KZReferralManager::sendReferralToRecipients(const std::vector<std::string>& recipientEmails, unsigned destinations) {
    auto self = std::static_pointer_cast<KZReferralManager>(shared_from_this());
    serialReferralDispatchQueue_->async([self, recipientEmails, destinations] {
        auto cloud = std::dynamic_pointer_cast<KZCloudDevice>(KZDeviceManager::deviceManager()->cloudDevice());
        if (!cloud || cloud->state() != KZDeviceState_Connected) return self->reportFailedToSendReferral();
        // A batch starts clean: the outcome of an earlier batch's posts does not count in this one.
        self->fbReferralError_.reset();
        self->twitterReferralError_.reset();
        ValueArray entries;
        for (const auto& email : recipientEmails) {
            if (!email.empty()) entries.emplace_back(referralEntry("email", email));
        }
        if (destinations & KZReferralDestinationFacebook) {
            auto facebook = KZFacebookManager::sharedManager();
            const Value me = facebook ? facebook->me() : Value();
            const std::string* userID = me[KZFacebookManagerKeyUserID].asString();
            if (userID && !userID->empty()) entries.emplace_back(referralEntry("facebook", *userID));
        }
        if (destinations & KZReferralDestinationTwitter) {
            auto twitter = KZDeviceManager::deviceManager()->twitterDevice();
            auto user = twitter ? twitter->currentUser() : nullptr;
            if (user && !user->username().empty()) entries.emplace_back(referralEntry("twitter", user->username()));
        }
        cloud->sendReferralWithRecipients(entries, [self](const Value& referrals, const NSErrorPtr& error) {
            self->serialReferralDispatchQueue_->async([self, referrals, error] { self->handleReferralAnswer(referrals, error); });
        });
    });
}

void KZReferralManager::handleReferralAnswer(const Value& referrals, const NSErrorPtr& error) {
    if (error) return reportFailedToSendReferral();
    const ValueArray* entries = referrals.asArray();
    if (!entries) return reportFailedToSendReferral();
    for (const Value& entry : *entries) {
        if (entry["type"] == Value("facebook")) fbReferralToSend_ = entry;
        if (entry["type"] == Value("twitter")) twitterReferralToSend_ = entry;
    }
    auto self = std::static_pointer_cast<KZReferralManager>(shared_from_this());
    const std::string message = NSLocalizedString("SH_REFERRAL_MESSAGE");
    bool known = false;
    for (const Value& entry : *entries) {
        const std::string type = entry["type"].stringValue();
        const NSURL link = NSURL::URLWithString(entry["referral_url"].stringValue());
        auto finished = [self](bool facebook) {
            return [self, facebook](const NSErrorPtr& postError) {
                self->serialReferralDispatchQueue_->async([self, facebook, postError] { self->postFinished(facebook, postError); });
            };
        };
        if (type == "facebook") {
            known = true;
            auto facebook = std::dynamic_pointer_cast<KZFacebookDevice>(KZDeviceManager::deviceManager()->facebookDevice());
            if (facebook) {
                facebook->publishURL(link, message, Value(), finished(true));
            } else {
                finished(true)(NSError::errorWithDomain("referral", 0));
            }
        } else if (type == "twitter") {
            known = true;
            auto twitter = std::dynamic_pointer_cast<KZTwitterDevice>(KZDeviceManager::deviceManager()->twitterDevice());
            if (twitter) {
                twitter->shareURL(link, message, finished(false));
            } else {
                finished(false)(NSError::errorWithDomain("referral", 0));
            }
        } else if (type == "email") {
            known = true;
        }
    }
    // One announcement per batch, once its posts are done; entries of other types are passed over, so an
    // answer naming no known invitation announces nothing.
    if (known) evaluateReferalsCompleted();
}

void KZReferralManager::postFinished(bool facebook, const NSErrorPtr& error) {
    if (facebook) {
        fbReferralError_ = error;
        fbReferralToSend_ = Value();
    } else {
        twitterReferralError_ = error;
        twitterReferralToSend_ = Value();
    }
    evaluateReferalsCompleted();
}

void KZReferralManager::evaluateReferalsCompleted() {
    if (fbReferralToSend_ || twitterReferralToSend_) return;
    if (fbReferralError_ || twitterReferralError_) return reportFailedToSendReferral();
    auto self = std::static_pointer_cast<KZReferralManager>(shared_from_this());
    DispatchQueue::main()->async([self] {
        NSNotificationCenter::defaultCenter().postNotificationName(KZReferralManagerReferringSuceededNotification, self);
        KZNotificationManager::showNotificationWithMessage(NSLocalizedString("REFERRALMANAGER_SUCCESSFUL_INVITATION_SENT"));
    });
}

void KZReferralManager::reportFailedToSendReferral() {
    auto self = std::static_pointer_cast<KZReferralManager>(shared_from_this());
    DispatchQueue::main()->async([self] {
        const std::string message = NSLocalizedString("REFERRALMANAGER_FAILED_REFERRAL_MSG");
        auto application = UIApplication::sharedApplication();
        if (application->applicationState() == UIApplicationState::Background) {
            auto notice = std::make_shared<UILocalNotification>();
            notice->setAlertBody(message);
            application->presentLocalNotificationNow(notice);
        }
        auto alert = std::make_shared<UIAlertView>(NSLocalizedString("REFERRALMANAGER_FAILED_REFERRAL_TITLE"), message,
                                                   std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("SH_OK"),
                                                   std::vector<std::string>());
        alert->show();
        NSNotificationCenter::defaultCenter().postNotificationName(KZReferralManagerReferringFailedNotification, self);
    });
}
