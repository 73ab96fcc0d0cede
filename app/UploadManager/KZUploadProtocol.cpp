/*
 * Sorts upload state numbers into active, uploading and ended groups by plain comparison, so a
 * number outside the enum belongs to none of the three.
 */
#include "app/UploadManager/KZUploadProtocol.h"

bool KZUploadStateIsActive(std::int32_t state) {
    return state == KZUploadStateCreated || KZUploadStateIsUploading(state) || state == KZUploadStatePaused;
}

bool KZUploadStateIsUploading(std::int32_t state) {
    return state == KZUploadStateUploading || state == KZUploadStateStarting || state == KZUploadStateResuming;
}

bool KZUploadStateHasEnded(std::int32_t state) {
    return state == KZUploadStateCancelled || state == KZUploadStateFinished || state == KZUploadStateFailed;
}
