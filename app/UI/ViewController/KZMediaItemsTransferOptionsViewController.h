#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/Device/KZDevice.h"
#include "platform/uikit/ui_bar_button_item.h"
#include "platform/uikit/ui_table_view.h"
#include "platform/uikit/ui_view_controller.h"

// The "send to" list: the connected home-network devices, chosen with check marks, and a send button
// enabled while one is chosen. Cancel reports no devices, send the chosen ones in the order chosen.
class KZMediaItemsTransferOptionsViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    using Completion = std::function<void(UIViewController& screen, const std::vector<KZDevicePtr>* chosen)>;
    static constexpr const char* kLayoutName = "KZMediaItemsTransferOptionsViewController";

    explicit KZMediaItemsTransferOptionsViewController(Completion completion);

    const std::shared_ptr<UITableView>& tableView() const { return tableView_; }
    void setTableView(std::shared_ptr<UITableView> table) { tableView_ = std::move(table); }
    const UIBarButtonItemPtr& sendToBarButton() const { return sendToBarButton_; }
    const std::vector<KZDevicePtr>& connectedDevices() const { return connectedDevices_; }
    const std::vector<KZDevicePtr>& selectedDevices() const { return selectedDevices_; }

    void cancelBarBtnPressed();
    void sendToBarBtnPressed();
    // Send is enabled exactly when a device is chosen.
    void toggleCopyToBtn();
    void setContentSizeForViewInPopover();

    void viewDidLoad() override;
    long numberOfRowsInSection(UITableView&, long section) override;
    UITableViewCellPtr cellForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;

private:
    bool isChosen(const KZDevicePtr& device) const;

    std::shared_ptr<UITableView> tableView_;
    UIBarButtonItemPtr sendToBarButton_;
    std::vector<KZDevicePtr> connectedDevices_;
    std::vector<KZDevicePtr> selectedDevices_;
    Completion completionBlock_;
};
