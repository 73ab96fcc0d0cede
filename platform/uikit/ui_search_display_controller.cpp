/*
 * Joins a search bar to a results table laid over a contents screen. The bar's two observers lead
 * into textChanged and setActive, and both use showResultsTable to add or remove the table. The
 * active flag and the table's place in the view tree are separate states: a search can be active
 * with no table shown, as when the text is empty.
 */
#include "platform/uikit/ui_search_display_controller.h"

UISearchDisplayController::UISearchDisplayController(UISearchBarPtr searchBar, std::weak_ptr<UIViewController> contentsController)
    : searchBar_(std::move(searchBar)), contents_(std::move(contentsController)) {}

// The bar is shared and may outlive the controller, so its observers are cleared here, and the
// table is taken off the contents view, which would otherwise keep showing it.
UISearchDisplayController::~UISearchDisplayController() {
    if (searchBar_) {
        searchBar_->setTextObserver(nullptr);
        searchBar_->setEditingObserver(nullptr);
    }
    if (table_) table_->removeFromSuperview();
}

// Needs a shared owner because of shared_from_this, so it cannot run from the constructor. The
// observers hold the controller weakly; a strong capture would form a cycle, since the controller
// owns the bar that stores them.
void UISearchDisplayController::connect() {
    std::weak_ptr<UISearchDisplayController> weak = std::static_pointer_cast<UISearchDisplayController>(shared_from_this());
    searchBar_->setTextObserver([weak](UISearchBar&, const std::string& text) {
        if (auto self = weak.lock()) self->textChanged(text);
    });
    searchBar_->setEditingObserver([weak](UISearchBar&, bool began) {
        if (auto self = weak.lock(); self && began && !self->active_) self->setActive(true, true);
    });
}

// The flag changes between the will and did calls, so a delegate still reads the old state in the
// first and the new one in the second.
void UISearchDisplayController::setActive(bool active, bool) {
    if (active == active_) return;
    auto delegate = this->delegate();
    if (active) {
        if (delegate) delegate->searchDisplayControllerWillBeginSearch(*this);
        active_ = true;
        // Ending a search leaves the bar's text alone, so a later one can begin with text and show
        // its results at once.
        if (!searchBar_->text().empty()) showResultsTable(true);
        if (delegate) delegate->searchDisplayControllerDidBeginSearch(*this);
    } else {
        if (delegate) delegate->searchDisplayControllerWillEndSearch(*this);
        active_ = false;
        showResultsTable(false);
        searchBar_->resignFirstResponder();
        if (delegate) delegate->searchDisplayControllerDidEndSearch(*this);
    }
}

const UITableViewPtr& UISearchDisplayController::searchResultsTableView() {
    if (!table_) {
        table_ = std::make_shared<UITableView>(CGRectZero, UITableViewStylePlain);
        table_->setDataSource(resultsDataSource_);
        table_->setDelegate(resultsDelegate_);
        // Told only after table_ is set, so a delegate that asks for the table during this call
        // gets this one and does not start a second.
        if (auto delegate = this->delegate()) delegate->searchDisplayControllerDidLoadSearchResultsTableView(*this, *table_);
    }
    return table_;
}

void UISearchDisplayController::setSearchResultsDataSource(std::weak_ptr<UITableViewDataSource> dataSource) {
    resultsDataSource_ = std::move(dataSource);
    if (table_) table_->setDataSource(resultsDataSource_);
}

void UISearchDisplayController::setSearchResultsDelegate(std::weak_ptr<UITableViewDelegate> delegate) {
    resultsDelegate_ = std::move(delegate);
    if (table_) table_->setDelegate(resultsDelegate_);
}

void UISearchDisplayController::textChanged(const std::string& text) {
    // Text set by code, without editing, starts a search too.
    if (!active_) setActive(true, false);
    auto delegate = this->delegate();
    const bool reload = !delegate || delegate->searchDisplayControllerShouldReloadTableForSearchString(*this, text);
    showResultsTable(!text.empty());
    if (reload) searchResultsTableView()->reloadData();
}

void UISearchDisplayController::showResultsTable(bool show) {
    auto contents = contents_.lock();
    if (!show || !contents) {
        if (table_) table_->removeFromSuperview();
        return;
    }
    if (isSearchResultsTableViewShown()) return;
    auto& table = searchResultsTableView();
    auto delegate = this->delegate();
    if (delegate) delegate->searchDisplayControllerWillShowSearchResultsTableView(*this, *table);
    // Below the search bar when the bar is in the contents, else over the whole contents.
    const UIViewPtr& host = contents->view();
    CGRect frame = host->bounds();
    if (searchBar_->superview()) {
        const CGRect bar = searchBar_->convertRectToView(searchBar_->bounds(), host.get());
        // With the bar's lower edge at 108 in a host 568 high, the table gets y 108 and height
        // 460. An edge outside the host leaves the full bounds.
        if (CGRectGetMaxY(bar) > 0 && CGRectGetMaxY(bar) < frame.size.height) {
            frame.origin.y = CGRectGetMaxY(bar);
            frame.size.height -= CGRectGetMaxY(bar);
        }
    }
    table->setFrame(frame);
    host->addSubview(table);
    if (delegate) delegate->searchDisplayControllerDidShowSearchResultsTableView(*this, *table);
}
