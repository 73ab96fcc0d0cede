#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Device/KZDevice.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_table_view.h"

// What the Video tab shows.
enum KZVideoCategory : int {
    KZVideoCategoryAllVideos = 0,
    KZVideoCategoryCloud = 1,
    KZVideoCategoryCameraRoll = 2,
    KZVideoCategoryDownloads = 3,
    KZVideoCategoryDevices = 5,
};

inline const char* const KZVideoCategoryButtonBarPortraitLayoutName = "KZVideoCategoryButtonBarViewController-Portrait";
inline const char* const KZVideoCategoryButtonBarLayoutName = "KZVideoCategoryButtonBarViewController";
inline const char* const KZVideoCategoryTableLayoutName = "KZVideoCategoryTableViewController";

class KZVideoCategoryViewController;

class KZVideoCategoryViewControllerDelegate {
public:
    virtual ~KZVideoCategoryViewControllerDelegate() = default;
    virtual void videoCategoryViewControllerDidFinish(KZVideoCategoryViewController& chooser) = 0;
};

// The chooser of the Video tab's category: holds the choice and tells its delegate.
class KZVideoCategoryViewController : public KZViewController {
public:
    using KZViewController::KZViewController;

    // The idiom's chooser: the tablet's button bar (from the layout of the status bar's orientation), the
    // phone's table.
    static std::shared_ptr<KZVideoCategoryViewController> videoCategoryViewController();
    // The category's title; for the devices the device's name while it is connected. None for other numbers.
    static std::optional<std::string> titleForCategory(int category, const KZDevicePtr& device);

    std::shared_ptr<KZVideoCategoryViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZVideoCategoryViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    int category() const { return category_; }
    void setCategory(int category) { category_ = category; }
    const KZDevicePtr& device() const { return device_; }
    void setDevice(KZDevicePtr device) { device_ = std::move(device); }
    const KZDevicePtr& currentRemoteDevice() const { return currentRemoteDevice_; }
    virtual void setCurrentRemoteDevice(KZDevicePtr device) { currentRemoteDevice_ = std::move(device); }

    // Stores the choice (a device of the devices category is also the current remote device) and tells
    // the delegate.
    virtual void updateCategory(int category, const KZDevicePtr& device);

private:
    std::weak_ptr<KZVideoCategoryViewControllerDelegate> delegate_;
    int category_ = KZVideoCategoryAllVideos;
    KZDevicePtr device_;
    KZDevicePtr currentRemoteDevice_;
};

using KZVideoCategoryViewControllerPtr = std::shared_ptr<KZVideoCategoryViewController>;

// The chooser as a table: the four categories, the connected home-network devices (taken when the view
// loads), and a row to connect one when there are none.
class KZVideoCategoryTableViewController : public KZVideoCategoryViewController,
                                           public UITableViewDataSource,
                                           public UITableViewDelegate {
public:
    KZVideoCategoryTableViewController() : KZVideoCategoryViewController(KZVideoCategoryTableLayoutName) {}

    static std::vector<KZDevicePtr> connectedDevices();

    // Layout outlet.
    std::shared_ptr<UITableView> tableView;
    bool showDevicesOnly() const { return showDevicesOnly_; }
    void setShowDevicesOnly(bool only) { showDevicesOnly_ = only; }
    const std::vector<KZDevicePtr>& remoteDevices() const { return remoteDevices_; }

    void viewDidLoad() override;
    void viewDidUnload() override;

    long numberOfSectionsInTableView(UITableView&) override { return 3; }
    long numberOfRowsInSection(UITableView&, long section) override;
    std::optional<std::string> titleForHeaderInSection(long section) const;
    UITableViewCellPtr cellForRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;
    void configureCell(const UITableViewCellPtr& cell, const NSIndexPath& indexPath);
    void didSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) override;
    double heightForHeaderInSection(UITableView&, long section) override;
    UIViewPtr viewForHeaderInSection(UITableView&, long section) override;
    KZDevicePtr deviceForIndexPath(const NSIndexPath& indexPath) const;
    static std::string nameForDevice(const KZDevicePtr& device) { return device ? device->name() : std::string(); }
    void setContentSizeForViewInPopover();

private:
    std::vector<KZDevicePtr> remoteDevices_;
    bool showDevicesOnly_ = false;
};

using KZVideoCategoryTableViewControllerPtr = std::shared_ptr<KZVideoCategoryTableViewController>;

// The chooser as the tablet top bar's row of five buttons; the devices button opens a device list when
// there is a choice to make, and the bar widens with that button's title.
class KZVideoCategoryButtonBarViewController : public KZVideoCategoryViewController,
                                               public KZVideoCategoryViewControllerDelegate {
public:
    using KZVideoCategoryViewController::KZVideoCategoryViewController;

    // Layout outlets.
    UIButtonPtr allVideosButton, cloudButton, cameraRollButton, downloadsButton, remoteDevicesButton;
    double minimumViewWidth() const { return minimumViewWidth_; }

    void viewDidLoad() override;
    void viewDidUnload() override;

    void touchedAllVideosButton(const UIViewPtr&) { updateCategory(KZVideoCategoryAllVideos, nullptr); }
    void touchedCloudButton(const UIViewPtr&) { updateCategory(KZVideoCategoryCloud, nullptr); }
    void touchedCameraRollButton(const UIViewPtr&) { updateCategory(KZVideoCategoryCameraRoll, nullptr); }
    void touchedDownloadsButton(const UIViewPtr&) { updateCategory(KZVideoCategoryDownloads, nullptr); }
    void touchedRemoteDevicesButton(const UIViewPtr& sender);

    void updateCategory(int category, const KZDevicePtr& device) override;
    void setCurrentRemoteDevice(KZDevicePtr device) override;
    void videoCategoryViewControllerDidFinish(KZVideoCategoryViewController& chooser) override;
    void invalidateLayout() { updateUIForRemoteDeviceChange(); }
    bool shouldShowDeviceSelector() const;
    UIButtonPtr buttonForCurrentCategory() const;
    void updateUIForCategoryWillChange();
    void updateUIForCategoryDidChange();
    void updateUIForRemoteDeviceChange();

private:
    double minimumViewWidth_ = 0;
};

using KZVideoCategoryButtonBarViewControllerPtr = std::shared_ptr<KZVideoCategoryButtonBarViewController>;

// The chooser's layouts (the bar's two and the table's); registered once.
void KZRegisterVideoCategoryLayouts();
