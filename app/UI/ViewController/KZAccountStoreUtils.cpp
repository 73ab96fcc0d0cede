#include "app/UI/ViewController/KZAccountStoreUtils.h"

#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_device.h"

namespace {

std::mutex accessAnswerMutex;
KZAccountStoreUtils::Answer& facebookAccessAnswer() {
    static KZAccountStoreUtils::Answer answer;
    return answer;
}

// The store's errors that leave the decision open.
const std::set<long> kUndecidedCodes{ACErrorAccountMissingRequiredProperty, ACErrorAccountAuthenticationFailed,
                                     ACErrorAccountTypeInvalid,             ACErrorAccountNotFound,
                                     ACErrorAccessInfoInvalid,              ACErrorFetchCredentialFailed,
                                     ACErrorStoreCredentialFailed,          ACErrorRemoveCredentialFailed,
                                     ACErrorUpdatingNonexistentAccount};

void deliver(KZAccountStoreUtils::StatusCompletion completion, int status) {
    DispatchQueue::main()->async([completion = std::move(completion), status] {
        if (completion) completion(status);
    });
}

}  // namespace

void KZAccountStoreUtils::accessStatusForFacebookWithCompletionBlock(StatusCompletion completion) {
    Answer answer;
    {
        std::lock_guard lock(accessAnswerMutex);
        answer = facebookAccessAnswer();
    }
    if (answer) return deliver(std::move(completion), answer());
    if (Value(UIDevice::currentDevice()->systemVersion()).integerValue() < 6)
        return deliver(std::move(completion), KZAccountAccessStatusUnknown);
    ACAccountStore store;
    auto type = store.accountTypeWithAccountTypeIdentifier(ACAccountTypeIdentifierFacebook);
    const std::string appID = KZApplicationSettings::sharedInstance()->readStringForKey("FacebookAppID").value_or("");
    store.requestAccessToAccountsWithType(
        type, {{ACFacebookAppIdKey, Value(appID)}, {ACFacebookPermissionsKey, Value(ValueArray{Value("email")})}},
        [completion = std::move(completion)](bool granted, const NSErrorPtr& error) {
            if (error && kUndecidedCodes.count(error->code())) return deliver(completion, KZAccountAccessStatusUnknown);
            deliver(completion, granted ? KZAccountAccessStatusGranted : KZAccountAccessStatusRefused);
        });
}

void KZAccountStoreUtils::showAccessForbiddenAlertForAccountTypeIdentifier(const std::string& identifier) {
    if (identifier != KZAccountTypeIdentifierFacebook) return;
    auto text = [](const char* key) {
        const std::string value = NSBundle::mainBundle().localizedStringForKey(key);
        return value == key ? std::string() : value;
    };
    const std::string title = text("FB_SIGNIN_FAIL_TITLE");
    const std::string message = text("FB_SIGNIN_FAIL_MESSAGE");
    if (title.empty() || message.empty()) return;
    const std::string ok = NSBundle::mainBundle().localizedStringForKey("SH_OK");
    DispatchQueue::main()->async([title, message, ok] {
        std::make_shared<UIAlertView>(title, message, std::weak_ptr<UIAlertViewDelegate>(), ok, std::vector<std::string>{})->show();
    });
}

void KZAccountStoreUtils::setFacebookAccessAnswer(Answer answer) {
    std::lock_guard lock(accessAnswerMutex);
    facebookAccessAnswer() = std::move(answer);
}
