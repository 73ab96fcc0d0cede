#include <mutex>

#include "app/AssetLibrary/KZMediaLibrary.h"

namespace {
std::mutex sharedMutex;
std::shared_ptr<KZMediaLibrary>& sharedStorage() {
    static std::shared_ptr<KZMediaLibrary> library;
    return library;
}
}  // namespace

std::shared_ptr<KZMediaLibrary> KZMediaLibrary::sharedMediaLibrary() {
    std::lock_guard lock(sharedMutex);
    return sharedStorage();
}

void KZMediaLibrary::setSharedMediaLibrary(std::shared_ptr<KZMediaLibrary> library) {
    std::lock_guard lock(sharedMutex);
    sharedStorage() = std::move(library);
}
