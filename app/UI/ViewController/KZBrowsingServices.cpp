#include "app/UI/ViewController/KZBrowsingServices.h"

#include "app/UI/View/KZBadgeView.h"
#include "app/UI/ViewController/KZCustomActionMediaItemUtils.h"
#include "app/UI/ViewController/KZFacebookFriendsFilterViewController.h"
#include "app/UI/ViewController/KZHomeAccountSettingsViewController.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaDetailsViewController.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "app/UI/ViewController/KZSettingsViewController.h"
#include "app/UI/ViewController/KZSharedBadgeController.h"

namespace {

struct Services {
    std::function<bool(const KZMediaItemPtr&)> isCustomAction;
    std::function<UIImagePtr(const KZMediaItemPtr&)> actionImage;
    std::function<UIViewControllerPtr(const KZMediaEntityPtr&, std::function<void()>)> details;
    std::function<void(const std::shared_ptr<KZMediaEntityActionSet>&, const UIViewControllerPtr&, KZBrowsingServices::FlowCompletion)> upload;
    std::function<void(const std::shared_ptr<KZMediaEntityActionSet>&, const UIViewControllerPtr&, const ValueDictionary&,
                       KZBrowsingServices::FlowCompletion)>
        share;
    std::function<KZBrowsingServices::AccountPanel()> accountPanel;
    std::function<KZBrowsingServices::SharedBadge(const UIViewPtr&)> sharedBadge;
    std::function<UIViewControllerPtr()> settings;
    std::function<UIViewControllerPtr(const KZMediaItemsQueryDescriptorPtr&, std::weak_ptr<KZPersonFilterViewControllerDelegate>)> personFilter;
    std::function<std::vector<std::string>(const KZMediaItemsQueryDescriptorPtr&)> personNames;
    std::function<void(const KZMediaItemsQueryDescriptorPtr&)> clearPersonNames;
};

// The screens of this library; only the share flow lies above it.
Services defaults() {
    Services services;
    services.isCustomAction = [](const KZMediaItemPtr& item) { return KZCustomActionMediaItemUtils::isCustomActionMediaItem(item); };
    services.actionImage = &KZCustomActionMediaItemUtils::actionImageForMediaItem;
    // A picked search result opens the details sheet; its completion closes it.
    services.details = [](const KZMediaEntityPtr& entity, std::function<void()> completion) -> UIViewControllerPtr {
        auto sheet = KZMediaDetailsViewController::mediaDetailsViewControllerWithMediaEntity(entity);
        sheet->setActionButtonVerticalSpacing(8.0);
        sheet->setCompletion([completion](const NSObjectPtr&, bool) {
            if (completion) completion();
        });
        return sheet;
    };
    services.upload = [](const std::shared_ptr<KZMediaEntityActionSet>& set, const UIViewControllerPtr& screen,
                         KZBrowsingServices::FlowCompletion completion) {
        KZMediaActionUtils::FlowCompletion finished;
        if (completion) finished = [completion](const NSErrorPtr&, bool cancelled) { completion(!cancelled); };
        KZMediaActionUtils::performUploadAction(set, screen, std::move(finished));
    };
    services.accountPanel = &KZHomeAccountSettingsViewController::accountPanel;
    // The Shared tab's badge counts the new items shared with the user.
    services.sharedBadge = [](const UIViewPtr& anchor) {
        auto controller = KZSharedBadgeController::create();
        auto badge = KZBadgeView::initWithBadgeController(controller);
        badge->setAnchorView(anchor);
        return KZBrowsingServices::SharedBadge{badge, controller};
    };
    services.settings = []() -> UIViewControllerPtr { return KZSettingsViewController::settingsViewController(); };
    // The web-video tab's friend filter narrows by artist.
    services.personFilter = [](const KZMediaItemsQueryDescriptorPtr& descriptor,
                               std::weak_ptr<KZPersonFilterViewControllerDelegate> delegate) -> UIViewControllerPtr {
        return KZFacebookFriendsFilterViewController::filterWithQueryDescriptor(descriptor, std::move(delegate));
    };
    services.personNames = [](const KZMediaItemsQueryDescriptorPtr& descriptor) {
        return KZFacebookFriendsFilterViewController::personNamesFromQueryDescriptor(descriptor).value_or(std::vector<std::string>{});
    };
    services.clearPersonNames = &KZFacebookFriendsFilterViewController::clearPersonNamesFromQueryDescriptor;
    return services;
}

Services& services() {
    static Services installed = defaults();
    return installed;
}
}  // namespace

std::function<bool(const KZMediaItemPtr&)>& KZBrowsingServices::isCustomActionMediaItem() { return services().isCustomAction; }
std::function<UIImagePtr(const KZMediaItemPtr&)>& KZBrowsingServices::actionImageForMediaItem() { return services().actionImage; }
std::function<UIViewControllerPtr(const KZMediaEntityPtr&, std::function<void()>)>& KZBrowsingServices::mediaDetailsViewController() {
    return services().details;
}
std::function<void(const std::shared_ptr<KZMediaEntityActionSet>&, const UIViewControllerPtr&, KZBrowsingServices::FlowCompletion)>&
KZBrowsingServices::performUploadAction() {
    return services().upload;
}
std::function<void(const std::shared_ptr<KZMediaEntityActionSet>&, const UIViewControllerPtr&, const ValueDictionary&,
                   KZBrowsingServices::FlowCompletion)>&
KZBrowsingServices::performShareAction() {
    return services().share;
}
std::function<KZBrowsingServices::AccountPanel()>& KZBrowsingServices::homeAccountSettingsViewController() {
    return services().accountPanel;
}
std::function<KZBrowsingServices::SharedBadge(const UIViewPtr&)>& KZBrowsingServices::makeSharedBadge() {
    return services().sharedBadge;
}
std::function<UIViewControllerPtr()>& KZBrowsingServices::settingsViewController() { return services().settings; }
std::function<UIViewControllerPtr(const KZMediaItemsQueryDescriptorPtr&, std::weak_ptr<KZPersonFilterViewControllerDelegate>)>&
KZBrowsingServices::facebookFriendsFilterViewController() {
    return services().personFilter;
}
std::function<std::vector<std::string>(const KZMediaItemsQueryDescriptorPtr&)>& KZBrowsingServices::personNamesFromQueryDescriptor() {
    return services().personNames;
}
std::function<void(const KZMediaItemsQueryDescriptorPtr&)>& KZBrowsingServices::clearPersonNamesFromQueryDescriptor() {
    return services().clearPersonNames;
}
void KZBrowsingServices::reset() { services() = defaults(); }
