// The built-in client callback table: every entry but the last two forwards to the observer
// that the user info links to, and only when the observer answers the operation. Entries are
// called on the engine thread.
#pragma once

#include <memory>

#include "framework/clientkit/client_callbacks.h"
#include "framework/clientkit/qz_client_observer.h"

// What the built-in table takes as user info.
struct QZClientObserverLink {
    std::weak_ptr<QZClientPlayerObserver> observer;
};

const QZClientCallbacks* QZBuiltInClientCallbacks();
