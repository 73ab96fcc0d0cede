#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/Device/KZDevice.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/UI/ViewController/KZActionSheet.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_view.h"
#include "platform/uikit/ui_view_controller.h"

class KZMediaButtonPopupMenu;
class KZMediaEntityActionSet;

// The action names the screens name in their allowed sets.
inline constexpr const char* KZMediaItemActionShare = "share";
inline constexpr const char* KZMediaItemActionDownload = "download";
inline constexpr const char* KZMediaItemActionRedownload = "reDownload";
inline constexpr const char* KZMediaItemActionRename = "rename";
inline constexpr const char* KZMediaItemActionUploadToHub = "zozOzivaz";
inline constexpr const char* KZMediaItemActionCancelTransfer = "cancelTransfer";
inline constexpr const char* KZMediaItemActionResumeTransfer = "resumeTransfer";
inline constexpr const char* KZMediaItemActionBookmarkAdd = "bookmarkAdd";
inline constexpr const char* KZMediaItemActionBookmarkRemove = "bookmarkRemove";
inline constexpr const char* KZMediaItemActionBlockUser = "blockUser";
inline constexpr const char* KZMediaItemActionCopyToMyCloud = "saveToMyCloud";
inline constexpr const char* KZMediaItemActionReportPlaybackProblem = "reportPlaybackProblem";
inline constexpr const char* KZMediaItemActionOpenCollection = "openCollection";

// The bits of a screen's allowed-action mask.
enum KZMediaItemActionMask : unsigned {
    KZMediaItemActionMaskAddToCollection = 0x1,
    KZMediaItemActionMaskDeleteFromCollection = 0x2,
    KZMediaItemActionMaskOpenCollection = 0x4,
    KZMediaItemActionMaskDelete = 0x8,
    KZMediaItemActionMaskShare = 0x10,
    KZMediaItemActionMaskUnshare = 0x20,
    KZMediaItemActionMaskUploadToHub = 0x100,
    KZMediaItemActionMaskDownload = 0x200,
    KZMediaItemActionMaskRemoveFromSharing = 0x400,
    KZMediaItemActionMaskResume = 0x800,
    KZMediaItemActionMaskResumeTransfer = 0x1000,
    KZMediaItemActionMaskCancelTransfer = 0x4000,
    KZMediaItemActionMaskCopyToMyCloud = 0x8000,
    KZMediaItemActionMaskReportPlaybackProblem = 0x10000,
    KZMediaItemActionMaskBlockUser = 0x20000,
    KZMediaItemActionMaskBookmark = 0x40000,
    KZMediaItemActionMaskRename = 0x80000,
    KZMediaItemActionMaskPlay = 0x100000,
    KZMediaItemActionMaskRemoveFromRecent = 0x400000,
};

// What the menu tells the screen that shows it: before an action (will), and after it (did, or cancel
// when the flow reports that the user cancelled or it failed). A did with no action means the menu
// closed without running one. A delegate without its own cancel hears a did instead.
class KZMediaButtonPopupMenuDelegate {
public:
    virtual ~KZMediaButtonPopupMenuDelegate() = default;
    virtual void mediaButtonPopupMenuDidPerformAction(KZMediaButtonPopupMenu& menu, const std::optional<std::string>& action) = 0;
    virtual void mediaButtonPopupMenuWillPerformAction(KZMediaButtonPopupMenu&, const std::string&) {}
    virtual void mediaButtonPopupMenuDidCancelAction(KZMediaButtonPopupMenu& menu, const std::string& action) {
        mediaButtonPopupMenuDidPerformAction(menu, action);
    }
    virtual void mediaButtonPopupCloudSignInButtonPressed() {}
};

// The action menu of one item or collection: the actions that the screen allows and the media action
// rules permit, as an action sheet (a popover by a rectangle on the tablet) titled with a summary of
// the entity; a choice runs the action's flow. Main thread only; made through the init operations.
class KZMediaButtonPopupMenu : public NSObject, public KZActionSheetDelegate {
public:
    using Actions = std::set<std::string>;
    // Tests may make the grids' menus themselves; without a factory the menus are the real ones.
    using ItemFactory = std::function<std::shared_ptr<KZMediaButtonPopupMenu>(
        const KZMediaItemPtr& item, const UIViewPtr& view, const UIViewControllerPtr& viewController,
        const std::vector<KZDevicePtr>& activeDevices, const Actions& allowedActions)>;
    using GroupFactory = std::function<std::shared_ptr<KZMediaButtonPopupMenu>(
        const KZMediaItemGroupPtr& group, const UIViewPtr& view, const UIViewControllerPtr& viewController)>;

    // The action names of the bits set in the mask.
    static Actions allowedActionSetFromBitMask(unsigned mask);
    static const Actions& defaultItemActions();
    static const Actions& defaultCollectionActions();

    // An item's menu with the allowed set (none: the default item set).
    static std::shared_ptr<KZMediaButtonPopupMenu> initWithMediaItem(const KZMediaItemPtr& item, const UIViewPtr& view,
                                                                      const UIViewControllerPtr& viewController,
                                                                      const std::vector<KZDevicePtr>& activeDevices,
                                                                      const std::optional<Actions>& allowedActions = std::nullopt);
    static std::shared_ptr<KZMediaButtonPopupMenu> initWithMediaItemGroup(const KZMediaItemGroupPtr& group, const UIViewPtr& view,
                                                                           const UIViewControllerPtr& viewController,
                                                                           const std::optional<Actions>& allowedActions = std::nullopt);
    // Makes an item's menu with the default set and the delegate, and shows it.
    static std::shared_ptr<KZMediaButtonPopupMenu> showMenuWithMediaItem(const KZMediaItemPtr& item, const UIViewPtr& view,
                                                                          const UIViewControllerPtr& viewController,
                                                                          const std::vector<KZDevicePtr>& activeDevices,
                                                                          std::weak_ptr<KZMediaButtonPopupMenuDelegate> delegate);
    static ItemFactory& itemMenuFactory();
    static GroupFactory& groupMenuFactory();

    // For one entity: exactly one of item and group. Allowed actions: the default set of the entity.
    KZMediaButtonPopupMenu(KZMediaItemPtr item, KZMediaItemGroupPtr group, UIViewPtr view);

    const KZMediaItemPtr& mediaItem() const { return mediaItem_; }
    const KZMediaItemGroupPtr& mediaItemGroup() const { return mediaItemGroup_; }
    const UIViewPtr& view() const { return view_; }
    const UIViewControllerPtr& viewController() const { return viewController_; }
    const std::vector<KZDevicePtr>& activeDevices() const { return activeDevices_; }
    const Actions& allowedActions() const { return allowedActions_; }
    bool isBookmarked() const { return bookmarked_; }
    std::shared_ptr<KZMediaButtonPopupMenuDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZMediaButtonPopupMenuDelegate> delegate) { delegate_ = std::move(delegate); }
    unsigned deleteAction() const { return deleteAction_; }
    void setDeleteAction(unsigned action) { deleteAction_ = action; }
    const KZMediaItemGroupPtr& collectionGroup() const { return collectionGroup_; }
    void setCollectionGroup(KZMediaItemGroupPtr group) { collectionGroup_ = std::move(group); }
    const CGRect& rectInView() const { return rectInView_; }
    void setRectInView(const CGRect& rect) { rectInView_ = rect; }
    int eventTrackerTrigger() const { return eventTrackerTrigger_; }
    void setEventTrackerTrigger(int trigger) { eventTrackerTrigger_ = trigger; }
    // The action between its will and its did or cancel.
    const std::optional<std::string>& currentAction() const { return currentAction_; }
    // The sheet while it is shown.
    const KZActionSheetPtr& actionSheet() const { return actionSheet_; }

    // The entries the sheet would show, in order: dictionaries with "title", "action" and, for some,
    // "object" and "animated".
    std::vector<Value> presentableActions() const;
    // The sheet's title: the entity's name and, when there is one, its summary on a second line.
    std::string menuTitle() const;

    virtual void show();
    virtual bool isVisible() const;
    // Closes the sheet as a cancel.
    virtual void dismiss();

    void actionSheetDidSelectItem(KZActionSheet& sheet, const Value& item) override;

private:
    std::vector<Value> itemEntries() const;
    std::vector<Value> collectionEntries() const;
    void appendBookmarkEntry(std::vector<Value>& entries) const;
    void appendTransferEntries(std::vector<Value>& entries) const;
    bool allows(const std::string& action) const { return allowedActions_.count(action) != 0; }
    ValueDictionary trackingInfo() const;
    std::shared_ptr<KZMediaEntityActionSet> itemActionSet() const;

    void perform(const std::string& action, const Value& object);
    void performItemAction(const std::string& action, const Value& object);
    void performCollectionAction(const std::string& action);
    void performAddToCollection();
    void cancelTransfer(const KZDeviceMediaTransferPtr& transfer);
    void resumeTransfer(const KZDeviceMediaTransferPtr& transfer);
    void reportPlaybackProblem();
    void willPerform(const std::string& action);
    void didPerform(const std::optional<std::string>& action);
    void didCancel(const std::string& action);
    std::weak_ptr<KZMediaButtonPopupMenu> weakSelf();

    KZMediaItemPtr mediaItem_;
    KZMediaItemGroupPtr mediaItemGroup_;
    bool bookmarked_ = false;
    UIViewPtr view_;
    UIViewControllerPtr viewController_;
    std::vector<KZDevicePtr> activeDevices_;
    Actions allowedActions_;
    KZActionSheetPtr actionSheet_;
    std::optional<std::string> currentAction_;
    std::weak_ptr<KZMediaButtonPopupMenuDelegate> delegate_;
    unsigned deleteAction_ = 0;
    KZMediaItemGroupPtr collectionGroup_;
    CGRect rectInView_ = CGRectZero;
    int eventTrackerTrigger_ = 0;
};

using KZMediaButtonPopupMenuPtr = std::shared_ptr<KZMediaButtonPopupMenu>;
