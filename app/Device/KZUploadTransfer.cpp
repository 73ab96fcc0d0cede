/*
 * Sends one media item to a destination device, transcoding camera-roll items first, and keeps a
 * record from which the transfer can be taken up again. Control runs from doStart() through an
 * optional transcode to doUpload(), which starts at the beginning or, with resume data, first asks
 * for an offset; both ways meet in requestUpload() and takeUpload(). The file override, the
 * content type override and the resume data connect the stages: transcoding, a restore or a
 * refused chunk sets them, and the upload properties and the saved record are built from them.
 * Callbacks hold the transfer weakly, so one that arrives after its end of life does nothing.
 */
#include "app/Device/KZUploadTransfer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/ArtworkSupport/KZArtworkFileConfinement.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/TranscodingManager/AVAssetExportSession+Utils.h"
#include "app/TranscodingManager/KZTranscodingManager.h"
#include "app/UploadManager/KZZozOzivaz.h"
#include "platform/avfoundation/av_asset_export_session.h"
#include "platform/foundation/ns_keyed_archiver.h"
#include "platform/foundation/ns_notification_center.h"

namespace {
const char* const kFileToUploadKey = "ResumeDataDictionaryKeyFileToUpload";

std::string uploadLowercased(std::string text) {
    // The parameter is unsigned because std::tolower is undefined for negative values other than
    // EOF, which a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}
}  // namespace

KZUploadTransfer::KZUploadTransfer(std::shared_ptr<KZMediaItem> sourceMediaItem, KZDevicePtr sourceDevice,
                                   KZDevicePtr destinationDevice, int uploadVideoQuality)
    : KZUploadingTransfer(KZDeviceMediaTransferTypeUpload, std::move(sourceMediaItem), std::move(sourceDevice),
                            std::move(destinationDevice)),
      uploadVideoQuality_(uploadVideoQuality) {}

std::shared_ptr<KZUploadTransfer> KZUploadTransfer::initWithSourceItem(const std::shared_ptr<KZMediaItem>& item,
                                                                       const KZDevicePtr& destinationDevice,
                                                                       const ValueDictionary& additionalProperties) {
    int quality;
    auto forced = additionalProperties.find(KZUploadTransferAdditionalPropertyForcedTranscodeQualityKey);
    // A forced quality counts only as a number; a string under the same key is ignored and the
    // setting for camera videos applies. A forced 5, for example, puts the 1280x720 preset first.
    if (forced != additionalProperties.end() && forced->second.isNumber()) {
        quality = static_cast<int>(forced->second.integerValue());
    } else {
        quality = KZApplicationSettings::sharedInstance()->uploadQualityForCameraVideos();
    }
    // The setup calls below run after make_shared, because no shared or weak pointer to the
    // transfer can be had inside its constructor.
    auto transfer = std::make_shared<KZUploadTransfer>(item, item ? item->device() : nullptr, destinationDevice, quality);
    transfer->setAdditionalProperties(additionalProperties);
    transfer->initialiseFromManager();
    transfer->postInitialState();
    return transfer;
}

KZUploadTransfer::~KZUploadTransfer() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

// Returns presets in order of preference, the best match first. Apart from -1, which gives an
// empty list, each quality lists the same seven presets in a different order. Quality 4 and
// unknown values use the default order, which begins with 640x480.
std::vector<std::string> KZUploadTransfer::transcodePresetsForVideoQuality(int quality) {
    const std::string low = AVAssetExportPresetLowQuality, medium = AVAssetExportPresetMediumQuality,
                      highest = AVAssetExportPresetHighestQuality, vga = AVAssetExportPreset640x480,
                      qhd = AVAssetExportPreset960x540, hd = AVAssetExportPreset1280x720, fullHD = AVAssetExportPreset1920x1080;
    switch (quality) {
    case -1: return {};
    case 0:
    case 1:
    case 2: return {low, medium, vga, qhd, hd, fullHD, highest};
    case 3: return {medium, low, vga, qhd, hd, fullHD, highest};
    case 5: return {hd, qhd, vga, fullHD, highest, medium, low};
    case 6: return {fullHD, highest, hd, qhd, vga, medium, low};
    default: return {vga, qhd, medium, low, hd, fullHD, highest};
    }
}

// Looks at the kind of item, not at whether a transcoded copy already exists; doStart() combines
// the two questions. A missing item needs no transcode.
bool KZUploadTransfer::mediaItemNeedsTranscode() const {
    auto item = resolvedSourceMediaItem();
    return item && KZMediaItem::isCameraRollItem(*item);
}

bool KZUploadTransfer::hasFileToUploadOverride() const {
    std::error_code error;
    // With the error code, a path that cannot be checked counts as absent instead of throwing.
    return fileToUploadOverride_ && std::filesystem::exists(fileToUploadOverride_->path(), error);
}

bool KZUploadTransfer::uploadClassIsPausable() const {
    // A simple upload cannot pause; the chunked one (and a restored record without a class) can.
    return uploadClass_ != "KZUpload";
}

std::uint64_t KZUploadTransfer::localStorageUsed() const {
    // The transcoded copy of a camera-roll item is what it writes here; before one exists, what it was told.
    auto item = sourceMediaItem();
    if (!item || !KZMediaItem::isCameraRollItem(*item) || !fileToUploadOverride_) return KZDeviceMediaTransfer::localStorageUsed();
    std::error_code error;
    const auto size = std::filesystem::file_size(fileToUploadOverride_->path(), error);
    // A file that is missing or cannot be read counts as 0 bytes.
    return error ? 0 : static_cast<std::uint64_t>(size);
}

bool KZUploadTransfer::localStorageUsageFinal() const {
    // An upload is asked for after transcoding has completed or where none is needed, so from then
    // on the size of the file no longer changes.
    return upload_ != nullptr || KZDeviceMediaTransfer::localStorageUsageFinal();
}

std::uint64_t KZUploadTransfer::networkTrafficLengthExpectedToStream() const {
    return upload_ ? upload_->bytesTotal() : 0;
}


double KZUploadTransfer::activeNetworkTrafficDuration() const {
    return upload_ ? upload_->activeUploadDuration() : 0;
}

double KZUploadTransfer::passiveNetworkTrafficDuration() const {
    return upload_ ? upload_->passiveUploadDuration() : 0;
}

void KZUploadTransfer::doStart() {
    const bool needsTranscode = mediaItemNeedsTranscode();
    // Set even if a copy from an earlier run is reused below, because that copy belongs to this
    // transfer too and has to go with it.
    if (needsTranscode) shouldDeleteUploadedFile_ = true;
    auto item = resolvedSourceMediaItem();
    if (needsTranscode && !hasFileToUploadOverride()) {
        startTranscode(item->assetURL());
        return;
    }
    // Here the override names the item's local file rather than a copy made by this transfer, and
    // this path does not set the delete flag for it. The scheme is lowercased because URL schemes
    // are case-insensitive.
    if (item && uploadLowercased(item->assetURL().scheme()) == "sbs") fileToUploadOverride_ = sbsLocalURL(item->assetURL());
    doUpload();
}

void KZUploadTransfer::startTranscode(const NSURL& sourceURL) {
    const NSURL folder = userCachesDirectoryURL();
    std::error_code error;
    std::filesystem::create_directories(folder.path(), error);
    // MPEG-4 where the system exports it, else a QuickTime movie.
    const bool mpeg4 = canExportToContainerType(KZContainerFileTypeMP4);
    // The new UUID gives each run its own file, so a restart after a pause does not write onto the
    // remains of the cancelled export. The extension has to match the file type passed below.
    fileToUploadOverride_ = folder.URLByAppendingPathComponent(KZUniqueIdentifier::generateUUID() + (mpeg4 ? ".mp4" : ".mov"));
    auto& center = NSNotificationCenter::defaultCenter();
    // Removal goes by the observed object, so the old operation's observers must be removed while
    // transcode_ still points to it.
    if (transcode_) center.removeObserver(this, "", Value(transcode_));
    transcode_ = KZTranscodingManager::sharedManager().startTranscodingWithSourcePath(
        sourceURL, *fileToUploadOverride_, transcodePresetsForVideoQuality(uploadVideoQuality_),
        mpeg4 ? AVFileTypeMPEG4 : AVFileTypeQuickTimeMovie, 0, 0, true);
    if (!transcode_) return;
    std::weak_ptr<KZUploadTransfer> weakSelf = selfUpload();
    // The observers compare this copy with transcode_, so a late notification from an operation
    // that was since replaced is ignored.
    const auto operation = transcode_;
    center.addObserver(
        this, KZTranscodingProgressDidChangeNotification, Value(operation),
        [weakSelf, operation](const NSNotification&) {
            auto transfer = weakSelf.lock();
            if (transfer && transfer->transcode_ == operation) transfer->transcodeUploadProgresUpdate();
        },
        DispatchQueue::main());
    center.addObserver(
        this, KZTranscodingStatusDidChangeNotification, Value(operation),
        [weakSelf, operation](const NSNotification&) {
            auto transfer = weakSelf.lock();
            if (transfer && transfer->transcode_ == operation) transfer->transcodeStatusChanged();
        },
        DispatchQueue::main());
}

void KZUploadTransfer::transcodeStatusChanged() {
    const int status = transcode_->status();
    // Only completion and failure are acted on. A cancelled export falls through, which lets
    // doPause() cancel it without failing the transfer.
    if (status == AVAssetExportSessionStatusCompleted) {
        NSNotificationCenter::defaultCenter().removeObserver(this, "", Value(transcode_));
        // Taken from the operation because the container can be MPEG-4 or QuickTime, depending on
        // what the system exports.
        contentTypeOverride_ = transcode_->outputMimeType();
        doUpload();
    } else if (status == AVAssetExportSessionStatusFailed) {
        // The partial file and the observers are gone before the failure is reported, so code
        // reacting to it no longer finds a file override that points to a broken copy.
        deleteTemporaryUploadFile();
        NSNotificationCenter::defaultCenter().removeObserver(this, "", Value(transcode_));
        transferFailedWithError(transcode_->error(), KZDeviceMediaTransferComponentTranscoding);
    }
}

void KZUploadTransfer::doUpload() {
    // Set before the offset is known, so a resume during the question does not ask for a second
    // upload.
    uploadRequestPending_ = true;
    if (!uploadResumeData_) {
        startUploadFromBegining();
        return;
    }
    std::weak_ptr<KZUploadTransfer> weakSelf = selfUpload();
    auto answer = [weakSelf](std::uint64_t offset, NSErrorPtr error) {
        // The transfer's state is touched on the main queue, whichever queue the answer comes on.
        // The transfer may have ended in the meantime, hence the check inside.
        DispatchQueue::main()->async([weakSelf, offset, error] {
            auto transfer = weakSelf.lock();
            if (!transfer || transfer->hasEnded()) return;
            // An error or an offset of 0 means there is nothing to continue from. An offset of
            // 5000, by contrast, is passed on together with the resume data.
            if (!error && offset != 0) {
                transfer->startUploadFromOffset(offset);
            } else {
                transfer->startUploadFromBegining();
            }
        });
    };
    askUploadResumeOffset(answer);
}

ValueDictionary KZUploadTransfer::uploadProperties() const {
    ValueDictionary properties;
    for (const auto& [key, value] : additionalProperties()) {
        // Entries without a value are left out. The entries computed below are written afterwards
        // and so win over additional properties with the same key.
        if (value) properties[key] = value;
    }
    if (fileToUploadOverride_) properties[KZDeviceUploadPropertyFilePathOverride] = Value(fileToUploadOverride_->path());
    if (contentTypeOverride_) properties[KZDeviceUploadPropertyContentType] = Value(*contentTypeOverride_);
    // The cloud item's identifier is added for a re-upload whose source is a combined item with a
    // cloud part; in other cases the key stays absent.
    if (purpose() == KZDeviceMediaTransferPurposeReupload) {
        if (auto combined = std::dynamic_pointer_cast<KZMediaItemVirtual>(sourceMediaItem())) {
            if (auto cloud = combined->cloudMediaItem()) properties[KZDeviceUploadPropertyReuploadOverwriteID] = cloud->persistentId();
        }
    }
    return properties;
}

void KZUploadTransfer::startUploadFromBegining() {
    requestUpload(uploadProperties());
}

void KZUploadTransfer::startUploadFromOffset(std::uint64_t offset) {
    // Built from the same properties as a fresh start, so a continued upload uses the same file
    // and content type overrides.
    ValueDictionary properties = uploadProperties();
    properties[KZDeviceUploadPropertyStartOffset] = Value(static_cast<long long>(offset));
    properties[KZDeviceUploadPropertyResumeData] = uploadResumeData_;
    requestUpload(std::move(properties));
}

void KZUploadTransfer::requestUpload(ValueDictionary properties) {
    // Set here as well, since doResumeFromPausedState() can arrive without passing through
    // doUpload(). The second callback below clears it.
    uploadRequestPending_ = true;
    std::weak_ptr<KZUploadTransfer> weakSelf = selfUpload();
    requestDestinationUpload(
        nullptr, properties,
        [weakSelf](const std::shared_ptr<KZUploadProtocol>& upload) {
            if (auto transfer = weakSelf.lock()) transfer->takeUpload(upload);
        },
        [weakSelf] {
            if (auto transfer = weakSelf.lock()) transfer->uploadRequestPending_ = false;
        });
}

void KZUploadTransfer::takeUpload(const std::shared_ptr<KZUploadProtocol>& upload) {
    keepUpload(upload);
    // Observers are attached before the upload is queued, so that its first changes are not
    // missed.
    observeUpload();
    upload->queue();
    // The transfer may have been paused while the upload was being prepared; doPause() had no
    // upload to act on then, so the pause is made up for here.
    if (state() == KZDeviceMediaTransferStatePaused) upload->pause();
}

// With transcoding, the export counts for 20 percent and the upload for 80. An export at 0.5 gives
// 0.1; once it is complete, an upload at 0.5 gives 0.4 + 0.2 = 0.6. A reused copy has no running
// operation and counts as the full 0.2. Without transcoding, the upload's progress is taken as it
// is.
void KZUploadTransfer::transcodeUploadProgresUpdate() {
    const double uploaded = upload_ ? upload_->progress() : 0.0;
    const bool needsTranscode = mediaItemNeedsTranscode();
    double transcoded = 0;
    if (transcode_) {
        transcoded = transcode_->progress() * 0.2;
    } else if (needsTranscode) {
        transcoded = 0.2;
    }
    setActualProgressValue(transcode_ || needsTranscode ? uploaded * 0.8 + transcoded : uploaded);
}

void KZUploadTransfer::doPause() {
    if (transcode_ && transcode_->status() != AVAssetExportSessionStatusCompleted) {
        // An export is cancelled rather than paused, so resuming transcodes from the start again.
        transcode_->cancel();
    } else if (upload_) {
        if (uploadClassIsPausable()) {
            upload_->pause();
        } else {
            // An upload that cannot pause is cancelled too; doResumeFromPausedState() then asks
            // for a new one from the beginning.
            upload_->cancel();
        }
    }
}

void KZUploadTransfer::doResumeFromPausedState() {
    // An export cancelled by doPause() is not in the completed state and therefore lands here.
    if (transcode_ && transcode_->status() != AVAssetExportSessionStatusCompleted) {
        startTranscode(resolvedSourceMediaItem()->assetURL());
        return;
    }
    // The upload asked for is still on its way: it runs when it arrives, as the transfer is no longer paused.
    if (uploadRequestPending_) return;
    // A pausable upload goes on where it stood. With no upload but a restored record, doUpload()
    // asks for the offset first. What remains, such as a cancelled simple upload, starts from the
    // beginning.
    if (upload_ && uploadClassIsPausable()) {
        upload_->resume();
    } else if (!upload_ && uploadResumeData_) {
        doUpload();
    } else {
        startUploadFromBegining();
    }
}

void KZUploadTransfer::doCancel() {
    if (upload_) upload_->cancel();
    if (transcode_) transcode_->cancel();
    // Comes last, so that the upload and the export have been told to stop before their file is
    // removed.
    deleteTemporaryUploadFile();
}

// Lets go of the observers and operations but leaves the temporary file in place; deleting it is
// up to the cancel and failure paths.
void KZUploadTransfer::releaseResources() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    upload_.reset();
    transcode_.reset();
}

void KZUploadTransfer::deleteTemporaryUploadFile() {
    // Without the flag, the override may name a file this transfer did not create, such as an
    // item's own local file, and nothing is removed or forgotten.
    if (!shouldDeleteUploadedFile_ || !fileToUploadOverride_) return;
    // Only this transfer's own file in the user-caches folder is ever removed.
    const std::string path = fileToUploadOverride_->path();
    // The path can come from a restored record, so the flag alone does not decide; the location is
    // checked as well.
    if (KZPathLiesInFolder(path, sandboxLibraryUserCachesDirectoryURL().path())) {
        std::error_code error;
        std::filesystem::remove(path, error);
    }
    // Forgotten even if the removal failed or was skipped, so a later start of a camera-roll item
    // transcodes anew.
    fileToUploadOverride_.reset();
}

void KZUploadTransfer::uploadResumeDataUpdated(KZUploadProtocol& upload) {
    // Read at once, because the reference to the upload need not outlive this call, while the
    // block below may run later.
    Value record = upload.resumeData();
    if (DispatchQueue::isMainThread()) {
        runningUploadRecord_ = std::move(record);
        resumeDataUpdated();
        return;
    }
    std::weak_ptr<KZUploadTransfer> weakSelf = selfUpload();
    DispatchQueue::main()->async([weakSelf, record] {
        auto transfer = weakSelf.lock();
        if (!transfer) return;
        transfer->runningUploadRecord_ = record;
        transfer->resumeDataUpdated();
    });
}

bool KZUploadTransfer::goesOnAfterFailedUpload(KZUploadProtocol& upload) {
    // A receiver that no longer knows the upload (relaunched, its kept uploads gone) refuses its chunks
    // with 400. Asked for the upload's status, as after a relaunch of this program, it gives the offset
    // it holds or refuses that too, and the upload starts anew; once per transfer, with no alert.
    auto* chunked = dynamic_cast<KZZozOzivaz*>(&upload);
    // Each condition must hold: a chunked upload, no earlier retry, a record to ask with, status
    // 400, and the chunk phase. Otherwise false tells the caller that the failure was not dealt
    // with here.
    if (!chunked || askedAfterRefusedChunk_ || !runningUploadRecord_ || upload.responseStatusCode() != 400 ||
        chunked->uploadPhase() != KZCloudUploadPhase_ChunkUploads)
        return false;
    // Set before the new attempt, so a second refusal is treated as an ordinary failure instead of
    // looping.
    askedAfterRefusedChunk_ = true;
    // The observers are found through the upload object, so they are removed before the pointer is
    // reset.
    NSNotificationCenter::defaultCenter().removeObserver(this, "", Value(upload_));
    upload_.reset();
    // Turning the running record into resume data makes doUpload() ask for the offset instead of
    // starting at the beginning.
    uploadResumeData_ = runningUploadRecord_;
    doUpload();
    return true;
}

std::optional<NSData> KZUploadTransfer::fetchResumeData() const {
    ValueDictionary record;
    if (upload_) {
        if (Value data = upload_->resumeData()) record[kUploadResumeDataKey] = data;
        // The class is recorded even if the upload has no resume data yet, since
        // uploadClassIsPausable() depends on it.
        record[kUploadClassNameKey] = Value(uploadClass_);
    } else if (uploadResumeData_) {
        // Not started again since the restore: what was restored still holds.
        record[kUploadResumeDataKey] = uploadResumeData_;
        record[kUploadClassNameKey] = Value(uploadClass_);
    }
    // Saving the file and its content type lets a restored transfer send the finished copy without
    // transcoding again.
    if (fileToUploadOverride_) record[kFileToUploadKey] = Value(*fileToUploadOverride_);
    if (contentTypeOverride_) record[kContentTypeOverrideKey] = Value(*contentTypeOverride_);
    NSData data = NSKeyedArchiver::archivedDataWithRootObject(Value(record));
    if (data.empty()) return std::nullopt;
    return data;
}

bool KZUploadTransfer::restoreFromResumeData(const NSData& data) {
    KZDeviceMediaTransfer::restoreFromResumeData(data);
    const Value record = NSKeyedUnarchiver::unarchiveObjectWithData(data);
    // A record that is not a dictionary, or whose upload part is not accepted, is refused before
    // the file override is touched.
    if (!record.isDictionary() || !restoreUploadRecord(record)) return false;
    // Existence is not checked here. doStart() does that through hasFileToUploadOverride() and
    // transcodes again if the copy of a camera-roll item has gone.
    if (const NSURL* file = record[kFileToUploadKey].asURL()) fileToUploadOverride_ = *file;
    return true;
}
