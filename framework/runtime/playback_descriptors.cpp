/*
 * Keeps one process-wide set of descriptor numbers, with every access under the same mutex. It
 * stores numbers only and does not open, close or duplicate the descriptors.
 */
#include "framework/runtime/playback_descriptors.h"

#include <mutex>
#include <set>

namespace {

std::mutex& Mutex()
{
    static std::mutex mutex;
    return mutex;
}

std::set<int>& Registered()
{
    static std::set<int> descriptors;
    return descriptors;
}

}  // namespace

namespace QZPlaybackDescriptors {

void Register(int iFd)
{
    if (iFd < 0)
        return;
    std::lock_guard<std::mutex> lock(Mutex());
    Registered().insert(iFd);
}

void Unregister(int iFd)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Registered().erase(iFd);
}

bool IsRegistered(int iFd)
{
    std::lock_guard<std::mutex> lock(Mutex());
    return Registered().count(iFd) != 0;
}

}  // namespace QZPlaybackDescriptors
