#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/UI/View/KZMediaItemGroupTransferProgressView.h"
#include "platform/foundation/ns_notification_center.h"

// Keeps the bars of collections current while their items come down from the cloud to the phone: one
// progress for the whole collection, weighted by the items' sizes, shown while some item is coming and
// none is left only on the cloud. One for the process, on the main thread; it holds the bars without
// owning them.
class KZMediaItemGroupTransferController : public KZMediaItemGroupTransferProgressViewController {
public:
    static constexpr const char* kStateRemote = "remote";
    static constexpr const char* kStateDownloading = "downloading";
    static constexpr const char* kStateDownloaded = "downloaded";

    // Made on first use; the group bars then register with it.
    static std::shared_ptr<KZMediaItemGroupTransferController> sharedController();

    KZMediaItemGroupTransferController();
    ~KZMediaItemGroupTransferController() override;

    void addView(KZMediaItemGroupTransferProgressView& view, const KZMediaItemGroupPtr& group) override;
    void removeView(KZMediaItemGroupTransferProgressView& view, const KZMediaItemGroupPtr& group) override;
    void enumerateProgressViewsForGroupID(const std::string& groupID,
                                          const std::function<void(KZMediaItemGroupTransferProgressView&)>& block) const;
    void updateViewsForItemID(const std::string& itemID, bool toggleVisibility, bool animated);
    void updateViewsForGroupID(const std::string& groupID, bool toggleVisibility, bool animated);
    void toggleViewsForGroupID(const std::string& groupID, bool show, bool animated);
    void updateProgressForGroupID(const std::string& groupID, const std::vector<std::string>& allItemIDs);
    void addItemIDsForGroup(const KZMediaItemGroupPtr& group);
    // The persistent id, else the key remembered for the object; none for a group never registered.
    std::optional<std::string> keyForGroup(const KZMediaItemGroupPtr& group) const;

    void transferStateDidChange(const NSNotification& notification);
    void transferProgressDidChange(const NSNotification& notification);
    void transferRateDidChange(const NSNotification& notification);

    // The download state recorded for the item's key, empty when none.
    std::string stateOfItemID(const std::string& itemID) const;

private:
    std::map<std::string, std::set<std::string>> itemIDsToGroupIDsMap_;
    std::map<std::string, std::set<KZMediaItemGroupTransferProgressView*>> groupsToViewsMap_;
    std::map<std::string, std::string> itemIDsToStatesMap_;
    std::map<std::string, std::uint64_t> itemIDsToAssetSizeMap_;
    std::map<const KZMediaItemGroup*, std::string> groupToKeyMap_;
};
