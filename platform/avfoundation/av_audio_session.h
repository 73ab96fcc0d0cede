#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"

inline const char* const AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline const char* const AVAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
inline const char* const AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
inline const char* const AVAudioSessionCategoryRecord = "AVAudioSessionCategoryRecord";
inline const char* const AVAudioSessionCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";

// Bit 0 of an interruption's end flags: the session may become active again.
inline constexpr unsigned AVAudioSessionInterruptionFlags_ShouldResume = 1;

class AVAudioSessionDelegate {
public:
    virtual ~AVAudioSessionDelegate() = default;
    virtual void beginInterruption() {}
    virtual void endInterruptionWithFlags(unsigned /*flags*/) {}
};

// How the app's sound mixes with the machine's: its category and whether it is active. An
// interruption (another program taking the sound device) deactivates it and tells the delegate.
class AVAudioSession : public NSObject {
public:
    static std::shared_ptr<AVAudioSession> sharedInstance();

    // Fails for a name that is not one of the categories.
    bool setCategory(const std::string& category, NSErrorPtr* error = nullptr);
    std::string category() const;
    bool setActive(bool active, NSErrorPtr* error = nullptr);
    bool isActive() const;
    void setDelegate(std::weak_ptr<AVAudioSessionDelegate> delegate);

    // The sound device was taken away, and given back with the flags.
    void beginInterruption();
    void endInterruption(unsigned flags);

private:
    mutable std::mutex mutex_;
    std::string category_ = AVAudioSessionCategorySoloAmbient;
    bool active_ = false;
    std::weak_ptr<AVAudioSessionDelegate> delegate_;
};
