/*
 * Holds the shared audio session's category, active flag and weakly held delegate, all guarded by
 * one mutex. Interruptions arrive through beginInterruption and endInterruption, which take a
 * strong reference to the delegate under the lock and call it afterwards.
 */
#include "platform/avfoundation/av_audio_session.h"

std::shared_ptr<AVAudioSession> AVAudioSession::sharedInstance() {
    static auto session = std::make_shared<AVAudioSession>();
    return session;
}

// An unknown name leaves the current category as it was; the error is filled in only when the
// caller passes a place for it.
bool AVAudioSession::setCategory(const std::string& category, NSErrorPtr* error) {
    for (const char* known : {AVAudioSessionCategoryAmbient, AVAudioSessionCategorySoloAmbient,
                              AVAudioSessionCategoryPlayback, AVAudioSessionCategoryRecord,
                              AVAudioSessionCategoryPlayAndRecord}) {
        if (category == known) {
            std::lock_guard lock(mutex_);
            category_ = category;
            return true;
        }
    }
    if (error) *error = NSError::errorWithDomain(NSPOSIXErrorDomain, 22, {{NSLocalizedDescriptionKey, Value("Unknown audio session category")}});
    return false;
}

std::string AVAudioSession::category() const {
    std::lock_guard lock(mutex_);
    return category_;
}

bool AVAudioSession::setActive(bool active, NSErrorPtr*) {
    std::lock_guard lock(mutex_);
    active_ = active;
    return true;
}

bool AVAudioSession::isActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

void AVAudioSession::setDelegate(std::weak_ptr<AVAudioSessionDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

void AVAudioSession::beginInterruption() {
    std::shared_ptr<AVAudioSessionDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        active_ = false;
        delegate = delegate_.lock();
    }
    // Called without the lock: the mutex is not recursive, so a delegate that asks isActive or
    // sets a category here would otherwise deadlock.
    if (delegate) delegate->beginInterruption();
}

// Does not reactivate the session; that takes a setActive call.
void AVAudioSession::endInterruption(unsigned flags) {
    std::shared_ptr<AVAudioSessionDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = delegate_.lock();
    }
    if (delegate) delegate->endInterruptionWithFlags(flags);
}
