/*
 * Lists the cloud's collections so that one can be chosen, with a row above them for naming a new
 * one. The constructor works out which collections to leave out, loading the view builds the
 * layout and connects it, and viewDidLoad then queries the library and fills the table. The chosen
 * row decides whether Add is enabled and what it hands to the completion: a group, a name, or on
 * cancel an error. The screen doesn't dismiss itself; closing it is left to whoever gave the
 * completion.
 */
#include "app/UI/ViewController/KZAddToExistingCollectionViewController.h"

#include <algorithm>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/UIApplication+KZ.h"
#include "app/Device/KZCloudDevice.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtilsFlowSupport.h"
#include "app/UI/ViewController/KZMediaQueryUIUtils.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_image.h"
#include "platform/uikit/ui_image_view.h"
#include "platform/uikit/ui_nib.h"
#include "platform/uikit/ui_screen.h"

namespace {

// The list's layout, the size of the form sheet on the tablet and of the screen on the phone: cancel,
// heading and add (disabled) along the top, the count line, then the table.
void registerAddToExistingLayout() {
    // The static makes the registration happen once, on the first construction of a list, however
    // many lists follow.
    static const bool registered = [] {
        // This block runs each time a list's view is built, not at registration, so idiom, screen
        // size and status bar are those of that moment.
        UINib::registerNib(KZAddToExistingCollectionViewController::kLayoutName, [](const NSObjectPtr& owner, const ValueDictionary&) {
            const bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
            const CGSize size = pad ? UIFormSheetSize : UIScreen::mainScreen()->bounds().size;
            const double width = size.width;
            // On the phone the list fills the screen: its rows start below the status bar.
            const double top = pad ? 0 : statusBarHeight(UIApplication::sharedApplication());
            auto root = std::make_shared<UIView>(CGRectMake(0, 0, width, size.height));
            root->setBackgroundColor(UIColor::whiteColor());
            auto cancel = UIButton::buttonWithType(UIButtonTypeSystem);
            cancel->setFrame(CGRectMake(8, top + 10, 72, 44));
            cancel->setTitle(NSLocalizedString("SH_CANCEL"), UIControlStateNormal);
            // The heading fills the gap between the buttons. At a width of 320 cancel covers 8 to
            // 80, the heading 80 to 240 and add 240 to 312.
            auto heading = std::make_shared<UILabel>(CGRectMake(80, top + 10, width - 160, 44));
            heading->setTextAlignment(NSTextAlignmentCenter);
            heading->setFont(UIFont::boldSystemFontOfSize(17));
            heading->setText(NSLocalizedString("ATCC_ADD_TO_COLLECTION_TITLE"));
            heading->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
            auto add = UIButton::buttonWithType(UIButtonTypeSystem);
            add->setFrame(CGRectMake(width - 80, top + 10, 72, 44));
            add->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
            add->setTitle(NSLocalizedString("SH_ADD"), UIControlStateNormal);
            add->setEnabled(false);
            auto count = std::make_shared<UILabel>(CGRectMake(15, top + 54, width - 30, 24));
            count->setTextColor(UIColor::darkGrayColor());
            count->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
            // The height takes off what lies above the table, so it ends at the lower edge: 480
            // points with a bar of 20 leave 380, starting at 100.
            auto table = std::make_shared<UITableView>(CGRectMake(0, top + 80, width, size.height - top - 80), UITableViewStylePlain);
            table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            for (const UIViewPtr& view : {UIViewPtr(cancel), UIViewPtr(heading), UIViewPtr(add), UIViewPtr(count), UIViewPtr(table)})
                root->addSubview(view);
            if (auto screen = std::dynamic_pointer_cast<KZAddToExistingCollectionViewController>(owner)) {
                // The screen owns its view and so the buttons. A strong pointer in their handlers
                // would close a circle and keep the screen alive for good.
                std::weak_ptr<KZAddToExistingCollectionViewController> weak = screen;
                cancel->addTarget(screen, [weak](UIControl&, UIEvent*) {
                    if (auto list = weak.lock()) list->touchedCancelButton();
                }, UIControlEventTouchUpInside);
                add->addTarget(screen, [weak](UIControl&, UIEvent*) {
                    if (auto list = weak.lock()) list->touchedAddButton();
                }, UIControlEventTouchUpInside);
                table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(screen));
                table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(screen));
                // The outlets have to be in place before viewDidLoad, which writes the count and
                // starts the query that reloads the table.
                screen->setOutlets(cancel, add, count, table);
                screen->setView(root);
            }
            return std::vector<NSObjectPtr>{root};
        });
        return true;
    }();
    (void)registered;
}

// The one key for both collecting the groups to skip and filtering the results. It compares
// identifiers, so a group is recognised even when the query returns a different object for it.
std::string groupPersistentID(const KZMediaItemGroupPtr& group) { return group ? group->persistentId().stringValue() : ""; }

}  // namespace

KZCreateNewCollectionCell::KZCreateNewCollectionCell() : UITableViewCell(UITableViewCellStyleDefault, kReuseIdentifier) {
    collectonNameTxt_ = std::make_shared<UITextField>(CGRectMake(15, 4, 290, 36));
    collectonNameTxt_->setFont(KZAppearanceManager::tableCellFont());
    collectonNameTxt_->setPlaceholder(NSLocalizedString("SH_CREATE_NEW_COLLECTION"));
    // While the field takes no touches, a tap on it reaches the row and chooses it. Choosing the
    // row turns the field on.
    collectonNameTxt_->setUserInteractionEnabled(false);
    collectonNameTxt_->setReturnKeyType(UIReturnKeyDone);
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    contentView()->addSubview(collectonNameTxt_);
}

// The base class sizes the content view first, and the field follows it. A content view of 320 by
// 44 gives a field of 260 by 36; the lower bound of zero keeps the size from going negative while
// the cell is still tiny.
void KZCreateNewCollectionCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect bounds = contentView()->bounds();
    collectonNameTxt_->setFrame(CGRectMake(15, 4, std::max(0.0, bounds.size.width - 60), std::max(0.0, bounds.size.height - 8)));
}

// The comma expression registers the layout before the base constructor receives its name, so the
// name is known by the time the view is loaded.
KZAddToExistingCollectionViewController::KZAddToExistingCollectionViewController(const std::vector<KZMediaEntityPtr>& entities,
                                                                                 Completion completion)
    : KZViewController((registerAddToExistingLayout(), kLayoutName)), completion_(std::move(completion)) {
    std::vector<KZMediaItemGroupPtr> selectedGroups;
    // Plain media items can't contain a collection, so only the groups among the entities matter
    // for what is left out.
    for (const auto& entity : entities)
        if (auto group = std::dynamic_pointer_cast<KZMediaItemGroup>(entity)) selectedGroups.push_back(group);
    collectGroupIDsToSkipIntoSet(groupIDsToSkip_, selectedGroups);
}

void KZAddToExistingCollectionViewController::setOutlets(std::shared_ptr<UIButton> cancel, std::shared_ptr<UIButton> add,
                                                         std::shared_ptr<UILabel> selectedCount,
                                                         std::shared_ptr<UITableView> table) {
    cancelButton_ = std::move(cancel);
    addButton_ = std::move(add);
    selectedCountLabel_ = std::move(selectedCount);
    collectionsTableView_ = std::move(table);
}

// Walks down depth first and adds each group and everything inside it, so that no collection is
// offered as a place for itself or for one that contains it. Trips holding Summer holding Beach
// adds three identifiers. The set absorbs duplicates, such as a selected child of a selected
// parent. The child groups have to form a tree, since the walk ends at groups without children.
void KZAddToExistingCollectionViewController::collectGroupIDsToSkipIntoSet(std::set<std::string>& skip,
                                                                           const std::vector<KZMediaItemGroupPtr>& groups) {
    for (const auto& group : groups) {
        if (!group) continue;
        skip.insert(groupPersistentID(group));
        collectGroupIDsToSkipIntoSet(skip, group->childGroups());
    }
}

UIColorPtr KZAddToExistingCollectionViewController::normalStateTextColor() { return UIColor::blackColor(); }

// Empty without a cloud device; the query is still made with that identifier.
std::string KZAddToExistingCollectionViewController::deviceId() const {
    auto cloud = KZMediaActionFlowCloudDevice();
    return cloud ? cloud->identifier() : std::string();
}

// The cell is created on first use and kept outside the table's reuse queue, so the typed name
// survives a reload and the field can be reached even before the table has asked for the row.
const std::shared_ptr<KZCreateNewCollectionCell>& KZAddToExistingCollectionViewController::createNewCollectionCell() {
    if (!createNewCollectionCell_) createNewCollectionCell_ = std::make_shared<KZCreateNewCollectionCell>();
    return createNewCollectionCell_;
}

void KZAddToExistingCollectionViewController::viewDidLoad() {
    KZViewController::viewDidLoad();
    if (selectedCountLabel_ && UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad) {
        // Zero and one take the singular string, two and more the plural.
        selectedCountLabel_->setText(KZLocalizedFormat(selectedCount_ < 2 ? "SH_VIDEO_SELECTED" : "SH_VIDEOS_SELECTED",
                                                       {Value(static_cast<std::int64_t>(selectedCount_))}));
    }
    std::weak_ptr<KZAddToExistingCollectionViewController> weak =
        std::static_pointer_cast<KZAddToExistingCollectionViewController>(shared_from_this());
    // Whether there is anything to choose from is known only after the answer. With no groups left
    // the new-collection row is chosen, which also puts the cursor in its field. The weak pointer
    // covers a list closed before then.
    queryGroupsAndReloadTableWithCompletion([weak] {
        auto self = weak.lock();
        if (self && self->groups_.empty()) self->selectCreateNewCollectionRow();
    });
}

void KZAddToExistingCollectionViewController::queryGroupsAndReloadTableWithCompletion(std::function<void()> completion) {
    auto library = KZMediaLibrary::sharedMediaLibrary();
    // Without a library the table still gets its new-collection row and the completion still runs,
    // so a collection can be created all the same.
    if (!library) {
        if (collectionsTableView_) collectionsTableView_->reloadData();
        if (completion) completion();
        return;
    }
    auto query = KZMediaQuery::queryForAllGroupsFromDevice(deviceId());
    KZMediaQueryUIUtils::filterOutSpecialCloudRootGroup(*query);
    std::weak_ptr<KZAddToExistingCollectionViewController> weak =
        std::static_pointer_cast<KZAddToExistingCollectionViewController>(shared_from_this());
    // An answer without results is treated as an empty one, which leads viewDidLoad's completion
    // to the new-collection row. If the list is gone by now, neither the table nor the completion
    // is touched.
    library->executeQuery(query, [weak, completion](const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr&) {
        auto self = weak.lock();
        if (!self) return;
        // Cleared first, so that a repeated query replaces the groups and doesn't append to them.
        self->groups_.clear();
        for (const auto& entity : results.value_or(std::vector<KZMediaEntityPtr>{})) {
            auto group = std::dynamic_pointer_cast<KZMediaItemGroup>(entity);
            if (group && !self->groupIDsToSkip_.count(groupPersistentID(group))) self->groups_.push_back(group);
        }
        // The reload comes before the completion, because the completion may select a row and
        // needs the table to match the groups.
        if (self->collectionsTableView_) self->collectionsTableView_->reloadData();
        if (completion) completion();
    });
}

// Section 1 has one row for each group in the same order, so a row number there is also the index
// into the groups.
long KZAddToExistingCollectionViewController::numberOfRowsInSection(UITableView&, long section) {
    return section == 0 ? 1 : static_cast<long>(groups_.size());
}

UITableViewCellPtr KZAddToExistingCollectionViewController::cellForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {
    UITableViewCellPtr cell;
    if (indexPath.section == 0) {
        cell = createNewCollectionCell();
    } else {
        cell = tableView.dequeueReusableCellWithIdentifier(kCollectionCellIdentifier);
        if (!cell) {
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyleSubtitle, kCollectionCellIdentifier);
            cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
            cell->textLabel()->setFont(KZAppearanceManager::tableCellFont());
        }
        const auto& group = groups_.at(static_cast<std::size_t>(indexPath.row));
        cell->textLabel()->setText(group->name().value_or(""));
        // The colour is set in both cases because a reused cell still has the colour of the row it
        // showed before.
        const bool chosen = selected_ == indexPath;
        cell->textLabel()->setTextColor(chosen ? KZAppearanceManager::tableCellTextColorForState(UIControlStateSelected)
                                               : normalStateTextColor());
    }
    cell->setAccessoryType(selected_ == indexPath ? UITableViewCellAccessoryCheckmark : UITableViewCellAccessoryNone);
    return cell;
}

void KZAddToExistingCollectionViewController::didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {
    // One row is chosen at a time: the previous one is deselected first.
    if (selected_ && *selected_ != indexPath) didDeselectRowAtIndexPath(tableView, *selected_);
    selected_ = indexPath;
    // Null when the row is scrolled out of sight. The choice is already stored, so the row is
    // still the chosen one for Add.
    auto cell = tableView.cellForRowAtIndexPath(indexPath);
    if (cell) {
        // The check image when the bundle has one, else the check-mark accessory.
        if (auto check = UIImage::imageNamed("icon-check.png")) {
            cell->setAccessoryView(std::make_shared<UIImageView>(check));
        } else {
            cell->setAccessoryType(UITableViewCellAccessoryCheckmark);
        }
    }
    if (indexPath == createNewCollectionRowIndexPath()) {
        const auto& field = createNewCollectionCell()->collectonNameTxt();
        // The field is empty here (leaving the row empties it): Add waits for a name.
        if (addButton_) addButton_->setEnabled(false);
        // The delegate is connected before the keyboard comes up, so the very first character
        // already updates Add. The field also has to accept interaction before it can become first
        // responder.
        field->setDelegate(std::static_pointer_cast<KZAddToExistingCollectionViewController>(shared_from_this()));
        field->setUserInteractionEnabled(true);
        field->becomeFirstResponder();
    } else {
        if (cell) cell->textLabel()->setTextColor(KZAppearanceManager::tableCellTextColorForState(UIControlStateSelected));
        if (addButton_) addButton_->setEnabled(true);
        // A half-typed name is dropped as soon as a collection is chosen, so coming back to the
        // new-collection row starts with an empty field.
        resetCreateNewCollectionRow();
    }
}

void KZAddToExistingCollectionViewController::didDeselectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {
    if (selected_ == indexPath) selected_.reset();
    if (auto cell = tableView.cellForRowAtIndexPath(indexPath)) {
        // Both kinds of accessory are cleared, since choosing the row may have set either. The
        // name field is left alone here; it is emptied when a collection is chosen.
        cell->setAccessoryView(nullptr);
        cell->setAccessoryType(UITableViewCellAccessoryNone);
        if (indexPath.section == 1) cell->textLabel()->setTextColor(normalStateTextColor());
    }
}

// Puts the field back into the state it was created in. This runs for every choice of a
// collection, even if the new-collection row was never used, and then changes nothing visible.
void KZAddToExistingCollectionViewController::resetCreateNewCollectionRow() {
    const auto& field = createNewCollectionCell()->collectonNameTxt();
    field->setText("");
    field->setUserInteractionEnabled(false);
    field->resignFirstResponder();
    field->setDelegate(std::weak_ptr<UITextFieldDelegate>());
}

void KZAddToExistingCollectionViewController::selectCreateNewCollectionRow() {
    // Choosing the row again would disable Add although a name may already be typed, so an
    // existing choice is left as it is.
    if (selected_ == createNewCollectionRowIndexPath() || !collectionsTableView_) return;
    // Selecting a row from code doesn't notify the table's delegate, as a tap does, so the
    // delegate method is called by hand afterwards.
    collectionsTableView_->selectRowAtIndexPath(createNewCollectionRowIndexPath(), true, UITableViewScrollPositionTop);
    didSelectRowAtIndexPath(*collectionsTableView_, createNewCollectionRowIndexPath());
}

// The field still holds the old text when it asks, so the result of the edit is worked out on a
// copy. Deleting the "H" of "H" replaces one character at 0 with nothing, leaves the copy empty
// and disables Add. Any character counts as a name, a space included.
bool KZAddToExistingCollectionViewController::textFieldShouldChangeCharactersInRange(UITextField& field, NSRange range,
                                                                                     const std::string& string) {
    std::string edited = field.text();
    // The length is cut to what follows the location, and a location past the end leaves the copy
    // unchanged.
    if (range.location <= edited.size()) edited.replace(range.location, std::min(range.length, edited.size() - range.location), string);
    if (addButton_) addButton_->setEnabled(!edited.empty());
    return true;
}

void KZAddToExistingCollectionViewController::touchedAddButton() {
    // The completion may dismiss the list and drop its last owner, so the list and a copy of the
    // completion are held until this method returns.
    auto keep = shared_from_this();
    auto completion = completion_;
    if (!completion || !selected_) return;
    if (*selected_ == createNewCollectionRowIndexPath()) {
        const auto& field = createNewCollectionCell()->collectonNameTxt();
        field->resignFirstResponder();
        completion(nullptr, field->text(), nullptr);
    } else if (static_cast<std::size_t>(selected_->row) < groups_.size()) {
        // A group without a name stands for an existing collection, the opposite of the
        // new-collection answer above.
        completion(groups_[static_cast<std::size_t>(selected_->row)], std::nullopt, nullptr);
    }
}

void KZAddToExistingCollectionViewController::touchedCancelButton() {
    auto keep = shared_from_this();
    createNewCollectionCell()->collectonNameTxt()->resignFirstResponder();
    // Neither group nor name, but an error: this is how the receiver tells a cancel from a choice.
    if (completion_) completion_(nullptr, std::nullopt, NSError::errorWithDomain(NSPOSIXErrorDomain, kCancelErrorCode));
}
