#pragma once

#include <memory>
#include <string>

#include "platform/uikit/ui_search_bar.h"
#include "platform/uikit/ui_table_view.h"
#include "platform/uikit/ui_view_controller.h"

class UISearchDisplayController;

class UISearchDisplayDelegate {
public:
    virtual ~UISearchDisplayDelegate() = default;
    virtual void searchDisplayControllerWillBeginSearch(UISearchDisplayController&) {}
    virtual void searchDisplayControllerDidBeginSearch(UISearchDisplayController&) {}
    virtual void searchDisplayControllerWillEndSearch(UISearchDisplayController&) {}
    virtual void searchDisplayControllerDidEndSearch(UISearchDisplayController&) {}
    virtual void searchDisplayControllerDidLoadSearchResultsTableView(UISearchDisplayController&, UITableView&) {}
    virtual void searchDisplayControllerWillShowSearchResultsTableView(UISearchDisplayController&, UITableView&) {}
    virtual void searchDisplayControllerDidShowSearchResultsTableView(UISearchDisplayController&, UITableView&) {}
    // Asked on every change of the search text; yes reloads the results table at once.
    virtual bool searchDisplayControllerShouldReloadTableForSearchString(UISearchDisplayController&, const std::string&) {
        return true;
    }
};

// Runs a search bar over a contents screen: editing the bar makes it active (will/did begin), a text
// that is not empty shows the results table over the contents, ending makes it inactive (will/did end).
// Data source, delegates and the results' data source and delegate are held weakly. Call
// connect() once the controller is owned by a shared pointer.
class UISearchDisplayController : public NSObject {
public:
    UISearchDisplayController(UISearchBarPtr searchBar, std::weak_ptr<UIViewController> contentsController);
    ~UISearchDisplayController() override;

    // Starts following the bar's editing and text.
    void connect();

    const UISearchBarPtr& searchBar() const { return searchBar_; }
    UIViewControllerPtr searchContentsController() const { return contents_.lock(); }
    bool isActive() const { return active_; }
    virtual void setActive(bool active, bool animated);
    // Made (and its loading told) on first use.
    const UITableViewPtr& searchResultsTableView();
    bool isSearchResultsTableViewShown() const { return table_ && table_->superview() != nullptr; }

    std::shared_ptr<UISearchDisplayDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UISearchDisplayDelegate> delegate) { delegate_ = std::move(delegate); }
    void setSearchResultsDataSource(std::weak_ptr<UITableViewDataSource> dataSource);
    void setSearchResultsDelegate(std::weak_ptr<UITableViewDelegate> delegate);

private:
    void textChanged(const std::string& text);
    void showResultsTable(bool show);

    UISearchBarPtr searchBar_;
    std::weak_ptr<UIViewController> contents_;
    std::weak_ptr<UISearchDisplayDelegate> delegate_;
    std::weak_ptr<UITableViewDataSource> resultsDataSource_;
    std::weak_ptr<UITableViewDelegate> resultsDelegate_;
    UITableViewPtr table_;
    bool active_ = false;
};

using UISearchDisplayControllerPtr = std::shared_ptr<UISearchDisplayController>;
