#pragma once

// A download manager that lists the downloads queued in it and runs none: tests of the downloads'
// owners drive the states themselves.

#include <memory>
#include <vector>

#include "app/DownloadManager/KZDownloadManager.h"
#include "app/DownloadManager/KZFileDownload.h"

class ListingDownloadManager : public KZDownloadManager {
public:
    std::vector<KZFileDownloadPtr> fileDownloads() const {
        std::vector<KZFileDownloadPtr> files;
        for (const auto& download : downloads())
            if (auto file = std::dynamic_pointer_cast<KZFileDownload>(download)) files.push_back(file);
        return files;
    }

protected:
    void enqueueDownloadOperation(const NSOperationPtr&, const KZDownloadPtr&) override {}
};
