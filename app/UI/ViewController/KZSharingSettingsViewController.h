#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "app/UI/View/KZModalLoadingView.h"
#include "app/UI/View/KZSpinnerView.h"
#include "app/UI/View/KZTableView.h"
#include "app/UI/ViewController/KZSettingsPageViewController.h"
#include "app/UI/ViewController/KZSharingSettingsPageCell.h"

// The privacy and sharing page: the people who shared with the signed-in user, each with a switch that
// blocks or allows them (fetched from the cloud each time the page comes on screen, then read from the
// library), and the reset of the activity history. Signed out it shows a not-signed-in view instead.
class KZSharingSettingsViewController : public KZSettingsPageViewController,
                                        public UITableViewDataSource,
                                        public UITableViewDelegate {
public:
    explicit KZSharingSettingsViewController(std::string nibName = "KZSharingSettingsViewController");

    // Layout outlets.
    std::shared_ptr<KZTableView> tableView;
    UIViewPtr sharingTableViewContainer;
    UIViewPtr notSignedInViewContainer;

    const std::shared_ptr<KZSpinnerView>& spinnerView() const { return spinnerView_; }
    const std::vector<KZMediaShareParticipantPtr>& shareParticipants() const { return shareParticipants_; }
    const std::optional<double>& minimumTableCellFontSize() const { return minimumTableCellFontSize_; }
    void setMinimumTableCellFontSize(std::optional<double> size) { minimumTableCellFontSize_ = size; }
    // The overlay of the history reset, made on first use.
    KZModalLoadingViewPtr modalLoadingView();
    const KZModalLoadingViewPtr& currentModalLoadingView() const { return modalLoadingView_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void loadShareSenders();
    void showSpinnerView(bool show);
    void configureCellForShareParticipant(const KZSharingSettingsPageCellPtr& cell, const KZMediaShareParticipantPtr& participant);
    void clearAllHistoryButtonPressed();

    long numberOfSectionsInTableView(UITableView&) override { return 1; }
    long numberOfRowsInSection(UITableView& table, long section) override;
    UITableViewCellPtr cellForRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

private:
    void resetActivityHistory();
    std::shared_ptr<KZSharingSettingsViewController> self();

    std::shared_ptr<KZSpinnerView> spinnerView_;
    std::vector<KZMediaShareParticipantPtr> shareParticipants_;
    KZModalLoadingViewPtr modalLoadingView_;
    std::optional<double> minimumTableCellFontSize_;
};
