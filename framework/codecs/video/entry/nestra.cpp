/*
 * Pairs loads with unloads under one mutex, so overlapping users share a single startup and
 * shutdown.
 */
#include "framework/codecs/video/entry/nestra.h"

#include <atomic>
#include <mutex>

namespace vistrel {

namespace {

std::atomic<uint32_t> g_loadCount{0};
std::mutex g_loadMutex;

}  // namespace

int Nestra::Load()
{
    std::lock_guard<std::mutex> lock(g_loadMutex);
    if (g_loadCount.load() == 0 && PIA_Decoder::Startup() != PIA_OK) {
        // The count stays 0, so a later Load retries the startup.
        return PIA_FAILURE;
    }
    ++g_loadCount;
    return PIA_OK;
}

int Nestra::Unload()
{
    std::lock_guard<std::mutex> lock(g_loadMutex);
    if (g_loadCount.load() == 0) {
        return PIA_OK;
    }
    if (--g_loadCount == 0) {
        // The count is already 0 here, even if Shutdown fails.
        return PIA_Decoder::Shutdown();
    }
    return PIA_OK;
}

// Takes no lock, so it can read 0 while Shutdown is still running.
uint32_t Nestra::loadCount() { return g_loadCount.load(); }

}  // namespace vistrel
