#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/foundation/ns_error.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_table_view.h"
#include "platform/uikit/ui_table_view_cell.h"
#include "platform/uikit/ui_text_field.h"

// The row in which a new collection's name is typed.
class KZCreateNewCollectionCell : public UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "KZCreateNewCollectionCell";
    KZCreateNewCollectionCell();
    const std::shared_ptr<UITextField>& collectonNameTxt() const { return collectonNameTxt_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<UITextField> collectonNameTxt_;
};

// The list of the cloud library's collections to add to, after a row for a new one. The collections
// among the entities being added, and every collection inside them, are not offered. Add reports the
// chosen collection, or no collection and the typed name; cancel reports the cancel error.
class KZAddToExistingCollectionViewController : public KZViewController,
                                                public UITableViewDataSource,
                                                public UITableViewDelegate,
                                                public UITextFieldDelegate {
public:
    using Completion = std::function<void(const KZMediaItemGroupPtr& collection, const std::optional<std::string>& name,
                                          const NSErrorPtr& error)>;
    static constexpr const char* kLayoutName = "KZAddToExistingCollectionViewController";
    static constexpr const char* kCollectionCellIdentifier = "KZAddToExistingCollectionViewControllerCell";
    static constexpr long kCancelErrorCode = 89;

    KZAddToExistingCollectionViewController(const std::vector<KZMediaEntityPtr>& entities, Completion completion);

    void setOutlets(std::shared_ptr<UIButton> cancel, std::shared_ptr<UIButton> add, std::shared_ptr<UILabel> selectedCount,
                    std::shared_ptr<UITableView> table);
    const std::shared_ptr<UIButton>& addButton() const { return addButton_; }
    const std::shared_ptr<UIButton>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<UITableView>& collectionsTableView() const { return collectionsTableView_; }
    const std::shared_ptr<UILabel>& selectedCountLabel() const { return selectedCountLabel_; }
    const std::vector<KZMediaItemGroupPtr>& groups() const { return groups_; }
    const std::set<std::string>& groupIDsToSkip() const { return groupIDsToSkip_; }
    unsigned selectedCount() const { return selectedCount_; }
    void setSelectedCount(unsigned count) { selectedCount_ = count; }
    static NSIndexPath createNewCollectionRowIndexPath() { return NSIndexPath{0, 0}; }
    const std::shared_ptr<KZCreateNewCollectionCell>& createNewCollectionCell();
    std::optional<NSIndexPath> selectedIndexPath() const { return selected_; }

    void touchedAddButton();
    void touchedCancelButton();
    void selectCreateNewCollectionRow();
    void queryGroupsAndReloadTableWithCompletion(std::function<void()> completion);
    std::string deviceId() const;
    static void collectGroupIDsToSkipIntoSet(std::set<std::string>& skip, const std::vector<KZMediaItemGroupPtr>& groups);
    static UIColorPtr normalStateTextColor();

    void viewDidLoad() override;
    bool disablesAutomaticKeyboardDismissal() const override { return false; }
    long numberOfSectionsInTableView(UITableView&) override { return 2; }
    long numberOfRowsInSection(UITableView&, long section) override;
    UITableViewCellPtr cellForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;
    void didDeselectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;
    bool textFieldShouldChangeCharactersInRange(UITextField& field, NSRange range, const std::string& string) override;

private:
    void resetCreateNewCollectionRow();

    std::shared_ptr<UIButton> cancelButton_;
    std::shared_ptr<UIButton> addButton_;
    std::shared_ptr<UILabel> selectedCountLabel_;
    std::shared_ptr<UITableView> collectionsTableView_;
    std::shared_ptr<KZCreateNewCollectionCell> createNewCollectionCell_;
    std::vector<KZMediaItemGroupPtr> groups_;
    std::set<std::string> groupIDsToSkip_;
    unsigned selectedCount_ = 0;
    std::optional<NSIndexPath> selected_;
    Completion completion_;
};
