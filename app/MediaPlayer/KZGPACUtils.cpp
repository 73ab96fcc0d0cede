/*
 * Guards one process-wide flag with a mutex; both setters simply assign it, so repeated calls do
 * not add up.
 */
#include "app/MediaPlayer/KZGPACUtils.h"

#include <mutex>

namespace {

std::mutex initLock;
bool initialized = false;

}  // namespace

void KZGPACUtils::initLibGPAC() {
    std::lock_guard lock(initLock);
    initialized = true;
}

void KZGPACUtils::closeLibGPAC() {
    std::lock_guard lock(initLock);
    initialized = false;
}

bool KZGPACUtils::isLibGPACInitialized() {
    std::lock_guard lock(initLock);
    return initialized;
}
