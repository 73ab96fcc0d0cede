#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/UI/ViewController/KZMediaOptionPicker.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/uikit/ui_table_view.h"

// The popover list of an option picker: one row per option; a chosen row, or the list going away
// without a choice, is reported once.
class KZMediaOptionsViewController : public KZViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    using Completion = std::function<void(const KZMediaOptionPtr& chosen)>;
    static constexpr const char* kLayoutName = "KZMediaOptionsViewController";

    KZMediaOptionsViewController(std::string title, std::vector<KZMediaOptionPtr> options, Completion completion);

    const std::vector<KZMediaOptionPtr>& options() const { return options_; }
    std::shared_ptr<UITableView> tableView() { return std::dynamic_pointer_cast<UITableView>(view()); }
    KZMediaOptionPtr optionForIndexPath(const NSIndexPath& indexPath) const;
    // The popover takes the view's width and the table's content height.
    void setContentSizeForViewInPopover();
    void callCompletion(const KZMediaOptionPtr& option);

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    long numberOfRowsInSection(UITableView&, long section) override;
    UITableViewCellPtr cellForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;

private:
    std::string title_;
    std::vector<KZMediaOptionPtr> options_;
    Completion completion_;
};
