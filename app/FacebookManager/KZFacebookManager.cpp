#include "app/FacebookManager/KZFacebookManager.h"

std::shared_ptr<KZFacebookManager> KZFacebookManager::sharedManager() {
    static auto manager = std::make_shared<KZFacebookManager>();
    return manager;
}
