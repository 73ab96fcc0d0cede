#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/queue.h"
#include "platform/foundation/value.h"

struct NSNotification {
    std::string name;
    Value object;  // the sender, or whatever the poster passes (a string key, say); none for no object
    ValueDictionary userInfo;
};

// Posts named notifications to observers. An observer names the notification (empty: all) and the
// object it wants (none: any); it is called on the posting thread, or asynchronously on the queue it
// gave. Once removeObserver returns, no delivery to that observer starts any more.
class NSNotificationCenter {
public:
    using Block = std::function<void(const NSNotification&)>;

    static NSNotificationCenter& defaultCenter();

    // Returns a token; pass it to removeObserver (token.get()) to stop observing.
    NSObjectPtr addObserverForName(const std::string& name, const Value& object, DispatchQueuePtr queue, Block block);
    // Registers under an owner's address, so the owner can remove all its registrations at once.
    void addObserver(const void* observer, const std::string& name, const Value& object, Block block,
                     DispatchQueuePtr queue = nullptr);
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name, const Value& object = Value());

    void postNotification(const NSNotification& notification);
    void postNotificationName(const std::string& name, const Value& object = Value(), ValueDictionary userInfo = {});
    // Posts the named notification asynchronously on the queue, or at once without one; the object is
    // kept until it is posted.
    void postNotificationNameOnQueue(const DispatchQueuePtr& queue, const std::string& name, const Value& object);

private:
    struct Registration;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Registration>> registrations_;
};
