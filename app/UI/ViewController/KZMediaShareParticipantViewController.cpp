/*
 * Lets the user narrow shared media to chosen people, and lists the recipients of a single item.
 * The filter screen keeps no selection of its own: whether a row is marked is read from the query
 * descriptor's predicates, and choosing or dropping a person replaces them. It leaves the
 * descriptor with either one predicate listing participant ids or, with nobody chosen, one on the
 * share state. The details screen takes its people once, in its constructor, and shows them in a
 * table without selection.
 */
#include "app/UI/ViewController/KZMediaShareParticipantViewController.h"

#include <algorithm>

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaPropertyPredicate.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/UI/ViewController/KZMediaItemUIUtils.h"
#include "app/UI/ViewController/KZSharedUIUtils.h"

namespace {
// The choices of property, query and predicate below test for this value and treat all others as
// shared with the user, so a state of 0 is handled like 4.
constexpr int kSharedByUser = 2;
constexpr int kSharedWithUser = 4;
constexpr int kBitsSet = 2;

// Gives an empty list for a null predicate or a value that is not an array, so callers can pass on
// the result of a predicate lookup without checking it.
std::vector<std::string> idsOf(const KZMediaPropertyPredicatePtr& predicate) {
    std::vector<std::string> ids;
    if (!predicate || !predicate->value().isArray()) return ids;
    for (const auto& id : *predicate->value().asArray()) ids.push_back(id.stringValue());
    return ids;
}

// An empty list gives null instead of a comparison with no ids. Deselecting relies on this to
// notice that the last person is gone and to return to the share state filter.
KZMediaPropertyPredicatePtr participantPredicate(const std::vector<std::string>& ids, int shareState) {
    if (ids.empty()) return nullptr;
    ValueArray values;
    for (const auto& id : ids) values.push_back(Value(id));
    return std::make_shared<KZMediaPropertyPredicate>(KZMediaShareParticipantViewController::sharedRelationshipPropertyForShareState(shareState),
                                                      Value(values), KZMediaPredicateComparisonTypeIn);
}

// A query without a result counts as an empty one, and entities of another type are skipped.
std::vector<KZMediaShareParticipantPtr> participantsOf(const std::optional<std::vector<KZMediaEntityPtr>>& entities) {
    std::vector<KZMediaShareParticipantPtr> participants;
    for (const auto& entity : entities.value_or(std::vector<KZMediaEntityPtr>{}))
        if (auto participant = std::dynamic_pointer_cast<KZMediaShareParticipant>(entity)) participants.push_back(participant);
    return participants;
}
}  // namespace

// The state is set before the controller is handed out, because viewDidLoad uses it to pick the
// people to load.
std::shared_ptr<KZMediaShareParticipantViewController> KZMediaShareParticipantViewController::initWithShareState(int shareState) {
    auto filter = std::make_shared<KZMediaShareParticipantViewController>();
    filter->shareState_ = shareState;
    return filter;
}

KZPersonFilterViewController::Predicates KZMediaShareParticipantViewController::predicatesForShareState(int shareState) {
    return KZMediaPropertyPredicates{KZSharedUIUtils::sharedFilterPredicateForMediaShareState(shareState == kSharedByUser ? kSharedByUser
                                                                                                                         : kSharedWithUser)};
}

// The property names the other side of the share: what the user shared is matched by the ids it
// went to, what the user received by the ids it came from.
std::string KZMediaShareParticipantViewController::sharedRelationshipPropertyForShareState(int shareState) {
    return shareState == kSharedByUser ? KZMediaItemPropertySharedToIDs : KZMediaItemPropertySharedFromIDs;
}

// Returns the first predicate that has the property for this direction and also compares by
// membership; one on the same property with another comparison is passed over. A null descriptor,
// or one without predicates, gives null.
KZMediaPropertyPredicatePtr KZMediaShareParticipantViewController::sharedRelationshipPredicateFromQueryDescriptor(
    const KZMediaItemsQueryDescriptorPtr& descriptor, int shareState) {
    if (!descriptor || !descriptor->predicates()) return nullptr;
    const std::string property = sharedRelationshipPropertyForShareState(shareState);
    for (const auto& predicate : *descriptor->predicates())
        if (predicate && predicate->property() == property && predicate->comparisonType() == KZMediaPredicateComparisonTypeIn) return predicate;
    return nullptr;
}

// No value means that no person filter is set or there is no library; an empty list means that the
// filter is set but the query found nobody.
std::optional<std::vector<KZMediaShareParticipantPtr>> KZMediaShareParticipantViewController::shareParticipantsFromQueryDescriptor(
    const KZMediaItemsQueryDescriptorPtr& descriptor, int shareState) {
    auto predicate = sharedRelationshipPredicateFromQueryDescriptor(descriptor, shareState);
    auto library = KZMediaLibrary::sharedMediaLibrary();
    if (!predicate || !library) return std::nullopt;
    NSErrorPtr error;
    auto found = library->executeQuery(*KZMediaQuery::queryForShareParticipantsWithIDs(idsOf(predicate), ""), &error);
    // The participants in the filter's order.
    auto participants = participantsOf(found);
    const auto ids = idsOf(predicate);
    // Orders by position in the filter: with ids {b, a}, b compares as 0 and a as 1. A participant
    // whose id is not in the list compares as the end, so it comes after the others, and the
    // stable sort keeps such participants in query order.
    std::stable_sort(participants.begin(), participants.end(), [&ids](const auto& a, const auto& b) {
        return std::find(ids.begin(), ids.end(), a->shareID().value_or("")) < std::find(ids.begin(), ids.end(), b->shareID().value_or(""));
    });
    return participants;
}

// Replaces the whole predicate list, but only if it holds a person filter for this direction;
// otherwise the descriptor stays as it is. The lookup also covers a null descriptor.
void KZMediaShareParticipantViewController::clearShareParticipantsFromQueryDescriptor(const KZMediaItemsQueryDescriptorPtr& descriptor,
                                                                                      int shareState) {
    if (sharedRelationshipPredicateFromQueryDescriptor(descriptor, shareState)) descriptor->setPredicates(predicatesForShareState(shareState));
}

void KZMediaShareParticipantViewController::viewDidLoad() {
    KZPersonFilterViewController::viewDidLoad();
    loadTableData();
}

// Without a library the table is still reloaded, with no rows. The order shown is that of
// sortedShareParticipants, applied after the query's own sorting by email.
void KZMediaShareParticipantViewController::loadTableData() {
    auto library = KZMediaLibrary::sharedMediaLibrary();
    std::vector<Value> rows;
    if (library) {
        auto query = shareState_ == kSharedByUser ? KZMediaQuery::queryForAllShareRecipientsSortedBy(KZMediaShareParticipantPropertyEmail)
                                                  : KZMediaQuery::queryForAllShareSendersSortedBy(KZMediaShareParticipantPropertyEmail);
        // Only people with at least one share of this direction.
        query->addFilterPredicate(KZMediaPropertyPredicate::predicateWithValue(
            Value(0), shareState_ == kSharedByUser ? KZMediaShareParticipantPropertyShareToEvents : KZMediaShareParticipantPropertyShareFromEvents,
            KZMediaPredicateComparisonTypeNotEqualTo));
        NSErrorPtr error;
        for (const auto& participant : KZSharedUIUtils::sortedShareParticipants(participantsOf(library->executeQuery(*query, &error))))
            rows.push_back(Value(participant));
    }
    reloadTableWithData(std::move(rows));
}

KZMediaShareParticipantPtr KZMediaShareParticipantViewController::participantForIndexPath(const NSIndexPath& indexPath) const {
    // The row is signed, so both ends are checked before the cast; a negative row would otherwise
    // turn into a huge index. Callers get null for a row outside the table and handle it.
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(tableData().size())) return nullptr;
    return tableData()[static_cast<std::size_t>(indexPath.row)].asObjectOf<KZMediaShareParticipant>();
}

std::string KZMediaShareParticipantViewController::nameForIndexPath(const NSIndexPath& indexPath) {
    auto participant = participantForIndexPath(indexPath);
    return participant ? participant->displayName().value_or("") : std::string();
}

KZArtworkPtr KZMediaShareParticipantViewController::artworkForIndexPath(const NSIndexPath& indexPath) {
    auto participant = participantForIndexPath(indexPath);
    if (!participant) return nullptr;
    const NSURL url = participant->imageURL();
    // The placeholder is passed only for a participant without a picture URL; with one, the
    // fallback is null.
    return artworkForUrl(url, url.absoluteString().empty() ? KZSharedUIUtils::placeholderImageForShareParticipant(participant) : nullptr);
}

bool KZMediaShareParticipantViewController::doesFilterMatchForIndexPath(const NSIndexPath& indexPath) {
    auto participant = participantForIndexPath(indexPath);
    auto predicate = sharedRelationshipPredicateFromQueryDescriptor(queryDescriptor(), shareState_);
    const auto id = participant ? participant->shareID() : std::nullopt;
    // A row without an id counts as matched exactly when no person filter is set. A person with an
    // id is unmatched then, since the id list is empty.
    if (!id) return !predicate;
    const auto ids = idsOf(predicate);
    return std::find(ids.begin(), ids.end(), *id) != ids.end();
}

// Adds to the people already chosen: with {a} in the filter, choosing b gives {a, b}, and choosing
// a again changes nothing. A row without an id is ignored.
void KZMediaShareParticipantViewController::didSelectFilterForIndexPath(const NSIndexPath& indexPath) {
    auto participant = participantForIndexPath(indexPath);
    const auto id = participant ? participant->shareID() : std::nullopt;
    if (!id || !queryDescriptor()) return;
    auto ids = idsOf(sharedRelationshipPredicateFromQueryDescriptor(queryDescriptor(), shareState_));
    if (std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
    // The relationship already selects the direction: the share filter goes.
    queryDescriptor()->setPredicates(KZMediaPropertyPredicates{participantPredicate(ids, shareState_)});
}

// Takes one person out of the filter: {a, b} without b leaves {a}, and {a} without a leaves none,
// which brings back the share state predicate. For a row without an id the list stays the same but
// is written back all the same.
void KZMediaShareParticipantViewController::didDeselectFilterForIndexPath(const NSIndexPath& indexPath) {
    auto participant = participantForIndexPath(indexPath);
    const auto id = participant ? participant->shareID() : std::nullopt;
    if (!queryDescriptor()) return;
    auto ids = idsOf(sharedRelationshipPredicateFromQueryDescriptor(queryDescriptor(), shareState_));
    if (id) ids.erase(std::remove(ids.begin(), ids.end(), *id), ids.end());
    auto predicate = participantPredicate(ids, shareState_);
    queryDescriptor()->setPredicates(predicate ? Predicates(KZMediaPropertyPredicates{predicate}) : predicatesForShareState(shareState_));
}

bool KZMediaShareParticipantViewController::anyShareFilterOfState(int state) const {
    const auto& descriptor = queryDescriptor();
    if (!descriptor || !descriptor->predicates()) return false;
    // Compares the whole value, not single bits: a predicate with the value 6 matches neither 2
    // nor 4. Choosing a person replaces the share state predicate, so the answer is then false.
    for (const auto& predicate : *descriptor->predicates())
        if (predicate && predicate->property() == KZMediaItemPropertyShareState && predicate->value().integerValue() == state) return true;
    return false;
}

std::shared_ptr<KZMediaShareDetailsViewController> KZMediaShareDetailsViewController::mediaShareDetailsViewControllerWithMediaEntity(
    const KZMediaEntityPtr& entity) {
    return std::make_shared<KZMediaShareDetailsViewController>(entity);
}

KZMediaShareDetailsViewController::KZMediaShareDetailsViewController(KZMediaEntityPtr entity) : mediaEntity_(std::move(entity)) {
    // Reads the member, because the parameter has been moved from. An entity that is not a media
    // item leaves the list empty.
    if (auto item = std::dynamic_pointer_cast<KZMediaItem>(mediaEntity_))
        shareParticipants_ = KZMediaItemUIUtils::sortedShareRecipientsForMediaItem(item);
}

// Creates the table that viewDidLoad goes on to configure. The row height set here also determines
// the popover height there.
void KZMediaShareDetailsViewController::loadView() {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 280, 300));
    root->setBackgroundColor(UIColor::whiteColor());
    tableView = std::make_shared<UITableView>(root->bounds(), UITableViewStylePlain);
    tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    tableView->setRowHeight(44);
    root->addSubview(tableView);
    setView(root);
}

void KZMediaShareDetailsViewController::viewDidLoad() {
    KZViewController::viewDidLoad();
    tableView->registerCellFactory(KZPersonTableViewCellReuseIdentifier, [](const std::string&) -> UITableViewCellPtr { return KZPersonTableViewCell::personCell(); });
    tableView->setAllowsSelection(false);
    // The table gets a weak reference, made through shared_from_this, so the controller must
    // already be owned by a shared pointer, as the factory method ensures.
    tableView->setDataSource(std::weak_ptr<UITableViewDataSource>(std::dynamic_pointer_cast<KZMediaShareDetailsViewController>(shared_from_this())));
    tableView->reloadData();
    tableView->layoutIfNeeded();
    // Makes the popover as tall as its rows: three participants at 44 points give 132, and none
    // give 0.
    setContentSizeForViewInPopover(CGSize{view()->bounds().size.width, tableView->rowHeight() * static_cast<double>(shareParticipants_.size())});
}

UITableViewCellPtr KZMediaShareDetailsViewController::cellForRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KZPersonTableViewCell>(table.dequeueReusableCellWithIdentifier(KZPersonTableViewCellReuseIdentifier));
    // Covers a dequeue that returns nothing or a cell of another class.
    if (!cell) cell = KZPersonTableViewCell::personCell();
    // A row beyond the list returns the cell without filling it in.
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(shareParticipants_.size())) return cell;
    const auto& participant = shareParticipants_[static_cast<std::size_t>(indexPath.row)];
    cell->nameLabel->setText(participant->displayName().value_or(""));
    // Passes a placeholder whether or not there is a picture URL, unlike the filter screen, and
    // asks for artwork at the view's current size.
    cell->photoMediaItemArtworkView->updateArtwork(
        KZMediaItemUIUtils::artworkForUrl(participant->imageURL(), KZSharedUIUtils::placeholderImageForShareParticipant(participant)),
        cell->photoMediaItemArtworkView->bounds().size);
    return cell;
}
