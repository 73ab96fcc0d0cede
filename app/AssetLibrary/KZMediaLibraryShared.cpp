#include <mutex>

#include "app/AssetLibrary/KZMediaLibrary.h"

namespace {
std::mutex sharedMutex;
// Spent by the first creation on the main thread, whether it succeeded or not, and by installing a
// stand-in.
bool creationAttempted = false;
std::shared_ptr<KZMediaLibrary>& sharedStorage() {
    static std::shared_ptr<KZMediaLibrary> library;
    return library;
}
}  // namespace

std::shared_ptr<KZMediaLibrary> KZMediaLibrary::initSharedMediaLibraryWithError(NSErrorPtr* error) {
    std::lock_guard lock(sharedMutex);
    if (!creationAttempted) {
        NSErrorPtr creationError;
        sharedStorage() = initWithError(&creationError);
        creationAttempted = true;
        if (creationError) {
            if (error) *error = creationError;
            sharedStorage().reset();
        }
    }
    return sharedStorage();
}

std::shared_ptr<KZMediaLibrary> KZMediaLibrary::sharedMediaLibrary() {
    return initSharedMediaLibraryWithError(nullptr);
}

void KZMediaLibrary::setSharedMediaLibrary(std::shared_ptr<KZMediaLibrary> library) {
    std::lock_guard lock(sharedMutex);
    creationAttempted = true;
    sharedStorage() = std::move(library);
}
