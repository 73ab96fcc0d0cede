#include <unordered_set>

#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"

namespace {

// The outcome lists of one set action, kept until the walk has ended and every started action reported.
struct SetIteration {
    std::unordered_set<const KZMediaEntity*> remaining;
    KZMediaActionUtils::Entities succeeded;
    KZMediaActionUtils::Entities skipped;
    KZMediaActionUtils::Entities failed;
    std::vector<NSErrorPtr> errors;
    bool walked = false;
    bool finished = false;
    KZMediaActionUtils::SetCompletion completion;

    void finishWhenDone() {
        if (!walked || !remaining.empty() || finished) return;
        finished = true;
        if (completion) completion(succeeded, skipped, failed, errors);
    }
};

KZMediaItemPtr setActionItem(const KZMediaEntityPtr& entity) { return std::dynamic_pointer_cast<KZMediaItem>(entity); }

KZMediaActionUtils::SetCompletion queuedCompletion(KZMediaActionUtils::QueueCompletion completion) {
    return [completion = std::move(completion)](const KZMediaActionUtils::Entities& succeeded,
                                                const KZMediaActionUtils::Entities& skipped,
                                                const KZMediaActionUtils::Entities&, const std::vector<NSErrorPtr>&) {
        if (completion) completion(succeeded, skipped);
    };
}

}  // namespace

void KZMediaActionUtils::iterateEntityActionSet(const std::shared_ptr<KZMediaEntityActionSet>& set,
                                                const Entities& allowedItems, ActionBlock actionBlock,
                                                SetCompletion completion) {
    auto state = std::make_shared<SetIteration>();
    state->completion = std::move(completion);
    std::unordered_set<const KZMediaEntity*> allowed;
    for (const auto& entity : allowedItems) allowed.insert(entity.get());
    for (const auto& entity : set ? set->entities() : Entities{}) {
        if (!allowed.count(entity.get())) {
            state->skipped.push_back(entity);
            continue;
        }
        state->remaining.insert(entity.get());
        actionBlock(entity, [state, entity](const NSErrorPtr& error) {
            if (!state->remaining.erase(entity.get())) return;
            if (error) {
                state->failed.push_back(entity);
                state->errors.push_back(error);
            } else {
                state->succeeded.push_back(entity);
            }
            state->finishWhenDone();
        });
    }
    state->walked = true;
    state->finishWhenDone();
}

void KZMediaActionUtils::deleteMediaEntities(const std::shared_ptr<KZMediaEntityActionSet>& set, const Devices& devices,
                                             int option, bool removeFromRecent, SetCompletion completion) {
    Entities allowed = set ? set->entitiesToDeleteFromDevices(devices) : Entities{};
    if (removeFromRecent && set) {
        const Entities items = itemSubsetOfEntitySet(set->entities());
        allowed.insert(allowed.end(), items.begin(), items.end());
    }
    iterateEntityActionSet(
        set, allowed,
        [devices, option, removeFromRecent](const KZMediaEntityPtr& entity, ReportBlock report) {
            deleteMediaEntity(entity, devices, option, removeFromRecent, std::move(report));
        },
        std::move(completion));
}

void KZMediaActionUtils::uploadMediaEntities(const std::shared_ptr<KZMediaEntityActionSet>& set, QueueCompletion completion) {
    iterateEntityActionSet(
        set, set ? set->entitiesToUpload() : Entities{},
        [](const KZMediaEntityPtr& entity, ReportBlock report) {
            uploadMediaItem(setActionItem(entity));
            report(nullptr);
        },
        queuedCompletion(std::move(completion)));
}

void KZMediaActionUtils::reUploadMediaEntities(const std::shared_ptr<KZMediaEntityActionSet>& set, int videoQuality,
                                               QueueCompletion completion) {
    iterateEntityActionSet(
        set, set ? set->entitiesToReUpload() : Entities{},
        [videoQuality](const KZMediaEntityPtr& entity, ReportBlock report) {
            reuploadMediaItem(setActionItem(entity), videoQuality);
            report(nullptr);
        },
        queuedCompletion(std::move(completion)));
}

void KZMediaActionUtils::unshareMediaEntities(const std::shared_ptr<KZMediaEntityActionSet>& set, SetCompletion completion) {
    iterateEntityActionSet(
        set, set ? set->entitiesToUnshare() : Entities{},
        [](const KZMediaEntityPtr& entity, ReportBlock report) { unshareMediaItem(setActionItem(entity), std::move(report)); },
        std::move(completion));
}

void KZMediaActionUtils::markMediaEntitiesAsWatched(const std::shared_ptr<KZMediaEntityActionSet>& set,
                                                    SetCompletion completion) {
    iterateEntityActionSet(
        set, set ? set->entitiesToMarkAsWatched() : Entities{},
        [](const KZMediaEntityPtr& entity, ReportBlock report) {
            markMediaItemAsWatched(setActionItem(entity), std::move(report));
        },
        std::move(completion));
}

void KZMediaActionUtils::copyMediaEntitiesToMyCloud(const std::shared_ptr<KZMediaEntityActionSet>& set,
                                                    SetCompletion completion) {
    iterateEntityActionSet(
        set, set ? set->entitiesToCopyToMyCloud() : Entities{},
        [](const KZMediaEntityPtr& entity, ReportBlock report) { copyMediaEntityToMyCloud(entity, std::move(report)); },
        std::move(completion));
}

void KZMediaActionUtils::blockSenderForMediaEntities(const std::shared_ptr<KZMediaEntityActionSet>& set,
                                                     bool removeItemsSharedBySender, SetCompletion completion) {
    iterateEntityActionSet(
        set, set ? set->entitiesToBlockSender() : Entities{},
        [removeItemsSharedBySender](const KZMediaEntityPtr& entity, ReportBlock report) {
            blockSenderForMediaItem(setActionItem(entity), removeItemsSharedBySender, std::move(report));
        },
        std::move(completion));
}
