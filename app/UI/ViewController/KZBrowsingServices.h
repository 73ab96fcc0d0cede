#pragma once

#include <functional>
#include <memory>

#include "app/AssetLibrary/KZMediaEntity.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/UI/ViewController/KZMediaItemsQueryDescriptor.h"
#include "platform/foundation/ns_object.h"
#include "platform/uikit/ui_image.h"
#include "platform/uikit/ui_view.h"
#include "platform/uikit/ui_view_controller.h"

class KZMediaEntityActionSet;

// What the account panel tells the home screen that shows it.
class KZHomeAccountSettingsViewControllerDelegate {
public:
    virtual ~KZHomeAccountSettingsViewControllerDelegate() = default;
    // The user closed the panel.
    virtual void didFinishShowingAccountSettingsViewController(const UIViewControllerPtr&) {}
    virtual void didToggleListContentViewMode(bool) {}
};

// What the friend filter tells the screen that shows it.
class KZPersonFilterViewControllerDelegate {
public:
    virtual ~KZPersonFilterViewControllerDelegate() = default;
    // The user chose people; the descriptor now holds their names.
    virtual void personFilterViewControllerDidChangeQueryDescriptor(const UIViewControllerPtr& filter,
                                                                    const KZMediaItemsQueryDescriptorPtr& descriptor) = 0;
    virtual void personFilterViewControllerDidCancel(const UIViewControllerPtr& filter) = 0;
};

// The predicate property under which a descriptor keeps the names of the people it is filtered by.
inline const char* const KZPersonNamePredicateProperty = "KZPersonName";

// The services of neighbouring screens that the browsing screens call: placeholder items of custom
// actions, the details sheet, the upload and share flows. Each is a replaceable operation whose default
// answers what this build has until the owning screens are installed; the owners (and tests) install
// theirs at start.
struct KZBrowsingServices {
    // A placeholder item of a custom action (media type bit 0x1000000).
    static std::function<bool(const KZMediaItemPtr&)>& isCustomActionMediaItem();
    // The tile image of a placeholder's action; none by default.
    static std::function<UIImagePtr(const KZMediaItemPtr&)>& actionImageForMediaItem();
    // The details sheet of an item or collection; none by default (nothing is shown).
    static std::function<UIViewControllerPtr(const KZMediaEntityPtr&, std::function<void()> completion)>&
    mediaDetailsViewController();
    using FlowCompletion = std::function<void(bool finished)>;
    // The upload flow for an action set from a screen: the media actions' upload flow.
    static std::function<void(const std::shared_ptr<KZMediaEntityActionSet>&, const UIViewControllerPtr&, FlowCompletion)>&
    performUploadAction();
    // The share flow for an action set from a screen with tracking information; the sharing screens
    // install it at launch (empty until then: the caller finishes unshared).
    static std::function<void(const std::shared_ptr<KZMediaEntityActionSet>&, const UIViewControllerPtr&,
                              const ValueDictionary&, FlowCompletion)>&
    performShareAction();
    // The home screen's account panel: its screen and the two requests the home screen makes of it.
    struct AccountPanel {
        UIViewControllerPtr viewController;
        std::function<void()> showCloudViewController;
        std::function<void()> updateUIForSignedInView;
        // Names the screen that the panel reports to; none by default.
        std::function<void(std::weak_ptr<KZHomeAccountSettingsViewControllerDelegate>)> setDelegate;
    };
    // A new account panel; by default an empty screen that ignores both requests.
    static std::function<AccountPanel()>& homeAccountSettingsViewController();
    // The badge of the Shared tab: its view and the controller that counts what it shows.
    struct SharedBadge {
        UIViewPtr view;
        NSObjectPtr badgeController;
    };
    // A new badge over a new badge controller, placed on the anchor; by default an empty view.
    static std::function<SharedBadge(const UIViewPtr& anchor)>& makeSharedBadge();
    // The settings root screen of the idiom; none by default (nothing is shown).
    static std::function<UIViewControllerPtr()>& settingsViewController();
    // The Facebook friend filter over a descriptor, reporting to the delegate; none by default.
    static std::function<UIViewControllerPtr(const KZMediaItemsQueryDescriptorPtr&, std::weak_ptr<KZPersonFilterViewControllerDelegate>)>&
    facebookFriendsFilterViewController();
    // The names a descriptor is filtered by, in order (by default its person-name predicates), and
    // clearing them.
    static std::function<std::vector<std::string>(const KZMediaItemsQueryDescriptorPtr&)>& personNamesFromQueryDescriptor();
    static std::function<void(const KZMediaItemsQueryDescriptorPtr&)>& clearPersonNamesFromQueryDescriptor();
    // Puts every operation back to its default.
    static void reset();
};
