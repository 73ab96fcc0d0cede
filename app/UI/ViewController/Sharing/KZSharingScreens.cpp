/*
 * Assigns lambdas to hooks that the browsing and settings code share, each forwarding to
 * KZMediaActionUtils or KZShareViewController. The hooks are shared state, so the installation has
 * to run before a screen calls one; running it again merely assigns the same behaviour.
 */
#include "app/UI/ViewController/Sharing/KZSharingScreens.h"

#include <memory>
#include <utility>

#include "app/UI/ViewController/KZBrowsingActionFlows.h"
#include "app/UI/ViewController/KZBrowsingServices.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZSettingsServices.h"
#include "app/UI/ViewController/Sharing/KZShareViewController.h"

namespace {

// The browsing hooks hear only whether the share ran to its end.
KZMediaActionUtils::FlowCompletion finishedOnly(std::function<void(bool finished)> completion) {
    // An empty completion stays empty instead of being wrapped, since the wrapper would call an
    // empty std::function and throw. Otherwise the flag is inverted: cancelled true arrives as
    // finished false. The error is dropped, so a share that fails without being cancelled still
    // reports finished true.
    if (!completion) return nullptr;
    return [completion = std::move(completion)](const NSErrorPtr&, bool cancelled) { completion(!cancelled); };
}

}  // namespace

void KZInstallSharingScreens() {
    KZBrowsingServices::performShareAction() = [](const std::shared_ptr<KZMediaEntityActionSet>& set,
                                                  const UIViewControllerPtr& screen, const ValueDictionary& trackingInfo,
                                                  KZBrowsingServices::FlowCompletion completion) {
        // This hook's signature carries no view, so null is passed where the flow below hands on
        // its own.
        KZMediaActionUtils::performShareAction(set, nullptr, screen, trackingInfo, finishedOnly(std::move(completion)));
    };
    auto& flows = KZBrowsingActionFlows::shared();
    flows.performShareAction = [](const KZMediaEntityActionSetPtr& set, const UIViewPtr& view, const UIViewControllerPtr& screen,
                                  const ValueDictionary& trackingInfo, std::function<void(bool finished)> completion) {
        KZMediaActionUtils::performShareAction(set, view, screen, trackingInfo, finishedOnly(std::move(completion)));
    };
    flows.performUnshareAction = [](const KZMediaEntityActionSetPtr& set, const ValueDictionary& trackingInfo) {
        KZMediaActionUtils::performUnshareAction(set, trackingInfo);
    };
    // The account panel's invitation of friends: the share dialog with no items, whose answer needs
    // nothing more.
    KZSettingsServices::shareViewController() = [](int shareOption) -> UIViewControllerPtr {
        // The hook takes an int while the dialog takes an unsigned option; the converted value is
        // used both to create the dialog and to set its option afterwards, once it is known to
        // exist.
        const auto option = static_cast<unsigned>(shareOption);
        auto dialog = KZShareViewController::shareViewControllerWithMediaItems({}, option, [](const NSErrorPtr&, bool) {});
        if (dialog) dialog->setShareOption(option);
        return dialog;
    };
}
