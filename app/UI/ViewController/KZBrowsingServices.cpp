/*
 * Keeps one set of replaceable functions through which the browsing screens reach their
 * neighbours. Each accessor returns a reference into that set, so the same call serves to run an
 * operation or to assign a new one. The set is filled with defaults on first use, and reset fills
 * it again. The share operation has no default and stays empty until one is installed.
 */
#include "app/UI/ViewController/KZBrowsingServices.h"

#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"

namespace {
// Tested as a mask, so an item counts as a custom action whatever other type bits it carries:
// 0x1000001 matches, 0x1 does not.
constexpr std::int64_t kCustomActionMediaType = 0x1000000;

// The accessors return references to these fields, so each field's type must match its accessor's
// exactly. A field that defaults() does not set is an empty function, and calling that throws
// std::bad_function_call.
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

bool isPersonNamePredicate(const KZMediaPropertyPredicatePtr& predicate) {
    return predicate && predicate->property() == KZPersonNamePredicateProperty;
}

// Builds a fresh set on each call, for the first use and for every reset. It leaves share alone,
// so callers must test that one before calling it.
Services defaults() {
    Services services;
    services.isCustomAction = [](const KZMediaItemPtr& item) { return item && (item->mediaType() & kCustomActionMediaType) != 0; };
    services.actionImage = [](const KZMediaItemPtr&) { return UIImagePtr(); };
    services.details = [](const KZMediaEntityPtr&, std::function<void()>) { return UIViewControllerPtr(); };
    services.upload = [](const std::shared_ptr<KZMediaEntityActionSet>& set, const UIViewControllerPtr& screen,
                         KZBrowsingServices::FlowCompletion completion) {
        KZMediaActionUtils::FlowCompletion finished;
        // Turns the flow's cancelled flag into its opposite: cancelled true arrives as finished
        // false. An empty completion is not wrapped, because the wrapper would look callable and
        // then call nothing.
        if (completion) finished = [completion](const NSErrorPtr&, bool cancelled) { completion(!cancelled); };
        KZMediaActionUtils::performUploadAction(set, screen, std::move(finished));
    };
    services.accountPanel = [] {
        // The requests are functions that do nothing rather than empty ones, so the home screen
        // can call them without a check.
        return KZBrowsingServices::AccountPanel{std::make_shared<UIViewController>(), [] {}, [] {}, [](auto) {}};
    };
    services.sharedBadge = [](const UIViewPtr& anchor) {
        // Sits in the anchor's top right corner: for an anchor 50 wide, x is 38. Without an anchor
        // x is 0. The view is not added to the anchor here.
        auto view = std::make_shared<UIView>(CGRectMake(anchor ? anchor->bounds().size.width - 12 : 0, 0, 12, 12));
        // Lets touches pass through the badge to whatever lies beneath it.
        view->setUserInteractionEnabled(false);
        return KZBrowsingServices::SharedBadge{view, std::make_shared<NSObject>()};
    };
    services.settings = [] { return UIViewControllerPtr(); };
    services.personFilter = [](const auto&, auto) { return UIViewControllerPtr(); };
    // Keeps the order of the predicates and any repeated names. A missing descriptor or predicate
    // list gives an empty result.
    services.personNames = [](const KZMediaItemsQueryDescriptorPtr& descriptor) {
        std::vector<std::string> names;
        if (descriptor && descriptor->predicates())
            for (const auto& predicate : *descriptor->predicates())
                if (isPersonNamePredicate(predicate)) names.push_back(predicate->value().stringValue());
        return names;
    };
    // Changes the descriptor in place, so everyone who shares it sees the names disappear. Other
    // predicates keep their order.
    services.clearPersonNames = [](const KZMediaItemsQueryDescriptorPtr& descriptor) {
        if (!descriptor || !descriptor->predicates()) return;
        KZMediaPropertyPredicates kept;
        for (const auto& predicate : *descriptor->predicates())
            if (!isPersonNamePredicate(predicate)) kept.push_back(predicate);
        // When only names were present nothing is left, and the descriptor goes back to having no
        // predicates rather than an empty list.
        descriptor->setPredicates(kept.empty() ? std::nullopt : std::optional(kept));
    };
    return services;
}

Services& services() {
    // Created on first call, so code that installs an operation during static initialisation still
    // finds the defaults in place.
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
    // Test the result before calling it, as it is empty until a share flow is installed.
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
// Assigns over the existing set, so references obtained earlier stay valid and now lead to the
// defaults. A copy of a function taken before the reset keeps the old behaviour.
void KZBrowsingServices::reset() { services() = defaults(); }
