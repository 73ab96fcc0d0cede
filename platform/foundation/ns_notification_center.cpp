/*
 * Keeps a list of registrations and takes each posted notification through the matching ones in
 * the order they were added. Posting collects the matches under the lock and calls the blocks
 * after releasing it, so a block may itself add, remove or post. A removed registration stays in
 * memory while a delivery still holds it, and its active flag tells that delivery to skip the
 * block.
 */
#include "platform/foundation/ns_notification_center.h"

#include <algorithm>
#include <atomic>

// observer is a key that is compared and never dereferenced. An empty name or a none object
// matches anything, and a null queue means the posting thread. active is atomic because deliveries
// read it without the lock.
struct NSNotificationCenter::Registration {
    const void* observer;
    std::string name;
    Value object;
    DispatchQueuePtr queue;
    Block block;
    std::atomic<bool> active{true};
};

namespace {
class ObserverToken : public NSObject {};
}  // namespace

// Never destroyed: objects that other threads release while the process exits still remove their
// observers from it.
NSNotificationCenter& NSNotificationCenter::defaultCenter() {
    static NSNotificationCenter* const center = new NSNotificationCenter;
    return *center;
}

// The new token's address serves as the observer key. The center holds no reference to the token,
// so dropping it does not end the registration.
NSObjectPtr NSNotificationCenter::addObserverForName(const std::string& name, const Value& object,
                                                     DispatchQueuePtr queue, Block block) {
    auto token = std::make_shared<ObserverToken>();
    addObserver(token.get(), name, object, std::move(block), std::move(queue));
    return token;
}

void NSNotificationCenter::addObserver(const void* observer, const std::string& name, const Value& object,
                                       Block block, DispatchQueuePtr queue) {
    auto registration = std::make_shared<Registration>();
    registration->observer = observer;
    registration->name = name;
    registration->object = object;
    registration->queue = std::move(queue);
    registration->block = std::move(block);
    std::lock_guard lock(mutex_);
    registrations_.push_back(std::move(registration));
}

void NSNotificationCenter::removeObserver(const void* observer) {
    std::lock_guard lock(mutex_);
    std::erase_if(registrations_, [&](const std::shared_ptr<Registration>& r) {
        if (r->observer != observer) return false;
        r->active = false;
        return true;
    });
}

// The name is compared with the registered one, not with what that would match: removing "A"
// leaves a registration with an empty name in place. An empty name or a none object passed here
// sets no limit.
void NSNotificationCenter::removeObserver(const void* observer, const std::string& name, const Value& object) {
    std::lock_guard lock(mutex_);
    std::erase_if(registrations_, [&](const std::shared_ptr<Registration>& r) {
        if (r->observer != observer) return false;
        if (!name.empty() && r->name != name) return false;
        if (object && !(r->object == object)) return false;
        r->active = false;
        return true;
    });
}

void NSNotificationCenter::postNotification(const NSNotification& notification) {
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& r : registrations_) {
            if (!r->name.empty() && r->name != notification.name) continue;
            if (r->object && !(r->object == notification.object)) continue;
            matching.push_back(r);
        }
    }
    for (const auto& r : matching) {
        if (!r->active) continue;
        if (r->queue) {
            // The caller's notification may be gone when the queue runs, so the block gets a copy.
            // active is read again there because removal can come between queueing and running.
            auto copy = std::make_shared<NSNotification>(notification);
            r->queue->async([r, copy] {
                if (r->active) r->block(*copy);
            });
        } else {
            r->block(notification);
        }
    }
}

void NSNotificationCenter::postNotificationName(const std::string& name, const Value& object,
                                               ValueDictionary userInfo) {
    postNotification(NSNotification{name, object, std::move(userInfo)});
}

void NSNotificationCenter::postNotificationNameOnQueue(const DispatchQueuePtr& queue, const std::string& name,
                                                       const Value& object) {
    // Holds copies of the name and object but only a pointer to the center, which must therefore
    // outlive the queued post.
    auto post = [this, name, object] { postNotificationName(name, object); };
    if (queue) {
        queue->async(post);
    } else {
        post();
    }
}
