#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/Device/KZDevice.h"
#include "platform/foundation/ns_object.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_view.h"
#include "platform/uikit/ui_view_controller.h"

class KZMediaButtonPopupMenu;

class KZMediaButtonPopupMenuDelegate {
public:
    virtual ~KZMediaButtonPopupMenuDelegate() = default;
    virtual void mediaButtonPopupMenuDidPerformAction(KZMediaButtonPopupMenu& menu, const std::string& action) = 0;
    virtual void mediaButtonPopupCloudSignInButtonPressed() = 0;
};

// The action menu of one item or collection, opened from a cell's button. The grids make and drive it
// through this interface; the menu itself (its rows and the flows it runs) comes from the factories
// the action screens install. Without an installed factory no menu is made.
class KZMediaButtonPopupMenu : public NSObject {
public:
    using ItemFactory = std::function<std::shared_ptr<KZMediaButtonPopupMenu>(
        const KZMediaItemPtr& item, const UIViewPtr& view, const UIViewControllerPtr& viewController,
        const std::vector<KZDevicePtr>& activeDevices, const std::set<std::string>& allowedActions)>;
    using GroupFactory = std::function<std::shared_ptr<KZMediaButtonPopupMenu>(
        const KZMediaItemGroupPtr& group, const UIViewPtr& view, const UIViewControllerPtr& viewController)>;

    // The action names of the bits set in the mask.
    static std::set<std::string> allowedActionSetFromBitMask(unsigned mask);
    static std::shared_ptr<KZMediaButtonPopupMenu> initWithMediaItem(const KZMediaItemPtr& item, const UIViewPtr& view,
                                                                      const UIViewControllerPtr& viewController,
                                                                      const std::vector<KZDevicePtr>& activeDevices,
                                                                      const std::set<std::string>& allowedActions);
    static std::shared_ptr<KZMediaButtonPopupMenu> initWithMediaItemGroup(const KZMediaItemGroupPtr& group, const UIViewPtr& view,
                                                                           const UIViewControllerPtr& viewController);
    static ItemFactory& itemMenuFactory();
    static GroupFactory& groupMenuFactory();

    KZMediaButtonPopupMenu(KZMediaItemPtr item, KZMediaItemGroupPtr group, UIViewPtr view)
        : mediaItem_(std::move(item)), mediaItemGroup_(std::move(group)), view_(std::move(view)) {}

    const KZMediaItemPtr& mediaItem() const { return mediaItem_; }
    const KZMediaItemGroupPtr& mediaItemGroup() const { return mediaItemGroup_; }
    const UIViewPtr& view() const { return view_; }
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

    virtual void show() = 0;
    virtual bool isVisible() const = 0;
    virtual void dismiss() = 0;

private:
    KZMediaItemPtr mediaItem_;
    KZMediaItemGroupPtr mediaItemGroup_;
    UIViewPtr view_;
    std::weak_ptr<KZMediaButtonPopupMenuDelegate> delegate_;
    unsigned deleteAction_ = 8;
    KZMediaItemGroupPtr collectionGroup_;
    CGRect rectInView_;
    int eventTrackerTrigger_ = 0;
};

using KZMediaButtonPopupMenuPtr = std::shared_ptr<KZMediaButtonPopupMenu>;
