#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_object.h"

class KZMediaItem;
class KZMediaItemGroup;

// The process-wide keeper of notification batches: one batch per user action that started transfers,
// told the items (or the collection) and the destination, so that the user hears once how they ended.
// The transfers subsystem follows the batches; this shell only takes them.
class KZTransferNotificationManager : public NSObject {
public:
    // Created on first use.
    static std::shared_ptr<KZTransferNotificationManager> sharedInstance();
    // Puts another manager in its place (tests); none brings back a plain one at the next use.
    static void setSharedInstance(std::shared_ptr<KZTransferNotificationManager> manager);

    // A batch of the items sent to the device, without a group name.
    virtual void createBatchWithItems(const std::vector<std::shared_ptr<KZMediaItem>>& items,
                                      const std::string& destinationDeviceID);
    // A batch of the collection's items under the collection's name.
    virtual void createBatchWithGroup(const std::shared_ptr<KZMediaItemGroup>& group, const std::string& destinationDeviceID);
};
