#include <mutex>

#include "app/AssetLibrary/KZMediaLibrary.h"

namespace {
std::mutex sharedMutex;
// Spent by the first creation on the main thread, whether it succeeded or not, and by installing a
// stand-in.
bool creationAttempted = false;
// Never freed: the shared library lives as long as the process and is not torn down during exit,
// after the per-thread state of the queues its destructor waits on is gone.
std::shared_ptr<KZMediaLibrary>& sharedStorage() {
    static auto* const library = new std::shared_ptr<KZMediaLibrary>();
    return *library;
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
