#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaEntity.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "app/UI/ViewController/KZPersonFilterViewController.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/uikit/ui_table_view.h"

// The Shared tab's people filter: the recipients of the user's shares (share state 2) or the senders
// of the items shared with the user (4). Picked rows become one participant predicate ("in" on the
// share ids) of the tab's descriptor.
class KZMediaShareParticipantViewController : public KZPersonFilterViewController {
public:
    static std::shared_ptr<KZMediaShareParticipantViewController> initWithShareState(int shareState);
    int shareState() const { return shareState_; }

    static Predicates predicatesForShareState(int shareState);
    static std::string sharedRelationshipPropertyForShareState(int shareState);
    static KZMediaPropertyPredicatePtr sharedRelationshipPredicateFromQueryDescriptor(const KZMediaItemsQueryDescriptorPtr& descriptor,
                                                                                     int shareState);
    // The participants the descriptor's participant filter names; none without one.
    static std::optional<std::vector<KZMediaShareParticipantPtr>> shareParticipantsFromQueryDescriptor(
        const KZMediaItemsQueryDescriptorPtr& descriptor, int shareState);
    static void clearShareParticipantsFromQueryDescriptor(const KZMediaItemsQueryDescriptorPtr& descriptor, int shareState);

    KZMediaShareParticipantPtr participantForIndexPath(const NSIndexPath& indexPath) const;
    std::string nameForIndexPath(const NSIndexPath& indexPath) override;
    KZArtworkPtr artworkForIndexPath(const NSIndexPath& indexPath) override;
    bool doesFilterMatchForIndexPath(const NSIndexPath& indexPath) override;
    void didSelectFilterForIndexPath(const NSIndexPath& indexPath) override;
    void didDeselectFilterForIndexPath(const NSIndexPath& indexPath) override;
    Predicates everyoneFilterPredicates() override { return predicatesForShareState(4); }
    Predicates meFilterPredicates() override { return predicatesForShareState(2); }
    bool doEveryoneFilterPredicatesMatch() override { return anyShareFilterOfState(4); }
    bool doMeFilterPredicatesMatch() override { return anyShareFilterOfState(2); }
    void loadTableData() override;
    void viewDidLoad() override;

private:
    bool anyShareFilterOfState(int state) const;
    int shareState_ = 2;
};

// The people an item was shared with, in a small table shown in a popover.
class KZMediaShareDetailsViewController : public KZViewController, public UITableViewDataSource {
public:
    static std::shared_ptr<KZMediaShareDetailsViewController> mediaShareDetailsViewControllerWithMediaEntity(const KZMediaEntityPtr& entity);
    explicit KZMediaShareDetailsViewController(KZMediaEntityPtr entity);

    const KZMediaEntityPtr& mediaEntity() const { return mediaEntity_; }
    const std::vector<KZMediaShareParticipantPtr>& shareParticipants() const { return shareParticipants_; }
    UITableViewPtr tableView;

    void loadView() override;
    void viewDidLoad() override;
    long numberOfRowsInSection(UITableView&, long) override { return static_cast<long>(shareParticipants_.size()); }
    UITableViewCellPtr cellForRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

private:
    KZMediaEntityPtr mediaEntity_;
    std::vector<KZMediaShareParticipantPtr> shareParticipants_;
};
