/*
 * Searches the media library and a web video device for the typed text and shows both in one
 * results table. Each non-empty text starts a library query and, if the device is connected, a
 * paged web search; the two share a Search object that collects whatever has arrived. Results go
 * through updateSearchResultsWithLocalResults, which waits for the library's part, then shows it
 * alone with a closing text row or merged with the web's. Query callbacks hold the controller
 * weakly and compare their text with searchString_, so answers to an earlier text are ignored.
 */
#include "app/UI/ViewController/KZMediaSearchDisplayController.h"

#include <set>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/KZLocale.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZTessolanWebVideoDevice.h"
#include "app/UI/ViewController/KZMediaItemUIUtils.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_nib.h"

namespace {

// Null when there is no such device or it is of another type, so callers test the result.
std::shared_ptr<KZTessolanWebVideoDevice> webVideoDevice() {
    return std::dynamic_pointer_cast<KZTessolanWebVideoDevice>(KZDeviceManager::deviceManager()->tessolanWebVideoDevice());
}

bool webSearchAvailable() {
    auto device = webVideoDevice();
    return device && device->state() == KZDeviceState_Connected;
}

std::vector<NSObjectPtr> buildSearchCell(const NSObjectPtr&, const ValueDictionary&) {
    auto cell = std::make_shared<KZMediaSearchTableViewCell>(UITableViewCellStyleDefault, kMediaSearchTableViewCellReuseIdentifier);
    cell->setFrame(CGRectMake(0, 0, 320, 60));
    // Across the 320 points the artwork spans 8 to 93, the title 101 to 288 and the source icon
    // 296 to 312, with 8 points between them and at both edges. In a wider cell the title takes
    // the extra width and the icon stays at the right.
    cell->mediaItemArtworkView = std::make_shared<KZArtworkView>(CGRectMake(8, 6, 85, 48));
    cell->mediaItemArtworkView->setContentMode(UIViewContentModeScaleAspectFill);
    cell->mediaItemArtworkView->setClipsToBounds(true);
    cell->titleLabel = std::make_shared<UILabel>(CGRectMake(101, 10, 187, 40));
    cell->titleLabel->setNumberOfLines(2);
    cell->titleLabel->setBackgroundColor(UIColor::clearColor());
    cell->titleLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    cell->deviceSourceImageView = std::make_shared<UIImageView>(CGRectMake(296, 22, 16, 16));
    cell->deviceSourceImageView->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    cell->contentView()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    for (const UIViewPtr& view : std::vector<UIViewPtr>{cell->mediaItemArtworkView, cell->titleLabel, cell->deviceSourceImageView})
        cell->contentView()->addSubview(view);
    return {cell};
}

// The comma expression registers the cell's layout during static initialisation and yields true,
// so the layout can be found by name when the results table asks for a cell.
[[maybe_unused]] const bool searchCellRegistered =
    (UINib::registerNib(kMediaSearchTableViewCellReuseIdentifier, buildSearchCell), true);

}  // namespace

// The controller acts as its own delegate, data source and table delegate. Wiring that up needs a
// shared_ptr to it, which does not exist yet inside a constructor, so controllers should be made
// through this function.
std::shared_ptr<KZMediaSearchDisplayController> KZMediaSearchDisplayController::initWithSearchBar(
    UISearchBarPtr searchBar, std::weak_ptr<UIViewController> contentsController) {
    auto controller = std::make_shared<KZMediaSearchDisplayController>(std::move(searchBar), std::move(contentsController));
    controller->connect();
    controller->setDelegate(controller);
    controller->setSearchResultsDataSource(controller);
    controller->setSearchResultsDelegate(controller);
    return controller;
}

std::weak_ptr<KZMediaSearchDisplayController> KZMediaSearchDisplayController::weakSelf() {
    return std::static_pointer_cast<KZMediaSearchDisplayController>(shared_from_this());
}

bool KZMediaSearchDisplayController::searchDisplayControllerShouldReloadTableForSearchString(UISearchDisplayController&,
                                                                                          const std::string& text) {
    search(text);
    // Tells the display controller not to reload the table now, since search() reloads it itself
    // when there is something to show.
    return false;
}

void KZMediaSearchDisplayController::search(const std::string& text) {
    // Web searches for the previous text are of no more use, even when the new text is empty.
    if (auto device = webVideoDevice()) device->cancelAllSearches();
    searchString_ = text;
    if (text.empty()) {
        searchResults_.clear();
        reloadResults();
        return;
    }
    // Both callbacks below share this object, so whichever finishes second finds the other's
    // results in it.
    auto state = std::make_shared<Search>();
    state->text = text;
    auto weak = weakSelf();
    if (auto library = KZMediaLibrary::sharedMediaLibrary()) {
        auto query = KZMediaQuery::queryForAutocompletionSearchString(text, -1, KZMediaItemPropertyLastModificationDate,
                                                                      kLibraryResultLimit);
        library->executeQuery(query, true, std::nullopt,
                              [weak, state](const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr&) {
                                  auto self = weak.lock();
                                  // A missing result list means the query failed, and the rows
                                  // stay as they are. The text check drops an answer that arrives
                                  // after the user has typed on.
                                  if (!self || !results || self->searchString_ != state->text) return;
                                  Items items;
                                  for (const auto& entity : *results)
                                      if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity)) items.push_back(item);
                                  state->local = std::move(items);
                                  self->updateSearchResultsWithLocalResults(state->local, state->web);
                              });
    }
    // Runs alongside the library query, and either may answer first.
    if (webSearchAvailable()) {
        // Called once per page with everything gathered so far, so web results replace the earlier
        // set instead of being appended. The last-page flag is not needed here.
        executeWebSearchWithString(text, kWebResultCount, 0, {}, [weak, state](const Items& gathered, bool) {
            auto self = weak.lock();
            if (!self || self->searchString_ != state->text) return;
            state->web = gathered;
            self->updateSearchResultsWithLocalResults(state->local, state->web);
        });
    }
}

// Fetches up to count results page by page, calling itself for the next page with the remaining
// count and a moved offset. If the page size were 20, a count of 50 would ask for 20 at offset 0,
// 20 at offset 20 and 10 at offset 40. The completion gets the growing list after each page, with
// true on the last.
void KZMediaSearchDisplayController::executeWebSearchWithString(const std::string& term, unsigned count, unsigned offset,
                                                                Items aggregated, WebCompletion completion) {
    auto device = webVideoDevice();
    if (!device) return;
    const unsigned pageSize = std::min(count, kWebPageSize);
    std::string market = KZLocale::sharedLocale()->localeIdentifier();
    if (market.empty()) market = KZTessolanWebVideoDeviceSearchMarketEnUS;
    auto weak = weakSelf();
    device->startSearchOperationWithTerm(
        term, pageSize, offset, market, 0, 1,
        [weak, term, count, offset, pageSize, aggregated = std::move(aggregated), completion](
            const std::vector<KZMediaItemPtr>& results, const NSErrorPtr& error, bool cancelled) {
            auto self = weak.lock();
            // A failed, cancelled or outdated page ends the chain without another call to the
            // completion; pages already reported stay.
            if (!self || self->searchString_ != term || error || cancelled) return;
            Items gathered = aggregated;
            gathered.insert(gathered.end(), results.begin(), results.end());
            const unsigned received = static_cast<unsigned>(results.size());
            // Another page is asked for only if results are still wanted and this page was full.
            // With 12 results for a page of 20 the source has run out, so the list is final.
            if (count > received && received == pageSize) {
                self->executeWebSearchWithString(term, count - received, offset + received, gathered, completion);
                completion(gathered, false);
            } else {
                completion(gathered, true);
            }
        });
}

// Appends to the local items the web items whose id is not among them. With local ids a and none,
// and web ids a, b and none, the outcome is both local items followed by b: a web item without an
// id is left out, while a local one stays.
void KZMediaSearchDisplayController::mergeLocalResults(const Items& local, const Items& web,
                                                       std::function<void(const Items&)> completion) {
    // The completion comes back on the queue the merge was asked from, or on the main queue if the
    // caller was on none.
    auto caller = DispatchQueue::current();
    if (!caller) caller = DispatchQueue::main();
    // Stored items are read only on their context's queue, so their ids are taken here and only the
    // merge itself runs on the global queue.
    auto idsOf = [](const Items& items) {
        // One entry per item, empty where the item has no id, so that position i in the ids always
        // matches position i in the items.
        std::vector<std::optional<std::string>> ids;
        for (const auto& item : items) ids.push_back(item->globalPersistentId());
        return ids;
    };
    DispatchQueue::global()->async([local, web, localIds = idsOf(local), webIds = idsOf(web), completion = std::move(completion),
                                    caller] {
        std::set<std::string> known;
        for (const auto& id : localIds)
            if (id) known.insert(*id);
        Items merged = local;
        for (std::size_t i = 0; i < web.size(); ++i)
            if (webIds[i] && !known.count(*webIds[i])) merged.push_back(web[i]);
        caller->async([completion, merged = std::move(merged)] { completion(merged); });
    });
}

void KZMediaSearchDisplayController::updateSearchResultsWithLocalResults(const std::optional<Items>& local,
                                                                         const std::optional<Items>& web) {
    // Web results that arrive first are not shown yet; they wait in the Search object until the
    // library answers.
    if (!local) return;
    // Counted up in the branch without web results too, so a merge begun before this update cannot
    // replace the rows it sets.
    const std::uint64_t generation = ++resultsGeneration_;
    if (web) {
        auto weak = weakSelf();
        // Merges run side by side: one of an earlier page or text finishing late must not replace the rows.
        mergeLocalResults(*local, *web, [weak, generation](const Items& merged) {
            auto self = weak.lock();
            if (!self || self->resultsGeneration_ != generation) return;
            self->searchResults_.assign(merged.begin(), merged.end());
            self->reloadResults();
        });
        return;
    }
    searchResults_.assign(local->begin(), local->end());
    // The closing row is plain text, not an item. It says either that more is being searched or
    // that web search is unavailable, and goes away once merged results replace the rows.
    searchResults_.emplace_back(NSLocalizedString(webSearchAvailable() ? "SEARCH_MORE" : "WEB_SEARCH_UNAVAILABLE"));
    reloadResults();
}

void KZMediaSearchDisplayController::reloadResults() { searchResultsTableView()->reloadData(); }

UITableViewCellPtr KZMediaSearchDisplayController::cellForRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KZMediaSearchTableViewCell>(table.dequeueReusableCellWithIdentifier(kMediaSearchTableViewCellReuseIdentifier));
    // For a row outside the current results the cell is returned without being filled in.
    if (!cell || indexPath.row < 0 || indexPath.row >= static_cast<long>(searchResults_.size())) return cell;
    const Row& row = searchResults_[indexPath.row];
    // Cells are reused between item rows and text rows, so both branches set the same properties;
    // one left out would keep the look of the cell's previous row.
    if (const auto* item = std::get_if<KZMediaItemPtr>(&row)) {
        auto artwork = (*item)->valueForProperty(KZMediaItemPropertyArtwork).asObjectOf<KZArtwork>();
        cell->mediaItemArtworkView->updateArtwork(artwork, cell->mediaItemArtworkView->bounds().size);
        cell->titleLabel->setText((*item)->title().value_or(""));
        cell->titleLabel->setFont(KZAppearanceManager::defaultBoldFontWithSize(14));
        cell->titleLabel->setTextColor(UIColor::blackColor());
        cell->deviceSourceImageView->setImage(KZMediaItemUIUtils::deviceSourceImageForMediaItem(*item, 1));
        cell->setSelectionStyle(UITableViewCellSelectionStyleBlue);
    } else {
        cell->mediaItemArtworkView->setImage(nullptr);
        cell->titleLabel->setText(std::get<std::string>(row));
        cell->titleLabel->setFont(KZAppearanceManager::defaultFontWithSize(14));
        cell->titleLabel->setTextColor(UIColor::grayColor());
        cell->deviceSourceImageView->setImage(nullptr);
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    }
    return cell;
}

// Text rows cannot be highlighted. The range is checked first, because the row is then used as an
// index.
bool KZMediaSearchDisplayController::shouldHighlightRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    return indexPath.row >= 0 && indexPath.row < static_cast<long>(searchResults_.size()) &&
           std::holds_alternative<KZMediaItemPtr>(searchResults_[indexPath.row]);
}

void KZMediaSearchDisplayController::didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, false);
    // The same test guards the std::get below, which would throw on a text row.
    if (!shouldHighlightRowAtIndexPath(table, indexPath)) return;
    // A copy of the pointer, so the item stays valid even if the delegate starts a new search that
    // replaces the rows.
    auto item = std::get<KZMediaItemPtr>(searchResults_[indexPath.row]);
    if (auto delegate = mediaSearchDelegate()) delegate->mediaSearchDisplayControllerDidFinishSearchWithMediaItem(*this, item);
}

void KZMediaSearchDisplayController::searchDisplayControllerWillBeginSearch(UISearchDisplayController&) {
    if (auto delegate = mediaSearchDelegate()) delegate->mediaSearchDisplayControllerWillBeginSearch(*this);
}

void KZMediaSearchDisplayController::searchDisplayControllerDidEndSearch(UISearchDisplayController&) {
    if (auto delegate = mediaSearchDelegate()) delegate->mediaSearchDisplayControllerDidEndSearch(*this);
}

void KZMediaSearchDisplayController::searchDisplayControllerDidLoadSearchResultsTableView(UISearchDisplayController&,
                                                                                      UITableView& table) {
    table.setBackgroundColor(UIColor::whiteColor());
    // The display controller supplies the results table, so the cell factory is registered once
    // that table has loaded. Without it the dequeue in cellForRowAtIndexPath would have no way to
    // build a search cell. A missing or empty layout gives null.
    table.registerCellFactory(kMediaSearchTableViewCellReuseIdentifier, [](const std::string&) -> UITableViewCellPtr {
        auto nib = UINib::nibWithName(kMediaSearchTableViewCellReuseIdentifier);
        auto objects = nib ? nib->instantiateWithOwner(nullptr) : std::vector<NSObjectPtr>{};
        return objects.empty() ? nullptr : std::dynamic_pointer_cast<UITableViewCell>(objects.front());
    });
}

void KZMediaSearchDisplayController::searchDisplayControllerWillShowSearchResultsTableView(UISearchDisplayController&,
                                                                                       UITableView& table) {
    if (!animateShowingOfSearchResults_) return;
    // The overlay is made on first use and kept for later searches. It takes no touches, so the
    // table under it can still be used while it fades.
    if (!dimmingOverlayView_) {
        dimmingOverlayView_ = std::make_shared<UIView>();
        dimmingOverlayView_->setBackgroundColor(UIColor::darkGrayColor());
        dimmingOverlayView_->setUserInteractionEnabled(false);
    }
    // The previous fade left the overlay at alpha 0, so it is made opaque again before it is put
    // back.
    dimmingOverlayView_->setAlpha(1);
    table.addSubview(dimmingOverlayView_);
}

void KZMediaSearchDisplayController::searchDisplayControllerDidShowSearchResultsTableView(UISearchDisplayController&,
                                                                                      UITableView& table) {
    if (!animateShowingOfSearchResults_ || !dimmingOverlayView_) return;
    // The frame is set here, once the table is on screen with its final size. The overlay is a
    // subview of the table, so it takes the table's bounds, which follow the scroll position, and
    // not its frame.
    dimmingOverlayView_->setFrame(table.bounds());
    // The animation blocks hold the overlay themselves, so the fade and the removal finish even if
    // the controller goes away meanwhile.
    auto dim = dimmingOverlayView_;
    UIView::animateWithDuration(0.6, [dim] { dim->setAlpha(0); }, [dim](bool) { dim->removeFromSuperview(); });
}
