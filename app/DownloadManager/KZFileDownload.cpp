#include "app/DownloadManager/KZFileDownload.h"

#include <cstdio>

#include "app/DownloadManager/KZDownloadManager.h"
#include "platform/foundation/ns_notification_center.h"

std::shared_ptr<KZFileDownload> KZFileDownload::initWithName(std::string name, NSURL downloadURL, NSURL destinationURL) {
    return std::make_shared<KZFileDownload>(std::move(name), std::move(downloadURL), std::move(destinationURL));
}

KZFileDownload::KZFileDownload(std::string name, NSURL downloadURL, NSURL destinationURL)
    : name_(std::move(name)), downloadURL_(std::move(downloadURL)), destinationURL_(std::move(destinationURL)) {}

int KZFileDownload::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

NSErrorPtr KZFileDownload::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

unsigned KZFileDownload::requestTimeout() const {
    std::lock_guard lock(mutex_);
    return requestTimeout_;
}

void KZFileDownload::setRequestTimeout(unsigned seconds) {
    std::lock_guard lock(mutex_);
    requestTimeout_ = seconds;
}

int KZFileDownload::queuePriority() const {
    std::lock_guard lock(mutex_);
    return queuePriority_;
}

void KZFileDownload::setQueuePriority(int priority) {
    std::lock_guard lock(mutex_);
    queuePriority_ = priority;
}

DispatchQueuePtr KZFileDownload::notificationDispatchQueue() const {
    std::lock_guard lock(mutex_);
    return notificationQueue_;
}

void KZFileDownload::setNotificationDispatchQueue(DispatchQueuePtr queue) {
    std::lock_guard lock(mutex_);
    notificationQueue_ = std::move(queue);
}

double KZFileDownload::progressNotificationIncrement() const {
    std::lock_guard lock(mutex_);
    return progressIncrement_;
}

void KZFileDownload::setProgressNotificationIncrement(double increment) {
    std::lock_guard lock(mutex_);
    progressIncrement_ = increment;
}

int KZFileDownload::contentTypeHint() const {
    std::lock_guard lock(mutex_);
    return contentTypeHint_;
}

void KZFileDownload::setContentTypeHint(int hint) {
    std::lock_guard lock(mutex_);
    contentTypeHint_ = hint;
}

void KZFileDownload::queue() {
    KZDownloadManager::sharedManager()->queueDownload(std::static_pointer_cast<KZFileDownload>(shared_from_this()));
}

void KZFileDownload::pause() {
    const int current = state();
    if (current == KZDownloadStateRunning || current == KZDownloadStateStarted || current == KZDownloadStateResumed)
        setState(KZDownloadStatePaused);
}

void KZFileDownload::resume() {
    if (state() == KZDownloadStatePaused) setState(KZDownloadStateResumed);
}

void KZFileDownload::cancel(bool keepPartialFile) {
    const int current = state();
    if (current == KZDownloadStateCancelled || current == KZDownloadStateFinished || current == KZDownloadStateFailed)
        return;
    if (current != KZDownloadStateCreated && !keepPartialFile && destinationURL_.isFileURL())
        std::remove(destinationURL_.path().c_str());
    setState(KZDownloadStateCancelled);
}

void KZFileDownload::setState(int state, NSErrorPtr error) {
    DispatchQueuePtr queue;
    {
        std::lock_guard lock(mutex_);
        state_ = state;
        error_ = std::move(error);
        queue = notificationQueue_;
    }
    auto self = shared_from_this();
    auto post = [self] { NSNotificationCenter::defaultCenter().postNotificationName(KZDownloadStateDidChangeNotification, Value(self)); };
    if (queue) {
        queue->async(post);
    } else {
        post();
    }
}
