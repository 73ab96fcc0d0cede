#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "app/DownloadManager/KZFileDownload.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"

// The process-wide list of downloads. Queued downloads wait here in state 0 until a worker of the manager
// drives them; they leave when removed.
class KZDownloadManager : public NSObject {
public:
    static std::shared_ptr<KZDownloadManager> sharedManager();

    void queueDownload(const KZFileDownloadPtr& download);
    // Whether a download of an equal URL is in a state whose bit (1 shifted by the state) is in the mask;
    // false for a zero mask or a null URL.
    bool hasDownloadInState(unsigned mask, const NSURL& url) const;
    // Cancels the download when it is still active and drops it.
    void removeDownload(const KZFileDownloadPtr& download);
    std::vector<KZFileDownloadPtr> downloads() const;

private:
    mutable std::mutex mutex_;
    std::vector<KZFileDownloadPtr> downloads_;
};

using KZDownloadManagerPtr = std::shared_ptr<KZDownloadManager>;
