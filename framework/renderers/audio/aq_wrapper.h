// Plays compressed AAC frames through one platform output audio queue. The engine thread pushes
// frames in and drives pause, resume, stop (for seeks) and close; a worker thread makes the queue,
// waits until enough frames wait, primes and starts it. Buffers the queue hands back are refilled
// on the queue's own callback thread; every look at the frame list is under the frame lock. The
// playback time is the stamp of the first frame queued since the last start plus what played.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio_queue.h"

// One frame waiting for a buffer.
struct _AudioPacket {
    std::vector<uint8_t> bytes;
    uint32_t ulTime = 0;
};

class AQWrapper {
public:
    // Makes the output queue for a format with the wrapper's callback; the default plays through
    // the sink the settings choose, tests give a null or WAV-file sink.
    using QueueMaker = std::function<OSStatus(const AudioStreamBasicDescription& format, AudioQueueOutputCallback callback,
                                              void* pUserData, AudioQueueRef* pQueue)>;
    static QueueMaker DefaultQueueMaker();

    static constexpr uint32_t kBufferBytes = 8000;
    static constexpr uint32_t kBufferPackets = 20;
    static constexpr uint32_t kBufferCount = 3;
    // More than this many waiting frames start the queue.
    static constexpr size_t kStartFrames = 80;
    // Frames accepted while fewer than this wait.
    static constexpr size_t kMaxWaitingFrames = 201;

    explicit AQWrapper(QueueMaker maker = DefaultQueueMaker());
    ~AQWrapper();
    AQWrapper(const AQWrapper&) = delete;
    AQWrapper& operator=(const AQWrapper&) = delete;

    void startAQWorkingThread(const AudioStreamBasicDescription& format);
    // Copies the frame; a frame larger than a buffer can never be queued and is dropped.
    void enqueuePacket(const uint8_t* pBytes, uint32_t ulLength, uint32_t ulTimeMs);
    bool CanAcceptPackets();
    uint32_t GetCurrentPlayBackTime();
    bool Pause();
    bool Resume();
    // Empties and resets the queue and drops every waiting frame; it starts again by itself once
    // enough new frames wait.
    bool Stop();
    // Ends the worker thread and disposes the queue; returns at once also while the worker waits
    // for its first frames.
    void Close();
    bool Seek(uint32_t ulTime);
    // No more frames come: the queue starts, or restarts, with whatever waits.
    void PacketEnd();

    // 0 the buffer is full, 1 the frames ran out, 2 the queue refused the buffer.
    int EnqueueAudioBufferWithCompressedBytes(AudioQueueBufferRef pBuffer);
    void fillIdleBuffer(AudioQueueBufferRef pBuffer);

    // What tests look at.
    bool IsRunning();
    size_t WaitingFrames();
    uint32_t FramesSinceStart();
    size_t IdleBuffers();
    // The worker made its queue and waits for frames to start it.
    bool IsWaitingForFrames();

private:
    void workingFunc();
    // Under the frame lock: fills one buffer; answers as EnqueueAudioBufferWithCompressedBytes
    // and whether the buffer went into the queue.
    int FillLocked(AudioQueueBufferRef pBuffer, bool& bEnqueued);
    bool ShouldStartLocked() const;
    // Under the frame lock: fills the idle buffers in order while frames wait.
    void FillIdleBuffersLocked();
    // Under the frame lock: fills what it can and starts the queue (unless paused).
    void StartLocked();

    const QueueMaker m_maker;
    std::mutex m_frameLock;
    std::condition_variable m_wake;
    std::deque<_AudioPacket> m_frames;
    AudioQueueRef m_queue = nullptr;
    std::vector<AudioQueueBufferRef> m_buffers;
    std::deque<AudioQueueBufferRef> m_idle;
    AudioStreamBasicDescription m_format{};
    std::thread m_worker;
    bool m_bEndOfPackets = false;
    bool m_bRunning = false;
    bool m_bInitialBuffersFilled = false;
    bool m_bPaused = false;
    // The queue was started since the last Stop (a wrapper paused across a stop is not).
    bool m_bQueueStarted = false;
    bool m_bClosing = false;
    bool m_bWaitingForFrames = false;
    uint32_t m_ulFramesSinceStart = 0;
    double m_dClockOffset = 0;
    uint32_t m_ulLastTime = 0;
};
