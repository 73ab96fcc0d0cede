/*
 * Keeps one process-wide, mutex-guarded list of segmenter classes and picks the first that accepts
 * an asset. Lookups work on a copy of the list, while registering and unregistering change the
 * list itself.
 */
#include "app/HLSProxy/KZHLSSegmenterRegistry.h"

#include <algorithm>
#include <mutex>

#include "app/HLSProxy/KZFFmpegHLSSegmenter.h"
#include "app/MediaPlayer/KZAsset.h"

namespace {

struct RegisteredClasses {
    std::mutex mutex;
    // The one built-in segmenter.
    std::vector<KZHLSSegmenterClass> classes{KZHLSSegmenterClass::of<KZFFmpegHLSSegmenter>("KZFFmpegHLSSegmenter")};
};

RegisteredClasses& registeredClasses() {
    // Built on first use, so classes can be registered even during static initialisation
    // elsewhere.
    static RegisteredClasses shared;
    return shared;
}

}  // namespace

std::vector<KZHLSSegmenterClass> KZHLSSegmenterRegistry::segmenterClasses() {
    std::lock_guard lock(registeredClasses().mutex);
    return registeredClasses().classes;
}

bool KZHLSSegmenterRegistry::canSegmentAsset(const KZAsset& asset, bool ignoreCodecInfo, KZHLSSegmenterPtr* segmenter) {
    // Iterating over the copy means the candidates' callbacks run without the mutex, so one of
    // them may use the registry without deadlocking.
    for (const KZHLSSegmenterClass& candidate : segmenterClasses()) {
        // An empty std::function would throw when called, so such a class is passed over.
        if (!candidate.canSegmentAsset || !candidate.canSegmentAsset(asset, ignoreCodecInfo)) continue;
        if (segmenter) *segmenter = candidate.initWithURL(asset.URL(), kTargetDuration);
        return true;
    }
    return false;
}

void KZHLSSegmenterRegistry::registerSegmenterClass(KZHLSSegmenterClass segmenterClass) {
    std::lock_guard lock(registeredClasses().mutex);
    auto& classes = registeredClasses().classes;
    auto found = std::find_if(classes.begin(), classes.end(),
                              [&](const KZHLSSegmenterClass& c) { return c.name == segmenterClass.name; });
    if (found != classes.end())
        *found = std::move(segmenterClass);
    else
        classes.push_back(std::move(segmenterClass));
}

void KZHLSSegmenterRegistry::unregisterSegmenterClass(const std::string& name) {
    std::lock_guard lock(registeredClasses().mutex);
    auto& classes = registeredClasses().classes;
    // An unknown name removes nothing.
    classes.erase(std::remove_if(classes.begin(), classes.end(), [&](const KZHLSSegmenterClass& c) { return c.name == name; }),
                  classes.end());
}
