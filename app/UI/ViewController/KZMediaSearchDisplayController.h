#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/UI/View/KZArtworkView.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_search_display_controller.h"
#include "platform/uikit/ui_table_view_cell.h"

class KZMediaSearchDisplayController;

class KZMediaSearchDisplayDelegate {
public:
    virtual ~KZMediaSearchDisplayDelegate() = default;
    virtual void mediaSearchDisplayControllerWillBeginSearch(KZMediaSearchDisplayController&) {}
    virtual void mediaSearchDisplayControllerDidEndSearch(KZMediaSearchDisplayController&) {}
    virtual void mediaSearchDisplayControllerDidFinishSearchWithMediaItem(KZMediaSearchDisplayController&, const KZMediaItemPtr&) {}
};

// A search result row: the item's artwork, title and source icon, or a status text.
class KZMediaSearchTableViewCell : public UITableViewCell {
public:
    using UITableViewCell::UITableViewCell;
    KZArtworkViewPtr mediaItemArtworkView;
    UILabelPtr titleLabel;
    UIImageViewPtr deviceSourceImageView;
};

inline const char* const kMediaSearchTableViewCellReuseIdentifier = "KZMediaSearchTableViewCell";

// Searches the library and, while the web-video service is connected, its web search, as the user
// types; merges both into one list of rows (items, then at most one status text) in its results table
// and hands a chosen item to its host. Answers for a text other than the last one typed are dropped.
class KZMediaSearchDisplayController : public UISearchDisplayController,
                                       public UITableViewDataSource,
                                       public UITableViewDelegate,
                                       public UISearchDisplayDelegate {
public:
    using Row = std::variant<KZMediaItemPtr, std::string>;
    using Items = std::vector<KZMediaItemPtr>;
    using WebCompletion = std::function<void(const Items& gathered, bool lastPage)>;

    static constexpr unsigned kLibraryResultLimit = 2000;
    static constexpr unsigned kWebResultCount = 100;
    static constexpr unsigned kWebPageSize = 50;

    // A controller that is its own results data source, results delegate and delegate.
    static std::shared_ptr<KZMediaSearchDisplayController> initWithSearchBar(UISearchBarPtr searchBar,
                                                                             std::weak_ptr<UIViewController> contentsController);
    KZMediaSearchDisplayController(UISearchBarPtr searchBar, std::weak_ptr<UIViewController> contentsController)
        : UISearchDisplayController(std::move(searchBar), std::move(contentsController)) {}

    const std::string& searchString() const { return searchString_; }
    const std::vector<Row>& searchResults() const { return searchResults_; }
    std::shared_ptr<KZMediaSearchDisplayDelegate> mediaSearchDelegate() const { return mediaSearchDelegate_.lock(); }
    void setMediaSearchDelegate(std::weak_ptr<KZMediaSearchDisplayDelegate> delegate) { mediaSearchDelegate_ = std::move(delegate); }
    bool animateShowingOfSearchResults() const { return animateShowingOfSearchResults_; }
    void setAnimateShowingOfSearchResults(bool animate) { animateShowingOfSearchResults_ = animate; }

    void executeWebSearchWithString(const std::string& term, unsigned count, unsigned offset, Items aggregated,
                                    WebCompletion completion);
    static void mergeLocalResults(const Items& local, const Items& web, std::function<void(const Items&)> completion);
    void updateSearchResultsWithLocalResults(const std::optional<Items>& local, const std::optional<Items>& web);

    // Results table.
    long numberOfRowsInSection(UITableView&, long) override { return static_cast<long>(searchResults_.size()); }
    UITableViewCellPtr cellForRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;
    double heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override { return 60; }
    bool shouldHighlightRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

    // Search display.
    bool searchDisplayControllerShouldReloadTableForSearchString(UISearchDisplayController&, const std::string& text) override;
    void searchDisplayControllerWillBeginSearch(UISearchDisplayController&) override;
    void searchDisplayControllerDidEndSearch(UISearchDisplayController&) override;
    void searchDisplayControllerDidLoadSearchResultsTableView(UISearchDisplayController&, UITableView& table) override;
    void searchDisplayControllerWillShowSearchResultsTableView(UISearchDisplayController&, UITableView& table) override;
    void searchDisplayControllerDidShowSearchResultsTableView(UISearchDisplayController&, UITableView& table) override;

private:
    // The answers gathered for one text.
    struct Search {
        std::string text;
        std::optional<Items> local;
        std::optional<Items> web;
    };
    void search(const std::string& text);
    void reloadResults();
    std::weak_ptr<KZMediaSearchDisplayController> weakSelf();

    std::string searchString_;
    // Counts the result updates; a merge applies only while it is the latest one begun.
    std::uint64_t resultsGeneration_ = 0;
    std::vector<Row> searchResults_;
    std::weak_ptr<KZMediaSearchDisplayDelegate> mediaSearchDelegate_;
    bool animateShowingOfSearchResults_ = false;
    UIViewPtr dimmingOverlayView_;
};

using KZMediaSearchDisplayControllerPtr = std::shared_ptr<KZMediaSearchDisplayController>;
