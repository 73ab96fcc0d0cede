/*
 * Keeps a set of string keys, one for each object that wants the display on, and switches the idle
 * timer off on a request and back on when the set becomes empty. As it is a set and not a counter,
 * two requests from one object are undone by a single release.
 */
#include "app/ApplicationSupport/KZApplicationSleepTimer.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "platform/uikit/ui_application.h"

std::shared_ptr<KZApplicationSleepTimer> KZApplicationSleepTimer::sleepTimer() {
    // Never destroyed: other process-wide objects give their wishes back from their destructors at exit.
    static const auto* timer = new std::shared_ptr<KZApplicationSleepTimer>(std::make_shared<KZApplicationSleepTimer>());
    return *timer;
}

std::string KZApplicationSleepTimer::requesterKey(const NSObject& requester) {
    // Names the dynamic class, so a request and its release must see the same one. Inside a base
    // class destructor the derived class is no longer reported.
    const char* mangled = typeid(requester).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string className = status == 0 && demangled ? demangled : mangled;
    // The demangler allocates its result with malloc. After a failure the pointer is null, which
    // free accepts.
    std::free(demangled);
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(&requester));
    return className + "-" + address;
}

void KZApplicationSleepTimer::enableSleep(bool enable, const NSObject* requester) {
    if (!requester) return;
    std::string key = requesterKey(*requester);
    std::lock_guard lock(disableSleepRequesterLock_);
    auto app = UIApplication::sharedApplication();
    if (!enable) {
        disableSleepRequesters_.insert(key);
        app->setIdleTimerDisabled(true);
    } else {
        disableSleepRequesters_.erase(key);
        if (disableSleepRequesters_.empty()) app->setIdleTimerDisabled(false);
    }
}
