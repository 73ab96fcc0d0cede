#pragma once

// Runs one simple upload on its own thread's run loop (see KZRunLoopTransferOperation).

#include <cstdint>
#include <memory>

#include "app/ApplicationSupport/KZRunLoopTransferOperation.h"
#include "app/UploadManager/KZUpload.h"

class KZUploadOperation : public KZRunLoopTransferOperation<KZUpload, KZUploadOperationDelegate> {
public:
    static std::shared_ptr<KZUploadOperation> initWithUpload(const KZUploadPtr& upload, bool isPaused) {
        return makeForTransfer<KZUploadOperation>(upload, isPaused);
    }

    void uploadDidChangeState(KZUpload&, std::int32_t) override { wakeUpRunLoop(); }
};
