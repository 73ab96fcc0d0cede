/*
 * Keeps thumbnails in a list sorted by frame time, beside a parallel array of the times, a table
 * of anchor slots and a map from requested to frame time. Caching purges a full list, settles who
 * holds the slot, then inserts; lookups bisect and may move the last accessed index, which decides
 * what a later purge drops. The list, times, slots, slot count and map describe the same entries,
 * so a change to one has to keep the others in step.
 */
#include "app/UI/Player/KZVideoThumbnailCache.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_application.h"

namespace {

constexpr double kThumbnailCacheUnbounded = std::numeric_limits<double>::infinity();

std::uint32_t thumbnailCacheSize(std::size_t size) { return static_cast<std::uint32_t>(size); }

}  // namespace

KZVideoThumbnailCache::KZVideoThumbnailCache() {
    // Sizes the slot table before anything can be cached, as cacheThumbnail indexes it unchecked.
    configureWithTotalDuration(0, 0, 0);
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(this, UIApplicationDidEnterBackgroundNotification, Value(), [this](const NSNotification&) {
        if (purgeOnEnterBackground_) purgeThumbnailsIncludingAnchors(purgeAnchorsOnEnterBackground_);
    });
    center.addObserver(this, UIApplicationDidReceiveMemoryWarningNotification, Value(), [this](const NSNotification&) {
        if (purgeOnMemoryWarning_) purgeThumbnailsIncludingAnchors(purgeAnchorsOnMemoryWarning_);
    });
}

KZVideoThumbnailCache::~KZVideoThumbnailCache() {
    // The observers capture this, so they are removed before the members go.
    NSNotificationCenter::defaultCenter().removeObserver(this);
    purgeThumbnailsIncludingAnchors(true);
}

void KZVideoThumbnailCache::configureWithTotalDuration(double duration, std::uint32_t capacity, std::uint32_t maxAnchorCount) {
    totalDuration_ = std::max(duration, 0.0);
    thumbnailCapacity_ = std::max<std::uint32_t>(capacity, 2);
    // At least two slots, one for each end of the clip, which also keeps the divisor below above
    // zero: 100 s with 11 slots gives an interval of 10 s.
    maxAnchorCount_ = std::max<std::uint32_t>(std::min(thumbnailCapacity_, maxAnchorCount), 2);
    entriesSortedByTime_.clear();
    sortTimes_.clear();
    lastAccessedEntryIndex_ = kNoIndex;
    anchorInterval_ = std::max(totalDuration_ / (maxAnchorCount_ - 1), DBL_MIN);
    anchors_.assign(maxAnchorCount_, nullptr);
    anchorCount_ = 0;
    requestTimeToSortTimeMap_.clear();
}

void KZVideoThumbnailCache::setOverflowPurgeFactor(float factor) {
    overflowPurgeFactor_ = std::clamp(factor, 0.0f, 1.0f);
}

double KZVideoThumbnailCache::referenceTimeForAnchorIndex(std::uint32_t index) const {
    // The last slot returns the duration itself, not a product that could miss it by rounding.
    if (index + 1 >= maxAnchorCount_) return totalDuration_;
    return index * anchorInterval_;
}

std::uint32_t KZVideoThumbnailCache::anchorIndexForSortTime(double time) const {
    if (time <= 0) return 0;
    const std::uint32_t last = maxAnchorCount_ - 1;
    if (totalDuration_ <= 0) return last;
    // Takes the nearest slot, not the one below: with 100 s and 11 slots, 12 gives 1.2 and slot 1,
    // while 18 gives 1.8 and slot 2.
    const double slot = std::round(last * time / totalDuration_);
    return slot >= last ? last : static_cast<std::uint32_t>(slot);
}

// Finds the first entry not earlier than the time. An equal time yields that entry's own index, by
// which cacheThumbnail spots a duplicate; a time after all entries yields the size.
std::uint32_t KZVideoThumbnailCache::insertionIndexForSortTime(double time) const {
    return thumbnailCacheSize(std::lower_bound(sortTimes_.begin(), sortTimes_.end(), time) - sortTimes_.begin());
}

// Drops the entry's request pair, unless a later entry of the same requested time owns it by now.
void KZVideoThumbnailCache::removeEntryAtIndex(std::size_t index) {
    // Leaves anchors_ alone, so the entry must have lost its slot before. The map is handled first
    // because the erase below ends this reference.
    const auto& entry = entriesSortedByTime_[index];
    auto pair = requestTimeToSortTimeMap_.find(entry->thumbnail()->requestedTime());
    if (pair != requestTimeToSortTimeMap_.end() && pair->second == entry->sortTime()) requestTimeToSortTimeMap_.erase(pair);
    entriesSortedByTime_.erase(entriesSortedByTime_.begin() + static_cast<std::ptrdiff_t>(index));
    sortTimes_.erase(sortTimes_.begin() + static_cast<std::ptrdiff_t>(index));
}

void KZVideoThumbnailCache::insertEntryAtIndex(std::size_t index, const KZThumbnailCacheEntryPtr& entry) {
    entriesSortedByTime_.insert(entriesSortedByTime_.begin() + static_cast<std::ptrdiff_t>(index), entry);
    sortTimes_.insert(sortTimes_.begin() + static_cast<std::ptrdiff_t>(index), entry->sortTime());
}

void KZVideoThumbnailCache::cacheThumbnail(const KZVideoThumbnailPtr& thumbnail) {
    if (!thumbnail) return;
    // With a capacity above the slot count, a full list has at least one ordinary entry and the
    // purge drops it. So full, just below, can be true only when the two numbers are equal.
    if (thumbnailCapacity_ != maxAnchorCount_ && entriesSortedByTime_.size() >= thumbnailCapacity_)
        removeDiscardableThumbnailsWithPurgeFactor(overflowPurgeFactor_);
    const bool full = entriesSortedByTime_.size() >= thumbnailCapacity_;
    auto entry = std::make_shared<KZThumbnailCacheEntry>(thumbnail->actualTime(), thumbnail);
    const std::uint32_t slot = anchorIndexForSortTime(entry->sortTime());
    const double reference = referenceTimeForAnchorIndex(slot);
    entry->setAnchorReferenceTime(reference);

    KZThumbnailCacheEntryPtr displaced;
    if (auto& holder = anchors_[slot]; !holder) {
        // A full list takes nothing new, so a free slot stays free rather than name an entry outside the list.
        if (full) return;
        holder = entry;
        entry->setAnchor(true);
        ++anchorCount_;
    } else if (std::abs(reference - entry->sortTime()) <= std::abs(reference - holder->sortTime())) {
        // A tie favours the newcomer, so a frame of equal time takes the slot from its predecessor
        // before that one is replaced below. The displaced entry stays as an ordinary one unless
        // the list is full.
        displaced = holder;
        displaced->setAnchor(false);
        holder = entry;
        entry->setAnchor(true);
    } else if (full) {
        return;
    }

    if (full) {
        // The newcomer took the slot: it takes the place of the entry it displaced.
        auto it = std::find(entriesSortedByTime_.begin(), entriesSortedByTime_.end(), displaced);
        if (it != entriesSortedByTime_.end()) removeEntryAtIndex(static_cast<std::size_t>(it - entriesSortedByTime_.begin()));
    }
    const std::uint32_t index = insertionIndexForSortTime(entry->sortTime());
    if (index < entriesSortedByTime_.size() && sortTimes_[index] == entry->sortTime()) removeEntryAtIndex(index);
    insertEntryAtIndex(index, entry);
    // Written after the removals: a replaced entry with the same requested and frame time would
    // otherwise erase the new pair.
    requestTimeToSortTimeMap_[thumbnail->requestedTime()] = entry->sortTime();
    // The list can end up one shorter. When it is full, with the slot at 10 held by 8 beside an
    // ordinary 12, a new 12 removes both 8 and the old 12, then adds itself.
    if (lastAccessedEntryIndex_ != kNoIndex && lastAccessedEntryIndex_ >= entriesSortedByTime_.size())
        lastAccessedEntryIndex_ = thumbnailCacheSize(entriesSortedByTime_.size() - 1);
}

// Drops a share of the ordinary entries, farthest from the last accessed one first, and never an
// anchor. As the list is sorted, the farthest candidate sits at one of its two ends, so two
// cursors moving inward find it.
void KZVideoThumbnailCache::removeDiscardableThumbnailsWithPurgeFactor(float factor) {
    const std::uint32_t count = thumbnailCacheSize(entriesSortedByTime_.size());
    const std::uint32_t anchored = anchorCount_;
    if (count <= anchored) return;
    const std::uint32_t ordinary = count - anchored;
    // Truncated, then raised to at least one so that a full list gets room: 7 ordinary entries at
    // 0.2 give 1.4, hence 1. A factor of 0 also drops one.
    const auto target = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(ordinary * std::clamp(factor, 0.0f, 1.0f)), 1, ordinary);
    // With no access recorded, kNoIndex falls to the last entry, so the earliest frames go first.
    const std::uint32_t reference = std::min(lastAccessedEntryIndex_, count - 1);
    lastAccessedEntryIndex_ = reference;
    const double referenceTime = entriesSortedByTime_[reference]->sortTime();

    std::vector<bool> victim(count, false);
    std::uint32_t adjusted = reference;
    std::uint32_t removed = 0;
    // lo runs from the start through the reference, hi from the end down to the entry after it.
    // The reference has distance 0 and comes last on its side, so it goes after all other ordinary
    // entries.
    std::int64_t lo = 0, hi = std::int64_t{count} - 1;
    while (removed < target) {
        while (lo <= reference && entriesSortedByTime_[lo]->isAnchor()) ++lo;
        while (hi > reference && entriesSortedByTime_[hi]->isAnchor()) --hi;
        const double dLo = lo <= reference ? std::abs(entriesSortedByTime_[lo]->sortTime() - referenceTime) : kThumbnailCacheUnbounded;
        const double dHi = hi > reference ? std::abs(entriesSortedByTime_[hi]->sortTime() - referenceTime) : kThumbnailCacheUnbounded;
        const bool loOpen = lo <= reference, hiOpen = hi > reference;
        if (!loOpen && !hiOpen) break;
        // The farther of the two outermost ordinary entries goes; a tie takes the later one.
        std::int64_t index;
        // Seen from 60, with 20, 30 and 40 before it and 80 outermost after it: 20 goes, then 30,
        // then 80 in its tie with 40.
        if (hiOpen && (!loOpen || dLo <= dHi)) index = hi--;
        else index = lo++;
        victim[static_cast<std::size_t>(index)] = true;
        // A removal before the reference moves it down by one, and the index follows.
        if (index < reference) --adjusted;
        ++removed;
    }
    std::vector<KZThumbnailCacheEntryPtr> kept;
    std::vector<double> keptTimes;
    kept.reserve(count - removed);
    keptTimes.reserve(count - removed);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!victim[i]) {
            kept.push_back(entriesSortedByTime_[i]);
            keptTimes.push_back(sortTimes_[i]);
            continue;
        }
        const auto& entry = entriesSortedByTime_[i];
        auto pair = requestTimeToSortTimeMap_.find(entry->thumbnail()->requestedTime());
        if (pair != requestTimeToSortTimeMap_.end() && pair->second == entry->sortTime()) requestTimeToSortTimeMap_.erase(pair);
    }
    entriesSortedByTime_ = std::move(kept);
    sortTimes_ = std::move(keptTimes);
    // Kept within the shortened list (the reference entry itself may have gone).
    lastAccessedEntryIndex_ = entriesSortedByTime_.empty()
                                  ? kNoIndex
                                  : std::min(adjusted, thumbnailCacheSize(entriesSortedByTime_.size() - 1));
}

void KZVideoThumbnailCache::purgeThumbnailsIncludingAnchors(bool includingAnchors) {
    // The first entry into an empty cache takes a free slot, so a cache without anchors has no
    // entries to keep either and may be cleared whole.
    if (!includingAnchors && anchorCount_ > 0) {
        if (entriesSortedByTime_.size() > anchorCount_) removeDiscardableThumbnailsWithPurgeFactor(1.0f);
        return;
    }
    entriesSortedByTime_.clear();
    sortTimes_.clear();
    lastAccessedEntryIndex_ = kNoIndex;
    std::fill(anchors_.begin(), anchors_.end(), nullptr);
    anchorCount_ = 0;
    requestTimeToSortTimeMap_.clear();
}

std::uint32_t KZVideoThumbnailCache::indexOfCachedThumbnailClosestToSortTime(double time, double toleranceBefore,
                                                                             double toleranceAfter,
                                                                             std::uint32_t* closestIndex) const {
    const std::uint32_t count = thumbnailCacheSize(entriesSortedByTime_.size());
    if (count == 0) {
        if (closestIndex) *closestIndex = kNoIndex;
        return kNoIndex;
    }
    const std::uint32_t k = insertionIndexForSortTime(time);
    // May equal the size when the time lies after all entries, so a caller has to clip it before
    // indexing.
    if (closestIndex) *closestIndex = k;
    auto distance = [&](std::uint32_t i) { return std::abs(sortTimes_[i] - time); };
    if (k == 0) return distance(0) <= toleranceAfter ? 0 : kNoIndex;
    if (k == count) return distance(count - 1) <= toleranceBefore ? count - 1 : kNoIndex;
    // Entry k lies at or after the time and k - 1 before it, so each is held to its own tolerance.
    // For 14 between 10 and 20, a tolerance before of 4 admits 10 and one of 3.9 does not.
    const double dA = distance(k), dB = distance(k - 1);
    if (dA <= toleranceAfter) {
        if (dB > toleranceBefore) return k;
        return dB < dA ? k - 1 : k;
    }
    return dB <= toleranceBefore ? k - 1 : kNoIndex;
}

KZVideoThumbnailPtr KZVideoThumbnailCache::cachedThumbnailClosestToActualTime(double time, double toleranceBefore,
                                                                              double toleranceAfter, bool updateAccessHistoryOnHit,
                                                                              bool updateAccessHistoryOnMiss) {
    std::uint32_t insertion = kNoIndex;
    const std::uint32_t index = indexOfCachedThumbnailClosestToSortTime(time, toleranceBefore, toleranceAfter, &insertion);
    if (index != kNoIndex) {
        if (updateAccessHistoryOnHit) lastAccessedEntryIndex_ = index;
        return entriesSortedByTime_[index]->thumbnail();
    }
    // The place where the time would go counts as the access, so purges then spare the frames
    // around it. An empty list gives kNoIndex, and the check keeps size() - 1 from wrapping.
    if (updateAccessHistoryOnMiss && insertion != kNoIndex)
        lastAccessedEntryIndex_ = std::min(insertion, thumbnailCacheSize(entriesSortedByTime_.size() - 1));
    return nullptr;
}

KZVideoThumbnailPtr KZVideoThumbnailCache::cachedThumbnailForRequestedTime(double requestedTime, bool updateAccessHistoryOnHit,
                                                                           bool updateAccessHistoryOnMiss) {
    auto pair = requestTimeToSortTimeMap_.find(requestedTime);
    // An unknown requested time leaves the access index alone, even with updateAccessHistoryOnMiss
    // set.
    if (pair == requestTimeToSortTimeMap_.end()) return nullptr;
    // Zero tolerances are enough, as the map holds the very double the entry is sorted by.
    return cachedThumbnailClosestToActualTime(pair->second, 0, 0, updateAccessHistoryOnHit, updateAccessHistoryOnMiss);
}

std::string KZVideoThumbnailCache::shortDescription() const {
    char text[160];
    std::snprintf(text, sizeof text, "<KZVideoThumbnailCache %p: thumbnails=%d/%d, anchors=%d/%d, lastAccessIdx=%d>",
                  static_cast<const void*>(this), static_cast<int>(entriesSortedByTime_.size()),
                  static_cast<int>(thumbnailCapacity_), static_cast<int>(anchorCount_), static_cast<int>(maxAnchorCount_),
                  static_cast<int>(lastAccessedEntryIndex_));
    return text;
}

std::string KZVideoThumbnailCache::longDescription() const {
    std::string text = shortDescription();
    // Takes off the closing bracket of the short form; the last line puts it back after the
    // entries.
    text.pop_back();
    const bool inList = lastAccessedEntryIndex_ < entriesSortedByTime_.size();
    text += ",\n\tlastAccessed=" + (inList ? entriesSortedByTime_[lastAccessedEntryIndex_]->description() : std::string("(null)"));
    text += ", entries=(";
    for (std::size_t i = 0; i < entriesSortedByTime_.size(); ++i)
        text += (i ? ",\n\t\t" : "\n\t\t") + entriesSortedByTime_[i]->description();
    return text + (entriesSortedByTime_.empty() ? ")>" : "\n\t)>");
}
