#pragma once

#include <memory>
#include <vector>

#include "app/ChromeCast/KZChromeDevice.h"
#include "app/UI/View/KZArtworkView.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/foundation/ns_timer.h"
#include "platform/uikit/ui_image_view.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_table_view.h"
#include "platform/uikit/ui_table_view_cell.h"

inline const char* const KZChromeCastDeviceTableViewCellName = "KZChromeCastDeviceTableViewCell";
inline const char* const KZChromeCastSelectionViewControllerName = "KZChromeCastSelectionViewController";

// Registers the chooser's and the row's layouts (once).
void KZRegisterChromeCastLayouts();

// A row of the device chooser.
class KZChromeCastDeviceTableViewCell : public UITableViewCell {
public:
    KZChromeCastDeviceTableViewCell();

    const std::shared_ptr<KZArtworkView>& chromeCastDeviceImage() const { return chromeCastDeviceImage_; }
    const UILabelPtr& chromeCastDeviceName() const { return chromeCastDeviceName_; }
    // The receiver the row shows; a description answer is applied only while it still shows it.
    const std::string& deviceID() const { return deviceID_; }
    void setDeviceID(std::string deviceID) { deviceID_ = std::move(deviceID); }

    void awakeFromNib() override;
    void prepareForReuse() override;
    void setHighlighted(bool highlighted, bool animated) override;
    void setSelected(bool selected, bool animated) override;

private:
    void clear();

    std::shared_ptr<KZArtworkView> chromeCastDeviceImage_;
    UILabelPtr chromeCastDeviceName_;
    UIColorPtr normalTextColor_;
    UIColorPtr preHighlightedTextColor_;
    std::string deviceID_;
};

// The device chooser: this device and the receivers, or, while something is cast, a panel with the
// cast item's title, artwork and position.
class KZChromeCastSelectionViewController : public KZViewController,
                                            public UITableViewDataSource,
                                            public UITableViewDelegate {
public:
    KZChromeCastSelectionViewController();
    ~KZChromeCastSelectionViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void touchedDisconnectButton();
    void touchedChromeCastingButton();

    long numberOfRowsInSection(UITableView&, long section) override;
    UITableViewCellPtr cellForRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) override;

    // Outlets, connected by the layout.
    UITableViewPtr tableView;
    UILabelPtr headerLabel;
    UIImageViewPtr headerImageView;
    UIViewPtr chromeCastingView;
    UILabelPtr chromeCastingTitleLabel;
    UILabelPtr chromeCastingPlayPositionLabel;
    std::shared_ptr<KZArtworkView> chromeCastingMediaItemArtworkView;

    const std::vector<KZChromeDevicePtr>& chromeCastDevices() const { return chromeCastDevices_; }
    // The position's timer while the panel shows; none otherwise.
    const std::shared_ptr<NSTimer>& positionTimer() const { return positionTimer_; }
    void updatePosition();

private:
    bool showsCastingPanel() const;
    void setupView();
    void updatePopoverSize();
    KZChromeDevicePtr deviceForRow(long row) const;

    std::vector<KZChromeDevicePtr> chromeCastDevices_;
    std::shared_ptr<NSTimer> positionTimer_;
};
