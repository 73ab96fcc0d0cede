/*
 * Runs one media conversion through the platform's export session and reports it through the
 * caller's blocks. startConversion and cancelConversion only queue work on commandQueue_, where
 * start checks the container type and disk space, builds the session and runs the preparation
 * block. From there the session's status observer, its completion handler and a repeating progress
 * timer all post back to the same queue. Observer and handler can both report the same end, so
 * exportDone_ marks the first outcome and later ones are ignored. A converter serves one start,
 * and exportStarted_ stays set after it.
 */
#include "app/TranscodingManager/KZAVAssetExportSessionConverter.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/ApplicationSupport/KZDeviceStorageManager.h"
#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/Categories/NSError+KZ.h"
#include "app/TranscodingManager/AVAssetExportSession+Utils.h"
#include "platform/foundation/ns_log.h"

namespace {

const char* const exportConverterStartName =
    "startConversionWithPreparationBlock:statusChangeBlock:progressChangeBlock:postprocessingBlock:completionBlock:";

std::string exportConverterQueueSuffix(const void* converter) {
    char address[32];
    std::snprintf(address, sizeof address, "%p", converter);
    return std::string("KZAssetConverter-") + "ACONV" + address;
}

}  // namespace

KZAVAssetExportSessionConverter::KZAVAssetExportSessionConverter(
    KZAssetConverterPurpose purpose, const NSURL& sourceURL, bool includeVideo, bool includeAudio,
    const NSURL& outputURL, int outputContainerType, std::vector<std::string> exportPresets, double maxDuration,
    std::int64_t maxFileSize, bool optimizeForNetworkUse)
    : KZAssetConverter(purpose, sourceURL, includeVideo, includeAudio, outputURL, outputContainerType),
      exportPresets_(std::move(exportPresets)),
      maxDuration_(maxDuration),
      maxFileSize_(maxFileSize),
      optimizeForNetworkUse_(optimizeForNetworkUse),
      commandQueue_(DispatchQueue::create(KZDispatchQueueNameWithSuffix(exportConverterQueueSuffix(this)))) {}

KZAVAssetExportSessionConverter::~KZAVAssetExportSessionConverter() {
    // The session can outlive the converter through other owners, so its observer is taken off
    // here.
    if (exportSession_) exportSession_->setStatusObserver(nullptr);
}

bool KZAVAssetExportSessionConverter::canConvertToContainerType(int containerType) {
    return canExportToContainerType(containerType);
}

bool KZAVAssetExportSessionConverter::canConvertToContainerType(int containerType, const NSURL* sourceURL) {
    if (!canExportToContainerType(containerType)) return false;
    if (!sourceURL || sourceURL->absoluteString().empty()) return true;
    auto asset = AVURLAsset::URLAssetWithURL(*sourceURL);
    NSErrorPtr error;
    // Called for its side effect: asking for the tracks makes the asset load them, so the status
    // below has something to report.
    asset->tracks();
    // An asset whose tracks did not load counts as convertible; only loaded tracks without audio
    // and video give false.
    if (asset->statusOfValueForKey("tracks", &error) != AVKeyValueStatusLoaded) return true;
    return !asset->tracksWithMediaType(AVMediaTypeVideo).empty() || !asset->tracksWithMediaType(AVMediaTypeAudio).empty();
}

void KZAVAssetExportSessionConverter::calcStorageRequirements() {
    auto asset = AVURLAsset::URLAssetWithURL(sourceURL());
    const double duration = CMTimeGetSeconds(asset->duration());
    // An unknown duration may come as NaN or infinity. Both estimates are then 0, so start's disk
    // space check lets the conversion go on.
    if (!std::isfinite(duration) || duration <= 0) {
        updateEstimatedOutputFileSize(0, 0);
        return;
    }
    const std::uint64_t estimate = estimatedSizeInBytesAfterTranscodeForDuration(duration);
    const std::uint64_t available = KZDeviceStorageManager::spaceAvailableForStorage();
    // The second value is the shortfall. The comparison comes first because the unsigned
    // subtraction would wrap: 37,500,000 needed and 30,000,000 free gives 7,500,000, the other way
    // round 0.
    updateEstimatedOutputFileSize(estimate, estimate > available ? estimate - available : 0);
}

void KZAVAssetExportSessionConverter::startConversion(KZAssetConversionBlocks blocks) {
    auto converter = std::static_pointer_cast<KZAVAssetExportSessionConverter>(self());
    // The task holds a strong reference, so the converter lives until start has run even when the
    // caller lets go.
    commandQueue_->async([converter, blocks = std::move(blocks)]() mutable { converter->start(std::move(blocks)); });
}

void KZAVAssetExportSessionConverter::start(KZAssetConversionBlocks blocks) {
    if (exportStarted_) {
        // A converter runs once; a second start leaves the running conversion alone.
        auto error = errorWithKZCode(KZAssetConverterErrorUnexpectedCall,
                                     std::string("Unexpected call to: ") + exportConverterStartName);
        NSLog("KZAVAssetExportSessionConverter: second start refused (%ld, %s)", error->code(),
              error->localizedDescription().c_str());
        // None of the refused call's blocks run, its completion block included.
        return;
    }
    // A cancel came before the start. At that time cancel() had no blocks to call, so the
    // completion block is run here.
    if (cancellationRequested_) {
        if (blocks.completion) blocks.completion(self());
        return;
    }
    // Set before the checks, so a start that fails below also uses up the converter's one run.
    exportStarted_ = true;
    exportDone_ = false;
    auto fileType = AVOutputFileTypeFromKZContainerFileType(outputContainerType());
    if (!fileType) {
        const auto name = KZContainerFileTypeDescription(outputContainerType()).value_or(std::to_string(outputContainerType()));
        return failStart(errorWithKZCode(KZAssetConverterErrorContainerType,
                                         "Cannot use output container type " + name + " with AVAssetExportSession"),
                         blocks);
    }
    calcStorageRequirements();
    if (estimatedMissingDiskSpace() != 0)
        return failStart(errorWithKZCode(KZAssetConverterErrorInsufficientDiskSpace, "Insufficient disk space"), blocks);
    auto session = exportSessionWithSourcePath(sourceURL(), outputURL(), exportPresets_, *fileType, maxDuration_,
                                               maxFileSize_, optimizeForNetworkUse_);
    if (!session)
        return failStart(errorWithKZCode(KZAssetConverterErrorFailed, "Failed to initialize AVAssetExportSession"), blocks);
    if (blocks.preparation) {
        ValueDictionary parameters;
        // The session's own estimate goes first, then the one from the duration; if both are 0 the
        // key is left out.
        std::int64_t estimate = session->estimatedOutputFileLength();
        if (estimate == 0) estimate = static_cast<std::int64_t>(estimatedOutputFileSize());
        if (estimate != 0) parameters[KZAssetConverterOutputParameterEstimatedOutputFileSize] = Value(estimate);
        parameters[KZAssetConverterOutputParameterChosenPresetAV] = Value(session->presetName());
        updateOutputParameters(parameters);
        NSErrorPtr error;
        const bool proceed = blocks.preparation(self(), &error);
        if (!proceed && !error) error = errorWithKZCode(KZAssetConverterErrorFailed, "Conversion stopped by preparation block");
        // An error set by the block stops the conversion even if it returned true.
        if (error) return failStart(error, blocks);
    }
    // Comes after the last failStart, since the matching removeObject is in the completion
    // handler, which runs only once an export was started.
    sharedLifeSupportRoot()->addObject(self());
    blocks_ = std::move(blocks);
    blocks_.preparation = nullptr;
    exportSession_ = session;
    observingExportSession_ = true;
    auto converter = std::static_pointer_cast<KZAVAssetExportSessionConverter>(self());
    // The converter owns the session and the session its observer, so strong references here would
    // form a cycle.
    std::weak_ptr<KZAVAssetExportSessionConverter> weakConverter = converter;
    std::weak_ptr<AVAssetExportSession> weakSession = session;
    session->setStatusObserver([weakConverter, weakSession](AVAssetExportSessionStatus) {
        auto observed = weakSession.lock();
        auto target = weakConverter.lock();
        if (!observed || !target) return;
        const auto status = observed->status();
        const auto error = observed->error();
        target->commandQueue_->async([target, observed, status, error] {
            // The task may run after releaseExportSession; such a late report is dropped.
            if (target->exportSession_ == observed && target->observingExportSession_)
                target->processExportSessionStatusChange(status, error);
        });
    });
    scheduleProgressUpdate();
    // Holds the converter and the session until the export ends. If the observer already delivered
    // the final status, exportDone_ turns the status call below into a no-op and only the release
    // is left.
    session->exportAsynchronouslyWithCompletionHandler([converter, session] {
        const auto status = session->status();
        const auto error = session->error();
        converter->commandQueue_->async([converter, session, status, error] {
            converter->processExportSessionStatusChange(status, error);
            if (converter->exportSession_ == session) converter->releaseExportSession();
            sharedLifeSupportRoot()->removeObject(converter);
        });
    });
}

// Takes the blocks as an argument because start has not yet stored them in blocks_. The completion
// block runs at once, inside start's task.
void KZAVAssetExportSessionConverter::failStart(const NSErrorPtr& error, const KZAssetConversionBlocks& blocks) {
    exportDone_ = true;
    updateStatus(KZAssetConverterStatusFailed, error, blocks.statusChange);
    if (blocks.completion) blocks.completion(self());
}

void KZAVAssetExportSessionConverter::processExportSessionStatusChange(AVAssetExportSessionStatus status,
                                                                       const NSErrorPtr& error) {
    if (exportDone_) return;
    switch (status) {
        case AVAssetExportSessionStatusUnknown:
        case AVAssetExportSessionStatusWaiting:
            updateStatus(KZAssetConverterStatusWaiting, nullptr, blocks_.statusChange);
            return;
        case AVAssetExportSessionStatusExporting:
            updateStatus(KZAssetConverterStatusConverting, nullptr, blocks_.statusChange);
            return;
        case AVAssetExportSessionStatusCompleted: {
            // Set before any block runs, so a pending progress tick reports nothing after the 1.0
            // below.
            exportDone_ = true;
            updateProgress(1.0f, blocks_.progressChange);
            NSErrorPtr postError;
            // A false return turns the finished export into a failure. Unlike in start, an error
            // set along with true is ignored.
            if (blocks_.postprocessing && !blocks_.postprocessing(self(), &postError)) {
                if (!postError)
                    postError = errorWithKZCode(KZAssetConverterErrorFailed, "Conversion stopped by postprocessing block");
                return finishWithStatus(KZAssetConverterStatusFailed, postError);
            }
            return finishWithStatus(KZAssetConverterStatusCompleted, nullptr);
        }
        case AVAssetExportSessionStatusFailed:
            exportDone_ = true;
            return finishWithStatus(KZAssetConverterStatusFailed, error);
        case AVAssetExportSessionStatusCancelled:
            exportDone_ = true;
            return finishWithStatus(KZAssetConverterStatusCancelled, error);
    }
}

// The outcome is decided: the status is set, the other blocks dropped, and the completion block runs
// once, in a task of its own.
void KZAVAssetExportSessionConverter::finishWithStatus(KZAssetConverterStatus status, const NSErrorPtr& error) {
    updateStatus(status, error, blocks_.statusChange);
    // Taken out before blocks_ is emptied, which would destroy it.
    auto completion = std::exchange(blocks_.completion, nullptr);
    blocks_ = {};
    if (completion) commandQueue_->async([converter = self(), completion] { completion(converter); });
}

void KZAVAssetExportSessionConverter::scheduleProgressUpdate() {
    const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(progressUpdateInterval()));
    // Weak, so a waiting tick does not keep an abandoned converter alive.
    std::weak_ptr<KZAVAssetExportSessionConverter> weak =
        std::static_pointer_cast<KZAVAssetExportSessionConverter>(self());
    commandQueue_->after(delay, [weak] {
        auto converter = weak.lock();
        if (!converter || !converter->exportSession_ || !converter->exportStarted_ || converter->exportDone_) return;
        // Relies on the order of the status values: below Converting the timer goes on silently,
        // above it the chain ends.
        const auto status = converter->status();
        if (status == KZAssetConverterStatusConverting)
            converter->updateProgress(converter->exportSession_->progress(), converter->blocks_.progressChange);
        else if (status > KZAssetConverterStatusConverting)
            return;
        converter->scheduleProgressUpdate();
    });
}

void KZAVAssetExportSessionConverter::releaseExportSession() {
    // The observer goes first, because the completion handler still holds the session after the
    // reset.
    if (observingExportSession_ && exportSession_) exportSession_->setStatusObserver(nullptr);
    observingExportSession_ = false;
    exportSession_.reset();
}

void KZAVAssetExportSessionConverter::cancelConversion() {
    auto converter = std::static_pointer_cast<KZAVAssetExportSessionConverter>(self());
    commandQueue_->async([converter] { converter->cancel(); });
}

void KZAVAssetExportSessionConverter::cancel() {
    if (cancellationRequested_) return;
    cancellationRequested_ = true;
    if (exportDone_) return;
    if (exportStarted_ && exportSession_) {
        // exportDone_ stays false here: the outcome comes from the session's own report, which
        // processExportSessionStatusChange would ignore if the flag were set.
        exportSession_->cancelExport();
        return;
    }
    exportDone_ = true;
    updateStatus(KZAssetConverterStatusCancelled, nullptr, blocks_.statusChange);
    auto completion = std::exchange(blocks_.completion, nullptr);
    blocks_ = {};
    if (completion) completion(self());
}
