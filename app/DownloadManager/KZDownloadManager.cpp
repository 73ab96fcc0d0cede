#include "app/DownloadManager/KZDownloadManager.h"

#include <algorithm>

std::shared_ptr<KZDownloadManager> KZDownloadManager::sharedManager() {
    // Never released, like every service of the app.
    static const auto* shared = new std::shared_ptr<KZDownloadManager>(std::make_shared<KZDownloadManager>());
    return *shared;
}

void KZDownloadManager::queueDownload(const KZFileDownloadPtr& download) {
    if (!download) return;
    std::lock_guard lock(mutex_);
    if (std::find(downloads_.begin(), downloads_.end(), download) == downloads_.end()) downloads_.push_back(download);
}

bool KZDownloadManager::hasDownloadInState(unsigned mask, const NSURL& url) const {
    if (mask == 0 || !url) return false;
    std::lock_guard lock(mutex_);
    return std::any_of(downloads_.begin(), downloads_.end(), [&](const KZFileDownloadPtr& download) {
        const int state = download->state();
        return state >= 0 && state < 32 && (mask & (1u << state)) != 0 && download->downloadURL() == url;
    });
}

void KZDownloadManager::removeDownload(const KZFileDownloadPtr& download) {
    if (!download) return;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find(downloads_.begin(), downloads_.end(), download);
        if (found == downloads_.end()) return;
        downloads_.erase(found);
    }
    download->cancel(false);
}

std::vector<KZFileDownloadPtr> KZDownloadManager::downloads() const {
    std::lock_guard lock(mutex_);
    return downloads_;
}
