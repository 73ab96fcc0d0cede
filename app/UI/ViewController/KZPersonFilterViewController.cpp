/*
 * Builds the table, fills its three sections and turns taps on rows into predicates of the query
 * descriptor. New people come in through reloadTableWithData, which also resizes the popover; row
 * counts, cells and taps then branch on the section. The current choice is not stored here:
 * configureCell works it out from the descriptor whenever a cell is set up, so the descriptor
 * should be in place before the cells are made.
 */
#include "app/UI/ViewController/KZPersonFilterViewController.h"

#include <cmath>

#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZMediaItemUIUtils.h"
#include "app/UI/ViewController/KZSharedUIUtils.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_image.h"

namespace {
// Comes after Me at 0 and Everyone at 1. It has one row for each entry of tableData_.
constexpr long kPeopleSection = 2;
constexpr double kPersonRowHeight = 44;
}  // namespace

KZPersonFilterViewController::KZPersonFilterViewController() = default;

std::string KZPersonFilterViewController::everyoneFilterNameText() { return NSLocalizedString("SH_EVERYONE_FILTER_NAME"); }
std::string KZPersonFilterViewController::meFilterNameText() { return NSLocalizedString("SH_ME_FILTER_NAME"); }

// Needs a shared_ptr that already owns the controller, since shared_from_this throws without one.
UIViewControllerPtr KZPersonFilterViewController::screen() { return std::static_pointer_cast<UIViewController>(shared_from_this()); }

void KZPersonFilterViewController::loadView() {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 400));
    root->setBackgroundColor(UIColor::whiteColor());
    tableView = std::make_shared<UITableView>(root->bounds(), UITableViewStylePlain);
    tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    tableView->setRowHeight(kPersonRowHeight);
    root->addSubview(tableView);
    setView(root);
}

void KZPersonFilterViewController::viewDidLoad() {
    KZViewController::viewDidLoad();
    if (!tableView) return;
    tableView->registerCellFactory(KZPersonTableViewCellReuseIdentifier, [](const std::string&) -> UITableViewCellPtr { return KZPersonTableViewCell::personCell(); });
    auto self = std::dynamic_pointer_cast<KZPersonFilterViewController>(shared_from_this());
    // The controller owns the table, so the table gets weak references back; strong ones would
    // form a cycle that frees neither.
    tableView->setDataSource(std::weak_ptr<UITableViewDataSource>(self));
    tableView->setDelegate(std::weak_ptr<UITableViewDelegate>(self));
}

// True only when neither side has predicates; the two are not compared with each other. A subclass
// whose Everyone choice has predicates must override this for its row to show as selected. A
// missing descriptor counts as having none.
bool KZPersonFilterViewController::doEveryoneFilterPredicatesMatch() {
    return !(queryDescriptor_ && queryDescriptor_->predicates()) && !everyoneFilterPredicates();
}

// With the base hooks an unfiltered descriptor matches this row and Everyone alike, so a subclass
// that wants one row marked hides the other or overrides a test.
bool KZPersonFilterViewController::doMeFilterPredicatesMatch() {
    return !(queryDescriptor_ && queryDescriptor_->predicates()) && !meFilterPredicates();
}

// The data is stored first because both the reload and the popover's height count rows from it.
// Before the view is loaded there is no table, so the data is just kept.
void KZPersonFilterViewController::reloadTableWithData(std::vector<Value> data) {
    tableData_ = std::move(data);
    if (tableView) tableView->reloadData();
    setcontentSizeForViewInPopover();
}

KZArtworkPtr KZPersonFilterViewController::artworkForUrl(const std::optional<NSURL>& url, UIImagePtr placeholderImage) {
    return KZMediaItemUIUtils::artworkForUrl(url.value_or(NSURL()), std::move(placeholderImage));
}

// Adds up the rows of all sections below the table's top edge and drops any fraction after each
// section. With a top of 0, rows of 44, Me hidden, Everyone shown and three people, the height
// goes 0, 44, 176. The width stays that of the view.
void KZPersonFilterViewController::setcontentSizeForViewInPopover() {
    if (!tableView) return;
    double height = tableTop();
    UITableView& table = *tableView;
    for (long section = 0; section < 3; ++section)
        height = std::trunc(height + static_cast<double>(numberOfRowsInSection(table, section)) * table.rowHeight());
    setContentSizeForViewInPopover(CGSize{view()->bounds().size.width, height});
}

// A hidden row leaves its section empty instead of removing it, so the people stay in section 2
// whatever is hidden.
long KZPersonFilterViewController::numberOfRowsInSection(UITableView&, long section) {
    if (isMeFilterSection(section)) return hideMeFilter_ ? 0 : 1;
    if (isEveryoneFilterSection(section)) return hideEveryoneFilter_ ? 0 : 1;
    return section == kPeopleSection ? static_cast<long>(tableData_.size()) : 0;
}

UITableViewCellPtr KZPersonFilterViewController::cellForRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KZPersonTableViewCell>(table.dequeueReusableCellWithIdentifier(KZPersonTableViewCellReuseIdentifier));
    // Also reached when the dequeued cell is of another type, as the cast then gives null.
    if (!cell) cell = KZPersonTableViewCell::personCell();
    configureCell(cell, indexPath);
    return cell;
}

void KZPersonFilterViewController::configureCell(const KZPersonTableViewCellPtr& cell, const NSIndexPath& indexPath) {
    bool selected = false;
    const CGSize photoSize = cell->photoMediaItemArtworkView ? cell->photoMediaItemArtworkView->bounds().size : CGSize{36, 36};
    if (isEveryoneFilterSection(indexPath.section)) {
        cell->nameLabel->setText(everyoneFilterName());
        cell->photoMediaItemArtworkView->setImage(UIImage::imageNamed("avatar-everyone"));
        selected = doEveryoneFilterPredicatesMatch();
    } else if (isMeFilterSection(indexPath.section)) {
        cell->nameLabel->setText(meFilterName());
        // The Facebook picture of the signed-in user, else the placeholder of the cloud account's address.
        const auto facebookPicture = KZDeviceUIUtils::facebookImageUrl();
        auto artwork = facebookPicture ? artworkForUrl(facebookPicture, nullptr)
                                       : artworkForUrl(std::nullopt, KZSharedUIUtils::placeholderImageForShareId(KZDeviceUIUtils::cloudEmail()));
        cell->photoMediaItemArtworkView->updateArtwork(artwork, photoSize);
        selected = doMeFilterPredicatesMatch();
    } else {
        cell->nameLabel->setText(nameForIndexPath(indexPath));
        cell->photoMediaItemArtworkView->updateArtwork(artworkForIndexPath(indexPath), photoSize);
        selected = doesFilterMatchForIndexPath(indexPath);
    }
    if (selected) {
        cell->setSelected(true, false);
        // As in UIKit, selecting a row in code does not call didSelectRowAtIndexPath, so showing
        // the current choice is not reported as a change.
        if (tableView) tableView->selectRowAtIndexPath(indexPath, false, UITableViewScrollPositionNone);
    }
}

void KZPersonFilterViewController::didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    if (queryDescriptor_) {
        if (isEveryoneFilterSection(indexPath.section)) {
            queryDescriptor_->setPredicates(everyoneFilterPredicates());
        } else if (isMeFilterSection(indexPath.section)) {
            queryDescriptor_->setPredicates(meFilterPredicates());
        } else {
            // With single selection the earlier choice is dropped first and the hook then adds the
            // tapped person; with multiple selection the hook adds to what is there. Tapping Al
            // and then Bea leaves Bea alone in the first case and both in the second.
            if (!table.allowsMultipleSelection()) queryDescriptor_->setPredicates(everyoneFilterPredicates());
            didSelectFilterForIndexPath(indexPath);
        }
    }
    tellDelegateOfChange();
}

void KZPersonFilterViewController::didDeselectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    // Leaving the Me or Everyone row changes no predicates; only a person can be taken out of the
    // filter.
    if (indexPath.section == kPeopleSection) didDeselectFilterForIndexPath(indexPath);
    // With single selection a row loses its mark because another was chosen, and that choice tells
    // the delegate itself. Telling it here too would report one tap twice.
    if (table.allowsMultipleSelection()) tellDelegateOfChange();
}

void KZPersonFilterViewController::tellDelegateOfChange() {
    // When the delegate has gone, the change stays in the descriptor and no one is told.
    if (auto listener = delegate_.lock()) listener->personFilterViewControllerDidChangeQueryDescriptor(screen(), queryDescriptor_);
}
