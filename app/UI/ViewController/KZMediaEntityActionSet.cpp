/*
 * Keeps a selection of media entities and the actions each one allows. Adding or refreshing an
 * entity asks the rules in KZMediaActionUtils and stores the answers as a bit mask in its entry,
 * while counts_ holds how many entries have each bit, so availability needs no walk. entries_
 * keeps the order and positions_ maps an entity's address to its index there; the three must
 * change together. Delete and transfer answers depend on the devices given and are worked out per
 * call.
 */
#include "app/UI/ViewController/KZMediaEntityActionSet.h"

#include "app/UI/ViewController/KZMediaActionUtils.h"

namespace {

// Indexed by the numeric value of KZMediaEntityAction, so the order must follow the enum. A
// missing name would leave a null pointer at the end for actionForName to compare with.
const char* const kActionSetActionNames[KZMediaEntityActionCount] = {
    "unshare", "upload", "reupload", "download", "markWatched", "addToCollection", "bookmark", "copyToMyCloud", "share",
    "blockSender"};

unsigned actionSetBit(KZMediaEntityAction action) { return 1u << static_cast<unsigned>(action); }

}  // namespace

// Skips nulls and repeats, so {a, b, a} gives two entries, a at 0 and b at 1. Masks start at 0 and
// the refresh at the end fills them together with the counts.
KZMediaEntityActionSet::KZMediaEntityActionSet(const Entities& entities) {
    for (const auto& entity : entities) {
        if (!entity || positions_.count(entity.get())) continue;
        positions_[entity.get()] = entries_.size();
        entries_.push_back({entity, 0});
    }
    refreshEntities();
}

std::shared_ptr<KZMediaEntityActionSet> KZMediaEntityActionSet::actionSetWithEntities(const Entities& entities) {
    return std::make_shared<KZMediaEntityActionSet>(entities);
}

// A null group gives an empty set whose group() is null.
std::shared_ptr<KZMediaEntityActionSet> KZMediaEntityActionSet::initWithGroup(const KZMediaItemGroupPtr& group) {
    Entities items;
    if (group) items.assign(group->items().begin(), group->items().end());
    auto set = std::make_shared<KZMediaEntityActionSet>(items);
    set->group_ = group;
    return set;
}

const char* KZMediaEntityActionSet::actionName(KZMediaEntityAction action) {
    return kActionSetActionNames[static_cast<std::size_t>(action)];
}

std::optional<KZMediaEntityAction> KZMediaEntityActionSet::actionForName(const std::string& name) {
    for (std::size_t i = 0; i < KZMediaEntityActionCount; ++i)
        if (name == kActionSetActionNames[i]) return static_cast<KZMediaEntityAction>(i);
    return std::nullopt;
}

KZMediaEntityActionSet::Entities KZMediaEntityActionSet::entities() const {
    Entities result;
    result.reserve(entries_.size());
    for (const auto& entry : entries_) result.push_back(entry.entity);
    return result;
}

unsigned KZMediaEntityActionSet::actionsForEntity(const KZMediaEntityPtr& entity) const {
    using Rules = KZMediaActionUtils;
    // Bit i of the result is the answer at index i, so this list must stay in enum order. An
    // entity that allows just upload (1) and share (8) gives 2 + 256 = 258.
    const bool answers[KZMediaEntityActionCount] = {
        Rules::canUnshareMediaEntity(entity),
        Rules::canUploadMediaEntity(entity),
        Rules::canReUploadMediaEntity(entity, reuploadVideoQualityTarget_),
        Rules::canDownloadMediaEntity(entity),
        Rules::canMarkMediaEntityAsWatched(entity),
        Rules::canAddMediaEntityToCollection(entity),
        Rules::canBookmarkMediaEntity(entity),
        Rules::canCopyMediaEntityToMyCloud(entity),
        Rules::canShareMediaEntity(entity),
        Rules::canBlockSenderForMediaEntity(entity),
    };
    unsigned actions = 0;
    for (std::size_t i = 0; i < KZMediaEntityActionCount; ++i)
        if (answers[i]) actions |= 1u << i;
    return actions;
}

// Moves counts_ by the difference between the old and new mask: from 0b011 to 0b110, counts_[0]
// drops, counts_[2] rises and counts_[1] stays. The mask is stored last because the loop still
// reads the old one.
void KZMediaEntityActionSet::setActions(Entry& entry, unsigned actions) {
    for (std::size_t i = 0; i < KZMediaEntityActionCount; ++i) {
        const unsigned bit = 1u << i;
        if ((entry.actions & bit) && !(actions & bit)) --counts_[i];
        if (!(entry.actions & bit) && (actions & bit)) ++counts_[i];
    }
    entry.actions = actions;
}

void KZMediaEntityActionSet::addEntity(const KZMediaEntityPtr& entity) {
    if (!entity) return;
    auto found = positions_.find(entity.get());
    if (found == positions_.end()) {
        found = positions_.emplace(entity.get(), entries_.size()).first;
        entries_.push_back({entity, 0});
    }
    // Tested again, an entity joins the subsets whose rules say YES now and leaves none: the set stays a
    // snapshot until its owner refreshes it.
    Entry& entry = entries_[found->second];
    setActions(entry, entry.actions | actionsForEntity(entity));
}

void KZMediaEntityActionSet::removeEntity(const KZMediaEntityPtr& entity) {
    if (!entity) return;
    auto found = positions_.find(entity.get());
    if (found == positions_.end()) return;
    const std::size_t position = found->second;
    // Clearing the mask takes the entry out of the counts, which has to happen while the entry
    // still exists.
    setActions(entries_[position], 0);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    positions_.erase(found);
    // The erase moved later entries down by one: after removing index 1 of 3, the entity at 2 sits
    // at 1. Without this step its next lookup would run past the end.
    for (auto& [key, index] : positions_)
        if (index > position) --index;
}

// The group and the re-upload target stay as they were.
void KZMediaEntityActionSet::removeAllEntities() {
    entries_.clear();
    positions_.clear();
    counts_.fill(0);
}

bool KZMediaEntityActionSet::containsEntity(const KZMediaEntityPtr& entity) const {
    return entity && positions_.count(entity.get()) != 0;
}

void KZMediaEntityActionSet::setReuploadVideoQualityTarget(int target) {
    reuploadVideoQualityTarget_ = target;
    refreshEntities();
}

void KZMediaEntityActionSet::refreshEntities() {
    counts_.fill(0);
    for (auto& entry : entries_) {
        // With counts_ zeroed, the mask must be zero too. An old bit left here would not be
        // counted again if still granted, and would push an unsigned count below zero if
        // withdrawn.
        entry.actions = 0;
        setActions(entry, actionsForEntity(entry.entity));
    }
}

KZMediaEntityActionSet::Entities KZMediaEntityActionSet::entitiesSupportingAction(KZMediaEntityAction action) const {
    Entities subset;
    if (counts_[static_cast<std::size_t>(action)] == 0) return subset;
    const unsigned bit = actionSetBit(action);
    for (const auto& entry : entries_)
        if (entry.actions & bit) subset.push_back(entry.entity);
    return subset;
}

// Asking for more than zero first makes an empty set, 0 of 0, answer None instead of All. With two
// entries, 1 gives Some and 2 gives All.
KZMediaEntityActionAvailability KZMediaEntityActionSet::availabilityWithCount(std::size_t subsetCount) const {
    if (subsetCount > 0 && subsetCount == entries_.size()) return KZMediaEntityActionAvailabilityAll;
    return subsetCount > 0 ? KZMediaEntityActionAvailabilitySome : KZMediaEntityActionAvailabilityNone;
}

KZMediaEntityActionAvailability KZMediaEntityActionSet::availabilityOfAction(KZMediaEntityAction action) const {
    return availabilityWithCount(counts_[static_cast<std::size_t>(action)]);
}

KZMediaEntityActionSet::Entities KZMediaEntityActionSet::entitiesToDeleteFromDevices(
    const std::vector<KZDevicePtr>& devices) const {
    Entities subset;
    for (const auto& entry : entries_)
        if (KZMediaActionUtils::canDeleteMediaEntity(entry.entity, devices)) subset.push_back(entry.entity);
    return subset;
}

KZMediaEntityActionSet::Entities KZMediaEntityActionSet::entitiesToTransferToDevice(const KZDevicePtr& device) const {
    Entities subset;
    for (const auto& entry : entries_)
        if (KZMediaActionUtils::canTransferMediaEntity(entry.entity, device)) subset.push_back(entry.entity);
    return subset;
}

KZMediaEntityActionAvailability KZMediaEntityActionSet::canDeleteFromDevices(const std::vector<KZDevicePtr>& devices) const {
    return availabilityWithCount(entitiesToDeleteFromDevices(devices).size());
}

KZMediaEntityActionAvailability KZMediaEntityActionSet::canTransferToDevice(const KZDevicePtr& device) const {
    return availabilityWithCount(entitiesToTransferToDevice(device).size());
}

// Starts from the first device's answer: {All, All} stays All and {All, None} becomes Some. Some
// then sticks, because a later answer either differs from it or is Some itself.
KZMediaEntityActionAvailability KZMediaEntityActionSet::canTransferToDevices(const std::vector<KZDevicePtr>& devices) const {
    std::optional<KZMediaEntityActionAvailability> folded;
    for (const auto& device : devices) {
        const auto availability = canTransferToDevice(device);
        if (!folded) {
            folded = availability;
        } else if (*folded != availability || availability == KZMediaEntityActionAvailabilitySome) {
            folded = KZMediaEntityActionAvailabilitySome;
        }
    }
    return folded.value_or(KZMediaEntityActionAvailabilityNone);
}

// Items and collections each keep their relative order. Without loose items there is no item set,
// while an empty collection still gets its own empty one. The new sets ask the rules afresh, with
// target -1.
std::vector<std::shared_ptr<KZMediaEntityActionSet>> KZMediaEntityActionSet::subActionSets() const {
    std::vector<std::shared_ptr<KZMediaEntityActionSet>> sets;
    Entities items;
    std::vector<KZMediaItemGroupPtr> groups;
    for (const auto& entry : entries_) {
        if (std::dynamic_pointer_cast<KZMediaItem>(entry.entity)) {
            items.push_back(entry.entity);
        } else if (auto group = std::dynamic_pointer_cast<KZMediaItemGroup>(entry.entity)) {
            groups.push_back(group);
        }
    }
    if (!items.empty()) sets.push_back(actionSetWithEntities(items));
    for (const auto& group : groups) sets.push_back(initWithGroup(group));
    return sets;
}
