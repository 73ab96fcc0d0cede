#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ArtworkSupport/KZArtwork.h"
#include "app/AssetLibrary/KZMediaPropertyPredicate.h"
#include "app/UI/View/KZPersonTableViewCell.h"
#include "app/UI/ViewController/KZBrowsingServices.h"
#include "app/UI/ViewController/KZMediaItemsQueryDescriptor.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"
#include "platform/uikit/ui_table_view.h"

// A list from which the user narrows a tab's grid to media from certain people: a Me row, an Everyone
// row and one row per person. It edits the predicates of the tab's descriptor in place and tells its
// delegate after each change. The person rows' parts are hooks of the subclasses. Main thread only.
class KZPersonFilterViewController : public KZViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    using Predicates = std::optional<KZMediaPropertyPredicates>;

    KZPersonFilterViewController();

    static std::string everyoneFilterNameText();
    static std::string meFilterNameText();
    static bool isMeFilterSection(long section) { return section == 0; }
    static bool isEveryoneFilterSection(long section) { return section == 1; }

    UITableViewPtr tableView;
    const std::vector<Value>& tableData() const { return tableData_; }
    bool hideEveryoneFilter() const { return hideEveryoneFilter_; }
    void setHideEveryoneFilter(bool hide) { hideEveryoneFilter_ = hide; }
    bool hideMeFilter() const { return hideMeFilter_; }
    void setHideMeFilter(bool hide) { hideMeFilter_ = hide; }
    const KZMediaItemsQueryDescriptorPtr& queryDescriptor() const { return queryDescriptor_; }
    void setQueryDescriptor(KZMediaItemsQueryDescriptorPtr descriptor) { queryDescriptor_ = std::move(descriptor); }
    std::shared_ptr<KZPersonFilterViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZPersonFilterViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Hooks of the people rows; the base answers nothing.
    virtual std::string nameForIndexPath(const NSIndexPath&) { return {}; }
    virtual KZArtworkPtr artworkForIndexPath(const NSIndexPath&) { return nullptr; }
    virtual bool doesFilterMatchForIndexPath(const NSIndexPath&) { return false; }
    virtual void didSelectFilterForIndexPath(const NSIndexPath&) {}
    virtual void didDeselectFilterForIndexPath(const NSIndexPath&) {}
    virtual Predicates everyoneFilterPredicates() { return std::nullopt; }
    virtual Predicates meFilterPredicates() { return std::nullopt; }
    virtual bool doEveryoneFilterPredicatesMatch();
    virtual bool doMeFilterPredicatesMatch();
    virtual std::string everyoneFilterName() { return everyoneFilterNameText(); }
    virtual std::string meFilterName() { return meFilterNameText(); }
    virtual void loadTableData() {}

    void reloadTableWithData(std::vector<Value> data);
    static KZArtworkPtr artworkForUrl(const std::optional<NSURL>& url, UIImagePtr placeholderImage);
    void setcontentSizeForViewInPopover();
    void configureCell(const KZPersonTableViewCellPtr& cell, const NSIndexPath& indexPath);

    void loadView() override;
    void viewDidLoad() override;
    long numberOfSectionsInTableView(UITableView&) override { return 3; }
    long numberOfRowsInSection(UITableView& table, long section) override;
    UITableViewCellPtr cellForRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;
    void didDeselectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

protected:
    void tellDelegateOfChange();
    UIViewControllerPtr screen();
    // The table's top edge in the view, where the popover's height starts.
    virtual double tableTop() const { return 0; }

private:
    std::vector<Value> tableData_;
    bool hideEveryoneFilter_ = false;
    bool hideMeFilter_ = false;
    KZMediaItemsQueryDescriptorPtr queryDescriptor_;
    std::weak_ptr<KZPersonFilterViewControllerDelegate> delegate_;
};
