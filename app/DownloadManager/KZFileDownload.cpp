/*
 * Fetches one URL into a file by driving a KZURLDownload and turning its callbacks into states,
 * byte counts, rates and notifications. start() chooses between a fresh transfer and a resumed
 * one; pause() and failures save the transfer's resume record, from which resume() continues and
 * resumeData() builds the stored record. A transcoded body that came without a length is followed
 * by a second transfer for its header before finish() ends the download. lock_ is recursive and
 * shared with each transfer, so these steps may call one another while holding it.
 */
#include "app/DownloadManager/KZFileDownload.h"

#include <filesystem>

#include "platform/foundation/ns_keyed_archiver.h"
#include "platform/foundation/ns_run_loop.h"

namespace {

// These names are the format of the stored record. resumeData() writes them and
// initWithResumeData() reads them back, so renaming one makes records already stored lose that
// field.
constexpr const char* kNameKey = "name";
constexpr const char* kDestinationURLKey = "destinationURL";
constexpr const char* kDownloadURLKey = "downloadURL";
constexpr const char* kDateQueuedKey = "dateQueued";
constexpr const char* kDateStartedKey = "dateStarted";
constexpr const char* kURLDownloadResumeKey = "urlDownloadResume";
constexpr const char* kProgressIncrementKey = "progressNotificationIncrement";
constexpr const char* kStateKey = "downloadState";
constexpr const char* kBytesTotalKey = "bytesTotal";
constexpr const char* kEstimatedBytesTotalKey = "estimatedBytesTotal";
constexpr const char* kBytesDownloadedKey = "bytesDownloaded";
constexpr const char* kHeaderSizeKey = "headerSize";
constexpr const char* kContentTypeHintKey = "contentTypeHint";

constexpr const char* kFileDownloadErrorDomain = "KZFileDownload";

}  // namespace

std::shared_ptr<KZFileDownload> KZFileDownload::initWithName(std::string name, NSURL downloadURL, NSURL destinationURL,
                                                             std::int32_t headerSize) {
    return std::make_shared<KZFileDownload>(std::move(name), std::move(downloadURL), std::move(destinationURL), headerSize);
}

// The header size alone decides whether a download counts as transcoded: 4096 does, 0 does not.
// That mark rules out pausing, has a failed file deleted and allows the header pass.
KZFileDownload::KZFileDownload(std::string name, NSURL downloadURL, NSURL destinationURL, std::int32_t headerSize)
    : KZDownload(std::move(name), std::move(downloadURL)),
      headerSize_(headerSize),
      isTranscodedDownload_(headerSize > 0),
      destinationURL_(std::move(destinationURL)) {}

// A record needs a download URL and the transfer's own inner record, or the result is null. A
// missing destination is accepted and becomes an empty URL.
std::shared_ptr<KZFileDownload> KZFileDownload::initWithResumeData(const NSData& data) {
    const Value record = NSKeyedUnarchiver::unarchiveObjectWithData(data);
    if (!record.isDictionary()) return nullptr;
    const NSURL* downloadURL = record[kDownloadURLKey].asURL();
    const NSURL* destination = record[kDestinationURLKey].asURL();
    const NSData* inner = record[kURLDownloadResumeKey].asData();
    if (!downloadURL || !inner) return nullptr;
    auto download = std::make_shared<KZFileDownload>(record[kNameKey].stringValue(), *downloadURL,
                                                     destination ? *destination : NSURL(),
                                                     static_cast<std::int32_t>(record[kHeaderSizeKey].integerValue()));
    // Lets start() through and makes it measure the average from the moment of resuming instead of
    // the stored start date.
    download->isInStateAfterInitFromResumeData_ = true;
    download->urlDownloadResumeData_ = *inner;
    if (const NSDate* queued = record[kDateQueuedKey].asDate()) download->setDateQueued(*queued);
    if (const NSDate* started = record[kDateStartedKey].asDate()) download->setDateStarted(*started);
    if (record[kProgressIncrementKey].isNumber())
        download->setProgressNotificationIncrement(static_cast<std::uint32_t>(record[kProgressIncrementKey].integerValue()));
    // storeBytesTotal() rather than setBytesTotal(), so rebuilding a download posts no
    // notification.
    download->storeBytesTotal(static_cast<std::uint64_t>(record[kBytesTotalKey].integerValue()));
    download->setEstimatedBytesTotal(static_cast<std::uint64_t>(record[kEstimatedBytesTotalKey].integerValue()));
    const auto downloaded = record[kBytesDownloadedKey].integerValue();
    download->setBytesDownloadedValue(static_cast<std::uint64_t>(downloaded));
    download->avgRateBytesDownloadedStartReference_ = downloaded;
    download->setContentTypeHint(static_cast<int>(record[kContentTypeHintKey].integerValue()));
    return download;
}

// The URL stands in both the outer record and the transfer's inner one. Either both are rewritten
// or empty data comes back, so the two cannot end up naming different URLs.
NSData KZFileDownload::resumeDataFromResumeData(const NSData& data, const NSURL& url) {
    if (data.empty() || !url) return {};
    Value record = NSKeyedUnarchiver::unarchiveObjectWithData(data);
    auto* dictionary = record.asDictionary();
    if (!dictionary) return {};
    const NSData* inner = record[kURLDownloadResumeKey].asData();
    const NSData rewritten = inner ? KZURLDownload::resumeDataFromResumeData(*inner, url) : NSData();
    if (rewritten.empty()) return {};
    (*dictionary)[kDownloadURLKey] = Value(url);
    (*dictionary)[kURLDownloadResumeKey] = Value(rewritten);
    return NSKeyedArchiver::archivedDataWithRootObject(record);
}

NSURL KZFileDownload::destinationURL() const {
    std::lock_guard lock(*lock_);
    return destinationURL_;
}

// Needs the object to be owned by a shared_ptr. The transfer gets a weak pointer because this
// object already owns the transfer through download_; a strong one back could keep both alive for
// good.
std::weak_ptr<KZURLDownloadDelegate> KZFileDownload::weakSelf() {
    std::shared_ptr<KZURLDownloadDelegate> self = std::static_pointer_cast<KZFileDownload>(shared_from_this());
    return self;
}

void KZFileDownload::start() {
    std::lock_guard lock(*lock_);
    // Passes for a Created download or a rebuilt one that has not started yet. The flag is cleared
    // at the end, so a repeated call does nothing.
    if (state() != KZDownloadStateCreated && !isInStateAfterInitFromResumeData_) return;
    // Must be set before the start steps below: with no loop noted, handToExecutingThread()
    // reports the step as dealt with and no transfer would begin.
    executingRunLoop_ = &NSRunLoop::currentRunLoop();
    setState(KZDownloadStateStarted);
    if (isInStateAfterInitFromResumeData_) {
        dateResumedFromResumeData_ = now();
        hasDateResumedFromResumeData_ = true;
    } else {
        setDateStarted(now());
    }
    lastProgressNotificationIncrementDownloadSize_ = 0;
    hasLastRateUpdateTime_ = false;
    pausedTimeInterval_ = 0;
    // Bytes already held do not count toward the average. A rebuilt download at 5000 bytes that
    // reaches 6000 after 2 s averages 8 * 1000 / 2 = 4000 bits per second, not 24000.
    avgRateBytesDownloadedStartReference_ = static_cast<std::int64_t>(bytesDownloaded());
    if (!urlDownloadResumeData_.empty()) {
        startDownloadFromResumeData();
    } else {
        startDownloadFromBeginning();
    }
    isInStateAfterInitFromResumeData_ = false;
}

// True tells the caller to return, because the step was queued on the download's loop or there is
// no loop; false means the caller is already on the right thread and goes on itself. Call it with
// lock_ held.
bool KZFileDownload::handToExecutingThread(void (KZFileDownload::*step)()) {
    // A download that never started has no thread of its own and no transfer to run.
    if (!executingRunLoop_) return true;
    if (executingRunLoop_ == &NSRunLoop::currentRunLoop()) return false;
    // The queued block holds a strong reference, so the object is still there when the step runs
    // later.
    auto self = std::static_pointer_cast<KZFileDownload>(shared_from_this());
    executingRunLoop_->performBlock([self, step] { ((*self).*step)(); });
    return true;
}

NSURLRequest KZFileDownload::buildRequest() const {
    return NSURLRequest(downloadURL(), NSURLRequestReloadIgnoringLocalCacheData, requestTimeoutSeconds());
}

void KZFileDownload::startDownloadFromBeginning() {
    std::lock_guard lock(*lock_);
    if (handToExecutingThread(&KZFileDownload::startDownloadFromBeginning)) return;
    download_ = KZURLDownload::initWithRequest(buildRequest(), weakSelf());
    download_->setCallbackLock(lock_);
    download_->setDestination(destinationURL_.path(), false);
    // A plain file stays on disk after a failure, for its resume record to continue; a transcoded
    // one is deleted.
    download_->setDeletesFileUponFailure(isTranscodedDownload_);
}

void KZFileDownload::startDownloadFromResumeData() {
    std::lock_guard lock(*lock_);
    if (handToExecutingThread(&KZFileDownload::startDownloadFromResumeData)) return;
    download_ = KZURLDownload::initWithResumeData(urlDownloadResumeData_, weakSelf(), destinationURL_.path());
    download_->setCallbackLock(lock_);
    download_->setDeletesFileUponFailure(isTranscodedDownload_);
}

void KZFileDownload::startDownloadForHeader() {
    std::lock_guard lock(*lock_);
    if (handToExecutingThread(&KZFileDownload::startDownloadForHeader)) return;
    // downloadDidFinish() tells the header pass from the body pass by this flag. Without it, a
    // header answer with no length would set off another header pass each time it ended.
    isOverwritingHeader_ = true;
    download_ = KZURLDownload::initForHeaderOverwrite(buildRequest(), weakSelf(), destinationURL_.path(), headerSize_);
    download_->setCallbackLock(lock_);
}

void KZFileDownload::downloadDidBegin(KZURLDownload&) {
    std::lock_guard lock(*lock_);
    setState(KZDownloadStateRunning);
}

void KZFileDownload::downloadDidCreateDestination(KZURLDownload&, const std::string& path) {
    {
        // The path the file really got replaces the requested one before the delegate hears of it,
        // so a record taken during that call names the right file.
        std::lock_guard lock(*lock_);
        destinationURL_ = NSURL::fileURLWithPath(path);
    }
    callDelegateDownloadResumeDataUpdated();
}

void KZFileDownload::downloadDidReceiveResponse(KZURLDownload&, const NSHTTPURLResponsePtr& response) {
    std::lock_guard lock(*lock_);
    setResponseStatusCode(response->statusCode());
    setContentTypeAndFileName(response->MIMEType(), response->suggestedFilename());
    const long long length = response->expectedContentLength();
    // A total that is already known survives an answer without a length: with 50000 stored and a
    // length of -1 it stays 50000 and nothing is posted. Otherwise the total becomes the length,
    // or KZDownloadNoLength for -1.
    if (!(bytesTotal() != 0 && length == -1)) {
        if (length == -1) {
            const auto estimate = response->valueForHTTPHeaderField("X-KZ-ESTIMATED-FILESIZE");
            if (estimate && !estimate->empty()) {
                try {
                    // std::stoll reads leading digits, so "50000 bytes" gives 50000, while "abc"
                    // or a number too large throws.
                    setEstimatedBytesTotal(static_cast<std::uint64_t>(std::stoll(*estimate)));
                } catch (const std::exception&) {
                    // A malformed estimate is no estimate.
                }
            }
        }
        setBytesTotal(length == -1 ? KZDownloadNoLength : static_cast<std::uint64_t>(length));
    }
    // This answer begins at the first byte, so a count left from a rebuilt record or an earlier
    // transfer is dropped; arriving data is added from zero.
    setBytesDownloadedValue(0);
}

void KZFileDownload::downloadWillResumeWithResponse(KZURLDownload&, const NSHTTPURLResponsePtr& response, std::int64_t fromByte) {
    std::lock_guard lock(*lock_);
    // A download rebuilt from its record has seen no answer before this one.
    setResponseStatusCode(response->statusCode());
    setBytesDownloadedValue(static_cast<std::uint64_t>(fromByte));
    // The length of a resumed answer covers only the rest: going on at 1048576 with 1048576 to
    // come gives 2097152. Storing it without a notification keeps a pause and resume from
    // announcing the total twice.
    storeBytesTotal(static_cast<std::uint64_t>(fromByte + response->expectedContentLength()));
}

void KZFileDownload::downloadDidReceiveDataOfLength(KZURLDownload&, std::uint32_t length) {
    std::lock_guard lock(*lock_);
    setBytesDownloadedValue(bytesDownloaded() + length);
    updateRatesAndProgress();
}

// Called with lock_ held, after the byte count has grown. Rates are worked out only when the total
// is known; progress is reported either way.
void KZFileDownload::updateRatesAndProgress() {
    const auto downloaded = static_cast<std::int64_t>(bytesDownloaded());
    if (bytesTotal() != KZDownloadNoLength) {
        const NSDate current = now();
        // After a rebuild the stored start date would count the time between the two runs as
        // download time, so the moment of resuming is used. Seconds spent paused are taken out as
        // well.
        const NSDate since = hasDateResumedFromResumeData_ ? dateResumedFromResumeData_ : dateStarted();
        const double elapsed = current.timeIntervalSince1970() - since.timeIntervalSince1970() - pausedTimeInterval_;
        float average = 0;
        // The count can drop below the reference when a server answers from the first byte again;
        // the clamp then gives 0 instead of a negative rate.
        if (elapsed != 0) average = static_cast<float>(8.0 * static_cast<double>(std::max<std::int64_t>(0, downloaded - avgRateBytesDownloadedStartReference_)) / elapsed);
        float rate = currentRate();
        // The current rate is taken over windows longer than one second. The first call only opens
        // a window, calls within it keep the old rate, and a later one closes it: 500 bytes in 2 s
        // give 2000 bits per second.
        if (!hasLastRateUpdateTime_) {
            hasLastRateUpdateTime_ = true;
            lastRateUpdateTime_ = current;
            lastRateUpdateDownloadSize_ = downloaded;
        } else if (const double passed = current.timeIntervalSince1970() - lastRateUpdateTime_.timeIntervalSince1970(); passed > 1.0) {
            rate = static_cast<float>(8.0 * static_cast<double>(std::max<std::int64_t>(0, downloaded - lastRateUpdateDownloadSize_)) / passed);
            lastRateUpdateTime_ = current;
            lastRateUpdateDownloadSize_ = downloaded;
        }
        setRates(average, rate);
    }
    const std::uint32_t increment = progressNotificationIncrement();
    // Posts only past the increment: with 8192, the 8192nd new byte stays silent and the 8193rd
    // posts. KZDownloadAllOnes32 switches progress off. If the count was reset below the last
    // mark, the negative difference becomes huge as unsigned, so the next call posts and lowers
    // the mark.
    if (increment != KZDownloadAllOnes32 &&
        static_cast<std::uint64_t>(downloaded - lastProgressNotificationIncrementDownloadSize_) > increment) {
        lastProgressNotificationIncrementDownloadSize_ = downloaded;
        postNotification(KZDownloadProgressDidChangeNotification);
    }
}

void KZFileDownload::setBytesTotal(std::uint64_t total) {
    storeBytesTotal(total);
    postNotification(KZDownloadTotalBytesAvailableNotification);
}

void KZFileDownload::downloadDidFinish(KZURLDownload&) {
    std::lock_guard lock(*lock_);
    const std::uint64_t total = bytesTotal();
    const std::uint64_t downloaded = bytesDownloaded();
    // The body is in but its length was never told, so the header is fetched next. The end of that
    // transfer comes back here with isOverwritingHeader_ set and goes on to finish().
    if (total == KZDownloadNoLength && isTranscodedDownload_ && !isOverwritingHeader_) {
        startDownloadForHeader();
        return;
    }
    // An unknown or zero total gives nothing to compare with, and the header pass counts only its
    // own bytes, so these finish as an exact match does. Anything else is a failure: 900 of 1000
    // bytes ends in "Did not receive 1000 bytes".
    if (total == KZDownloadNoLength || total == 0 || downloaded == total || isOverwritingHeader_) {
        finish();
        return;
    }
    setDateFinished(now());
    setState(KZDownloadStateFailed,
             NSError::errorWithDomain(kFileDownloadErrorDomain, -1,
                                      {{NSLocalizedDescriptionKey, Value("Did not receive " + std::to_string(total) + " bytes")}}));
}

void KZFileDownload::finish() {
    if (isOverwritingHeader_) {
        // The header answer counted only its own bytes; the file on disk is the download.
        std::error_code error;
        // The error_code form does not throw. If the size cannot be read, the counts stay as they
        // were and the download still finishes.
        const auto size = std::filesystem::file_size(destinationURL_.path(), error);
        if (!error) {
            setBytesDownloadedValue(size);
            storeBytesTotal(size);
        }
    }
    isOverwritingHeader_ = false;
    // The date is set before the state, so whoever sees Finished finds the date too.
    setDateFinished(now());
    setState(KZDownloadStateFinished);
}

void KZFileDownload::downloadDidFailWithError(KZURLDownload& download, const NSErrorPtr& error) {
    std::lock_guard lock(*lock_);
    setDateFinished(now());
    // The error may be null; the download then fails with NSURLErrorUnknown and is marked as a
    // connection failure.
    ValueDictionary info = error ? error->userInfo() : ValueDictionary{};
    const std::string domain = error ? error->domain() : std::string(NSURLErrorDomain);
    const long code = error ? error->code() : NSURLErrorUnknown;
    const auto reason = info.find(KZDownloadErrorInfoReasonKey);
    const bool diskWrite = reason != info.end() && reason->second.stringValue() == KZDownloadErrorInfoReasonDiskWriteFailed;
    // Codes from 100 up in this domain are taken as HTTP statuses, such as 404. Neither a refused
    // status nor a failed disk write is the connection's doing, so only other failures get that
    // mark.
    const bool refusedStatus = domain == KZURLDownloadErrorDomain && code >= 100;
    if (refusedStatus && download.response()) setResponseStatusCode(download.response()->statusCode());
    if (!diskWrite && !refusedStatus) info[KZDownloadErrorDueConnectionFailure] = Value(true);
    urlDownloadResumeData_ = download.resumeData();
    setState(KZDownloadStateFailed, NSError::errorWithDomain(domain, code, std::move(info)));
}

void KZFileDownload::pause() {
    std::lock_guard lock(*lock_);
    // A transcoded download ignores the call and keeps running, so callers must look at state() to
    // know whether it paused.
    if (!isDownloading() || isTranscodedDownload_) return;
    datePaused_ = now();
    if (download_) {
        // Cancelled first, so the record taken next describes a transfer that has stopped rather
        // than one still writing.
        download_->cancel();
        urlDownloadResumeData_ = download_->resumeData();
    }
    setState(KZDownloadStatePaused);
}

void KZFileDownload::resume() {
    std::lock_guard lock(*lock_);
    if (state() != KZDownloadStatePaused) return;
    setState(KZDownloadStateResumed);
    // Adds up over several pauses, since the average subtracts the sum: 10 s since the start with
    // pauses of 3 s and 1 s count as 6 s.
    pausedTimeInterval_ += now().timeIntervalSince1970() - datePaused_.timeIntervalSince1970();
    // Called from another thread, either step is only queued on the download's loop, so the state
    // can read Resumed before the new transfer exists.
    if (!urlDownloadResumeData_.empty()) {
        startDownloadFromResumeData();
    } else {
        startDownloadFromBeginning();
    }
}

void KZFileDownload::cancel(bool keepPartialFile) {
    std::lock_guard lock(*lock_);
    const int current = state();
    // Before start() there is no transfer to stop, so only the state changes. A download that has
    // finished, failed or been cancelled keeps its state and its file.
    if (current == KZDownloadStateCreated) {
        setState(KZDownloadStateCancelled);
    } else if (current != KZDownloadStateCancelled && current != KZDownloadStateFinished && current != KZDownloadStateFailed) {
        setState(KZDownloadStateCancelled);
        if (download_) {
            // Replaces the choice made when the transfer began: cancel(false) deletes a plain
            // download's partial file too, and cancel(true) keeps even a transcoded one. It must
            // come before cancel() to take effect on it.
            download_->setDeletesFileUponFailure(!keepPartialFile);
            download_->cancel();
        }
    }
    // A download rebuilt from a record and cancelled before it ran keeps that record.
    if (download_) urlDownloadResumeData_ = download_->resumeData();
}

NSData KZFileDownload::resumeData() {
    std::lock_guard lock(*lock_);
    // A transfer's own record is newer than the saved one. With no transfer, the saved one from a
    // rebuild is used as it is.
    if (download_) urlDownloadResumeData_ = download_->resumeData();
    // Without the inner record initWithResumeData() would refuse the result, so none is made.
    if (urlDownloadResumeData_.empty()) return {};
    ValueDictionary record;
    record[kNameKey] = Value(name());
    if (destinationURL_) record[kDestinationURLKey] = Value(destinationURL_);
    if (downloadURL()) record[kDownloadURLKey] = Value(downloadURL());
    record[kDateQueuedKey] = Value(dateQueued());
    record[kDateStartedKey] = Value(dateStarted());
    record[kURLDownloadResumeKey] = Value(urlDownloadResumeData_);
    record[kProgressIncrementKey] = Value(progressNotificationIncrement());
    record[kStateKey] = Value(state());
    // Counts are stored as signed 64-bit numbers and cast back on reading, so sizes beyond 32 bits
    // survive.
    record[kBytesTotalKey] = Value(static_cast<long long>(bytesTotal()));
    record[kEstimatedBytesTotalKey] = Value(static_cast<long long>(estimatedBytesTotal()));
    record[kBytesDownloadedKey] = Value(static_cast<long long>(bytesDownloaded()));
    record[kHeaderSizeKey] = Value(static_cast<long long>(headerSize_));
    record[kContentTypeHintKey] = Value(static_cast<long long>(contentTypeHint()));
    resumeData_ = NSKeyedArchiver::archivedDataWithRootObject(Value(std::move(record)));
    return resumeData_;
}

void KZFileDownload::callDelegateDownloadResumeDataUpdated() {
    if (auto listener = delegate()) listener->downloadResumeDataUpdated(*this);
}
