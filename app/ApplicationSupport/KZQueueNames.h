#pragma once

#include <string>

// "com.tessolan." followed by the suffix: the name of every dispatch and operation queue of the app.
std::string KZDispatchQueueNameWithSuffix(const std::string& suffix);
// The same composition, for the app's own worker threads.
std::string KZThreadNameWithSuffix(const std::string& suffix);
