/*
 * Declares the popover screen that edits how a media grid is shown, along with the option mask
 * that shapes it and the delegate it reports to. The owner sets the mask, the device type and a
 * shared query descriptor, and then loads the view; from there the table methods serve rows out of
 * the stored sections. Sort and channel choices are written into the descriptor, while the view
 * mode and the bulk action stay on the screen. A delegate therefore needs both callback arguments
 * to see the full state.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UI/ViewController/KZHomeContentViewController.h"
#include "app/UI/ViewController/KZMediaItemsDisplayOptionsRows.h"
#include "app/UI/ViewController/KZMediaItemsQueryDescriptor.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_table_view.h"
#include "platform/uikit/ui_view_controller.h"

// Which sections and rows the display options offer (a bit mask).
enum KZMediaItemsDisplayOptions : int {
    // Alone it gives the date, name and file-size rows.
    KZMediaItemsDisplayOptionSort = 0x1,
    // Has an effect only for web videos: 0x2 | 0x1 on a cloud device yields just the sort section.
    KZMediaItemsDisplayOptionChannels = 0x2,
    // Opens the action section, whose rows come from the bits further down: 0x4 | 0x100 | 0x400
    // gives share, then delete.
    KZMediaItemsDisplayOptionContentActions = 0x4,
    KZMediaItemsDisplayOptionCreateCollection = 0x8,
    KZMediaItemsDisplayOptionContentViewMode = 0x10,
    // Takes a row away instead of adding one: 0x1 | 0x20 leaves date and name.
    KZMediaItemsDisplayOptionNoFileSizeSort = 0x20,
    // Narrows the action section to create and add to collection, so a share bit beside it gives
    // no row. It relies on the create bit: 0x40 | 0x4 | 0x200 without 0x8 gives no action section
    // at all.
    KZMediaItemsDisplayOptionCollectionActionsOnly = 0x40,
    // Rows appear as upload/download, share, add, remove, delete; remove precedes delete although
    // its bit is higher.
    KZMediaItemsDisplayOptionUploadDownload = 0x80,
    KZMediaItemsDisplayOptionShare = 0x100,
    KZMediaItemsDisplayOptionAddToCollection = 0x200,
    KZMediaItemsDisplayOptionDelete = 0x400,
    KZMediaItemsDisplayOptionRemove = 0x800,
};
// Every bit but create collection, no file-size sort and collection actions only.
inline constexpr int KZMediaItemsDisplayOptionsDefault = -105;
// The content action of the create-collection row.
inline constexpr unsigned KZMediaItemsDisplayOptionsCreateCollectionAction = 0x200000;

inline const char* const KZMediaItemsDisplayOptionsViewControllerLayoutName = "KZMediaItemsDisplayOptionsViewController";

class KZMediaItemsDisplayOptionsViewController;

class KZMediaItemsDisplayOptionsViewControllerDelegate {
public:
    virtual ~KZMediaItemsDisplayOptionsViewControllerDelegate() = default;
    // Despite the name, it is also called when the view mode or the action changes. Those two are
    // not in the descriptor and have to be read from the screen.
    virtual void mediaItemsDisplayOptionsViewControllerDidChangeQueryDescriptor(KZMediaItemsDisplayOptionsViewController& screen,
                                                                                const KZMediaItemsQueryDescriptorPtr& descriptor) = 0;
};

// The popover that changes how a grid shows its content: the sort, the channel (web videos), tiles
// or list, and a bulk action to select items for. Its sections are fixed when the view loads, from
// displayOptions; each choice edits the descriptor (or the screen) and tells the delegate at once,
// and is reported as a filter event.
class KZMediaItemsDisplayOptionsViewController : public UIViewController,
                                                 public UITableViewDataSource,
                                                 public UITableViewDelegate {
public:
    KZMediaItemsDisplayOptionsViewController();

    std::string defaultNibName() const override { return KZMediaItemsDisplayOptionsViewControllerLayoutName; }

    // Null once the delegate is gone, since the screen holds it weakly.
    std::shared_ptr<KZMediaItemsDisplayOptionsViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZMediaItemsDisplayOptionsViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    const KZMediaItemsQueryDescriptorPtr& queryDescriptor() const { return queryDescriptor_; }
    void setQueryDescriptor(KZMediaItemsQueryDescriptorPtr descriptor) { queryDescriptor_ = std::move(descriptor); }
    unsigned selectedDeviceType() const { return selectedDeviceType_; }
    // Independent of the descriptor's own device type; setting one leaves the other as it was.
    void setSelectedDeviceType(unsigned type) { selectedDeviceType_ = type; }
    int displayOptions() const { return displayOptions_; }
    // Only stores the mask, so it must be set before the view loads; a later call does not rebuild
    // the sections.
    void setDisplayOptions(int options) { displayOptions_ = options; }
    KZContentViewMode contentViewMode() const { return contentViewMode_; }
    // Stores the mode without telling the delegate; the report comes from a tap on a row.
    void setContentViewMode(KZContentViewMode mode) { contentViewMode_ = mode; }
    // Holds the latest choice, not a sum: delete (0x8) followed by share (0x10) leaves 0x10, not
    // 0x18.
    unsigned actions() const { return actions_; }
    void setActions(unsigned actions) { actions_ = actions; }
    const std::optional<std::string>& itemDateSortKey() const { return itemDateSortKey_; }
    void setItemDateSortKey(std::optional<std::string> key) { itemDateSortKey_ = std::move(key); }
    const std::optional<std::string>& collectionDateSortKey() const { return collectionDateSortKey_; }
    void setCollectionDateSortKey(std::optional<std::string> key) { collectionDateSortKey_ = std::move(key); }
    const UIButtonPtr& linkedButton() const { return linkedButton_; }
    // The button takes the chosen row's name as its normal title, for instance after a sort
    // choice.
    void setLinkedButton(UIButtonPtr button) { linkedButton_ = std::move(button); }

    // Any of the selection actions (1, 2, 8, 0x10, 0x80, 0x100, 0x200).
    static bool isSelectionActionPresent(unsigned actions);

    const std::vector<KZMediaItemsDisplayOptionsSectionPtr>& sectionData() const { return sectionData_; }
    const UITableViewPtr& tableView() const { return tableView_; }
    void setTableView(UITableViewPtr table) { tableView_ = std::move(table); }
    KZMediaItemsDisplayOptionsRowPtr rowForIndexPath(const NSIndexPath& indexPath) const;
    // The table allows multiple selection so that each section can carry its own tick. Keeping to
    // one tick within a section is thus up to this screen, not the table.
    NSIndexPathOptional indexPathForSelectedRowInSection(long section, UITableView& table) const;
    void deselectSelectedRowInSection(long section, UITableView& table);
    void updateCellForSelectionChange(const UITableViewCellPtr& cell);
    // Adds 24 for each titled header and 44 for each row, so it needs the finished sections. Sort
    // plus view mode gives 2 * 24 + 5 * 44 = 268.
    void setcontentSizeForViewInPopover();

    // The order of these declarations is not the order on screen, which is actions, sort,
    // channels, view mode.
    void setupSortSection();
    std::vector<KZMediaItemsDisplayOptionsRowPtr> setupSortSectionRows();
    void setupContentViewModeSection();
    std::vector<KZMediaItemsDisplayOptionsRowPtr> setupContentViewModeSectionRows();
    void setupContentActionSection();
    std::vector<KZMediaItemsDisplayOptionsRowPtr> setupContentActionSectionRows();
    void setupChannelsSection();
    std::vector<KZMediaItemsDisplayOptionsRowPtr> setupChannelsSectionRows();

    void viewDidLoad() override;
    void viewDidUnload() override;

    long numberOfSectionsInTableView(UITableView&) override { return static_cast<long>(sectionData_.size()); }
    long numberOfRowsInSection(UITableView&, long section) override;
    // The section's name; none for a section without one.
    std::optional<std::string> titleForHeaderInSection(UITableView&, long section) const;
    double heightForHeaderInSection(UITableView& table, long section) override;
    UIViewPtr viewForHeaderInSection(UITableView& table, long section) override;
    UITableViewCellPtr cellForRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;
    NSIndexPathOptional willSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;
    // Under multiple selection a tap on a ticked row asks to deselect it. In UIKit an empty result
    // refuses that, which is how a section can keep its tick.
    NSIndexPathOptional willDeselectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;
    void didDeselectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

private:
    // Without a name the section gets no header and adds only its rows to the popover's height.
    void addSection(const std::optional<std::string>& name, std::vector<KZMediaItemsDisplayOptionsRowPtr> rows);

    std::weak_ptr<KZMediaItemsDisplayOptionsViewControllerDelegate> delegate_;
    KZMediaItemsQueryDescriptorPtr queryDescriptor_;
    unsigned selectedDeviceType_ = 1;
    int displayOptions_ = KZMediaItemsDisplayOptionsDefault;
    KZContentViewMode contentViewMode_ = KZContentViewModeGrid;
    unsigned actions_ = 0;
    std::optional<std::string> itemDateSortKey_, collectionDateSortKey_;
    UIButtonPtr linkedButton_;
    UITableViewPtr tableView_;
    // The index here is the table's section number, so the order of adding decides what an index
    // path refers to.
    std::vector<KZMediaItemsDisplayOptionsSectionPtr> sectionData_;
};

using KZMediaItemsDisplayOptionsViewControllerPtr = std::shared_ptr<KZMediaItemsDisplayOptionsViewController>;
