#include "app/DownloadManager/KZDownload.h"

#include <algorithm>
#include <map>

#include "app/ApplicationSupport/KZMobileCoreServicesHelper.h"
#include "app/DownloadManager/KZDownloadManager.h"
#include "platform/foundation/ns_notification_center.h"

namespace {

std::mutex& clockMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<NSDate()>& clockSource() {
    static std::function<NSDate()> clock;
    return clock;
}

}  // namespace

KZDownload::KZDownload(std::string name, NSURL downloadURL)
    : name_(std::move(name)), downloadURL_(std::move(downloadURL)), dateQueued_(now()), notificationQueue_(DispatchQueue::main()) {}

std::string KZDownload::contentType() const {
    std::lock_guard lock(mutex_);
    return contentType_;
}

std::string KZDownload::fileName() const {
    std::lock_guard lock(mutex_);
    return fileName_;
}

bool KZDownload::isActive() const {
    const int current = state();
    return current != KZDownloadStateCancelled && current != KZDownloadStateFinished && current != KZDownloadStateFailed;
}

bool KZDownload::isDownloading() const {
    const int current = state();
    return current == KZDownloadStateRunning || current == KZDownloadStateStarted || current == KZDownloadStateResumed;
}

bool KZDownload::queue() {
    return KZDownloadManager::sharedManager()->queueDownload(std::static_pointer_cast<KZDownload>(shared_from_this()));
}

int KZDownload::inferredContentTypeHint(const KZDownload& download) {
    static const std::map<std::string, int> hints{
        {"image/jpeg", KZDownloadContentTypeHintGeneral},
        {"image/png", KZDownloadContentTypeHintGeneral},
        {"video/mp4", KZDownloadContentTypeHintVideo},
        {"video/quicktime", KZDownloadContentTypeHintVideo},
    };
    const NSURL url = download.downloadURL();
    if (!url) return KZDownloadContentTypeHintNone;
    std::string mime = KZMobileCoreServicesHelper::mimeTypeForPathExtension(url.pathExtension());
    std::transform(mime.begin(), mime.end(), mime.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto found = hints.find(mime);
    return found == hints.end() ? KZDownloadContentTypeHintNone : found->second;
}

NSDate KZDownload::now() {
    std::lock_guard lock(clockMutex());
    return clockSource() ? clockSource()() : NSDate::date();
}

void KZDownload::setClock(std::function<NSDate()> clock) {
    std::lock_guard lock(clockMutex());
    clockSource() = std::move(clock);
}

#define KZ_DOWNLOAD_GETTER(type, getter, field) \
    type KZDownload::getter() const {           \
        std::lock_guard lock(mutex_);           \
        return field;                           \
    }
#define KZ_DOWNLOAD_SETTER(type, setter, field) \
    void KZDownload::setter(type value) {       \
        std::lock_guard lock(mutex_);           \
        field = std::move(value);               \
    }

KZ_DOWNLOAD_GETTER(NSURL, downloadURL, downloadURL_)
KZ_DOWNLOAD_GETTER(int, state, state_)
KZ_DOWNLOAD_GETTER(NSErrorPtr, error, error_)
KZ_DOWNLOAD_GETTER(int, responseStatusCode, responseStatusCode_)
KZ_DOWNLOAD_GETTER(float, averageRate, averageRate_)
KZ_DOWNLOAD_GETTER(float, currentRate, currentRate_)
KZ_DOWNLOAD_GETTER(NSDate, dateQueued, dateQueued_)
KZ_DOWNLOAD_GETTER(NSDate, dateStarted, dateStarted_)
KZ_DOWNLOAD_GETTER(NSDate, dateFinished, dateFinished_)
KZ_DOWNLOAD_GETTER(std::uint64_t, bytesTotal, bytesTotal_)
KZ_DOWNLOAD_GETTER(std::uint64_t, estimatedBytesTotal, estimatedBytesTotal_)
KZ_DOWNLOAD_GETTER(std::uint64_t, bytesDownloaded, bytesDownloaded_)
KZ_DOWNLOAD_GETTER(int, contentTypeHint, contentTypeHint_)
KZ_DOWNLOAD_GETTER(std::uint32_t, progressNotificationIncrement, progressIncrement_)
KZ_DOWNLOAD_GETTER(DispatchQueuePtr, notificationDispatchQueue, notificationQueue_)
KZ_DOWNLOAD_GETTER(std::uint32_t, requestTimeout, requestTimeout_)
KZ_DOWNLOAD_GETTER(int, queuePriority, queuePriority_)

KZ_DOWNLOAD_SETTER(int, setContentTypeHint, contentTypeHint_)
KZ_DOWNLOAD_SETTER(std::uint32_t, setProgressNotificationIncrement, progressIncrement_)
KZ_DOWNLOAD_SETTER(DispatchQueuePtr, setNotificationDispatchQueue, notificationQueue_)
KZ_DOWNLOAD_SETTER(std::uint32_t, setRequestTimeout, requestTimeout_)
KZ_DOWNLOAD_SETTER(int, setQueuePriority, queuePriority_)
KZ_DOWNLOAD_SETTER(NSURL, setDownloadURL, downloadURL_)
KZ_DOWNLOAD_SETTER(NSErrorPtr, setError, error_)
KZ_DOWNLOAD_SETTER(int, setResponseStatusCode, responseStatusCode_)
KZ_DOWNLOAD_SETTER(NSDate, setDateQueued, dateQueued_)
KZ_DOWNLOAD_SETTER(NSDate, setDateStarted, dateStarted_)
KZ_DOWNLOAD_SETTER(NSDate, setDateFinished, dateFinished_)
KZ_DOWNLOAD_SETTER(std::uint64_t, storeBytesTotal, bytesTotal_)
KZ_DOWNLOAD_SETTER(std::uint64_t, setEstimatedBytesTotal, estimatedBytesTotal_)
KZ_DOWNLOAD_SETTER(std::uint64_t, setBytesDownloadedValue, bytesDownloaded_)

#undef KZ_DOWNLOAD_GETTER
#undef KZ_DOWNLOAD_SETTER

std::shared_ptr<KZDownloadOperationDelegate> KZDownload::operationDelegate() const {
    std::lock_guard lock(mutex_);
    return operationDelegate_.lock();
}

void KZDownload::setOperationDelegate(const std::shared_ptr<KZDownloadOperationDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    operationDelegate_ = delegate;
}

std::shared_ptr<KZDownloadDelegate> KZDownload::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void KZDownload::setDelegate(const std::shared_ptr<KZDownloadDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

void KZDownload::setRates(float average, float current) {
    std::lock_guard lock(mutex_);
    averageRate_ = average;
    currentRate_ = current;
}

void KZDownload::setContentTypeAndFileName(std::string contentType, std::string fileName) {
    std::lock_guard lock(mutex_);
    contentType_ = std::move(contentType);
    fileName_ = std::move(fileName);
}

double KZDownload::requestTimeoutSeconds() const {
    const std::uint32_t timeout = requestTimeout();
    return timeout == KZDownloadAllOnes32 ? 60.0 : static_cast<double>(timeout);
}

void KZDownload::setState(int state, NSErrorPtr error) {
    std::shared_ptr<KZDownloadOperationDelegate> operation;
    {
        std::lock_guard lock(mutex_);
        if (state == state_ && state_ != KZDownloadStateCreated) return;
        state_ = state;
        if (error || state == KZDownloadStateFailed) error_ = std::move(error);
        operation = operationDelegate_.lock();
    }
    if (operation) operation->downloadDidChangeState(*this, state);
    postNotification(KZDownloadStateDidChangeNotification);
}

void KZDownload::postNotification(const char* name) {
    NSNotificationCenter::defaultCenter().postNotificationNameOnQueue(notificationDispatchQueue(), name,
                                                                      Value(shared_from_this()));
}
