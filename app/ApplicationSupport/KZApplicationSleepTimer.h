#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/foundation/ns_object.h"

// Keeps the display awake while any requester asks for it (the player while it plays, the hub
// server while it serves). Callable from any thread.
class KZApplicationSleepTimer : public NSObject {
public:
    static std::shared_ptr<KZApplicationSleepTimer> sleepTimer();

    void disableSleepWithRequester(const NSObject* requester) { enableSleep(false, requester); }
    void enableSleepWithRequester(const NSObject* requester) { enableSleep(true, requester); }
    // A null requester does nothing. False adds the requester and disables the idle timer; true
    // removes it and enables the idle timer again once no requester is left.
    void enableSleep(bool enable, const NSObject* requester);

    // The requester's key: its class and address ("%@-%p").
    static std::string requesterKey(const NSObject& requester);

private:
    std::mutex disableSleepRequesterLock_;
    std::set<std::string> disableSleepRequesters_;
};
