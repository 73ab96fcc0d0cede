/*
 * Hands out one output component, real or test, and drives its instances through a set order of
 * calls: make, set format and callback, initialize, start, stop, dispose. Starting a real instance
 * launches a thread that loops over stamping a period, calling the callback and writing to the
 * sink; a test instance only marks itself running and is stepped from outside. Stopping clears the
 * running flag and cancels sink writes without waiting for the thread; the join comes with the
 * next start, uninitialize or dispose. Instances share the test clock, the installed flag and the
 * pending failure.
 */
#include "platform/audio/audio_output_unit.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/audio_output.h"
#include "platform/audio/wav_file_audio_sink.h"

struct OpaqueAudioComponent {
    // Copied into the instance when it is made, so a later install or uninstall does not change
    // the kind of an existing instance.
    bool test;
};

namespace {

OpaqueAudioComponent realOutputComponent{false};
OpaqueAudioComponent testOutputComponent{true};

// Guards the three globals below. It is taken while an instance's mutex is held (waitForHostTime
// and AudioOutputUnitStart read the host time), so code holding it must not lock an instance.
std::mutex globalsMutex;
std::shared_ptr<AudioTestClock> hostTestClock;
bool testComponentInstalled = false;
std::string failingStep;

// Answers true once for the step named by failNext, then forgets it; a call of another step leaves
// the failure pending.
bool takeInjectedFailure(const char* step) {
    std::lock_guard lock(globalsMutex);
    if (failingStep != step) return false;
    failingStep.clear();
    return true;
}

std::shared_ptr<AudioTestClock> currentHostTestClock() {
    std::lock_guard lock(globalsMutex);
    return hostTestClock;
}

bool matches(OSType wanted, OSType have) {
    return wanted == 0 || wanted == have;
}

}  // namespace

struct OpaqueAudioComponentInstance {
    bool test = false;
    bool enabled = false;
    bool formatSet = false;
    AudioStreamBasicDescription format{};
    AURenderCallbackStruct callback{};
    std::shared_ptr<AudioSink> sink;

    std::mutex mutex;
    std::condition_variable wake;
    // Read and written under mutex; the render thread ends once it sees false.
    bool running = false;
    std::thread thread;
    std::shared_ptr<AudioTestClock> clock;
    // Means something only while clock is set; join() uses it to take the observer away.
    int clockToken = 0;
    std::vector<unsigned char> period;

    // Fills one period through the callback; the bytes are in `period`.
    void renderPeriod(std::uint32_t frames, std::uint64_t hostTime) {
        // Zeroed first, so whatever the callback leaves unwritten, or a period without a callback,
        // is silence. 512 stereo frames of 4 bytes make 2048 bytes.
        period.assign(static_cast<std::size_t>(frames) * format.mBytesPerFrame, 0);
        AudioBufferList list{};
        list.mNumberBuffers = 1;
        list.mBuffers[0].mNumberChannels = format.mChannelsPerFrame;
        list.mBuffers[0].mDataByteSize = static_cast<std::uint32_t>(period.size());
        list.mBuffers[0].mData = period.data();
        AudioTimeStamp stamp{};
        stamp.mHostTime = hostTime;
        stamp.mRateScalar = 1.0;
        stamp.mFlags = kAudioTimeStampHostTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        // Runs without the instance's mutex. The buffer belongs to the instance and is refilled by
        // the next period, so the callback must not keep the pointer.
        if (callback.inputProc) callback.inputProc(callback.inputProcRefCon, &flags, &stamp, 0, frames, &list);
    }

    // Waits, without the lock, until the host clock reaches the time; false when stopped first.
    bool waitForHostTime(std::uint64_t target) {
        std::unique_lock lock(mutex);
        while (running) {
            const std::uint64_t now = AudioGetCurrentHostTime();
            if (now >= target) return true;
            // A test clock moves only when advanced, so a timed wait would mean nothing; its
            // observer wakes this one. On real time the difference cannot wrap, as now is below
            // target here.
            if (clock)
                wake.wait(lock);
            else
                wake.wait_for(lock, std::chrono::nanoseconds(target - now));
        }
        return false;
    }

    // The render thread: one period after the other, each stamped with the time its first frame
    // plays (after what the sink still holds). A file sink takes frames at once, so its periods are
    // paced on the host clock.
    void renderLoop(std::uint64_t start) {
        const bool paced = dynamic_cast<WavFileAudioSink*>(sink.get()) != nullptr;
        const double rate = format.mSampleRate;
        std::uint64_t rendered = 0;
        for (;;) {
            {
                // A write cut short by stop() comes back round to this check, which ends the
                // thread.
                std::lock_guard lock(mutex);
                if (!running) return;
            }
            // Worked out from the total rendered and not added up period by period, so rounding
            // does not build up. At 44100 Hz the second period is due 512 * 1e9 / 44100 = 11609977
            // ns after the start.
            const std::uint64_t due = start + static_cast<std::uint64_t>(static_cast<double>(rendered) * 1e9 / rate);
            if (paced && !waitForHostTime(due)) return;
            const std::int64_t queued = sink->framesWritten() - sink->framesPlayed();
            // The new period plays after the frames still queued: with 1024 queued at 44100 Hz the
            // stamp lies about 23.2 ms past the current host time.
            const std::uint64_t hostTime =
                AudioGetCurrentHostTime() + static_cast<std::uint64_t>(static_cast<double>(queued) * 1e9 / rate);
            renderPeriod(kOutputUnitPeriodFrames, hostTime);
            sink->write(period.data(), kOutputUnitPeriodFrames);
            rendered += kOutputUnitPeriodFrames;
        }
    }

    void stop() {
        {
            std::lock_guard lock(mutex);
            // Changed under the mutex, so that waitForHostTime cannot miss the wake between
            // testing the flag and going to sleep.
            running = false;
        }
        wake.notify_all();
        // The thread may be blocked in a full sink, where the condition variable does not reach
        // it.
        if (sink) sink->cancelWrites();
    }

    // Call it after stop() and without holding mutex: the thread needs that mutex to see that it
    // should end. Does nothing when there is neither thread nor clock.
    void join() {
        if (thread.joinable()) thread.join();
        if (clock) {
            // The observer holds a bare pointer to this instance, so it must go before the
            // instance is freed.
            clock->removeObserver(clockToken);
            clock.reset();
        }
    }
};

AudioComponent AudioComponentFindNext(AudioComponent inComponent, const AudioComponentDescription* inDesc) {
    // There is one component to find, so a search that continues from it ends here.
    if (inComponent || !inDesc) return nullptr;
    if (!matches(inDesc->componentType, kOutputUnitComponentType) ||
        !matches(inDesc->componentSubType, kOutputUnitComponentSubType) ||
        !matches(inDesc->componentManufacturer, kOutputUnitComponentManufacturer))
        return nullptr;
    std::lock_guard lock(globalsMutex);
    return testComponentInstalled ? &testOutputComponent : &realOutputComponent;
}

OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance* outInstance) {
    if (!outInstance) return kOutputUnitErrParameter;
    *outInstance = nullptr;
    if (!inComponent) return kOutputUnitErrParameter;
    if (takeInjectedFailure("new")) return kOutputUnitErrInjected;
    auto* instance = new OpaqueAudioComponentInstance;
    instance->test = inComponent->test;
    *outInstance = instance;
    return noErr;
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance) {
    if (!inInstance) return kOutputUnitErrParameter;
    // An injected failure frees nothing: the instance stays valid and must be disposed of again.
    if (takeInjectedFailure("dispose")) return kOutputUnitErrInjected;
    inInstance->stop();
    inInstance->join();
    delete inInstance;
    return noErr;
}

OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, std::uint32_t inDataSize) {
    if (!inUnit || !inData) return kOutputUnitErrParameter;
    if (takeInjectedFailure("property")) return kOutputUnitErrInjected;
    std::lock_guard lock(inUnit->mutex);
    switch (inID) {
    case kAudioOutputUnitProperty_EnableIO:
        if (inScope != kAudioUnitScope_Output || inElement != 0 || inDataSize != sizeof(std::uint32_t))
            return kOutputUnitErrParameter;
    {
        std::uint32_t flag;
        std::memcpy(&flag, inData, sizeof flag);
        inUnit->enabled = flag != 0;
        return noErr;
    }
    case kAudioUnitProperty_StreamFormat: {
        if (inScope != kAudioUnitScope_Input || inElement != 0 || inDataSize != sizeof(AudioStreamBasicDescription))
            return kOutputUnitErrParameter;
        AudioStreamBasicDescription format;
        std::memcpy(&format, inData, sizeof format);
        // Two bytes a channel with no padding: 2 for mono, 4 for stereo. The lower bound on the
        // rate keeps the divisions by it in renderLoop finite. A refused format leaves the earlier
        // one in place.
        const bool packedS16 = format.mFormatID == kAudioFormatLinearPCM &&
                               (format.mFormatFlags & kAudioFormatFlagIsSignedInteger) && format.mBitsPerChannel == 16 &&
                               format.mChannelsPerFrame >= 1 && format.mFramesPerPacket == 1 &&
                               format.mBytesPerFrame == 2 * format.mChannelsPerFrame && format.mSampleRate >= 1;
        if (!packedS16) return kOutputUnitErrFormat;
        inUnit->format = format;
        inUnit->formatSet = true;
        return noErr;
    }
    case kAudioUnitProperty_SetRenderCallback:
        if (inScope != kAudioUnitScope_Global || inDataSize != sizeof(AURenderCallbackStruct))
            return kOutputUnitErrParameter;
        std::memcpy(&inUnit->callback, inData, sizeof(AURenderCallbackStruct));
        return noErr;
    default:
        return kOutputUnitErrParameter;
    }
}

OSStatus AudioUnitInitialize(AudioUnit inUnit) {
    if (!inUnit) return kOutputUnitErrParameter;
    if (takeInjectedFailure("initialize")) return kOutputUnitErrInjected;
    if (!inUnit->formatSet) return kOutputUnitErrState;
    // With a sink already open this changes nothing, so a new format reaches the sink only after
    // AudioUnitUninitialize. A test instance needs no sink.
    if (inUnit->test || inUnit->sink) return noErr;
    AudioSinkFormat format;
    format.sampleFormat = AudioSampleFormat::S16;
    format.sampleRate = static_cast<int>(inUnit->format.mSampleRate);
    format.channels = static_cast<int>(inUnit->format.mChannelsPerFrame);
    inUnit->sink = makeDefaultAudioSink(format);
    return inUnit->sink ? noErr : kOutputUnitErrSink;
}

OSStatus AudioUnitUninitialize(AudioUnit inUnit) {
    if (!inUnit) return kOutputUnitErrParameter;
    inUnit->stop();
    inUnit->join();
    // Released only after the join, because the render thread uses the sink without a lock. Format
    // and callback stay set for another initialize.
    inUnit->sink.reset();
    return noErr;
}

OSStatus AudioOutputUnitStart(AudioUnit inUnit) {
    if (!inUnit) return kOutputUnitErrParameter;
    if (takeInjectedFailure("start")) return kOutputUnitErrInjected;
    if (!inUnit->test && !inUnit->sink) return kOutputUnitErrState;
    {
        // The lock is let go before join(), since a thread that is still ending has to take it.
        std::lock_guard lock(inUnit->mutex);
        if (inUnit->running) return noErr;
    }
    // A thread left by an earlier stop ends before the next one begins.
    inUnit->join();
    std::lock_guard lock(inUnit->mutex);
    // Set before the thread exists, or its first check would end it at once.
    inUnit->running = true;
    if (inUnit->test) return noErr;
    // Undoes the cancelWrites() of an earlier stop, so that writes go through again.
    inUnit->sink->resumeWrites();
    inUnit->clock = currentHostTestClock();
    if (inUnit->clock) {
        inUnit->clockToken = inUnit->clock->addObserver([inUnit] {
            { std::lock_guard wakeLock(inUnit->mutex); }
            inUnit->wake.notify_all();
        });
    }
    // The periods count from the start call, however late the thread begins.
    inUnit->thread = std::thread([inUnit, start = AudioGetCurrentHostTime()] { inUnit->renderLoop(start); });
    return noErr;
}

OSStatus AudioOutputUnitStop(AudioUnit inUnit) {
    if (!inUnit) return kOutputUnitErrParameter;
    if (takeInjectedFailure("stop")) return kOutputUnitErrInjected;
    inUnit->stop();
    // Frames queued but not yet played are discarded, so sound ends now and not when the queue
    // runs out.
    if (inUnit->sink) inUnit->sink->drop();
    return noErr;
}

std::uint64_t AudioGetCurrentHostTime() {
    // With a test clock advanced by 0.25 s this answers 3600000000000 + 250000000.
    if (auto clock = currentHostTestClock())
        return kAudioHostTestClockOrigin + static_cast<std::uint64_t>(clock->nowNanoseconds());
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void setAudioHostTestClock(std::shared_ptr<AudioTestClock> clock) {
    std::lock_guard lock(globalsMutex);
    hostTestClock = std::move(clock);
}

void AudioOutputUnitTestComponent::install() {
    std::lock_guard lock(globalsMutex);
    testComponentInstalled = true;
}

void AudioOutputUnitTestComponent::uninstall() {
    std::lock_guard lock(globalsMutex);
    testComponentInstalled = false;
    // A failure left pending must not strike whatever uses the unit next.
    failingStep.clear();
}

std::vector<unsigned char> AudioOutputUnitTestComponent::render(AudioUnit unit, std::uint32_t frames,
                                                                std::uint64_t hostTime) {
    if (!unit || !unit->test) return {};
    {
        // Held for the check only, so the callback may itself ask for the unit's state.
        std::lock_guard lock(unit->mutex);
        if (!unit->running) return {};
    }
    unit->renderPeriod(frames, hostTime);
    return unit->period;
}

AudioStreamBasicDescription AudioOutputUnitTestComponent::streamFormat(AudioUnit unit) {
    std::lock_guard lock(unit->mutex);
    return unit->format;
}

bool AudioOutputUnitTestComponent::isRunning(AudioUnit unit) {
    std::lock_guard lock(unit->mutex);
    return unit->running;
}

void AudioOutputUnitTestComponent::failNext(const char* step) {
    std::lock_guard lock(globalsMutex);
    // Replaces a failure still pending; one at most is kept.
    failingStep = step;
}
