#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/UI/View/WQTokenField.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_operation_queue.h"
#include "platform/uikit/ui_popover_controller.h"
#include "platform/uikit/ui_scroll_view.h"
#include "platform/uikit/ui_table_view.h"

// What the suggestions read of a candidate recipient; `object` is what the delegate gets when the
// candidate is picked.
struct WQTokenFieldCandidate {
    std::optional<std::string> email;
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::optional<std::string> displayName;
    double lastSharedToDate = 0;
    NSObjectPtr object;
};

// A scroll view that stacks the token field, a separator, a content area for the caller's views and
// the suggestions: candidates one of whose words begins with the typed text, newest-shared first, found
// on an operation queue one search at a time (a newer text cancels the older search). On the phone the
// suggestions cover the content area under the field; on the tablet they show in a 400 x 400 popover
// pointing at the caret.
class WQTokenFieldView : public UIScrollView,
                         public UITableViewDataSource,
                         public UITableViewDelegate,
                         public WQTokenFieldDelegate {
public:
    explicit WQTokenFieldView(const CGRect& frame);
    static std::shared_ptr<WQTokenFieldView> create(const CGRect& frame);
    ~WQTokenFieldView() override;

    const WQTokenFieldPtr& tokenField() const { return tokenField_; }
    const UITableViewPtr& resultsTable() const { return resultsTable_; }
    const UIViewPtr& contentView() const { return contentView_; }
    const UIViewPtr& separator() const { return separator_; }
    std::vector<WQTokenFieldCandidate> sourceArray() const;
    void setSourceArray(std::vector<WQTokenFieldCandidate> candidates);
    const std::vector<WQTokenFieldCandidate>& resultsArray() const { return resultsArray_; }
    bool showAlreadyTokenized() const { return showAlreadyTokenized_; }
    void setShowAlreadyTokenized(bool show) { showAlreadyTokenized_ = show; }
    std::vector<std::string> tokenTitles() const { return tokenField_->tokenTitles(); }
    const std::shared_ptr<NSOperationQueue>& searchOperationQueue() const { return searchOperationQueue_; }

    // The candidates one of whose fields has a word beginning with the search, without repeats and,
    // unless showTokenized, without those whose address a token holds, newest-shared first; empty once
    // cancelled answers yes. Runs on any thread.
    static std::vector<WQTokenFieldCandidate> searchCandidates(const std::vector<WQTokenFieldCandidate>& candidates,
                                                              const std::string& search, const std::vector<Value>& tokenObjects,
                                                              bool showTokenized, const std::function<bool()>& cancelled);

    void showTokenField(bool show, bool animated);
    // The tablet's suggestion popover; null on the phone.
    const UIPopoverControllerPtr& searchResultsPopover() const { return popover_; }
    void presentPopoverAtTokenFieldCaretAnimated(bool animated);
    void updateSearchResultsPopoverLocation();
    void resultsForSearchString(const std::string& text);
    void setSearchResultsVisible(bool visible);
    bool searchResultsVisible() const;

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void setFrame(const CGRect& frame) override;
    void layoutSubviews() override;

    std::string displayStringForCandidate(const WQTokenFieldCandidate& candidate);
    std::string searchResultStringForCandidate(const WQTokenFieldCandidate& candidate);
    std::optional<std::string> searchResultSubtitleForCandidate(const WQTokenFieldCandidate& candidate);

    long numberOfRowsInSection(UITableView& table, long section) override;
    UITableViewCellPtr cellForRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;
    double heightForRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

    void keyboardWillShow(const NSNotification& notification);

private:
    void heightWillChange();
    void updateContentSize();
    void editingDidBeginOrEnd();

    WQTokenFieldPtr tokenField_;
    UIViewPtr separator_;
    UIViewPtr contentView_;
    UITableViewPtr resultsTable_;
    UIPopoverControllerPtr popover_;
    mutable std::mutex sourceMutex_;
    std::vector<WQTokenFieldCandidate> sourceArray_;
    std::vector<WQTokenFieldCandidate> resultsArray_;
    std::shared_ptr<NSOperationQueue> searchOperationQueue_;
    double keyboardHeight_ = 0;
    bool showAlreadyTokenized_ = false;
    // Counts the searches started (main thread only).
    std::uint64_t searchGeneration_ = 0;
};

using WQTokenFieldViewPtr = std::shared_ptr<WQTokenFieldView>;
