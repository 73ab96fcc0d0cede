#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/Device/KZDevice.h"

enum KZMediaEntityActionAvailability : int {
    KZMediaEntityActionAvailabilityNone = 0,
    KZMediaEntityActionAvailabilitySome = 1,
    KZMediaEntityActionAvailabilityAll = 2,
};

// The actions whose subsets a set keeps, in the order an entity is tested.
enum class KZMediaEntityAction : int {
    Unshare,
    Upload,
    Reupload,
    Download,
    MarkWatched,
    AddToCollection,
    Bookmark,
    CopyToMyCloud,
    Share,
    BlockSender,
};
inline constexpr std::size_t KZMediaEntityActionCount = 10;

// A selection of media entities and, per action, the entities it applies to: a snapshot of the rules
// at the moment they were asked, recomputed by refreshEntities. Entities keep the order they were
// added in. Main thread only.
class KZMediaEntityActionSet : public NSObject {
public:
    using Entities = std::vector<KZMediaEntityPtr>;

    // Empty, no group, re-upload target -1, nothing computed.
    KZMediaEntityActionSet() = default;
    // The entities (duplicates collapse), target -1, every subset computed.
    explicit KZMediaEntityActionSet(const Entities& entities);
    static std::shared_ptr<KZMediaEntityActionSet> actionSetWithEntities(const Entities& entities);
    // The collection's items (not the collection), with the collection as group.
    static std::shared_ptr<KZMediaEntityActionSet> initWithGroup(const KZMediaItemGroupPtr& group);

    // The name under which an action's subset is known ("unshare", "upload", ...).
    static const char* actionName(KZMediaEntityAction action);
    static std::optional<KZMediaEntityAction> actionForName(const std::string& name);

    Entities entities() const;
    // Adds the entity, or tests it again when it is in the set already: it then joins every subset whose
    // rule says YES now and leaves none (refreshEntities recomputes them).
    void addEntity(const KZMediaEntityPtr& entity);
    void removeEntity(const KZMediaEntityPtr& entity);
    void removeAllEntities();
    bool containsEntity(const KZMediaEntityPtr& entity) const;
    std::size_t count() const { return entries_.size(); }
    const KZMediaItemGroupPtr& group() const { return group_; }
    int reuploadVideoQualityTarget() const { return reuploadVideoQualityTarget_; }
    // Stores the target and recomputes every subset.
    void setReuploadVideoQualityTarget(int target);
    // Tests every entity again against every rule.
    void refreshEntities();

    // The subset of an action, in the set's order; empty when no entity supports it.
    Entities entitiesSupportingAction(KZMediaEntityAction action) const;
    KZMediaEntityActionAvailability availabilityOfAction(KZMediaEntityAction action) const;

    Entities entitiesToUnshare() const { return entitiesSupportingAction(KZMediaEntityAction::Unshare); }
    Entities entitiesToUpload() const { return entitiesSupportingAction(KZMediaEntityAction::Upload); }
    Entities entitiesToReUpload() const { return entitiesSupportingAction(KZMediaEntityAction::Reupload); }
    Entities entitiesToDownload() const { return entitiesSupportingAction(KZMediaEntityAction::Download); }
    Entities entitiesToMarkAsWatched() const { return entitiesSupportingAction(KZMediaEntityAction::MarkWatched); }
    Entities entitiesToAddToCollection() const { return entitiesSupportingAction(KZMediaEntityAction::AddToCollection); }
    Entities entitiesToBookmark() const { return entitiesSupportingAction(KZMediaEntityAction::Bookmark); }
    Entities entitiesToCopyToMyCloud() const { return entitiesSupportingAction(KZMediaEntityAction::CopyToMyCloud); }
    Entities entitiesToShare() const { return entitiesSupportingAction(KZMediaEntityAction::Share); }
    Entities entitiesToBlockSender() const { return entitiesSupportingAction(KZMediaEntityAction::BlockSender); }

    KZMediaEntityActionAvailability canUnshare() const { return availabilityOfAction(KZMediaEntityAction::Unshare); }
    KZMediaEntityActionAvailability canUpload() const { return availabilityOfAction(KZMediaEntityAction::Upload); }
    KZMediaEntityActionAvailability canReUpload() const { return availabilityOfAction(KZMediaEntityAction::Reupload); }
    KZMediaEntityActionAvailability canDownload() const { return availabilityOfAction(KZMediaEntityAction::Download); }
    KZMediaEntityActionAvailability canMarkAsWatched() const { return availabilityOfAction(KZMediaEntityAction::MarkWatched); }
    KZMediaEntityActionAvailability canAddToCollection() const {
        return availabilityOfAction(KZMediaEntityAction::AddToCollection);
    }
    KZMediaEntityActionAvailability canBookmark() const { return availabilityOfAction(KZMediaEntityAction::Bookmark); }
    KZMediaEntityActionAvailability canCopyToMyCloud() const {
        return availabilityOfAction(KZMediaEntityAction::CopyToMyCloud);
    }
    KZMediaEntityActionAvailability canShare() const { return availabilityOfAction(KZMediaEntityAction::Share); }
    KZMediaEntityActionAvailability canBlockSender() const { return availabilityOfAction(KZMediaEntityAction::BlockSender); }

    // Computed at each call for the devices given.
    Entities entitiesToDeleteFromDevices(const std::vector<KZDevicePtr>& devices) const;
    Entities entitiesToTransferToDevice(const KZDevicePtr& device) const;
    KZMediaEntityActionAvailability canDeleteFromDevices(const std::vector<KZDevicePtr>& devices) const;
    KZMediaEntityActionAvailability canTransferToDevice(const KZDevicePtr& device) const;
    // The availabilities per device folded: all 2 stay 2, all 0 stay 0, anything else 1; none gives 0.
    KZMediaEntityActionAvailability canTransferToDevices(const std::vector<KZDevicePtr>& devices) const;

    // One set of the loose media items, then one initWithGroup set per collection.
    std::vector<std::shared_ptr<KZMediaEntityActionSet>> subActionSets() const;

    // 2 when the subset holds every entity of the set (and some), 1 when it holds some, else 0.
    KZMediaEntityActionAvailability availabilityWithCount(std::size_t subsetCount) const;

private:
    struct Entry {
        KZMediaEntityPtr entity;
        unsigned actions = 0;  // one bit per KZMediaEntityAction
    };
    unsigned actionsForEntity(const KZMediaEntityPtr& entity) const;
    void setActions(Entry& entry, unsigned actions);

    std::vector<Entry> entries_;
    std::unordered_map<const KZMediaEntity*, std::size_t> positions_;
    std::array<std::size_t, KZMediaEntityActionCount> counts_{};
    KZMediaItemGroupPtr group_;
    int reuploadVideoQualityTarget_ = -1;
};

using KZMediaEntityActionSetPtr = std::shared_ptr<KZMediaEntityActionSet>;
