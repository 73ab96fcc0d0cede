#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaEntity.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Device/KZDevice.h"
#include "app/UI/ViewController/KZMediaItemsQueryDescriptor.h"
#include "platform/foundation/ns_notification_center.h"

class KZMediaItemsCollectionViewSection;

// The grid's side of a section (spelled as the grid knows it).
class KZMediaItemsCollectionViewSectionDelgate {
public:
    virtual ~KZMediaItemsCollectionViewSectionDelgate() = default;
    virtual void mediaItemsChangedInSection(KZMediaItemsCollectionViewSection& section) = 0;
    virtual void mediaItemsUpdatedInSection(const std::vector<KZMediaItemPtr>& items,
                                            KZMediaItemsCollectionViewSection& section) = 0;
    virtual void didFinishRequeryMediaItemsInSection(KZMediaItemsCollectionViewSection& section) = 0;
    virtual void didChangeGroupInQueryDescriptorInSection(KZMediaItemsCollectionViewSection& section) = 0;
};

// One section of a content grid: turns its query descriptor into a library query over the devices the
// descriptor selects, keeps the resulting items and collections, and on library changes either
// queries again or updates shown items in place. Main thread only. Tabs override the hooks.
class KZMediaItemsCollectionViewSection : public NSObject {
public:
    // The displayed properties: title (3), artwork URL (21), artist artwork URL (22).
    static constexpr std::uint64_t kDefaultChangedProperties = 0x600008;

    KZMediaItemsCollectionViewSection() = default;
    explicit KZMediaItemsCollectionViewSection(KZMediaItemsQueryDescriptorPtr descriptor)
        : queryDescriptor_(std::move(descriptor)) {}

    const std::optional<std::vector<KZMediaEntityPtr>>& mediaItems() const { return mediaItems_; }
    int index() const { return index_; }
    void setIndex(int index) { index_ = index; }
    const KZMediaItemsQueryDescriptorPtr& queryDescriptor() const { return queryDescriptor_; }
    void setQueryDescriptor(KZMediaItemsQueryDescriptorPtr descriptor) { queryDescriptor_ = std::move(descriptor); }
    std::shared_ptr<KZMediaItemsCollectionViewSectionDelgate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZMediaItemsCollectionViewSectionDelgate> delegate) { delegate_ = std::move(delegate); }
    bool allowOffline() const { return allowOffline_; }
    void setAllowOffline(bool allow) { allowOffline_ = allow; }
    unsigned pendingQueryCount() const { return pendingQueryCount_; }
    bool queryInProgress() const { return pendingQueryCount_ > 0; }
    const std::map<int, std::vector<KZMediaItemGroupPtr>>& deviceGroups() const { return deviceGroups_; }

    void requeryMediaItems() { requeryMediaItemsWithMediaLibraryDidChangeNotification(nullptr); }
    // Null: a full requery.
    void requeryMediaItemsWithMediaLibraryDidChangeNotification(const NSNotification* notification);
    void requeryMediaItemsWithDeviceStateDidChangeNotification(const KZDevicePtr& device);
    void clearMediaItems();
    void refreshDevices();
    // None (or an empty list) removes the groups of the type.
    void setGroups(const std::optional<std::vector<KZMediaItemGroupPtr>>& groups, int deviceType);
    static int deviceGroupsKey(int deviceType) { return deviceType; }

    // The query the descriptor stands for; null when the descriptor's query type builds none.
    KZMediaQueryPtr queryForDeviceIds(const std::vector<std::string>& deviceIds);
    void executeQuery(const KZMediaQueryPtr& query);
    void changeMediaItems(std::optional<std::vector<KZMediaEntityPtr>> items);
    void updateMediaItems(const std::vector<KZMediaItemPtr>& items);
    void didFinishRequeryMediaItemsInSection();
    void changeGroupInQueryDescriptor(KZMediaItemGroupPtr group);
    std::optional<std::vector<std::string>> deviceIdsForQuery();

    // Hooks.
    virtual std::vector<KZMediaEntityPtr> filterResults(const std::vector<KZMediaEntityPtr>& results) { return results; }
    virtual bool shouldRequery(const NSNotification* notification, const KZMediaQuery& query);
    virtual bool shouldConsiderSortOnRequery() const { return true; }
    virtual bool shouldConsiderPlayCountResetOnRequery() const { return false; }
    virtual bool shouldRequery(const KZDevicePtr& device) const;
    virtual bool shouldRefreshDevice(const KZDevicePtr&) const { return true; }
    virtual std::uint64_t changedProperties() const { return kDefaultChangedProperties; }
    virtual bool shouldIncludeDeviceForQuery(const KZDevicePtr& device) const;

private:
    std::vector<KZMediaItemPtr> shownItems() const;
    void finishQuery(std::uint64_t generation, int queryType,
                     const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr& error);

    KZMediaItemsQueryDescriptorPtr queryDescriptor_;
    std::optional<std::vector<KZMediaEntityPtr>> mediaItems_;
    int index_ = 0;
    std::weak_ptr<KZMediaItemsCollectionViewSectionDelgate> delegate_;
    bool allowOffline_ = false;
    unsigned pendingQueryCount_ = 0;
    // Numbers the queries started, so that only the newest answer replaces the content.
    std::uint64_t queryGeneration_ = 0;
    // Library changes that call for a new query while one is on its way or under way are answered
    // by one query after the newest answer, so that a burst of changes (an import of many files)
    // costs a few queries instead of one whole result held in the queues per change.
    bool requeryScheduled_ = false;
    bool requeryWhenAnswered_ = false;
    std::map<int, std::vector<KZMediaItemGroupPtr>> deviceGroups_;
};

using KZMediaItemsCollectionViewSectionPtr = std::shared_ptr<KZMediaItemsCollectionViewSection>;
