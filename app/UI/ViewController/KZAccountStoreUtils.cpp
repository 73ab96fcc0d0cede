#include "app/UI/ViewController/KZAccountStoreUtils.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_alert_view.h"

namespace {
std::mutex accessAnswerMutex;
KZAccountStoreUtils::Answer& facebookAccessAnswer() {
    static KZAccountStoreUtils::Answer answer;
    return answer;
}
}  // namespace

void KZAccountStoreUtils::accessStatusForFacebookWithCompletionBlock(StatusCompletion completion) {
    Answer answer;
    {
        std::lock_guard lock(accessAnswerMutex);
        answer = facebookAccessAnswer();
    }
    const int status = answer ? answer() : KZAccountAccessStatusUnknown;
    DispatchQueue::main()->async([completion = std::move(completion), status] {
        if (completion) completion(status);
    });
}

void KZAccountStoreUtils::showAccessForbiddenAlertForAccountTypeIdentifier(const std::string& identifier) {
    if (identifier != KZAccountTypeIdentifierFacebook) return;
    DispatchQueue::main()->async([] {
        auto alert = std::make_shared<UIAlertView>(NSLocalizedString("FB_SIGNIN_FAIL_TITLE"), NSLocalizedString("FB_SIGNIN_FAIL_MESSAGE"),
                                                   std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("SH_OK"),
                                                   std::vector<std::string>{});
        alert->show();
    });
}

void KZAccountStoreUtils::setFacebookAccessAnswer(Answer answer) {
    std::lock_guard lock(accessAnswerMutex);
    facebookAccessAnswer() = std::move(answer);
}
