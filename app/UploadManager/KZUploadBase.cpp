/*
 * Gives locked access to the state that uploads share, and posts their notifications. Getters
 * return copies taken under the recursive mutex, so one thread can read while another runs the
 * upload, but two getters called in a row may see different moments.
 */
#include "app/UploadManager/KZUploadBase.h"

#include "platform/foundation/ns_notification_center.h"

// Only a weak reference is held, so this gives null once the owner has gone.
std::shared_ptr<KZUploadDelegate> KZUploadBase::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}
void KZUploadBase::setDelegate(const std::shared_ptr<KZUploadDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}
// Returns a copy of the bytes received so far, because the buffer may still grow while the caller
// reads.
NSData KZUploadBase::responseData() const {
    std::lock_guard lock(mutex_);
    return responseData_;
}
std::int32_t KZUploadBase::responseStatusCode() const {
    std::lock_guard lock(mutex_);
    return responseStatusCode_;
}
// Stays 0 for a simple upload while its body length is unknown.
std::uint64_t KZUploadBase::bytesTotal() const {
    std::lock_guard lock(mutex_);
    return bytesTotal_;
}
std::uint64_t KZUploadBase::bytesUploaded() const {
    std::lock_guard lock(mutex_);
    return bytesUploaded_;
}
float KZUploadBase::progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
}
std::int32_t KZUploadBase::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}
NSErrorPtr KZUploadBase::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}
std::optional<NSDate> KZUploadBase::dateStarted() const {
    std::lock_guard lock(mutex_);
    return dateStarted_;
}
std::uint32_t KZUploadBase::progressNotificationIncrement() const {
    std::lock_guard lock(mutex_);
    return progressNotificationIncrement_;
}
void KZUploadBase::setProgressNotificationIncrement(std::uint32_t increment) {
    std::lock_guard lock(mutex_);
    progressNotificationIncrement_ = increment;
}
bool KZUploadBase::isActive() const { return KZUploadStateIsActive(state()); }
bool KZUploadBase::isUploading() const { return KZUploadStateIsUploading(state()); }
DispatchQueuePtr KZUploadBase::notificationDispatchQueue() const {
    std::lock_guard lock(mutex_);
    return notificationDispatchQueue_;
}

// Needs an upload owned by a shared_ptr, as shared_from_this() throws otherwise; it cannot be
// called from a constructor.
void KZUploadBase::postNotification(const char* name) {
    NSNotificationCenter::defaultCenter().postNotificationNameOnQueue(notificationDispatchQueue(), name,
                                                                      Value(shared_from_this()));
}
