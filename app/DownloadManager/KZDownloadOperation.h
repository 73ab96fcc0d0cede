/*
 * Binds the run loop operation to downloads: makeForTransfer() builds it, transfer() gives the
 * download back, and every state change, whatever its value, wakes the loop so the wait is judged
 * again.
 */
#pragma once

// Runs one download on its own thread's run loop (see KZRunLoopTransferOperation).

#include <memory>

#include "app/ApplicationSupport/KZRunLoopTransferOperation.h"
#include "app/DownloadManager/KZDownload.h"

class KZDownloadOperation : public KZRunLoopTransferOperation<KZDownload, KZDownloadOperationDelegate> {
public:
    static std::shared_ptr<KZDownloadOperation> initWithDownload(const KZDownloadPtr& download, bool isPaused) {
        return makeForTransfer<KZDownloadOperation>(download, isPaused);
    }

    KZDownloadPtr download() const { return transfer(); }

    void downloadDidChangeState(KZDownload&, int) override { wakeUpRunLoop(); }
};

using KZDownloadOperationPtr = std::shared_ptr<KZDownloadOperation>;
