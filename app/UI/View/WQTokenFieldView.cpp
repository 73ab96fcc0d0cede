/*
 * Shows a token field above a content area and suggests candidates that match the text being
 * typed. A text change starts resultsForSearchString, which searches a copy of the candidates on
 * an operation queue and brings the matches back to the main queue, where they fill resultsArray_
 * and the table. The table sits in a popover on the iPad and under the field elsewhere; whether
 * popover_ is set decides between the two throughout. The field's height events move the
 * separator, table and content below it. Build the view with create(), since the constructor makes
 * no subviews.
 */
#include "app/UI/View/WQTokenFieldView.h"

#include <algorithm>
#include <unordered_set>

#include "app/UI/View/WQTokenFieldText.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_operation.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_keyboard.h"
#include "platform/uikit/ui_table_view_cell.h"

// Until create() has run, tokenField_ is null; setFrame and layoutSubviews test for that and stop
// after the base class's work.
WQTokenFieldView::WQTokenFieldView(const CGRect& frame) : UIScrollView(frame) {}

// The wiring needs a shared_ptr to the view for targets, delegates and weak references, which a
// constructor cannot supply. For a 320 by 480 frame and a field that keeps its height of 42, the
// separator lies at 42 and the content at 43 with height 480 - 42 - 1 = 437.
std::shared_ptr<WQTokenFieldView> WQTokenFieldView::create(const CGRect& frame) {
    auto view = std::make_shared<WQTokenFieldView>(frame);
    view->setBackgroundColor(UIColor::clearColor());
    const double width = frame.size.width;
    view->tokenField_ = WQTokenField::create(CGRectMake(0, 0, width, 42));
    view->tokenField_->setTokenDelegate(view);
    // The view owns the field, so handlers that held the view strongly could keep both alive for
    // good. They hold it weakly and do nothing once it is gone.
    std::weak_ptr<WQTokenFieldView> weak = view;
    view->tokenField_->addTarget(view, [weak](UIControl&, UIEvent*) { if (auto self = weak.lock()) self->editingDidBeginOrEnd(); },
                                 UIControlEventEditingDidBegin | UIControlEventEditingDidEnd);
    view->tokenField_->addTarget(view, [weak](UIControl& field, UIEvent*) {
        if (auto self = weak.lock()) self->resultsForSearchString(static_cast<UITextField&>(field).text());
    }, UIControlEventEditingChanged);
    view->tokenField_->addTarget(view, [weak](UIControl&, UIEvent*) { if (auto self = weak.lock()) self->heightWillChange(); },
                                 WQTokenFieldHeightWillChangeEvent);
    view->tokenField_->addTarget(view, [weak](UIControl&, UIEvent*) { if (auto self = weak.lock()) self->updateContentSize(); },
                                 WQTokenFieldHeightDidChangeEvent);
    view->addSubview(view->tokenField_);
    const double fieldBottom = CGRectGetMaxY(view->tokenField_->frame());
    view->separator_ = std::make_shared<UIView>(CGRectMake(0, fieldBottom, width, 1));
    view->separator_->setBackgroundColor(UIColor::colorWithWhite(0.7, 1));
    view->addSubview(view->separator_);
    view->contentView_ = std::make_shared<UIView>(CGRectMake(0, fieldBottom + 1, width, std::max(0.0, frame.size.height - fieldBottom - 1)));
    view->contentView_->setBackgroundColor(UIColor::clearColor());
    view->addSubview(view->contentView_);
    if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad) {
        // The suggestions are the list of a popover.
        view->resultsTable_ = std::make_shared<UITableView>(CGRectMake(0, 0, 400, 400), UITableViewStylePlain);
        view->resultsTable_->setBackgroundColor(UIColor::whiteColor());
        auto list = std::make_shared<UIViewController>();
        list->setView(view->resultsTable_);
        list->setContentSizeForViewInPopover(CGSizeMake(400, 400));
        view->popover_ = std::make_shared<UIPopoverController>(list);
    } else {
        // The suggestions cover the content area under the field while they are shown.
        view->resultsTable_ = std::make_shared<UITableView>(CGRectMake(0, fieldBottom + 1, width, 10), UITableViewStylePlain);
        view->resultsTable_->setBackgroundColor(UIColor::colorWithWhite(0.92, 1));
        // Hidden until a search finds something; the height of 10 is a placeholder that
        // layoutSubviews replaces.
        view->resultsTable_->setHidden(true);
        view->addSubview(view->resultsTable_);
    }
    view->resultsTable_->setDataSource(view);
    view->resultsTable_->setDelegate(view);
    // The observer is registered by raw pointer, so the destructor must remove it.
    NSNotificationCenter::defaultCenter().addObserver(view.get(), UIKeyboardWillShowNotification, Value(),
                                                      [weak](const NSNotification& notification) {
                                                          if (auto self = weak.lock()) self->keyboardWillShow(notification);
                                                      });
    // Order matters: the field is raised last and so lies above the separator, the content and the
    // hidden table. Showing the table later raises it above them all.
    view->bringSubviewToFront(view->separator_);
    view->bringSubviewToFront(view->tokenField_);
    view->searchOperationQueue_ = std::make_shared<NSOperationQueue>();
    // One search runs at a time, so a cancelled one has to return before the next can start;
    // searchCandidates therefore polls its cancel flag.
    view->searchOperationQueue_->setMaxConcurrentOperationCount(1);
    view->updateContentSize();
    return view;
}

// A search still running may outlive the view. It works on its own copies and holds the view
// weakly, so cancelling just spares the rest of its work.
WQTokenFieldView::~WQTokenFieldView() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    if (popover_ && popover_->isPopoverVisible()) popover_->dismissPopoverAnimated(false);
    if (searchOperationQueue_) searchOperationQueue_->cancelAllOperations();
}

// Returns a copy made under the lock, so a search is not disturbed when the list is replaced
// meanwhile.
std::vector<WQTokenFieldCandidate> WQTokenFieldView::sourceArray() const {
    std::lock_guard lock(sourceMutex_);
    return sourceArray_;
}

// Does not search again: new candidates count from the next text change on.
void WQTokenFieldView::setSourceArray(std::vector<WQTokenFieldCandidate> candidates) {
    std::lock_guard lock(sourceMutex_);
    sourceArray_ = std::move(candidates);
}

// Fades the field and separator and lets the content take or give back their space. An alpha of 0
// also stops the view from becoming first responder and makes heightWillChange leave the content's
// top alone.
void WQTokenFieldView::showTokenField(bool show, bool animated) {
    std::weak_ptr<WQTokenFieldView> weak = std::static_pointer_cast<WQTokenFieldView>(shared_from_this());
    UIView::animateWithDuration(animated ? 0.25 : 0, [weak, show] {
        auto self = weak.lock();
        if (!self) return;
        self->tokenField_->setAlpha(show ? 1 : 0);
        self->separator_->setAlpha(show ? 1 : 0);
        CGRect content = self->contentView_->frame();
        const double top = show ? CGRectGetMaxY(self->tokenField_->frame()) : 0;
        // The height grows by as much as the top rises, so the bottom edge stays put: content at
        // 43 with height 437 becomes 0 and 480 when the field is hidden.
        content.size.height += content.origin.y - top;
        content.origin.y = top;
        self->contentView_->setFrame(content);
    });
}

void WQTokenFieldView::updateSearchResultsPopoverLocation() {
    if (!searchResultsVisible()) return;
    if (popover_) {
        // The popover is tied to the rectangle it was presented from, so it is closed and
        // presented again at the present caret, without animation to avoid a flicker.
        popover_->dismissPopoverAnimated(false);
        presentPopoverAtTokenFieldCaretAnimated(false);
        return;
    }
    layoutSubviews();
}

void WQTokenFieldView::presentPopoverAtTokenFieldCaretAnimated(bool animated) {
    if (!popover_) return;
    // A caret two characters wide at the token caret, the arrow pointing up at it.
    const double lineHeight = tokenField_->font()->lineHeight();
    // The rectangle is in the field's own coordinates, which is why the field is passed along as
    // the view.
    const CGRect caret = CGRectMake(tokenField_->tokenCaret().x, tokenField_->tokenCaret().y, 2 * tokenField_->font()->widthOfText("M"),
                                    lineHeight);
    popover_->presentPopoverFromRect(caret, tokenField_, UIPopoverArrowDirectionUp, animated);
}

bool WQTokenFieldView::searchResultsVisible() const {
    return popover_ ? popover_->isPopoverVisible() : !resultsTable_->isHidden();
}

// Called for each search that finds something, so the popover is left alone when it is already in
// the wanted state. The table under the field also switches the field's results mode, and is laid
// out at once to get its height before it is seen.
void WQTokenFieldView::setSearchResultsVisible(bool visible) {
    if (popover_) {
        if (visible && !popover_->isPopoverVisible()) presentPopoverAtTokenFieldCaretAnimated(true);
        if (!visible && popover_->isPopoverVisible()) popover_->dismissPopoverAnimated(true);
        return;
    }
    resultsTable_->setHidden(!visible);
    tokenField_->setResultsModeEnabled(visible);
    if (visible) bringSubviewToFront(resultsTable_);
    layoutSubviews();
}

// Runs on the main thread at each text change. Old rows go first, so the table does not show
// matches for an earlier text while the new search runs.
void WQTokenFieldView::resultsForSearchString(const std::string& text) {
    if (searchOperationQueue_->operationCount() > 0) searchOperationQueue_->cancelAllOperations();
    // A search that already finished cannot be cancelled: its answer is dropped when a newer text came.
    const std::uint64_t generation = ++searchGeneration_;
    resultsArray_.clear();
    resultsTable_->reloadData();
    // The selection text U+200D is not removed by trimming and would be searched for as a
    // character, so it is turned into an empty string here. The empty-field marker is trimmed
    // away. Both cases end in hiding the results.
    const std::string search = WQTokenFieldTrimmed(text == WQTokenFieldSelectionText ? std::string() : text);
    if (search.empty()) {
        setSearchResultsVisible(false);
        return;
    }
    // Everything the search needs is copied here, on the main thread, because the operation must
    // not read the field or the view from its own thread.
    const auto candidates = sourceArray();
    std::vector<Value> tokenObjects;
    for (const auto& token : tokenField_->tokens()) tokenObjects.push_back(token->representedObject());
    const bool showTokenized = showAlreadyTokenized_;
    std::weak_ptr<WQTokenFieldView> weak = std::static_pointer_cast<WQTokenFieldView>(shared_from_this());
    // The operation reads its own cancel flag through this slot, filled once it exists.
    auto slot = std::make_shared<std::weak_ptr<NSOperation>>();
    // The operation owns this block and the block owns the slot, so the slot refers back weakly; a
    // strong reference would form a cycle.
    auto operation = std::make_shared<NSBlockOperation>([weak, slot, candidates, tokenObjects, showTokenized, search, generation] {
        auto running = slot->lock();
        std::weak_ptr<NSOperation> weakOperation = running;
        const auto found = searchCandidates(candidates, search, tokenObjects, showTokenized,
                                            [&running] { return running && running->isCancelled(); });
        // With no match nothing is sent to the main queue: the rows were already cleared when the
        // search began, and the table's visibility stays as it was.
        if (found.empty() || (running && running->isCancelled())) return;
        DispatchQueue::main()->async([weak, weakOperation, found, generation] {
            auto self = weak.lock();
            auto done = weakOperation.lock();
            // Checked again on the main queue, as a newer text may have come while this block
            // waited. If "jo" was search 5 and "joh" has since raised searchGeneration_ to 6, the
            // answer for "jo" is dropped.
            if (!self || (done && done->isCancelled()) || generation != self->searchGeneration_) return;
            self->resultsArray_.insert(self->resultsArray_.end(), found.begin(), found.end());
            self->setSearchResultsVisible(true);
            self->resultsTable_->reloadData();
        });
    });
    *slot = operation;
    // The slot must be filled before this call: the operation may start at once on another thread,
    // and with an empty slot it could not see its cancellation.
    searchOperationQueue_->addOperation(operation);
}

// Works on its arguments alone, which lets it run off the main thread. The order of the tests is:
// match, already tokenized, already taken.
std::vector<WQTokenFieldCandidate> WQTokenFieldView::searchCandidates(const std::vector<WQTokenFieldCandidate>& candidates,
                                                                     const std::string& search,
                                                                     const std::vector<Value>& tokenObjects, bool showTokenized,
                                                                     const std::function<bool()>& cancelled) {
    // Matches are collected and ordered as pointers; the candidates are copied once, in order.
    std::vector<const WQTokenFieldCandidate*> matched;
    // Keyed by the object's address, so an object found through several candidates is listed once,
    // for the first that passes. Candidates with a null object share one key and count as the
    // same.
    std::unordered_set<const NSObject*> taken;
    taken.reserve(candidates.size());
    for (const auto& candidate : candidates) {
        // An empty result is also the answer to a cancelled search; the caller treats both alike.
        if (cancelled && cancelled()) return {};
        bool matches = false;
        // The query is matched whole against one field at a time. "jo sm" finds the display name
        // "Jo Smith", but not a candidate with just the first name "Jo" and the last name "Smith".
        // Absent fields are skipped.
        for (const auto* field : {&candidate.email, &candidate.firstName, &candidate.lastName, &candidate.displayName})
            matches = matches || (*field && WQTokenFieldMatchesWordPrefix(**field, search));
        if (!matches) continue;
        // A candidate counts as tokenized when some token's represented object equals its email.
        // One without an email is never left out on this ground.
        const bool tokenized = !showTokenized && candidate.email && !tokenObjects.empty() &&
                               std::find(tokenObjects.begin(), tokenObjects.end(), Value(*candidate.email)) != tokenObjects.end();
        // The tokenized test comes first, so a skipped candidate does not claim its object: if a
        // contact has two emails and one is a token, the candidate with the other is still listed.
        if (tokenized || !taken.insert(candidate.object.get()).second) continue;
        matched.push_back(&candidate);
    }
    // Latest date first; the stable sort keeps candidates of equal date in their source order.
    std::stable_sort(matched.begin(), matched.end(), [](const auto* a, const auto* b) { return a->lastSharedToDate > b->lastSharedToDate; });
    std::vector<WQTokenFieldCandidate> found;
    found.reserve(matched.size());
    for (const auto* candidate : matched) found.push_back(*candidate);
    return found;
}

// A field hidden by showTokenField must not take the keyboard.
bool WQTokenFieldView::canBecomeFirstResponder() const { return tokenField_->alpha() > 0; }

bool WQTokenFieldView::becomeFirstResponder() { return tokenField_->becomeFirstResponder(); }

bool WQTokenFieldView::resignFirstResponder() { return tokenField_->resignFirstResponder(); }

// Widths follow the new frame, and the content is stretched to the view's bottom edge. The field
// is set last: should its new width change its height, heightWillChange then shifts frames that
// already have their new width.
void WQTokenFieldView::setFrame(const CGRect& frame) {
    UIScrollView::setFrame(frame);
    if (!tokenField_) return;
    const double width = frame.size.width;
    CGRect line = separator_->frame();
    line.size.width = width;
    separator_->setFrame(line);
    if (!popover_) {
        CGRect table = resultsTable_->frame();
        table.size.width = width;
        resultsTable_->setFrame(table);
    }
    CGRect content = contentView_->frame();
    content.size.width = width;
    content.size.height = std::max(0.0, frame.size.height - content.origin.y);
    contentView_->setFrame(content);
    CGRect field = tokenField_->frame();
    field.size.width = width;
    tokenField_->setFrame(field);
    updateSearchResultsPopoverLocation();
    updateContentSize();
    setNeedsLayout();
}

// Moves what lies below the field to its present bottom edge and leaves widths and heights alone.
// A bottom of 72 puts the separator at 72 and the table and content at 73.
void WQTokenFieldView::heightWillChange() {
    const double bottom = CGRectGetMaxY(tokenField_->frame());
    CGRect line = separator_->frame();
    line.origin.y = bottom;
    separator_->setFrame(line);
    if (!popover_) {
        CGRect table = resultsTable_->frame();
        table.origin.y = bottom + 1;
        resultsTable_->setFrame(table);
    }
    CGRect content = contentView_->frame();
    if (tokenField_->alpha() > 0) content.origin.y = bottom + 1;
    contentView_->setFrame(content);
}

// The extra point makes the content taller than the view when it fills it (43 + 437 + 1 = 481
// against 480), so the view can still be scrolled.
void WQTokenFieldView::updateContentSize() {
    setContentSize(CGSizeMake(frame().size.width, CGRectGetMaxY(contentView_->frame()) + 1));
}

void WQTokenFieldView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    if (!tokenField_ || popover_) return;
    // The space between the field's visible bottom and the keyboard. With a view of 480, a
    // keyboard of 216 and a field bottom of 42 this is 222; scrolling down by 20 lifts the field
    // and gives 242.
    const double height = frame().size.height - keyboardHeight_ - (CGRectGetMaxY(tokenField_->frame()) - contentOffset().y);
    // When the field and keyboard leave no room the table keeps its last height.
    if (height > -1) {
        CGRect table = resultsTable_->frame();
        table.size.height = std::max(0.0, height);
        resultsTable_->setFrame(table);
    }
}

// Only the height is used. The begin frame is preferred and the end frame is the fallback; with
// neither, the earlier height stays.
void WQTokenFieldView::keyboardWillShow(const NSNotification& notification) {
    auto found = notification.userInfo.find(UIKeyboardFrameBeginUserInfoKey);
    if (found == notification.userInfo.end()) found = notification.userInfo.find(UIKeyboardFrameEndUserInfoKey);
    if (found != notification.userInfo.end()) keyboardHeight_ = CGRectFromString(found->second.stringValue()).size.height;
    setNeedsLayout();
}

// Serves both the begin and the end event and empties the rows without changing whether the table
// is shown.
void WQTokenFieldView::editingDidBeginOrEnd() {
    resultsArray_.clear();
    resultsTable_->reloadData();
}

std::string WQTokenFieldView::displayStringForCandidate(const WQTokenFieldCandidate& candidate) {
    // create() makes this view the field's delegate, so the comparison with this keeps the view
    // from asking itself; a different delegate, once set, is asked first.
    if (auto outer = tokenField_->tokenDelegate(); outer && outer.get() != this) {
        if (auto text = outer->tokenFieldDisplayStringForRepresentedObject(*tokenField_, candidate.object)) return *text;
    }
    // value_or tests for presence, not content: a display name that is present but empty is
    // returned as it is, and the email is not tried.
    return candidate.displayName.value_or(candidate.email.value_or(""));
}

std::string WQTokenFieldView::searchResultStringForCandidate(const WQTokenFieldCandidate& candidate) {
    if (auto outer = tokenField_->tokenDelegate(); outer && outer.get() != this) {
        if (auto text = outer->tokenFieldSearchResultStringForRepresentedObject(*tokenField_, candidate.object)) return *text;
    }
    // Falls back in steps: the delegate's result string, its display string, the display name, the
    // email, then an empty string.
    return displayStringForCandidate(candidate);
}

std::optional<std::string> WQTokenFieldView::searchResultSubtitleForCandidate(const WQTokenFieldCandidate& candidate) {
    if (auto outer = tokenField_->tokenDelegate(); outer && outer.get() != this)
        return outer->tokenFieldSearchResultSubtitleForRepresentedObject(*tokenField_, candidate.object);
    return std::nullopt;
}

long WQTokenFieldView::numberOfRowsInSection(UITableView&, long) {
    if (auto outer = tokenField_->tokenDelegate(); outer && outer.get() != this) {
        std::vector<NSObjectPtr> objects;
        for (const auto& candidate : resultsArray_) objects.push_back(candidate.object);
        // The table asks for the row count on reloads, so the delegate may hear this several times
        // per search, and with an empty list after the rows were cleared.
        outer->tokenFieldDidFinishSearch(*tokenField_, objects);
    }
    return static_cast<long>(resultsArray_.size());
}

UITableViewCellPtr WQTokenFieldView::cellForRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    // at() throws for a row beyond the results, so resultsArray_ must not change without a reload
    // of the table.
    const auto& candidate = resultsArray_.at(static_cast<std::size_t>(indexPath.row));
    if (auto outer = tokenField_->tokenDelegate(); outer && outer.get() != this) {
        if (auto cell = outer->tokenFieldResultsTableViewCellForRepresentedObject(*tokenField_, table, candidate.object)) return cell;
    }
    const bool hasEmail = candidate.email && !candidate.email->empty();
    auto cell = table.dequeueReusableCellWithIdentifier("ResultsCell");
    // Both styles share one identifier and a cell's style is fixed when it is made, so a reused
    // cell of the wrong style is replaced by a new one.
    if (!cell || cell->style() != (hasEmail ? UITableViewCellStyleSubtitle : UITableViewCellStyleDefault))
        cell = std::make_shared<UITableViewCell>(hasEmail ? UITableViewCellStyleSubtitle : UITableViewCellStyleDefault, "ResultsCell");
    cell->textLabel()->setText(candidate.displayName.value_or(""));
    if (hasEmail) cell->detailTextLabel()->setText(*candidate.email);
    return cell;
}

double WQTokenFieldView::heightForRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    if (auto outer = tokenField_->tokenDelegate(); outer && outer.get() != this) {
        if (auto height = outer->tokenFieldResultsTableViewHeightForRowAtIndexPath(*tokenField_, table, indexPath)) return *height;
    }
    // The default row height, used when no other delegate gives one.
    return 44;
}

void WQTokenFieldView::didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (row >= resultsArray_.size()) return;
    // A copy, because the delegate may change the field's text in its callback, which starts a new
    // search and clears resultsArray_.
    const auto candidate = resultsArray_[row];
    if (auto outer = tokenField_->tokenDelegate(); outer && outer.get() != this)
        outer->tokenFieldContactSelectedInSearchResults(*tokenField_, candidate.object);
    table.deselectRowAtIndexPath(indexPath, true);
    // Choosing a row closes the suggestions; this method adds no token itself and just reports the
    // chosen object to the delegate.
    setSearchResultsVisible(false);
}
