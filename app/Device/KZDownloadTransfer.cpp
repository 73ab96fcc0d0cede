/*
 * Moves one media item from a source device into the local library: it obtains a download, follows
 * it through notifications, prepares the file for playback where needed and inserts a library item
 * for it. The source device's answers and the download's notices are handled on the main queue
 * through weak references, so a transfer that has gone away is skipped. The transfer completes
 * once the library item has been requested and any preparator is done, whichever comes last. A
 * broken download continues from its resume data, which is held in memory for a retry or archived
 * by fetchResumeData and read back by restoreFromResumeData before doStart.
 */
#include "app/Device/KZDownloadTransfer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "app/ApplicationSupport/KZBlockingExecution.h"
#include "app/ApplicationSupport/KZDispatchSemaphore.h"
#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZMediaAPIHelper.h"
#include "app/Device/KZResolvedURLInfo.h"
#include "app/DownloadManager/KZFileDownload.h"
#include "app/MediaPlayer/KZPlaybackPreparator.h"
#include "app/MediaSupport/KZAVMediaUtils.h"
#include "app/MediaSupport/KZStreamInfo.h"
#include "platform/foundation/ns_keyed_archiver.h"
#include "platform/foundation/ns_notification_center.h"

namespace {
const char* const kDownloadResumeDataKey = "ResumeDataDictionaryKeyDownloadResumeData";
const char* const kDownloadStartedKey = "ResumeDataDictionaryKeyDownloadStarted";
const char* const kDownloadTransferErrorDomain = "KZDownloadTransfer";
constexpr unsigned kRetriesForConnectionFailure = 3;
// Counted in bytes, not characters. The name later gains an underscore, a size of at most 20
// digits and an extension, so 200 leaves room within the 255 bytes that common file systems allow
// for one name.
constexpr std::size_t kMaximumTitleFileNameBytes = 200;

// Schemes are case-insensitive, so "HTTPS" has to compare equal to "https" in
// createLocalMediaItem. The lambda takes unsigned char because std::tolower is undefined for
// negative char values.
std::string lowercasedScheme(const NSURL& url) {
    std::string scheme = url.scheme();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

// Only the disk-write reason in the error's user info counts. A null error or one without a reason
// yields false, so transferFailedWithError can pass on whatever it was given.
bool downloadErrorMeansNoSpace(const NSErrorPtr& error) {
    if (!error) return false;
    auto found = error->userInfo().find(KZDownloadErrorInfoReasonKey);
    return found != error->userInfo().end() && found->second.stringValue() == KZDownloadErrorInfoReasonDiskWriteFailed;
}

// The records of downloads that failed for lack of space, their partial files kept, by source item:
// the item's next download asks for the rest of that file once room has been made. Main queue only.
std::map<std::string, NSData>& recordsOfDownloadsOutOfSpace() {
    // Allocated once and never destroyed, so no static destructor can run while late main-queue
    // work still uses it. The records live in memory only and end with the process.
    static auto* records = new std::map<std::string, NSData>();
    return *records;
}

// Joins device id and persistent id with a newline, so equal ids on two devices stay apart: device
// "d1" and item "42" give "d1", a newline, "42". An empty result means the item cannot be
// identified, and no record is ever stored under it.
std::string sourceItemKey(const std::shared_ptr<KZMediaItem>& item) {
    if (!item) return {};
    const std::string persistentId = item->persistentId().stringValue();
    if (persistentId.empty()) return {};
    return item->deviceId().value_or("") + "\n" + persistentId;
}

// Uses the error_code overload so that a missing or unreadable file gives 0 instead of an
// exception. Callers therefore cannot tell an absent file from an empty one.
std::uint64_t fileSizeAt(const NSURL& url) {
    std::error_code error;
    const auto size = std::filesystem::file_size(url.path(), error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

// Types whose items carry a global persistent id that a downloaded copy takes over.
bool usesGlobalPersistentID(unsigned type) {
    // A mask test: one matching bit in type is enough, and type 0, which createLocalMediaItem
    // passes for an unknown device, gives false.
    return type & (KZDeviceType_PC | KZDeviceType_Cloud | KZDeviceType_Mobile | KZDeviceType_Ruzizo |
                   KZDeviceType_Facebook);
}

// Works byte by byte, so a multi-byte UTF-8 character becomes several escapes. A space (0x20)
// turns into "%20": the high four bits pick '2' and the low four pick '0'. Slashes are kept so
// that the path keeps its structure.
std::string percentEscapedPath(const std::string& path) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
}  // namespace

KZDownloadTransfer::KZDownloadTransfer(std::shared_ptr<KZMediaItem> sourceMediaItem, KZDevicePtr sourceDevice,
                                       KZDevicePtr destinationDevice)
    : KZDeviceMediaTransfer(KZDeviceMediaTransferTypeDownload, std::move(sourceMediaItem), std::move(sourceDevice),
                            std::move(destinationDevice)) {}

std::shared_ptr<KZDownloadTransfer> KZDownloadTransfer::initWithSourceItem(const std::shared_ptr<KZMediaItem>& item,
                                                                           const KZDevicePtr& destinationDevice,
                                                                           const ValueDictionary& additionalProperties) {
    // A null item is accepted here and leaves the source device null as well.
    auto transfer = std::make_shared<KZDownloadTransfer>(item, item ? item->device() : nullptr, destinationDevice);
    // The properties go in before the manager setup and the initial state notice, so that both run
    // on a transfer that already has them. doStart later looks in these properties for the resume
    // data of an earlier attempt.
    transfer->setAdditionalProperties(additionalProperties);
    transfer->initialiseFromManager();
    transfer->postInitialState();
    return transfer;
}

KZDownloadTransfer::~KZDownloadTransfer() {
    // Observers are registered under this raw pointer, so none may outlive the object.
    // releaseResources removes them too; this covers a transfer destroyed without that call.
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

bool KZDownloadTransfer::isDownloadInErrorStateDueConnectionFailure(const KZDownload& download) {
    auto error = download.error();
    if (!error) return false;
    auto found = error->userInfo().find(KZDownloadErrorDueConnectionFailure);
    return found != error->userInfo().end() && found->second.boolValue();
}

// Makes a title usable as a single path component. Separators and control bytes are dropped, then
// leading dots and spaces, so "../a/b" becomes "ab" and can neither climb out of the folder nor
// name a hidden file. A title with nothing left gives an empty string, on which the caller keeps
// the existing file name.
std::string KZDownloadTransfer::fileNameFromTitle(const std::string& title) {
    std::string name;
    for (unsigned char c : title) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) continue;
        name += static_cast<char>(c);
    }
    const auto first = name.find_first_not_of(". ");
    name = first == std::string::npos ? std::string() : name.substr(first);
    if (name.size() > kMaximumTitleFileNameBytes) {
        // name[cut] is the first byte to be dropped. If a three-byte character starts at byte 199,
        // byte 200 is a continuation byte, so cut steps back to 199 and the whole character goes,
        // leaving 199 bytes.
        std::size_t cut = kMaximumTitleFileNameBytes;
        // Never split a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name;
}

std::int64_t KZDownloadTransfer::localOriginForSourceMediaItem(const KZMediaItem& item, unsigned resolvedSourceDeviceType) {
    // Compares whole values, not bits: a type with several bits set matches no case and gets the
    // unknown origin. For a Facebook source the origin depends on the item itself, not just on the
    // device type.
    switch (resolvedSourceDeviceType) {
    case KZDeviceType_PC: return KZMediaLocalFileOriginPC;
    case KZDeviceType_Cloud: return 8;
    case 128:
    case 256:
    case KZDeviceType_Web: return 4;
    case KZDeviceType_Facebook: return KZFacebookDevice::originForMediaItem(item);
    default: return KZMediaLocalFileOriginUnknown;
    }
}

std::uint64_t KZDownloadTransfer::localStorageUsed() const {
    return download_ ? fileSizeAt(download_->destinationURL()) : 0;
}

// A non-zero estimate takes precedence over the download's own total. The no-length marker is
// turned into 0, so callers see 0 for "not known" and never the marker.
std::uint64_t KZDownloadTransfer::networkTrafficLengthExpectedToStream() const {
    if (!download_) return 0;
    if (download_->estimatedBytesTotal() != 0) return download_->estimatedBytesTotal();
    return download_->bytesTotal() == KZDownloadNoLength ? 0 : download_->bytesTotal();
}

std::uint64_t KZDownloadTransfer::networkTrafficLengthStreamed() const {
    return download_ ? download_->bytesDownloaded() : 0;
}

// Seconds from the start to the finish, or to now while the download has no finish date: started
// at 100 and asked at 130, it gives 30. A download without a start date gives 0 and not the time
// since 1970.
double KZDownloadTransfer::activeNetworkTrafficDuration() const {
    if (!download_) return 0;
    const double started = download_->dateStarted().timeIntervalSince1970();
    if (started <= 0) return 0;
    const double finished = download_->dateFinished().timeIntervalSince1970();
    return (finished > 0 ? finished : NSDate::date().timeIntervalSince1970()) - started;
}

// Picks the starting point in a fixed order: resume data already restored into
// downloadResumeData_, then the record a retry carries in its properties, then the record kept
// after a lack of space, and last the beginning of the file. Records from an earlier transfer go
// through a fresh URL resolution; restored data is used as it is.
void KZDownloadTransfer::doStart() {
    retryCountRemainingForConnectionFailure_ = kRetriesForConnectionFailure;
    ValueDictionary properties = additionalProperties();
    if (const auto kept = properties.find(KZDeviceDownloadPropertyResumeData); kept != properties.end()) {
        // A retry of a download that failed part way: the file it began is asked for from where it ends.
        NSData record = kept->second.isData() ? *kept->second.asData() : NSData();
        // The record is copied out first, because erasing destroys it. It is removed from the
        // properties even if it goes unused, since retryProperties copies them and would otherwise
        // hand the same spent record to the next attempt.
        properties.erase(kept);
        setAdditionalProperties(std::move(properties));
        if (downloadResumeData_.empty() && !record.empty()) return resumeDownloadOfFailedTransfer(std::move(record));
    }
    if (downloadResumeData_.empty()) {
        auto& records = recordsOfDownloadsOutOfSpace();
        if (auto kept = records.find(sourceItemKey(sourceMediaItem())); kept != records.end()) {
            NSData record = std::move(kept->second);
            // Taken out of the shared map before use, so a second transfer of the same item does
            // not continue the same partial file. If space runs out again, transferFailedWithError
            // stores a new record.
            records.erase(kept);
            return resumeDownloadOfFailedTransfer(std::move(record));
        }
    }
    if (!downloadResumeData_.empty()) {
        startDownloadFromResumeData();
    } else {
        startDownloadFromBegining();
    }
}

// Asks the source device for a download object and sets it up on the main queue. The extra hop
// means that even an immediate answer is handled after doStart has returned.
void KZDownloadTransfer::startDownloadFromBegining() {
    auto source = resolvedSourceDevice();
    std::weak_ptr<KZDownloadTransfer> weakSelf = selfDownload();
    auto handler = [weakSelf](const NSObjectPtr& made, const std::shared_ptr<KZResolvedDownloadURLInfo>& info, const NSErrorPtr& error) {
        DispatchQueue::main()->async([weakSelf, made, info, error] {
            auto transfer = weakSelf.lock();
            if (!transfer) return;
            // The answer may come inside doStart, before the transfer is marked running.
            if (transfer->hasEnded()) return;
            auto download = std::dynamic_pointer_cast<KZFileDownload>(made);
            // Covers a source that gave no download as well as the call with three nulls for a
            // missing source device. The error may be null here, which transferFailedWithError
            // accepts.
            if (!download) {
                transfer->transferFailedWithError(error, KZDeviceMediaTransferComponentDownload);
                return;
            }
            download->setDelegate(transfer);
            download->setContentTypeHint(KZDownloadContentTypeHintVideo);
            transfer->downloadInfo_ = info;
            // Observers are attached before queue(), so that no state change of the download is
            // missed.
            transfer->observeDownload(download);
            transfer->resumeDataUpdated();
            download->queue();
            // A pause during the wait for the source's answer found no download_ to act on in
            // doPause, so it is applied now. Without this the download would run on in a paused
            // transfer.
            if (transfer->state() == KZDeviceMediaTransferStatePaused) download->pause();
        });
    };
    if (!source) {
        handler(nullptr, nullptr, nullptr);
        return;
    }
    source->downloadForMediaItem(resolvedSourceMediaItem(), nullptr,
                                 {{KZDeviceDownloadURLResolveOptionDestinationDeviceType, Value(destinationDeviceType())}},
                                 handler);
}

void KZDownloadTransfer::startDownloadFromResumeData() {
    auto download = KZFileDownload::initWithResumeData(downloadResumeData_);
    if (!download) {
        // A record that no longer makes a download starts the file again.
        downloadResumeData_.clear();
        startDownloadFromBegining();
        return;
    }
    observeDownload(download);
    download->queue();
}

// Makes the given download the current one and drops the observers of the one before. The observer
// blocks hold the download strongly, so it stays alive until they are removed by a replacement,
// releaseResources or the destructor.
void KZDownloadTransfer::observeDownload(const std::shared_ptr<KZFileDownload>& download) {
    auto& center = NSNotificationCenter::defaultCenter();
    if (download_) center.removeObserver(this, "", Value(download_));
    download_ = download;
    // The new download has had no state handled yet. If the old value stayed, a second download
    // failing just like the first would look like a repeat in downloadStateChanged and be ignored.
    handledDownloadState_ = -1;
    std::weak_ptr<KZDownloadTransfer> weakSelf = selfDownload();
    center.addObserver(
        this, KZDownloadProgressDidChangeNotification, Value(download),
        [weakSelf, download](const NSNotification&) {
            auto transfer = weakSelf.lock();
            // A notice for a replaced download may still be waiting on the main queue, so the
            // captured download is compared with the current one before anything is done.
            if (transfer && transfer->download_ == download) transfer->downloadProgressChanged();
        },
        DispatchQueue::main());
    center.addObserver(
        this, KZDownloadStateDidChangeNotification, Value(download),
        [weakSelf, download](const NSNotification&) {
            auto transfer = weakSelf.lock();
            if (transfer && transfer->download_ == download) transfer->downloadStateChanged();
        },
        DispatchQueue::main());
}

void KZDownloadTransfer::downloadProgressChanged() {
    // Preparation can begin while bytes are still arriving. Each progress notice comes through
    // here, and the method itself makes sure that only the first has an effect.
    startPreparatorOnce(download_->destinationURL());
    // Falls back from the real total to the estimate, and from a zero estimate to the no-length
    // marker so that the division is not by zero. With 50 bytes of an estimated 200 the progress
    // is 0.25. An estimate that proves too low, say 250 bytes of 200, is capped at 1.0.
    std::uint64_t total = download_->bytesTotal();
    if (total == KZDownloadNoLength) total = download_->estimatedBytesTotal();
    if (total == 0) total = KZDownloadNoLength;
    setActualProgressValue(std::min(1.0, static_cast<double>(download_->bytesDownloaded()) / static_cast<double>(total)));
}

void KZDownloadTransfer::downloadStateChanged() {
    // Notifications come after the fact and the state is read when they arrive: several of them can
    // find the download already failed, and the failure must be handled (and retried) once.
    const int state = download_->state();
    if (state == handledDownloadState_) return;
    handledDownloadState_ = state;
    // Other states are recorded but need no action; only the two final ones go further.
    if (state != KZDownloadStateFinished && state != KZDownloadStateFailed) return;
    stopSessionForURL(download_->downloadURL().absoluteString());
    if (state == KZDownloadStateFailed) {
        downloadFailed();
        return;
    }
    // Finished means only that the answer was received in full, so the status decides whether it
    // is the media. A resumed download answered with 206 passes, while a 404 fails with 404 as the
    // error code.
    const int status = download_->responseStatusCode();
    // An error page is no media file.
    if (status < 200 || status > 299) {
        transferFailedWithError(NSError::errorWithDomain(kDownloadTransferErrorDomain, status,
                                                         {{NSLocalizedDescriptionKey, Value("The source answered with an error.")}}),
                                KZDeviceMediaTransferComponentDownload);
        return;
    }
    downloadCompleted();
}

// A 401 from a cloud source is taken as an address that has run out, which a newly resolved one
// can cure. From other types of source a 401 is not retried.
bool KZDownloadTransfer::didCloudDownloadURLExipred() const {
    return download_->responseStatusCode() == 401 && (sourceDeviceType() & KZDeviceType_Cloud);
}

// Decides between ending the transfer and another try. Only connection failures and expired cloud
// addresses are retried; other errors end the transfer at once, even if it is paused.
void KZDownloadTransfer::downloadFailed() {
    const bool retryable = isDownloadInErrorStateDueConnectionFailure(*download_) || didCloudDownloadURLExipred();
    if (!retryable) {
        transferFailedWithError(download_->error(), KZDeviceMediaTransferComponentDownload);
        return;
    }
    // While paused, the download is left in its failed state and no retry is used up.
    // doResumeFromPausedState finds that state and resolves the address then.
    if (state() == KZDeviceMediaTransferStatePaused || state() == KZDeviceMediaTransferStateCancelled) return;
    // Decremented before the test: from 3, the first failure leaves 2 and the second leaves 1,
    // both of which resume, and the third reaches 0 and ends the transfer. Progress in between
    // does not refill the count; only doStart and resuming from a pause do.
    if (--retryCountRemainingForConnectionFailure_ == 0) {
        transferFailedWithError(download_->error(), KZDeviceMediaTransferComponentDownload);
        return;
    }
    resolveDownloadURLAndResumeDownload();
}

// Continues the current download under a newly resolved address. Needs a download_ in place, since
// its error, resume data and URL are all read. With either device disconnected the transfer fails
// with the download's own error.
void KZDownloadTransfer::resolveDownloadURLAndResumeDownload() {
    auto source = resolvedSourceDevice();
    if (!isDeviceConnected(source) || !isDeviceConnected(destinationDevice())) {
        transferFailedWithError(download_->error(), KZDeviceMediaTransferComponentDownload);
        return;
    }
    // Kept in the member because the answer arrives later and startDownloadFromResumeData reads it
    // from there.
    downloadResumeData_ = download_->resumeData();
    std::weak_ptr<KZDownloadTransfer> weakSelf = selfDownload();
    source->resolveDownloadURL(resolvedSourceMediaItem(), static_cast<unsigned>(destinationDeviceType()),
                               [weakSelf](const std::shared_ptr<KZResolvedDownloadURLInfo>& info, const NSErrorPtr& error) {
                                   DispatchQueue::main()->async([weakSelf, info, error] {
                                       auto transfer = weakSelf.lock();
                                       // Stricter than hasEnded(): an answer arriving during a
                                       // pause is dropped too. The old download is then still in
                                       // its failed state, so resuming the transfer resolves the
                                       // address again.
                                       if (!transfer || transfer->state() != KZDeviceMediaTransferStateRunning) return;
                                       if (error || !info) {
                                           transfer->transferFailedWithError(error, KZDeviceMediaTransferComponentDownload);
                                           return;
                                       }
                                       // The resume data names the address it was made for, so it
                                       // is rewritten only when the resolved one differs.
                                       if (!(info->resolvedURL() == transfer->download_->downloadURL())) {
                                           transfer->downloadResumeData_ =
                                               KZFileDownload::resumeDataFromResumeData(transfer->downloadResumeData_, info->resolvedURL());
                                       }
                                       // On this path, missing resume data ends the transfer
                                       // instead of starting the file over.
                                       if (transfer->downloadResumeData_.empty()) {
                                           transfer->transferFailedWithError(NSError::errorWithDomain(kDownloadTransferErrorDomain, 0),
                                                                             KZDeviceMediaTransferComponentDownload);
                                           return;
                                       }
                                       transfer->startDownloadFromResumeData();
                                   });
                               });
}

// Continues a file begun by an earlier transfer of the same item. This transfer has no download_
// yet, so the record comes in as an argument and is held by the callback until the address is
// known.
void KZDownloadTransfer::resumeDownloadOfFailedTransfer(NSData record) {
    auto source = resolvedSourceDevice();
    // startDownloadFromBegining also handles the missing source and reports the failure.
    if (!source) return startDownloadFromBegining();
    std::weak_ptr<KZDownloadTransfer> weakSelf = selfDownload();
    source->resolveDownloadURL(resolvedSourceMediaItem(), static_cast<unsigned>(destinationDeviceType()),
                               [weakSelf, record](const std::shared_ptr<KZResolvedDownloadURLInfo>& info, const NSErrorPtr& error) {
                                   DispatchQueue::main()->async([weakSelf, record, info, error] {
                                       auto transfer = weakSelf.lock();
                                       if (!transfer || transfer->hasEnded()) return;
                                       if (error || !info) {
                                           transfer->transferFailedWithError(error, KZDeviceMediaTransferComponentDownload);
                                           return;
                                       }
                                       // The earlier transfer's download info is not part of the
                                       // record. Without this assignment startPreparatorOnce could
                                       // not tell whether the file needs preparation, and the
                                       // library item would lack the delivered formats.
                                       transfer->downloadInfo_ = info;
                                       // The address of a peer's file is good for a while only: the record
                                       // takes the one just resolved.
                                       transfer->downloadResumeData_ = KZFileDownload::resumeDataFromResumeData(record, info->resolvedURL());
                                       transfer->startDownloadFromResumeData();
                                   });
                               });
}

// Runs once the file is complete. The source item is checked first because it may have become
// invalid during the download, and the library item is built from its properties.
void KZDownloadTransfer::downloadCompleted() {
    auto resolved = resolvedSourceMediaItem();
    if (!resolved || !resolved->isValid()) {
        transferFailedWithErrorComponentReason(
            NSError::errorWithDomain(kDownloadTransferErrorDomain, 0,
                                     {{NSLocalizedDescriptionKey, Value("Resolved source media item is no more valid.")}}),
            KZDeviceMediaTransferComponentDownload, KZDeviceMediaTransferFailReasonSourceItemNotValid);
        return;
    }
    const NSURL file = download_->destinationURL();
    // With an undetermined total the file on disk tells the size.
    const std::uint64_t size = download_->bytesTotal() == KZDownloadNoLength ? fileSizeAt(file) : download_->bytesTotal();
    // A short download can finish without any progress notice, so the preparator may not have been
    // asked for yet. This must precede createLocalMediaItem, which chooses the local URL by
    // fileNeedsPreparation_.
    startPreparatorOnce(file);
    createLocalMediaItem(resolved, file, size);
    // A preparation that finished while the last bytes were still arriving waited for this moment.
    if (!preparator_ || preparator_->state() == KZPlaybackPreparatorStateDone) done();
}

void KZDownloadTransfer::startPreparatorOnce(const NSURL& destinationURL) {
    if (askedForPreparator_) return;
    // Set before the checks below, so whatever they decide is final for this transfer, including
    // the decision that no preparation is needed. A retry that swaps the download does not start a
    // second preparator.
    askedForPreparator_ = true;
    if (!downloadInfo_) return;
    fileNeedsPreparation_ = KZAVMediaUtils::isCompositionPlaybackSupportedForContainerType(
        downloadInfo_->deliveredContainerFileType(), KZVideoStreamInfo::videoStreamInfoWithVideoCodec(downloadInfo_->deliveredVideoCodec()),
        KZAudioStreamInfo::audioStreamInfoWithAudioCodec(downloadInfo_->deliveredAudioCodec()));
    if (!fileNeedsPreparation_) return;
    // Works on the sbsURL form of the destination, the same form that
    // localDestinationURLForSourceMediaItem gives to the library item.
    preparator_ = KZPlaybackPreparator::playbackPreparatorWithSourceURL(sbsURL(destinationURL));
    if (!preparator_) return;
    std::weak_ptr<KZDownloadTransfer> weakSelf = selfDownload();
    const auto preparator = preparator_;
    NSNotificationCenter::defaultCenter().addObserver(
        this, KZPlaybackPreparatorDidFinishNotification, Value(preparator),
        [weakSelf, preparator](const NSNotification&) {
            auto transfer = weakSelf.lock();
            if (transfer && transfer->preparator_ == preparator) transfer->preparatorFinished();
        },
        DispatchQueue::main());
    preparator_->start();
}

// One of two places that complete the transfer. If the preparator ends first, this returns without
// completing and downloadCompleted calls done(); if the download ended first, done() is called
// here. An error fails the transfer even while bytes are still arriving.
void KZDownloadTransfer::preparatorFinished() {
    if (auto error = preparator_->error()) {
        transferFailedWithError(error, KZDeviceMediaTransferComponentPlaybackPreparation);
        return;
    }
    // Until the transfer has handled the download's end (the file complete, its library item made), the
    // download's finished notice completes the transfer. The download's own state can read finished while
    // that notice is still queued.
    if (handledDownloadState_ != KZDownloadStateFinished) return;
    done();
}

// Despite being const, this can rename the downloaded file, so fileURL may be stale afterwards and
// only the returned URL should be used. Just Facebook downloads are renamed; if no usable title
// exists, the target name is taken or the rename fails, the file keeps its name.
NSURL KZDownloadTransfer::localDestinationURLForSourceMediaItem(const KZMediaItem& item, const NSURL& fileURL) const {
    NSURL local = fileNeedsPreparation_ ? sbsURL(fileURL) : fileURL;
    if (resolvedSourceDeviceType() != static_cast<int>(KZDeviceType_Facebook)) return local;
    const std::string base = fileNameFromTitle(item.title().value_or(""));
    if (base.empty()) return local;
    const std::filesystem::path old = fileURL.path();
    // The size helps to keep apart different videos with one title: "Trip" with 1048576 bytes in
    // an .mp4 file becomes "Trip_1048576.mp4".
    std::string name = base + "_" + std::to_string(fileSizeAt(fileURL));
    if (old.has_extension()) name += old.extension().string();
    const std::filesystem::path moved = old.parent_path() / name;
    std::error_code error;
    // The move stays in the folder and never replaces a file.
    if (std::filesystem::exists(moved, error)) return local;
    std::filesystem::rename(old, moved, error);
    if (error) return local;
    const NSURL movedURL = NSURL::fileURLWithPath(moved.string());
    return fileNeedsPreparation_ ? sbsURL(movedURL) : movedURL;
}

// Collects the properties of the downloaded copy, mostly from the source item, and inserts it into
// the library. Values known from the delivered file, such as formats and size, win over those the
// source item states.
void KZDownloadTransfer::createLocalMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSURL& fileURL,
                                              std::uint64_t downloadSize) {
    auto library = KZMediaLibrary::sharedMediaLibrary();
    auto itemDevice = item->deviceId() ? KZDeviceManager::deviceManager()->deviceForIdentifier(*item->deviceId()) : nullptr;
    const unsigned itemDeviceType = itemDevice ? itemDevice->type() : 0;
    // For the device types in the mask the copy takes over the global id; for others it takes the
    // item's own persistent id. Either may be missing or empty, which the next block tries to
    // mend.
    std::optional<std::string> persistentId = usesGlobalPersistentID(itemDeviceType)
                                                  ? item->globalPersistentId()
                                                  : std::optional<std::string>(item->persistentId().stringValue());
    std::optional<std::string> globalId = item->globalPersistentId();
    const std::string assetName = item->assetFileName().value_or("");
    const std::uint64_t itemSize = item->assetFileSize();
    if (!assetName.empty() && (itemSize != 0 || downloadSize != 0)) {
        // Derives an id from size and file name, preferring the size the source states over the
        // downloaded one. It only fills gaps. A new global id is also written to the source item
        // and saved, so that source and copy carry the same one.
        if (auto sourceID = KZMediaAPIHelper::sourceIDForFileSize(itemSize != 0 ? itemSize : downloadSize, assetName)) {
            if (!persistentId || persistentId->empty()) persistentId = sourceID;
            if (!globalId || globalId->empty()) {
                globalId = sourceID;
                item->setValue(Value(*sourceID), KZMediaItemPropertyGlobalPersistentID);
                if (library) library->saveWithCompletion([](const NSErrorPtr&) {});
            }
        }
    }
    // Comes before the properties because it may rename the file: the asset URL, the artwork URL
    // and the file name below all derive from the result.
    const NSURL localURL = localDestinationURLForSourceMediaItem(*item, fileURL);

    ValueDictionary properties;
    properties[KZMediaItemPropertyMediaType] = Value(static_cast<long long>(item->mediaType()));
    properties[KZMediaItemPropertyAssetURL] = Value(localURL);
    auto destination = destinationDevice();
    properties[KZMediaItemPropertyDeviceID] = Value(destination ? destination->identifier() : std::string(KZLocalDeviceIdentifier));
    properties[KZMediaItemPropertyLocalFileLocation] = Value(static_cast<long long>(KZMediaLocalFileLocationAppSandboxDownloads));
    properties[KZMediaItemPropertyLocalFileOrigin] =
        Value(static_cast<long long>(localOriginForSourceMediaItem(*item, static_cast<unsigned>(resolvedSourceDeviceType()))));
    if (persistentId && !persistentId->empty()) properties[KZMediaItemPropertyPersistentID] = Value(*persistentId);
    if (globalId && !globalId->empty()) properties[KZMediaItemPropertyGlobalPersistentID] = Value(*globalId);
    if (auto title = item->title(); title && !title->empty()) properties[KZMediaItemPropertyTitle] = Value(*title);
    if (auto source = item->mediaSource(); source && !source->empty()) properties[KZMediaItemPropertyMediaSource] = Value(*source);

    NSURL artwork = item->artworkURL();
    bool fetchArtworkLater = false;
    if (!artwork.absoluteString().empty()) {
        bool found = false;
        NSURL saved;
        NSErrorPtr failure;
        // Waits for the artwork answer, which is what keeps the by-reference captures of found,
        // saved and failure valid. The callback signals last, after the results are stored;
        // without the signal the wait would not end.
        KZExecuteBlockAndWaitForSemaphore([&](const KZDispatchSemaphorePtr& semaphore) {
            KZArtworkManager::sharedManager()->saveImageOfDownloadedItemWithArtworkURL(
                artwork, true, [&, semaphore](bool wasFound, const NSURL& url, const NSErrorPtr& error) {
                    found = wasFound;
                    saved = url;
                    failure = error;
                    semaphore->signal();
                });
        });
        if (failure) {
            artwork = NSURL();
        } else if (found && !saved.absoluteString().empty()) {
            artwork = saved;
        } else {
            const std::string scheme = lowercasedScheme(artwork);
            // Reached when the image was neither found nor failed. The original address is kept
            // for now, and only these schemes are marked for fetching once the item is saved.
            fetchArtworkLater = scheme == "http" || scheme == "https" || scheme == "pchub" || scheme == "cloud";
        }
    }
    const NSURL sbxArtwork = NSURL::URLWithString("sbx://" + localURL.host() + percentEscapedPath(localURL.path()));
    properties[KZMediaItemPropertyArtworkURL] = Value(artwork.absoluteString().empty() ? sbxArtwork : artwork);

    for (const char* key : {KZMediaItemPropertyDescription, KZMediaItemPropertyPlaybackDuration}) {
        if (Value value = item->valueForProperty(key)) properties[key] = value;
    }
    if (Value released = item->valueForProperty(KZMediaItemPropertyReleaseDate)) {
        // With no release date on the source item, the day it entered its library stands in.
        properties[KZMediaItemPropertyReleaseDate] = released;
    } else if (Value inserted = item->valueForProperty(KZMediaItemPropertyLibraryInsertionDate)) {
        properties[KZMediaItemPropertyReleaseDate] = inserted;
    }
    if (resolvedSourceDeviceType() & KZDeviceType_Cloud) properties[KZMediaItemPropertyPlayCount] = Value(1);
    KZMediaItem::insertPlaybackPipelinePropertiesFromMediaItem(*item, properties);
    // After the pipeline properties on purpose: these assignments overwrite the source item's
    // formats, as the delivered file may differ from the original.
    if (downloadInfo_) {
        properties[KZMediaItemPropertyContainerFileType] = Value(downloadInfo_->deliveredContainerFileType());
        properties[KZMediaItemPropertyVideoCodecs] = Value(downloadInfo_->deliveredVideoCodec());
        properties[KZMediaItemPropertyAudioCodecs] = Value(downloadInfo_->deliveredAudioCodec());
    }
    const std::string lastComponent = std::filesystem::path(localURL.path()).filename().string();
    const std::string extension = std::filesystem::path(lastComponent).extension().string();
    // Keeps the source's file name but makes its extension match the delivered file: "clip.mkv"
    // delivered as .mp4 becomes "clip.mp4". The comparison is case-sensitive. Without a source
    // name or a delivered extension, the local file's name is used.
    if (!assetName.empty() && !extension.empty()) {
        const bool hasIt = assetName.size() >= extension.size() &&
                           assetName.compare(assetName.size() - extension.size(), extension.size(), extension) == 0;
        properties[KZMediaItemPropertyAssetFileName] =
            Value(hasIt ? assetName : std::filesystem::path(assetName).replace_extension(extension).string());
    } else {
        properties[KZMediaItemPropertyAssetFileName] = Value(lastComponent);
    }
    if (downloadSize != 0) {
        properties[KZMediaItemPropertyAssetFileSize] = Value(static_cast<unsigned long long>(downloadSize));
    } else if (itemSize != 0) {
        properties[KZMediaItemPropertyAssetFileSize] = Value(static_cast<unsigned long long>(itemSize));
    }
    if (!library) return;
    std::weak_ptr<KZDownloadTransfer> weakSelf = selfDownload();
    // The block holds the library strongly and the transfer weakly, so the new item is saved even
    // if the transfer is gone by then. Artwork is fetched only after a successful save.
    library->insertItemWithProperties(properties, [weakSelf, library, fetchArtworkLater, sbxArtwork](const KZMediaItemPtr& made,
                                                                                                      const NSErrorPtr&) {
        if (!made) return;
        if (auto transfer = weakSelf.lock()) transfer->createdMediaItem_ = made;
        library->saveWithCompletion([made, fetchArtworkLater, sbxArtwork](const NSErrorPtr& error) {
            if (error || !fetchArtworkLater) return;
            KZDeviceMediaTransferManager::sharedManager()->downloadArtworkForMediaItem(made, KZMediaItemPropertyArtworkURL, sbxArtwork);
        });
    });
}

// Either object may not exist yet. A download still being requested is paused by
// startDownloadFromBegining when it arrives.
void KZDownloadTransfer::doPause() {
    if (download_) download_->pause();
    if (preparator_) preparator_->pause();
}

void KZDownloadTransfer::doResumeFromPausedState() {
    retryCountRemainingForConnectionFailure_ = kRetriesForConnectionFailure;
    // The download failed during the pause, or was waiting for a new address when the pause came.
    // It cannot simply resume, so it takes the same path as an automatic retry, with the full
    // count again.
    if (download_ && download_->state() == KZDownloadStateFailed) {
        resolveDownloadURLAndResumeDownload();
    } else if (download_) {
        download_->resume();
    }
    if (preparator_) preparator_->resume();
}

void KZDownloadTransfer::doCancel() {
    if (download_) download_->cancel();
    if (preparator_) preparator_->cancel();
    if (download_) stopSessionForURL(download_->downloadURL().absoluteString());
}

// Removing the observers also frees their blocks, which hold the download and the preparator
// strongly; resetting the members alone would not let go of either.
void KZDownloadTransfer::releaseResources() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    download_.reset();
    preparator_.reset();
}

// Saves what a later attempt can use, then reports the failure. That order matters:
// retryProperties and the shared records must be filled before anyone reacts to the report. Lack
// of space is considered only for the download component, so a preparation error never counts as
// such.
void KZDownloadTransfer::transferFailedWithError(const NSErrorPtr& error, int component) {
    const bool noSpace = component == KZDeviceMediaTransferComponentDownload && downloadErrorMeansNoSpace(error);
    if (download_ && download_->state() == KZDownloadStateFailed) {
        // Only a connection failure leaves data for retryProperties. After other errors a retry
        // gets no record from this attempt.
        if (isDownloadInErrorStateDueConnectionFailure(*download_)) failedDownloadResumeData_ = download_->resumeData();
        // The alert for lack of space offers no retry: the item's next download takes the record.
        const std::string key = sourceItemKey(sourceMediaItem());
        if (noSpace && !key.empty()) {
            if (NSData record = download_->resumeData(); !record.empty()) recordsOfDownloadsOutOfSpace()[key] = std::move(record);
        }
    }
    const int reason = noSpace ? KZDeviceMediaTransferFailReasonNoSpace : KZDeviceMediaTransferFailReasonComponentFailure;
    transferFailedWithErrorComponentReason(error, component, reason);
}

// Hands the partial download to the next transfer through its properties, where doStart takes it
// out again. Without such data the retry gets just the original properties.
ValueDictionary KZDownloadTransfer::retryProperties() const {
    ValueDictionary properties = additionalProperties();
    if (!failedDownloadResumeData_.empty()) properties[KZDeviceDownloadPropertyResumeData] = Value(failedDownloadResumeData_);
    return properties;
}

void KZDownloadTransfer::downloadResumeDataUpdated(KZDownload&) {
    std::weak_ptr<KZDownloadTransfer> weakSelf = selfDownload();
    // The update is passed on from the main queue, whichever thread the delegate call arrives on,
    // and is dropped if the transfer is gone by then.
    DispatchQueue::main()->async([weakSelf] {
        if (auto transfer = weakSelf.lock()) transfer->resumeDataUpdated();
    });
}

std::optional<NSData> KZDownloadTransfer::fetchResumeData() const {
    ValueDictionary record;
    // A live download knows more than the data restored earlier, so it takes precedence. Before
    // any download exists, the restored data is archived again and is not lost if the transfer is
    // stored a second time.
    NSData data = download_ ? download_->resumeData() : downloadResumeData_;
    // With no data the record holds only a false flag; restoring it leaves downloadResumeData_
    // empty, and doStart then has no restored data to continue from.
    record[kDownloadStartedKey] = Value(!data.empty());
    if (!data.empty()) record[kDownloadResumeDataKey] = Value(std::move(data));
    NSData archive = NSKeyedArchiver::archivedDataWithRootObject(Value(record));
    if (archive.empty()) return std::nullopt;
    return archive;
}

bool KZDownloadTransfer::restoreFromResumeData(const NSData& data) {
    KZDeviceMediaTransfer::restoreFromResumeData(data);
    const Value record = NSKeyedUnarchiver::unarchiveObjectWithData(data);
    // Both the flag and real data are required, else the member stays as it was. This has to
    // happen before doStart, which reads the member to choose its starting point.
    if (record[kDownloadStartedKey].boolValue() && record[kDownloadResumeDataKey].isData()) {
        downloadResumeData_ = *record[kDownloadResumeDataKey].asData();
    }
    return true;
}
