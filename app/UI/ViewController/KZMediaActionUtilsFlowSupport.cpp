/*
 * Helpers shared by the action flows: a completion is guarded against a second call, alerts are
 * built from localized keys, and entities are narrowed to concrete types by dynamic casts. The
 * functions keep no state between calls, apart from the completion that a guarded callable holds
 * until its first use.
 */
#include "app/UI/ViewController/KZMediaActionUtilsFlowSupport.h"

#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_alert_view.h"

KZMediaActionUtils::FlowCompletion KZMediaActionFlowOnce(KZMediaActionUtils::FlowCompletion completion) {
    if (!completion) return nullptr;
    // All copies of the returned callable share this one slot, so a call through one copy uses up
    // the completion for the others too.
    auto pending = std::make_shared<KZMediaActionUtils::FlowCompletion>(std::move(completion));
    return [pending](const NSErrorPtr& error, bool cancelled) {
        if (!*pending) return;
        // The slot is emptied before the call, so a completion that calls the guard again finds
        // nothing and returns. The explicit null matters because a moved-from std::function is
        // left in an unspecified state.
        auto call = std::move(*pending);
        *pending = nullptr;
        call(error, cancelled);
    };
}

void KZMediaActionFlowComplete(const KZMediaActionUtils::FlowCompletion& completion, const NSErrorPtr& error, bool cancelled) {
    if (completion) completion(error, cancelled);
}

void KZMediaActionFlowShowAlert(const std::string& titleKey, const std::string& message) {
    auto alert = std::make_shared<UIAlertView>(NSLocalizedString(titleKey), message, std::weak_ptr<UIAlertViewDelegate>(),
                                               NSLocalizedString("SH_OK"), std::vector<std::string>{});
    alert->show();
}

void KZMediaActionFlowShowAlertWithKeys(const std::string& titleKey, const std::string& messageKey, const std::string& buttonKey) {
    auto alert = std::make_shared<UIAlertView>(NSLocalizedString(titleKey), NSLocalizedString(messageKey),
                                               std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString(buttonKey),
                                               std::vector<std::string>{});
    alert->show();
}

std::string KZMediaActionFlowEntityTitle(const KZMediaEntityPtr& entity) {
    if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity)) return item->title().value_or("");
    if (auto group = std::dynamic_pointer_cast<KZMediaItemGroup>(entity)) return group->name().value_or("");
    return {};
}

std::shared_ptr<KZCloudDevice> KZMediaActionFlowCloudDevice() {
    return std::dynamic_pointer_cast<KZCloudDevice>(KZDeviceManager::deviceManager()->cloudDevice());
}

KZMediaActionUtils::Items KZMediaActionFlowItems(const KZMediaActionUtils::Entities& entities) {
    KZMediaActionUtils::Items items;
    // An entity of another type, or a null one, fails the cast and is left out, so the result can
    // be shorter than the input.
    for (const auto& entity : entities)
        if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity)) items.push_back(item);
    return items;
}
