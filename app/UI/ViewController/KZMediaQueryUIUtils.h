#pragma once

#include "app/AssetLibrary/KZMediaQuery.h"

// Query helpers of the browsing screens.
class KZMediaQueryUIUtils {
public:
    // Keeps the cloud library's root collection out of a top-level collection query.
    static void filterOutSpecialCloudRootGroup(KZMediaQuery& query);
};
