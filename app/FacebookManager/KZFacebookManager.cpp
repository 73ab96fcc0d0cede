#include "app/FacebookManager/KZFacebookManager.h"

#include <mutex>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"

namespace {

std::mutex sharedManagerMutex;

std::shared_ptr<KZFacebookManager>& installedManager() {
    static std::shared_ptr<KZFacebookManager> manager;
    return manager;
}

}  // namespace

std::shared_ptr<KZFacebookManager> KZFacebookManager::sharedManager() {
    std::lock_guard lock(sharedManagerMutex);
    auto& manager = installedManager();
    if (!manager) manager = std::make_shared<KZFacebookManager>();
    return manager;
}

void KZFacebookManager::setSharedManager(std::shared_ptr<KZFacebookManager> manager) {
    std::lock_guard lock(sharedManagerMutex);
    installedManager() = std::move(manager);
}

const std::vector<std::string>& KZFacebookManager::defaultReadPermissions() {
    static const std::vector<std::string> permissions{"read_stream",    "user_likes",       "user_videos",
                                                      "friends_likes",  "friends_status",   "friends_videos",
                                                      "read_friendlists", "email",          "user_location"};
    return permissions;
}

const std::vector<std::string>& KZFacebookManager::defaultWritePermissions() {
    static const std::vector<std::string> permissions{"publish_stream", "video_upload"};
    return permissions;
}

void KZFacebookManager::loginWithReadPermissions(const std::vector<std::string>&, bool silent) {
    if (silent) return;
    std::weak_ptr<NSObject> weakSelf = weak_from_this();
    DispatchQueue::main()->async([weakSelf] {
        if (auto self = weakSelf.lock())
            NSNotificationCenter::defaultCenter().postNotificationName(KZFacebookLoginFailedNotification, Value(self));
    });
}
