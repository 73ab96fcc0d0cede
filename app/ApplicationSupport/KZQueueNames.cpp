/*
 * Joins one shared prefix and the caller's unchanged suffix; an empty suffix gives the prefix
 * alone.
 */
#include "app/ApplicationSupport/KZQueueNames.h"

namespace {
const char* const kQueueNamePrefix = "com.tessolan.";
}

std::string KZDispatchQueueNameWithSuffix(const std::string& suffix) {
    return kQueueNamePrefix + suffix;
}

std::string KZThreadNameWithSuffix(const std::string& suffix) {
    return kQueueNamePrefix + suffix;
}
