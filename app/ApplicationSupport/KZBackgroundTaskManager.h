#pragma once

// The one background task the app's components share.
class KZBackgroundTaskManager {
public:
    // Whether the machine can monitor significant location changes, which keeps an unlimited task alive.
    static bool infiniteTaskAvailable();
};
