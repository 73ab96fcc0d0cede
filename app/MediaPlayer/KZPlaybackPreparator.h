#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/MediaPlayer/KZGPACContext.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"

inline constexpr const char* KZPlaybackPreparatorErrorDomain = "com.mirovo";

// Posted with the preparator as object and no user info, asynchronously on its notification queue.
inline constexpr const char* KZPlaybackPreparatorProgressDidChangeNotification =
    "KZPlaybackPreparatorProgressDidChangeNotification";
inline constexpr const char* KZPlaybackPreparatorDidFinishNotification = "KZPlaybackPreparatorDidFinishNotification";

enum KZPlaybackPreparatorState : std::int32_t {
    KZPlaybackPreparatorStateNotStarted = 0,
    KZPlaybackPreparatorStateRunning = 1,
    KZPlaybackPreparatorStatePaused = 2,
    KZPlaybackPreparatorStateCancelled = 3,  // cancel requested, not finished yet
    KZPlaybackPreparatorStateDone = 4,       // both prepared files are present
    KZPlaybackPreparatorStateFailed = 5,     // finished with an error, or after a cancel
};

// Makes the two shadow files through which the platform player plays an AVI file of the Documents folder: an MP4
// whose video track refers to the frames inside the AVI, and the AVI's first audio stream copied raw. The file may
// still be downloading: the preparation waits for its header, for its index to be complete or to stop growing,
// and for frames not readable yet. One preparator exists per source URL while it is registered; it is single-use
// and leaves the registry when it finishes.
class KZPlaybackPreparator : public NSObject {
public:
    // How the preparation waits (1 s while paused or after a failed frame read, 3 s between attempts); tests
    // inject one that returns at once.
    using Sleeper = std::function<void(double seconds)>;

    // The registered preparator for the URL (keyed by its text), made and registered when there is none.
    static std::shared_ptr<KZPlaybackPreparator> playbackPreparatorWithSourceURL(const NSURL& sourceURL);
    static void unregisterPlaybackPreparator(const std::shared_ptr<KZPlaybackPreparator>& preparator);

    // Whether the prepared video file refers to the source file through its track's "url " data reference. A
    // reference of the same length naming a file inside the folder of the app containers is rewritten in place
    // when allowed; an invalid file is deleted when asked.
    static bool validatePreparedVideoFilePath(const std::string& preparedVideoPath, const std::string& sourceFilePath,
                                              bool allowSourceReferenceUpdate, bool deleteInvalidVideoFile);
    // One run of the video import into a movie referring to the source, and of the raw audio export: 0 on
    // success, non-zero with the code in the context's statusCode otherwise.
    static int transmuxAVIVideoToMP4DrefWithSourceURL(const NSURL& sourceURL, const NSURL& destinationVideoURL,
                                                      KZGPACImportContext* gpacImportContext);
    static int transmuxAVIAudioWithSourceURL(const NSURL& sourceURL, const NSURL& destinationAudioURL,
                                             KZGPACExportContext* gpacExportContext);

    // Use playbackPreparatorWithSourceURL; a preparator made directly is not registered.
    explicit KZPlaybackPreparator(const NSURL& sourceURL);
    KZPlaybackPreparator(const KZPlaybackPreparator&) = delete;
    KZPlaybackPreparator& operator=(const KZPlaybackPreparator&) = delete;

    const NSURL& sourceURL() const { return sourceURL_; }
    const NSURL& sourceLocalURL() const { return sourceLocalURL_; }
    const NSURL& preparedVideoURL() const { return preparedVideoURL_; }
    const NSURL& preparedAudioURL() const { return preparedAudioURL_; }
    std::int32_t state() const { return state_.load(); }
    bool isActive() const;
    float progressValue() const;
    NSErrorPtr error() const;

    DispatchQueuePtr notificationDispatchQueue() const;
    void setNotificationDispatchQueue(DispatchQueuePtr queue);
    DispatchQueuePtr preparatorQueue() const;
    void setPreparatorQueue(DispatchQueuePtr queue);
    void setSleeper(Sleeper sleeper);

    // True when the preparation was dispatched. False when it was not in state 0, or finished at once: with
    // "Invalid source URL." when there is no source file inside Documents (or a prepared path outside Caches),
    // or done when both prepared files are already valid.
    bool start();
    void pause();   // 1 becomes 2
    void resume();  // 2 becomes 1
    // 1 and 2 become 3; a preparator not started yet finishes at once in 5 with the cancel error.
    void cancel();
    bool deletePreparedFiles();
    // Does nothing and answers false when asked to check and the preparator is active.
    bool deletePreparedFilesCheckIfNotTransmuxing(bool checkIfNotTransmuxing);
    bool isValidSourceURL() const;

    // The import's and the export's callbacks, called on the preparation's thread.
    int AVIVideoToMP4Dref_shouldStartCB(KZGPACImportContext* context);
    void AVIVideoToMP4Dref_willReadFrameCB(KZGPACImportContext* context);
    int AVIVideoToMP4Dref_readFrameErrorCB(KZGPACImportContext* context);
    void AVIVideoToMP4Dref_progressCB(KZGPACImportContext* context);
    void AVIAudio_progressCB(KZGPACExportContext* context);

private:
    void setupURLs();
    void runPreparation(bool videoReady, bool audioReady);
    void runVideoStep();
    void runAudioStep();
    void finish();
    void setError(const std::string& message);
    void refreshProgress();
    void setProgressValue(float value);
    void postNotification(const char* name);
    void sleep(double seconds);
    // Sleeps a second at a time while paused; true when the state is then cancelled.
    bool waitWhilePaused();
    bool preparedPathsConfined() const;

    const NSURL sourceURL_;
    NSURL sourceLocalURL_;
    NSURL preparedVideoURL_;
    NSURL preparedAudioURL_;
    std::atomic<std::int32_t> state_{KZPlaybackPreparatorStateNotStarted};

    mutable std::mutex mutex_;  // guards the members below
    NSErrorPtr error_;
    float progressValue_ = 0;
    float videoProgressValue_ = 0;
    float audioProgressValue_ = 0;
    float lastBroadcastedProgressValue_ = 0;
    DispatchQueuePtr notificationDispatchQueue_;
    DispatchQueuePtr preparatorQueue_;
    Sleeper sleeper_;

    // Only the preparation's thread touches the contexts.
    KZGPACImportContext importContext_;
    KZGPACExportContext exportContext_;
};

using KZPlaybackPreparatorPtr = std::shared_ptr<KZPlaybackPreparator>;

// The plain callbacks stored in the contexts: each finds the preparator in the context's userContext.
int AVIVideoToMP4Dref_should_start_cb(KZGPACImportContext* context);
void AVIVideoToMP4Dref_will_read_frame_cb(KZGPACImportContext* context);
int AVIVideoToMP4Dref_read_frame_error_cb(KZGPACImportContext* context);
void AVIVideoToMP4Dref_progress_cb(KZGPACImportContext* context);
void AVIAudio_progress_cb(KZGPACExportContext* context);
