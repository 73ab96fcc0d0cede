// The alerts that explain a failed sign-in or account creation, chosen from the failed request's
// status code and the action that was attempted.

#include "app/Categories/UIAlertView+KZ.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZCloudErrorHelper.h"
#include "app/Device/KZDeviceManager.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/ns_url_connection.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_application.h"

namespace {

// "%@" in a localised format, filled with the text.
std::string filledFormat(const std::string& format, const std::string& text) {
    std::string out = format;
    auto at = out.find("%@");
    if (at != std::string::npos) out.replace(at, 2, text);
    return out;
}

void openStoreURL() {
    const std::string text = NSBundle::mainBundle().objectForInfoDictionaryKey("kz.appstore.url").stringValue();
    if (NSURL url = NSURL::URLWithString(text)) UIApplication::sharedApplication()->openExternalURL(url);
}

}  // namespace

NSErrorPtr KZCloudDevice::checkConnectionOptions(const ValueDictionary& options) {
    return createErrorForAccountValidationStatus(validateConnectionOptions(options));
}

void KZCloudDevice::showConnectionAlert(const std::optional<std::string>& title, const std::optional<std::string>& message,
                                        const std::string& cancelTitle, const std::optional<std::string>& otherTitle,
                                        std::function<void()> onCancel, std::function<void()> onOther) {
    std::vector<std::string> others;
    if (otherTitle) others.push_back(NSLocalizedString(*otherTitle));
    auto alert = std::make_shared<UIAlertView>(title ? NSLocalizedString(*title) : std::string(),
                                               message ? NSLocalizedString(*message) : std::string(),
                                               std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString(cancelTitle), others);
    alert->show();
    setButtonHandler(*alert, alert->cancelButtonIndex(), [onCancel](long) {
        if (onCancel) onCancel();
    });
    if (otherTitle) {
        setButtonHandler(*alert, alert->firstOtherButtonIndex(), [onOther](long) {
            if (onOther) onOther();
        });
    }
}

void KZCloudDevice::handleConnectionError(const NSErrorPtr& error, const ValueDictionary& options, AlertHandler handler) {
    auto answer = [handler](bool flag) {
        return [handler, flag] {
            if (handler) handler(flag);
        };
    };
    if (!error) return answer(false)();
    if (error->domain() == KZCloudAccountValidationErrorDomain) {
        if (error->code() != 0) return handleValidationError(error, options, handler);
        return answer(false)();
    }
    const long code = error->code();
    const bool locationRefused = KZCloudErrorHelper::isLocationNotAllowedError(error);
    using Text = std::optional<std::string>;
    auto has = [&options](const char* key) { return options.count(key) > 0; };
    if (has(KZDeviceConnectActionLogin)) {
        const std::string dismiss = "CLOUD_SIGN_IN_FAILED_DISMISS_BUTTON_TITLE";
        Text title = "CLOUD_SIGN_IN_FAILED_TITLE";
        Text message;
        if (code == 401) {
            message = "CLOUD_SIGN_IN_FAILED_UNAUTHORIZED_MESSAGE";
        } else if (code == 403) {
            return showConnectionAlert("CLOUD_SIGN_IN_FAILED_UPDATE_REQUIRED_TITLE", "CLOUD_SIGN_IN_FAILED_UPDATE_REQUIRED_MESSAGE",
                                       "SH_CANCEL", "CLOUD_SIGN_IN_FAILED_UPDATE_REQUIRED_UPDATE_BUTTON_TITLE", answer(false),
                                       [handler] {
                                           if (handler) handler(false);
                                           openStoreURL();
                                       });
        } else if (code == 404) {
            title = "CLOUD_SIGN_IN_FAILED_ACCOUNT_NOT_FOUND_TITLE";
            message = "CLOUD_SIGN_IN_FAILED_ACCOUNT_NOT_FOUND_MESSAGE";
        } else if (code == 409) {
            message = "CLOUD_CREATE_ACCOUNT_FAILED_USER_ALREADY_EXISTS_MESSAGE";
        } else if (locationRefused) {
            title = "CLOUD_SIGN_IN_FAILED_UNSUPPORTED_REGION_TITLE";
            message = "CLOUD_SIGN_IN_FAILED_UNSUPPORTED_REGION_MESSAGE";
        } else if (code >= 400 && code <= 1004) {
            title = "CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_TITLE";
            message = "CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_MESSAGE";
        } else if (KZCloudErrorHelper::isConnectionFailureError(error)) {
            // Only a machine without a network is told there is none; a service that refuses, drops
            // or does not answer the connection cannot be reached.
            if (code == NSURLErrorNotConnectedToInternet) {
                message = "MI_NO_CONNECTION_MESSAGE";
            } else {
                title = "CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_TITLE";
                message = "CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_MESSAGE";
            }
        } else {
            message = "CLOUD_SIGN_IN_FAILED_UNKNOWN_ERROR_MESSAGE";
        }
        return showConnectionAlert(title, message, dismiss, std::nullopt, answer(false), nullptr);
    }
    if (has(KZDeviceConnectActionRegister)) {
        const std::string dismiss = "CLOUD_CREATE_ACCOUNT_FAILED_DISMISS_BUTTON_TITLE";
        Text title = "CLOUD_CREATE_ACCOUNT_FAILED_TITLE";
        Text message;
        if (code == 409) {
            const int conflict = KZCloudErrorHelper::cloudAccountConflictErrorFromError(error);
            if (conflict == 1) {
                return showConnectionAlert(title, "CLOUD_CREATE_ACCOUNT_FAILED_USER_ALREADY_EXISTS_MESSAGE", "SH_CANCEL",
                                           "CLOUD_CREATE_ACCOUNT_FAILED_USER_ALREADY_EXISTS_ACTION_BUTTON_TITLE",
                                           answer(false), answer(true));
            }
            if (conflict == 0) message = "CLOUD_CREATE_ACCOUNT_FAILED_USER_ALREADY_EXISTS";
        } else if (code == 400) {
            message = "CLOUD_CREATE_ACCOUNT_FAILED_SUPPLIED_DATA_NOT_IN_SPECIFIED_RANGE";
        } else if (locationRefused) {
            title = "CLOUD_CREATE_ACCOUNT_FAILED_UNSUPPORTED_REGION_TITLE";
            message = "CLOUD_CREATE_ACCOUNT_FAILED_UNSUPPORTED_REGION_MESSAGE";
        } else {
            message = "CLOUD_CREATE_ACCOUNT_FAILED_UNKNOWN_ERROR_MESSAGE";
        }
        return showConnectionAlert(title, message, dismiss, std::nullopt, answer(false), nullptr);
    }
    if (has(KZDeviceConnectActionLoginViaFacebook)) {
        const std::string dismiss = "CLOUD_SIGN_IN_FAILED_DISMISS_BUTTON_TITLE";
        if (code == 409) {
            if (KZCloudErrorHelper::cloudAccountConflictErrorFromError(error) != 0) {
                return showConnectionAlert(std::nullopt, std::nullopt, dismiss, std::nullopt, answer(false), nullptr);
            }
            auto facebook = KZDeviceManager::deviceManager()->firstDeviceWithType(KZDeviceType_Facebook);
            auto user = facebook ? facebook->currentUser() : nullptr;
            // The title is already filled in: it is shown as it stands.
            const std::string title =
                filledFormat(NSLocalizedString("CLOUD_SIGN_IN_FAILED_ACCOUNT_EXISTS_TITLE"), user ? user->email() : "");
            auto alert = std::make_shared<UIAlertView>(title, NSLocalizedString("CLOUD_SIGN_IN_FAILED_ACCOUNT_EXISTS_FB_MESSAGE"),
                                                       std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString(dismiss),
                                                       std::vector<std::string>{});
            alert->show();
            setButtonHandler(*alert, alert->cancelButtonIndex(), [handler](long) {
                if (handler) handler(true);
            });
            return;
        }
        Text title = "CLOUD_SIGN_IN_FAILED_TITLE";
        Text message = "CLOUD_SIGN_IN_FAILED_UNKNOWN_ERROR_MESSAGE";
        if (locationRefused) {
            title = "CLOUD_SIGN_IN_FAILED_UNSUPPORTED_REGION_TITLE";
            message = "CLOUD_SIGN_IN_FAILED_UNSUPPORTED_REGION_MESSAGE";
        }
        return showConnectionAlert(title, message, dismiss, std::nullopt, answer(false), nullptr);
    }
    // Options that name no action: nothing to explain.
    answer(false)();
}

void KZCloudDevice::handleValidationError(const NSErrorPtr& error, const ValueDictionary& options, AlertHandler handler) {
    if (!error || error->domain() != KZCloudAccountValidationErrorDomain || error->code() == 0) {
        if (handler) handler(false);
        return;
    }
    auto action = actionFromOptions(options);
    Value entry;
    if (action) {
        auto messages = validationMessages_.find(*action);
        if (messages != validationMessages_.end()) entry = messages->second[std::to_string(error->code())];
    }
    auto key = [&entry](const char* name) -> std::optional<std::string> {
        if (const auto* text = entry[name].asString()) return *text;
        return std::nullopt;
    };
    if (!entry.isDictionary()) {
        if (handler) handler(false);
        return;
    }
    showConnectionAlert(key("title"), key("message"), key("buttonTitle").value_or("SH_OK"), std::nullopt,
                        [handler] {
                            if (handler) handler(false);
                        },
                        nullptr);
}
