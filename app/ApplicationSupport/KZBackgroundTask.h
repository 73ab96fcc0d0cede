#pragma once

#include <functional>
#include <string>

#include "platform/foundation/ns_object.h"

// A registered piece of background work.
class KZBackgroundTask : public NSObject {
public:
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    // Called when the system ends the app's background time.
    const std::function<void()>& expirationHandler() const { return expirationHandler_; }
    void setExpirationHandler(std::function<void()> handler) { expirationHandler_ = std::move(handler); }

private:
    std::string identifier_;
    std::function<void()> expirationHandler_;
};

// Background work that outlives the system's time limit: resumed by its start handler whenever a
// significant location change wakes the app and a new system task has begun.
class KZInfiniteBackgroundTask : public KZBackgroundTask {
public:
    const std::function<void()>& startHandler() const { return startHandler_; }
    void setStartHandler(std::function<void()> handler) { startHandler_ = std::move(handler); }

private:
    std::function<void()> startHandler_;
};
