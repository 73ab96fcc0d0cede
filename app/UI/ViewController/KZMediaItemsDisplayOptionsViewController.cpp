/*
 * Builds the sections of a display options table from a set of option bits and keeps one ticked
 * row in each single-choice section. Loading the view creates the sections in a fixed order, sizes
 * the popover from them and then reloads the table. Cells read their ticks from the query
 * descriptor and the screen's view mode. A tap passes through willSelectRowAtIndexPath, which
 * clears the section's earlier tick, and then didSelectRowAtIndexPath, which hands over to the row
 * object to store and report the choice.
 */
#include "app/UI/ViewController/KZMediaItemsDisplayOptionsViewController.h"

#include <cmath>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/UI/View/KZHighlightedTextCell.h"
#include "app/UI/ViewController/KZBrowsingGridLayouts.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_label.h"

namespace {
constexpr const char* kDisplayOptionsCellIdentifier = "UITableViewCell";
// These values end up in the sort descriptor through the sort rows, and a row is ticked by
// comparing them, so they have to agree with what the descriptor uses.
constexpr int kSortDescending = 1;
constexpr int kSortAscending = 2;
}  // namespace

KZMediaItemsDisplayOptionsViewController::KZMediaItemsDisplayOptionsViewController() { KZRegisterBrowsingGridLayouts(); }

// The mask is the union of the action values that rows below pass as numbers: 0x380, 0x10, 0x8,
// 0x2 and 0x1 add up to 0x39B. So 0x100 gives true and 0x4 gives false. A row with a new action
// bit needs that bit here too if it is to count.
bool KZMediaItemsDisplayOptionsViewController::isSelectionActionPresent(unsigned actions) { return (actions & 0x39B) != 0; }

void KZMediaItemsDisplayOptionsViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (tableView_) {
        // The table as a whole has to hold several ticks at once, for instance one for the sort
        // and one for the view mode. The limit of one per section is kept by
        // willSelectRowAtIndexPath.
        tableView_->setAllowsMultipleSelection(true);
        tableView_->setDataSource(std::dynamic_pointer_cast<UITableViewDataSource>(shared_from_this()));
        tableView_->setDelegate(std::dynamic_pointer_cast<UITableViewDelegate>(shared_from_this()));
    }
    // The view can load again after an unload, and without this the sections would be added a
    // second time.
    sectionData_.clear();
    setupContentActionSection();
    setupSortSection();
    setupChannelsSection();
    setupContentViewModeSection();
    // Adds up the sections, so it has to come after all of them are set up.
    setcontentSizeForViewInPopover();
    if (tableView_) tableView_->reloadData();
}

void KZMediaItemsDisplayOptionsViewController::viewDidUnload() {
    // Only the table is released. The sections stay until the next load clears them, which is why
    // other methods test the table pointer first.
    tableView_.reset();
    UIViewController::viewDidUnload();
}

void KZMediaItemsDisplayOptionsViewController::addSection(const std::optional<std::string>& name,
                                                          std::vector<KZMediaItemsDisplayOptionsRowPtr> rows) {
    // The flag for multiple selection keeps its default of false, so sections made here allow a
    // single tick.
    auto section = std::make_shared<KZMediaItemsDisplayOptionsSection>();
    section->name = name;
    section->rows = std::move(rows);
    sectionData_.push_back(std::move(section));
}

void KZMediaItemsDisplayOptionsViewController::setupContentActionSection() {
    if (!(displayOptions_ & KZMediaItemsDisplayOptionContentActions)) return;
    // When only collection actions are wanted, the section depends on the create option: with the
    // add option alone no section appears.
    if ((displayOptions_ & KZMediaItemsDisplayOptionCollectionActionsOnly) && !(displayOptions_ & KZMediaItemsDisplayOptionCreateCollection))
        return;
    auto rows = setupContentActionSectionRows();
    // With no matching option bit there are no rows, and a header with nothing below it is
    // avoided.
    if (!rows.empty()) addSection(NSLocalizedString("MIDOVC_CONTENTACTION_SECTIONNAME"), std::move(rows));
}

std::vector<KZMediaItemsDisplayOptionsRowPtr> KZMediaItemsDisplayOptionsViewController::setupContentActionSectionRows() {
    std::vector<KZMediaItemsDisplayOptionsRowPtr> rows;
    // Adds a row only if its option bit is set, so the order of the calls is the order on screen.
    auto add = [&](int bit, const char* key, unsigned actions) {
        if (displayOptions_ & bit) rows.push_back(std::make_shared<KZMediaItemsDisplayOptionsActionRow>(NSLocalizedString(key), actions));
    };
    // Returns early with two rows at most, whatever other action bits are set.
    if (displayOptions_ & KZMediaItemsDisplayOptionCollectionActionsOnly) {
        add(KZMediaItemsDisplayOptionCreateCollection, "MIDOVC_CONTENTACTION_CREATECOLLECTION", KZMediaItemsDisplayOptionsCreateCollectionAction);
        add(KZMediaItemsDisplayOptionAddToCollection, "SH_ADD_TO_COLLECTION", 0x1);
        return rows;
    }
    // One row stands for three action bits at once, 0x200, 0x100 and 0x80.
    add(KZMediaItemsDisplayOptionUploadDownload, "MIDOVC_CONTENTACTION_UPLOADDOWNLOAD", 0x380);
    add(KZMediaItemsDisplayOptionShare, "MIDOVC_CONTENTACTION_SHARE", 0x10);
    add(KZMediaItemsDisplayOptionCreateCollection, "MIDOVC_CONTENTACTION_CREATECOLLECTION", KZMediaItemsDisplayOptionsCreateCollectionAction);
    add(KZMediaItemsDisplayOptionAddToCollection, "SH_ADD_TO_COLLECTION", 0x1);
    add(KZMediaItemsDisplayOptionRemove, "SH_REMOVE", 0x2);
    add(KZMediaItemsDisplayOptionDelete, "SH_DELETE", 0x8);
    return rows;
}

void KZMediaItemsDisplayOptionsViewController::setupSortSection() {
    if (displayOptions_ & KZMediaItemsDisplayOptionSort) addSection(NSLocalizedString("MIDOVC_SORT_SECTIONNAME"), setupSortSectionRows());
}

std::vector<KZMediaItemsDisplayOptionsRowPtr> KZMediaItemsDisplayOptionsViewController::setupSortSectionRows() {
    std::vector<KZMediaItemsDisplayOptionsRowPtr> rows;
    // The screen can supply its own date keys, one for items and one for collections. Insertion
    // dates are used where none is set. The keys are copied into the row, so a key set after
    // loading has no effect until the sections are built again.
    rows.push_back(std::make_shared<KZMediaItemsDisplayOptionsSortRow>(
        NSLocalizedString("MIDOVC_SORT_DATE"), itemDateSortKey_.value_or(KZMediaItemPropertyLibraryInsertionDate), kSortDescending,
        collectionDateSortKey_.value_or(KZMediaItemGroupPropertyLibraryInsertionDate), kSortDescending));
    rows.push_back(std::make_shared<KZMediaItemsDisplayOptionsSortRow>(NSLocalizedString("MIDOVC_SORT_NAME"), KZMediaItemPropertyTitle,
                                                                       kSortAscending, KZMediaItemGroupPropertyName, kSortAscending));
    // Collections are sorted by name under this choice, while items go by file size with the
    // largest first.
    if (!(displayOptions_ & KZMediaItemsDisplayOptionNoFileSizeSort))
        rows.push_back(std::make_shared<KZMediaItemsDisplayOptionsSortRow>(NSLocalizedString("MIDOVC_SORT_FILESIZE"),
                                                                           KZMediaItemPropertyAssetFileSize, kSortDescending,
                                                                           KZMediaItemGroupPropertyName, kSortAscending));
    return rows;
}

void KZMediaItemsDisplayOptionsViewController::setupChannelsSection() {
    if (!(displayOptions_ & KZMediaItemsDisplayOptionChannels) || selectedDeviceType_ != KZDeviceType_Web) return;
    // Channels as the one and only option make the screen a plain chooser without a header. Any
    // further option bit brings the filter title back, to set the channels apart from other
    // sections.
    const bool chooser = displayOptions_ == KZMediaItemsDisplayOptionChannels;
    addSection(chooser ? std::nullopt : std::optional<std::string>(NSLocalizedString("MIDOVC_FILTER")), setupChannelsSectionRows());
}

std::vector<KZMediaItemsDisplayOptionsRowPtr> KZMediaItemsDisplayOptionsViewController::setupChannelsSectionRows() {
    std::vector<KZMediaItemsDisplayOptionsRowPtr> rows;
    const auto& names = KZDeviceUIUtils::channelGroupNames();
    const auto titles = KZDeviceUIUtils::channelLocalizedGroupNames();
    // Names and titles are matched by position, and the shorter list sets the limit: five names
    // with four titles give four rows.
    for (std::size_t i = 0; i < names.size() && i < titles.size(); ++i)
        rows.push_back(std::make_shared<KZMediaItemsDisplayOptionsGroupRow>(titles[i], names[i]));
    return rows;
}

void KZMediaItemsDisplayOptionsViewController::setupContentViewModeSection() {
    if (displayOptions_ & KZMediaItemsDisplayOptionContentViewMode)
        addSection(NSLocalizedString("MIDOVC_CONTENTVIEWMODE_SECTIONNAME"), setupContentViewModeSectionRows());
}

std::vector<KZMediaItemsDisplayOptionsRowPtr> KZMediaItemsDisplayOptionsViewController::setupContentViewModeSectionRows() {
    // The three images share a base name, so icon-grid needs icon-grid-normal, icon-grid-highlight
    // and icon-grid-select.
    auto row = [](const char* key, KZContentViewMode mode, const std::string& image) {
        auto made = std::make_shared<KZMediaItemsDisplayOptionsContentViewModeRow>(NSLocalizedString(key), mode);
        made->setImage(UIImage::imageNamed(image + "-normal"), UIControlStateNormal);
        made->setImage(UIImage::imageNamed(image + "-highlight"), UIControlStateHighlighted);
        made->setImage(UIImage::imageNamed(image + "-select"), UIControlStateSelected);
        return made;
    };
    return {row("MIDOVC_CONTENTVIEWMODE_GRID", KZContentViewModeGrid, "icon-grid"),
            row("MIDOVC_CONTENTVIEWMODE_LIST", KZContentViewModeList, "icon-list")};
}

KZMediaItemsDisplayOptionsRowPtr KZMediaItemsDisplayOptionsViewController::rowForIndexPath(const NSIndexPath& indexPath) const {
    // The test for negative values has to come before the cast, which would turn -1 into a huge
    // index. Callers get null for a path outside the sections or rows and have to check for it.
    if (indexPath.section < 0 || indexPath.section >= static_cast<long>(sectionData_.size())) return nullptr;
    const auto& rows = sectionData_[static_cast<std::size_t>(indexPath.section)]->rows;
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(rows.size())) return nullptr;
    return rows[static_cast<std::size_t>(indexPath.row)];
}

long KZMediaItemsDisplayOptionsViewController::numberOfRowsInSection(UITableView&, long section) {
    if (section < 0 || section >= static_cast<long>(sectionData_.size())) return 0;
    return static_cast<long>(sectionData_[static_cast<std::size_t>(section)]->rows.size());
}

std::optional<std::string> KZMediaItemsDisplayOptionsViewController::titleForHeaderInSection(UITableView&, long section) const {
    if (section < 0 || section >= static_cast<long>(sectionData_.size())) return std::nullopt;
    const auto& name = sectionData_[static_cast<std::size_t>(section)]->name;
    // An empty name is turned into none here, so the header's height and view can both rely on
    // this one answer.
    return name && !name->empty() ? name : std::nullopt;
}

double KZMediaItemsDisplayOptionsViewController::heightForHeaderInSection(UITableView& table, long section) {
    // Zero height goes together with the null view returned below for a section without a title.
    return titleForHeaderInSection(table, section) ? table.sectionHeaderHeight() : 0;
}

UIViewPtr KZMediaItemsDisplayOptionsViewController::viewForHeaderInSection(UITableView& table, long section) {
    auto title = titleForHeaderInSection(table, section);
    if (!title) return nullptr;
    auto header = std::make_shared<UIView>(CGRectMake(0, 0, table.bounds().size.width, table.sectionHeaderHeight()));
    header->setBackgroundColor(KZAppearanceManager::tableHeaderFooterViewTinColor());
    // Leaves 12 points free on each side: in a table 320 wide, the label is 296 wide and ends at
    // 308.
    auto label = std::make_shared<UILabel>(CGRectMake(12, 0, table.bounds().size.width - 24, table.sectionHeaderHeight()));
    label->setText(*title);
    label->setFont(KZAppearanceManager::defaultBoldFontWithSize(13));
    label->setTextColor(UIColor::colorWithWhite(0.45, 1));
    label->setBackgroundColor(UIColor::clearColor());
    header->addSubview(label);
    return header;
}

UITableViewCellPtr KZMediaItemsDisplayOptionsViewController::cellForRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KZHighlightedTextCell>(table.dequeueReusableCellWithIdentifier(kDisplayOptionsCellIdentifier));
    if (!cell) {
        cell = std::make_shared<KZHighlightedTextCell>(UITableViewCellStyleDefault, kDisplayOptionsCellIdentifier);
        cell->textLabel()->setFont(KZAppearanceManager::tableCellFont());
        // The table draws no selection background, as the text colour and the row's image show the
        // tick.
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    }
    auto row = rowForIndexPath(indexPath);
    if (!row) return cell;
    cell->textLabel()->setText(row->name());
    // All three states are set even if the row has no image, so a reused cell does not keep the
    // icon of the row it showed before.
    for (UIControlState state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateSelected})
        cell->setImage(row->imageForState(static_cast<int>(state)), state);
    // A reused cell may still be selected from its earlier row.
    cell->setSelected(false);
    // Rows answer one of the two questions and inherit false for the other: sort and channel rows
    // look at the descriptor, view mode rows at the screen.
    if (row->shouldSelectRow(queryDescriptor_) || row->shouldSelectRowInMediaItemsDisplayOptionsViewController(*this)) {
        cell->setSelected(true);
        // The table has to know about the tick too. Otherwise the next tap in this section would
        // not find the old row to deselect, and two rows would look ticked.
        table.selectRowAtIndexPath(indexPath, false, UITableViewScrollPositionNone);
    }
    // Comes last because the colour depends on the selected state set above.
    updateCellForSelectionChange(cell);
    return cell;
}

NSIndexPathOptional KZMediaItemsDisplayOptionsViewController::indexPathForSelectedRowInSection(long section, UITableView& table) const {
    // Returns the first match, which is enough for sections that hold one tick at most.
    for (const auto& path : table.indexPathsForSelectedRows())
        if (path.section == section) return path;
    return std::nullopt;
}

void KZMediaItemsDisplayOptionsViewController::deselectSelectedRowInSection(long section, UITableView& table) {
    auto path = indexPathForSelectedRowInSection(section, table);
    if (!path) return;
    table.deselectRowAtIndexPath(*path, false);
    // A selected row that is scrolled out of view has no cell to update. It gets its look from
    // cellForRowAtIndexPath when it comes back.
    if (auto cell = table.cellForRowAtIndexPath(*path)) updateCellForSelectionChange(cell);
}

void KZMediaItemsDisplayOptionsViewController::updateCellForSelectionChange(const UITableViewCellPtr& cell) {
    if (!cell) return;
    // The row's image for its state.
    if (auto highlighted = std::dynamic_pointer_cast<KZHighlightedTextCell>(cell)) highlighted->setHighlighted(cell->isHighlighted(), false);
    cell->textLabel()->setTextColor(cell->isSelected() ? KZAppearanceManager::selectedTextColor() : UIColor::darkGrayColor());
}

// Clears the old tick before the new one is set. If row 0 of section 1 is ticked and row 2 is
// tapped, the path {1, 0} is found and deselected, and {1, 2} is returned so that the selection
// goes ahead.
NSIndexPathOptional KZMediaItemsDisplayOptionsViewController::willSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    if (indexPath.section >= 0 && indexPath.section < static_cast<long>(sectionData_.size()) &&
        !sectionData_[static_cast<std::size_t>(indexPath.section)]->allowsMultipleSelection)
        deselectSelectedRowInSection(indexPath.section, table);
    return indexPath;
}

// Returning no path refuses the change, so tapping the ticked row of a single-choice section
// leaves it ticked and the section never ends up without a choice this way.
NSIndexPathOptional KZMediaItemsDisplayOptionsViewController::willDeselectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    if (indexPath.section >= 0 && indexPath.section < static_cast<long>(sectionData_.size()) &&
        sectionData_[static_cast<std::size_t>(indexPath.section)]->allowsMultipleSelection)
        return indexPath;
    return std::nullopt;
}

void KZMediaItemsDisplayOptionsViewController::didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    // The row's report reaches the delegate, which may close and release this screen while the
    // method is still running.
    auto keep = shared_from_this();
    auto cell = table.cellForRowAtIndexPath(indexPath);
    updateCellForSelectionChange(cell);
    // The linked button takes over the text of the chosen row. Without a cell its title stays as
    // it was.
    if (linkedButton_ && cell) linkedButton_->setTitle(cell->textLabel()->text(), UIControlStateNormal);
    if (auto row = rowForIndexPath(indexPath)) row->didSelectRow(*this);
}

void KZMediaItemsDisplayOptionsViewController::didDeselectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    // Needed for the same reason as in the select method, since deselecting also reports to the
    // delegate.
    auto keep = shared_from_this();
    updateCellForSelectionChange(table.cellForRowAtIndexPath(indexPath));
    if (auto row = rowForIndexPath(indexPath)) row->didDeselectRow(*this);
}

void KZMediaItemsDisplayOptionsViewController::setcontentSizeForViewInPopover() {
    const double width = view()->frame().size.width;
    double height = 0;
    // Without a table both measures are zero, and so is the resulting height.
    const double header = tableView_ ? tableView_->sectionHeaderHeight() : 0;
    const double rowHeight = tableView_ ? tableView_->rowHeight() : 0;
    for (const auto& section : sectionData_) {
        // Uses the same rule as titleForHeaderInSection, so the popover reserves no room for a
        // header that is not shown.
        if (section->name && !section->name->empty()) height = std::trunc(height + header);
        // The sum is cut to whole points after each step, not once at the end. With a header of
        // 22.5 and three rows of 44.5, it goes from 22 to 155.5 and ends at 155, where the uncut
        // sum would be 156.
        height = std::trunc(height + static_cast<double>(section->rows.size()) * rowHeight);
    }
    setContentSizeForViewInPopover(CGSizeMake(width, height));
}
