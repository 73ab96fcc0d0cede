#include "app/MediaPlayer/KZAsset.h"

#include <mutex>

namespace {

std::mutex& factoryMutex() {
    static std::mutex mutex;
    return mutex;
}

KZAsset::Factory& installedFactory() {
    static KZAsset::Factory factory;
    return factory;
}

}  // namespace

std::shared_ptr<KZAsset> KZAsset::assetWithURL(const NSURL& url, const ValueDictionary& metadata, bool allowProbing,
                                               const NSObjectPtr& chromeCastDevice) {
    Factory factory;
    {
        std::lock_guard lock(factoryMutex());
        factory = installedFactory();
    }
    if (!factory || !url) return nullptr;
    return factory(url, metadata, allowProbing, chromeCastDevice);
}

void KZAsset::setAssetFactory(Factory factory) {
    std::lock_guard lock(factoryMutex());
    installedFactory() = std::move(factory);
}
