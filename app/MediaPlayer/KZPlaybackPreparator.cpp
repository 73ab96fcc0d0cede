/*
 * Prepares an AVI for playback by running a video import and then a raw audio export on a dispatch
 * queue, skipping whichever file is already there. An atomic state carries pause, resume and
 * cancel from other threads; the import's callbacks poll it on the working thread, while a mutex
 * guards error, progress, queues and sleeper. A registry keeps one preparator per source URL alive
 * until it finishes. Every run, even one that ends inside start or a cancel before start, goes
 * through finish, which settles the final state, leaves the registry and then posts the finish
 * notification. Objects must be held by a shared_ptr, since finishing and posting call
 * shared_from_this.
 */
#include "app/MediaPlayer/KZPlaybackPreparator.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>
#include <utility>

#include "app/Categories/NSURL+KZ.h"
#include "app/MediaPlayer/KZAVIAudioExport.h"
#include "app/MediaPlayer/KZImageGenerator.h"
#include "app/MediaPlayer/KZMP4DrefWriter.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_notification_center.h"

namespace {

constexpr int kVideoAttempts = 5;
constexpr int kAudioAttempts = 5;
constexpr double kAttemptWait = 3;
constexpr double kPollWait = 1;
constexpr std::uint32_t kStuckIndexChecks = 5;
constexpr std::uint32_t kFailedFrameRetries = 5;

// Guards the map below, whose accessor takes no lock itself: hold this around the call and for as
// long as the slot or iterator is used.
std::mutex registryMutex;

std::map<std::string, KZPlaybackPreparatorPtr>& preparatorRegistry() {
    static std::map<std::string, KZPlaybackPreparatorPtr> preparators;
    return preparators;
}

KZPlaybackPreparator* owner(void* userContext) {
    // The context must have been given a KZPlaybackPreparator pointer, as the two steps do with
    // `this`; a base class pointer passed through void* would not convert back correctly.
    return static_cast<KZPlaybackPreparator*>(userContext);
}

// Whether the path, normalised, names something inside the folder (not the folder itself).
bool liesInside(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) return false;
    // Normalising first folds away "..": against /c, the path /c/a/v.mp4 gives a/v.mp4 and is
    // inside, /c/../d gives ../d and is not, and /c itself gives a single dot. An absolute path
    // against a relative one gives an empty result, which is refused too.
    const auto relative =
        std::filesystem::path(path).lexically_normal().lexically_relative(std::filesystem::path(folder).lexically_normal());
    const std::string text = relative.string();
    return !text.empty() && text != "." && text.rfind("..", 0) != 0;
}

}  // namespace

KZPlaybackPreparatorPtr KZPlaybackPreparator::playbackPreparatorWithSourceURL(const NSURL& sourceURL) {
    std::lock_guard lock(registryMutex);
    // operator[] leaves an empty slot for a new URL, filled on the next line. Looking up and
    // filling under one lock keeps two callers from making two preparators for the same URL; the
    // constructor therefore runs with the lock held and must not use the registry.
    auto& slot = preparatorRegistry()[sourceURL.absoluteString()];
    if (!slot) slot = std::make_shared<KZPlaybackPreparator>(sourceURL);
    return slot;
}

void KZPlaybackPreparator::unregisterPlaybackPreparator(const KZPlaybackPreparatorPtr& preparator) {
    if (!preparator) return;
    std::lock_guard lock(registryMutex);
    const auto found = preparatorRegistry().find(preparator->sourceURL().absoluteString());
    // Only its own entry: a preparator made outside the registry leaves the registered one alone.
    if (found != preparatorRegistry().end() && found->second == preparator) preparatorRegistry().erase(found);
}

int KZPlaybackPreparator::transmuxAVIVideoToMP4DrefWithSourceURL(const NSURL& sourceURL,
                                                                 const NSURL& destinationVideoURL,
                                                                 KZGPACImportContext* gpacImportContext) {
    return KZAVIRemuxVideoToMP4Dref(sourceURL.path(), destinationVideoURL.path(), gpacImportContext);
}

int KZPlaybackPreparator::transmuxAVIAudioWithSourceURL(const NSURL& sourceURL, const NSURL& destinationAudioURL,
                                                        KZGPACExportContext* gpacExportContext) {
    return KZAVIExportRawAudio(sourceURL.path(), destinationAudioURL.path(), gpacExportContext);
}

KZPlaybackPreparator::KZPlaybackPreparator(const NSURL& sourceURL)
    : sourceURL_(sourceURL),
      notificationDispatchQueue_(DispatchQueue::main()),
      preparatorQueue_(DispatchQueue::global(DispatchQueue::Priority::Default)) {
    setupURLs();
}

void KZPlaybackPreparator::setupURLs() {
    sourceLocalURL_ = sbsLocalURL(sourceURL_);
    preparedVideoURL_ = sbsMp4URL(sourceURL_);
    preparedAudioURL_ = sbsMp3URL(sourceURL_);
    // No folder is created unless both prepared paths lie in the shadow directory;
    // isValidSourceURL repeats the check, so that start then fails.
    if (!preparedPathsConfined()) return;
    for (const NSURL* url : {&preparedVideoURL_, &preparedAudioURL_}) {
        const std::string folder = url->URLByDeletingLastPathComponent().path();
        if (!NSFileManager::defaultManager().fileExistsAtPath(folder)) {
            NSFileManager::defaultManager().createDirectoryAtPath(folder, true);
        }
    }
}

bool KZPlaybackPreparator::preparedPathsConfined() const {
    const std::string caches = shadowDirectory().path();
    return liesInside(preparedVideoURL_.path(), caches) && liesInside(preparedAudioURL_.path(), caches);
}

bool KZPlaybackPreparator::isActive() const {
    const std::int32_t current = state();
    return current == KZPlaybackPreparatorStateRunning || current == KZPlaybackPreparatorStatePaused;
}

float KZPlaybackPreparator::progressValue() const {
    std::lock_guard lock(mutex_);
    return progressValue_;
}

NSErrorPtr KZPlaybackPreparator::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

DispatchQueuePtr KZPlaybackPreparator::notificationDispatchQueue() const {
    std::lock_guard lock(mutex_);
    return notificationDispatchQueue_;
}

void KZPlaybackPreparator::setNotificationDispatchQueue(DispatchQueuePtr queue) {
    // An empty queue restores the default, so the getter does not return null and posting needs no
    // check.
    std::lock_guard lock(mutex_);
    notificationDispatchQueue_ = queue ? std::move(queue) : DispatchQueue::main();
}

DispatchQueuePtr KZPlaybackPreparator::preparatorQueue() const {
    std::lock_guard lock(mutex_);
    return preparatorQueue_;
}

void KZPlaybackPreparator::setPreparatorQueue(DispatchQueuePtr queue) {
    std::lock_guard lock(mutex_);
    preparatorQueue_ = queue ? std::move(queue) : DispatchQueue::global(DispatchQueue::Priority::Default);
}

void KZPlaybackPreparator::setSleeper(Sleeper sleeper) {
    std::lock_guard lock(mutex_);
    sleeper_ = std::move(sleeper);
}

bool KZPlaybackPreparator::isValidSourceURL() const {
    if (!sourceLocalURL_ || !liesInside(sourceLocalURL_.path(), sandboxDocumentsDirectoryURL().path())) return false;
    return preparedPathsConfined() && NSFileManager::defaultManager().fileExistsAtPath(sourceLocalURL_.path());
}

bool KZPlaybackPreparator::start() {
    std::int32_t expected = KZPlaybackPreparatorStateNotStarted;
    // Only the first call gets past this exchange, which makes the preparator single-use: after a
    // finish or a cancel the state is no longer 0. Running is also set before the checks below, as
    // they may end in finish.
    if (!state_.compare_exchange_strong(expected, KZPlaybackPreparatorStateRunning)) return false;
    {
        std::lock_guard lock(mutex_);
        error_.reset();
    }
    if (!isValidSourceURL()) {
        setError("Invalid source URL.");
        finish();
        return false;
    }
    const std::string videoPath = preparedVideoURL_.path();
    const bool videoReady = NSFileManager::defaultManager().fileExistsAtPath(videoPath) &&
                            validatePreparedVideoFilePath(videoPath, sourceLocalURL_.path(), true, true);
    const bool audioReady = NSFileManager::defaultManager().fileExistsAtPath(preparedAudioURL_.path());
    if (videoReady && audioReady) {
        finish();
        return false;
    }
    auto self = std::static_pointer_cast<KZPlaybackPreparator>(shared_from_this());
    // The captured shared pointer keeps the preparator alive while it works, even when the caller
    // drops its own.
    preparatorQueue()->async([self, videoReady, audioReady] { self->runPreparation(videoReady, audioReady); });
    return true;
}

void KZPlaybackPreparator::pause() {
    std::int32_t expected = KZPlaybackPreparatorStateRunning;
    // A failed exchange is ignored on purpose of the state rules: pausing anything but a running
    // preparator changes nothing.
    state_.compare_exchange_strong(expected, KZPlaybackPreparatorStatePaused);
}

void KZPlaybackPreparator::resume() {
    std::int32_t expected = KZPlaybackPreparatorStatePaused;
    state_.compare_exchange_strong(expected, KZPlaybackPreparatorStateRunning);
}

void KZPlaybackPreparator::cancel() {
    std::int32_t current = state();
    while (current == KZPlaybackPreparatorStateNotStarted || current == KZPlaybackPreparatorStateRunning ||
           current == KZPlaybackPreparatorStatePaused) {
        // A weak exchange may fail without cause or because the state moved; either way it reloads
        // `current` and the loop condition decides again. If finish has set Done meanwhile, the
        // loop ends and the cancel has no effect. From Running or Paused only the request is
        // recorded here, and the working thread finishes later.
        if (state_.compare_exchange_weak(current, KZPlaybackPreparatorStateCancelled)) {
            // Nothing runs yet that would finish it: it finishes now.
            if (current == KZPlaybackPreparatorStateNotStarted) finish();
            return;
        }
    }
}

bool KZPlaybackPreparator::deletePreparedFiles() {
    return deletePreparedFilesCheckIfNotTransmuxing(true);
}

bool KZPlaybackPreparator::deletePreparedFilesCheckIfNotTransmuxing(bool checkIfNotTransmuxing) {
    if (checkIfNotTransmuxing && isActive()) return false;
    // True here means the request was not refused, not that a file was removed: paths outside the
    // shadow directory are left alone, and removal errors are ignored below.
    if (!preparedPathsConfined()) return true;
    for (const NSURL* url : {&preparedVideoURL_, &preparedAudioURL_}) {
        std::error_code ignored;
        std::filesystem::remove(url->path(), ignored);
    }
    return true;
}

void KZPlaybackPreparator::runPreparation(bool videoReady, bool audioReady) {
    {
        std::lock_guard lock(mutex_);
        // A step that is skipped counts as complete, or the weighted total could not approach 1.
        // With the audio already there, a video at 0.5 gives 0.45 + 0.1 = 0.55.
        if (videoReady) videoProgressValue_ = 1;
        if (audioReady) audioProgressValue_ = 1;
    }
    if (!videoReady) runVideoStep();
    // A failed video makes the audio pointless, and a cancel must not start it. Paused still
    // counts as active, so a pause between the steps does not skip the audio and leave a run
    // without it marked done.
    if (!audioReady && !error() && isActive()) runAudioStep();
    finish();
}

void KZPlaybackPreparator::runVideoStep() {
    importContext_.userContext = this;
    importContext_.should_start_cb = AVIVideoToMP4Dref_should_start_cb;
    importContext_.will_read_frame_cb = AVIVideoToMP4Dref_will_read_frame_cb;
    importContext_.read_frame_error_cb = AVIVideoToMP4Dref_read_frame_error_cb;
    importContext_.progress_cb = AVIVideoToMP4Dref_progress_cb;
    // Zeroed once here, so that the counts carry over from one attempt to the next.
    importContext_.incompleteIndexTableInfo = {};
    importContext_.readFrameErrorInfo = {};

    std::optional<std::string> failure;
    int attemptsLeft = kVideoAttempts;
    while (true) {
        // Cleared for each attempt, so that a code or a cancel mark from the last one is not taken
        // for the result of this one.
        importContext_.importStatusInfo.statusCode = 0;
        importContext_.importStatusInfo.canceled = 0;
        if (transmuxAVIVideoToMP4DrefWithSourceURL(sourceLocalURL_, preparedVideoURL_, &importContext_) == 0) break;
        const std::int32_t code = importContext_.importStatusInfo.statusCode;
        // Not started means the index was not ready or the start was held back by a pause. Such
        // rounds use up no attempt, since a download may take long; the loop goes on until the
        // callback allows the start or reports a cancel.
        if (code == KZGPACErrorImportNotStarted) {
            sleep(kAttemptWait);
            continue;
        }
        // No error is set here: finish sees the cancelled state and sets the cancel error itself.
        if (code == KZGPACErrorImportCanceled) break;
        if (code == KZGPACErrorNonCompliantBitstream) {
            // Five unreadable headers in a row or spread between other rounds use up the count: 5,
            // 4, 3, 2, 1, then 0 gives the failure. The wait also follows the last attempt.
            --attemptsLeft;
            sleep(kAttemptWait);
            if (attemptsLeft > 0) continue;
            failure = "Video import could not read AVI header (possible file download): " +
                      sourceLocalURL_.lastPathComponent();
            break;
        }
        failure = std::string("Video import error: ") + gf_error_to_string(code);
        break;
    }
    if (failure) setError(*failure);
}

void KZPlaybackPreparator::runAudioStep() {
    exportContext_.userContext = this;
    exportContext_.progress_cb = AVIAudio_progress_cb;

    std::optional<std::string> failure;
    for (int attempt = 0; attempt < kAudioAttempts; ++attempt) {
        // Reset for the same reason as in the video step: each attempt must be judged by its own
        // code.
        exportContext_.exportStatusInfo.statusCode = 0;
        exportContext_.exportStatusInfo.shouldTerminate = 0;
        if (transmuxAVIAudioWithSourceURL(sourceLocalURL_, preparedAudioURL_, &exportContext_) == 0) {
            failure.reset();
            break;
        }
        const std::int32_t code = exportContext_.exportStatusInfo.statusCode;
        if (code == KZGPACErrorImportCanceled) {
            failure.reset();
            break;
        }
        if (code == KZGPACErrorNotSupported) {
            sleep(kAttemptWait);
            // Kept while retrying, so that it stands if the fifth attempt also ends this way; a
            // later success or cancel clears it.
            failure = "Audio extraction could not read AVI header (possible file download)";
            continue;
        }
        failure = std::string("Audio export error: ") + gf_error_to_string(code);
        break;
    }
    if (failure) setError(*failure);
}

void KZPlaybackPreparator::finish() {
    // An error set by start or by a step wins over a cancel, so its message is not replaced by the
    // cancel error.
    if (error()) {
        state_.store(KZPlaybackPreparatorStateFailed);
    } else {
        std::int32_t current = state();
        while (true) {
            if (current == KZPlaybackPreparatorStateCancelled || current == KZPlaybackPreparatorStateFailed) {
                // Cancelled: the prepared files may be partial, and a failure must not read as success.
                state_.store(KZPlaybackPreparatorStateFailed);
                std::lock_guard lock(mutex_);
                error_ = NSError::errorWithDomain(NSPOSIXErrorDomain, KZPOSIXErrorOperationCanceled,
                                                  {{NSLocalizedDescriptionKey, Value("Operation canceled")}});
                break;
            }
            // The exchange settles the race with cancel. If a cancel slips in first, it fails,
            // `current` becomes Cancelled and the next round takes the branch above; if Done comes
            // first, cancel finds nothing to change. A preparator paused when its work ends also
            // becomes Done.
            if (state_.compare_exchange_weak(current, KZPlaybackPreparatorStateDone)) {
                {
                    std::lock_guard lock(mutex_);
                    // Set directly and posted below without the 0.05 threshold, so that listeners
                    // hear of the last step even from 0.98 to 1, and when nothing had to be made.
                    progressValue_ = 1;
                }
                postNotification(KZPlaybackPreparatorProgressDidChangeNotification);
                break;
            }
        }
    }
    // Out of the registry before anyone hears of the finish, so that a request made then gets a new preparator.
    unregisterPlaybackPreparator(std::static_pointer_cast<KZPlaybackPreparator>(shared_from_this()));
    postNotification(KZPlaybackPreparatorDidFinishNotification);
}

void KZPlaybackPreparator::setError(const std::string& message) {
    std::lock_guard lock(mutex_);
    error_ = NSError::errorWithDomain(KZPlaybackPreparatorErrorDomain, 0, {{NSLocalizedDescriptionKey, Value(message)}});
}

void KZPlaybackPreparator::refreshProgress() {
    float video = 0;
    float audio = 0;
    {
        std::lock_guard lock(mutex_);
        video = videoProgressValue_;
        audio = audioProgressValue_;
    }
    // The video weighs nine tenths: a video at 0.5 with no audio gives 0.45, and a finished video
    // with audio at 0.5 gives 0.95.
    setProgressValue(static_cast<float>(0.9 * static_cast<double>(video) + 0.1 * static_cast<double>(audio)));
}

void KZPlaybackPreparator::setProgressValue(float value) {
    bool broadcast = false;
    {
        std::lock_guard lock(mutex_);
        progressValue_ = value;
        // Measured from the last value posted, not the last one set, so small steps add up: after
        // a post at 0.45, 0.48 stays silent and 0.51 is posted. A fall in value is stored but not
        // posted.
        if (value - lastBroadcastedProgressValue_ > 0.05f) {
            lastBroadcastedProgressValue_ = value;
            broadcast = true;
        }
    }
    // Posted after the lock is released, because postNotification takes the same non-recursive
    // mutex to read the queue.
    if (broadcast) postNotification(KZPlaybackPreparatorProgressDidChangeNotification);
}

void KZPlaybackPreparator::postNotification(const char* name) {
    auto self = std::static_pointer_cast<KZPlaybackPreparator>(shared_from_this());
    // The block owns the preparator and a copy of the name, so both outlive the registry entry
    // that finish removes before posting.
    notificationDispatchQueue()->async([self, notification = std::string(name)] {
        NSNotificationCenter::defaultCenter().postNotificationName(notification, Value(self));
    });
}

void KZPlaybackPreparator::sleep(double seconds) {
    Sleeper sleeper;
    {
        std::lock_guard lock(mutex_);
        // Copied out so that the wait runs without the lock; otherwise progress() style reads and
        // the setters would block for up to three seconds.
        sleeper = sleeper_;
    }
    if (sleeper) {
        sleeper(seconds);
    } else {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

bool KZPlaybackPreparator::waitWhilePaused() {
    while (state() == KZPlaybackPreparatorStatePaused) sleep(kPollWait);
    // Read again after the loop, since a pause can end by resume or by cancel.
    return state() == KZPlaybackPreparatorStateCancelled;
}

int KZPlaybackPreparator::AVIVideoToMP4Dref_shouldStartCB(KZGPACImportContext* context) {
    switch (state()) {
        case KZPlaybackPreparatorStateRunning: {
            const KZGPACImportIncompleteIndexTableInfo& index = context->incompleteIndexTableInfo;
            // Without an announced total (0) only a stuck index starts the import: a file of no frames yet would
            // otherwise start at once and make an empty movie.
            const bool complete = index.totalFramesCount != 0 && index.availableFramesCount == index.totalFramesCount;
            // Reads as (complete or stuck) ? 1 : 0. With 80 of 100 frames available the answer is
            // 0 at a stuck count of 4 and 1 at 5; with 100 of 100 it is 1 whatever the count.
            return complete || index.tryCountForStuckIndex == kStuckIndexChecks ? 1 : 0;
        }
        case KZPlaybackPreparatorStateCancelled:
            context->importStatusInfo.canceled = 1;
            return 0;
        case KZPlaybackPreparatorStatePaused:
            if (waitWhilePaused()) context->importStatusInfo.canceled = 1;
            // Also 0 after a resume: the index figures were read before the pause, so the decision
            // is left to a later call.
            return 0;
        default:
            return 0;
    }
}

void KZPlaybackPreparator::AVIVideoToMP4Dref_willReadFrameCB(KZGPACImportContext* context) {
    switch (state()) {
        case KZPlaybackPreparatorStateCancelled:
            context->importStatusInfo.canceled = 1;
            break;
        case KZPlaybackPreparatorStatePaused:
            // Holds the import between two frames by blocking its thread, then lets it go on, or
            // marks it cancelled if the pause ended that way.
            if (waitWhilePaused()) context->importStatusInfo.canceled = 1;
            break;
        default:
            break;
    }
}

int KZPlaybackPreparator::AVIVideoToMP4Dref_readFrameErrorCB(KZGPACImportContext* context) {
    switch (state()) {
        case KZPlaybackPreparatorStateRunning:
            // Gives a file still being downloaded a second to grow before the frame is tried
            // again.
            sleep(kPollWait);
            break;
        case KZPlaybackPreparatorStatePaused:
            waitWhilePaused();
            break;
        case KZPlaybackPreparatorStateCancelled:
            context->importStatusInfo.canceled = 1;
            return 0;
        default:
            return 0;
    }
    // A cancel may have come during either wait above, so the state is read once more before a
    // retry is allowed.
    if (state() == KZPlaybackPreparatorStateCancelled) {
        context->importStatusInfo.canceled = 1;
        return 0;
    }
    // 1 asks for another try and 0 gives up: counts 1 to 4 retry, 5 does not.
    return context->readFrameErrorInfo.tryCountForFailedFrame != kFailedFrameRetries ? 1 : 0;
}

void KZPlaybackPreparator::AVIVideoToMP4Dref_progressCB(KZGPACImportContext* context) {
    {
        std::lock_guard lock(mutex_);
        // Stored in a scope of its own, because refreshProgress locks the same mutex.
        videoProgressValue_ = static_cast<float>(context->importStatusInfo.progress);
    }
    refreshProgress();
}

void KZPlaybackPreparator::AVIAudio_progressCB(KZGPACExportContext* context) {
    {
        std::lock_guard lock(mutex_);
        audioProgressValue_ = static_cast<float>(context->exportStatusInfo.progress);
    }
    refreshProgress();
}

int AVIVideoToMP4Dref_should_start_cb(KZGPACImportContext* context) {
    return owner(context->userContext)->AVIVideoToMP4Dref_shouldStartCB(context);
}

void AVIVideoToMP4Dref_will_read_frame_cb(KZGPACImportContext* context) {
    owner(context->userContext)->AVIVideoToMP4Dref_willReadFrameCB(context);
}

int AVIVideoToMP4Dref_read_frame_error_cb(KZGPACImportContext* context) {
    return owner(context->userContext)->AVIVideoToMP4Dref_readFrameErrorCB(context);
}

void AVIVideoToMP4Dref_progress_cb(KZGPACImportContext* context) {
    owner(context->userContext)->AVIVideoToMP4Dref_progressCB(context);
}

void AVIAudio_progress_cb(KZGPACExportContext* context) {
    owner(context->userContext)->AVIAudio_progressCB(context);
}
