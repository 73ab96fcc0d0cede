#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/UI/Player/KZVideoThumbnail.h"

// A bounded set of preview thumbnails of one clip, sorted by frame time and searched by bisection.
// Overflow keeps a grid of anchors (per equal slice of the clip, the thumbnail nearest the slice's
// reference time) and, among the others, those nearest the last accessed one. Main thread only.
class KZVideoThumbnailCache {
public:
    // The index that stands for none.
    static constexpr std::uint32_t kNoIndex = 2147483647u;

    // Empty, configured for (0, 0, 0); purges itself when the app goes to the background or memory runs low.
    KZVideoThumbnailCache();
    ~KZVideoThumbnailCache();
    KZVideoThumbnailCache(const KZVideoThumbnailCache&) = delete;
    KZVideoThumbnailCache& operator=(const KZVideoThumbnailCache&) = delete;

    // Empties the cache for a clip of the duration: at least 2 entries, 2 to capacity anchor slots.
    void configureWithTotalDuration(double duration, std::uint32_t capacity, std::uint32_t maxAnchorCount);

    float overflowPurgeFactor() const { return overflowPurgeFactor_; }
    void setOverflowPurgeFactor(float factor);
    bool purgeOnEnterBackground() const { return purgeOnEnterBackground_; }
    void setPurgeOnEnterBackground(bool purge) { purgeOnEnterBackground_ = purge; }
    bool purgeAnchorsOnEnterBackground() const { return purgeAnchorsOnEnterBackground_; }
    void setPurgeAnchorsOnEnterBackground(bool purge) { purgeAnchorsOnEnterBackground_ = purge; }
    bool purgeOnMemoryWarning() const { return purgeOnMemoryWarning_; }
    void setPurgeOnMemoryWarning(bool purge) { purgeOnMemoryWarning_ = purge; }
    bool purgeAnchorsOnMemoryWarning() const { return purgeAnchorsOnMemoryWarning_; }
    void setPurgeAnchorsOnMemoryWarning(bool purge) { purgeAnchorsOnMemoryWarning_ = purge; }

    void cacheThumbnail(const KZVideoThumbnailPtr& thumbnail);
    // The thumbnail nearest the time, no more than the tolerances before and after it; null when none.
    KZVideoThumbnailPtr cachedThumbnailClosestToActualTime(double time, double toleranceBefore, double toleranceAfter,
                                                           bool updateAccessHistoryOnHit, bool updateAccessHistoryOnMiss);
    // The thumbnail that was asked for at exactly that time; null when none.
    KZVideoThumbnailPtr cachedThumbnailForRequestedTime(double requestedTime, bool updateAccessHistoryOnHit,
                                                        bool updateAccessHistoryOnMiss);
    // The list index of the nearest entry within the tolerances, or kNoIndex; the insertion index of the
    // time goes to closestIndex (kNoIndex for an empty list).
    std::uint32_t indexOfCachedThumbnailClosestToSortTime(double time, double toleranceBefore, double toleranceAfter,
                                                          std::uint32_t* closestIndex) const;

    void purgeThumbnailsIncludingAnchors(bool includingAnchors);
    void removeDiscardableThumbnailsWithPurgeFactor(float factor);

    double referenceTimeForAnchorIndex(std::uint32_t index) const;
    std::uint32_t anchorIndexForSortTime(double time) const;
    std::uint32_t insertionIndexForSortTime(double time) const;

    double totalDuration() const { return totalDuration_; }
    std::uint32_t thumbnailCapacity() const { return thumbnailCapacity_; }
    std::uint32_t maxAnchorCount() const { return maxAnchorCount_; }
    std::uint32_t anchorCount() const { return anchorCount_; }
    double anchorInterval() const { return anchorInterval_; }
    std::uint32_t lastAccessedEntryIndex() const { return lastAccessedEntryIndex_; }
    const std::vector<KZThumbnailCacheEntryPtr>& entriesSortedByTime() const { return entriesSortedByTime_; }
    // The entry holding the slot; null for a free slot.
    const KZThumbnailCacheEntryPtr& anchorAtIndex(std::uint32_t index) const { return anchors_.at(index); }
    const std::map<double, double>& requestTimeToSortTimeMap() const { return requestTimeToSortTimeMap_; }

    std::string shortDescription() const;
    std::string description() const { return shortDescription(); }
    std::string longDescription() const;
    std::string debugDescription() const { return longDescription(); }

private:
    void removeEntryAtIndex(std::size_t index);
    void insertEntryAtIndex(std::size_t index, const KZThumbnailCacheEntryPtr& entry);

    bool purgeOnEnterBackground_ = true;
    bool purgeAnchorsOnEnterBackground_ = false;
    bool purgeOnMemoryWarning_ = true;
    bool purgeAnchorsOnMemoryWarning_ = true;
    float overflowPurgeFactor_ = 0.2f;
    double totalDuration_ = 0;
    std::uint32_t thumbnailCapacity_ = 2;
    std::uint32_t maxAnchorCount_ = 2;
    std::vector<KZThumbnailCacheEntryPtr> entriesSortedByTime_;
    // The entries' sort times side by side, so that bisection reads one contiguous array.
    std::vector<double> sortTimes_;
    std::uint32_t lastAccessedEntryIndex_ = kNoIndex;
    double anchorInterval_ = 0;
    std::vector<KZThumbnailCacheEntryPtr> anchors_;
    std::uint32_t anchorCount_ = 0;
    std::map<double, double> requestTimeToSortTimeMap_;
};
