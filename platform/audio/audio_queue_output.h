#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/audio/audio_queue.h"
#include "platform/audio/audio_stream_layout.h"
#include "platform/audio/callback_target.h"
#include "platform/audio/compressed_packet_decoder.h"

// One output queue. A render thread of its own turns enqueued buffers into sink frames and writes
// them in order; a buffer goes back to its owner (the output callback, on the callback target) once
// the sink has played its last frame.
class OpaqueAudioQueue {
public:
    static OSStatus make(const AudioStreamBasicDescription& format, const AudioStreamLayout& layout,
                         AudioQueueOutputCallback callback, void* userData, std::shared_ptr<CallbackTarget> target,
                         std::shared_ptr<AudioSink> sink, OpaqueAudioQueue** out);
    // Disposes: stops at once, ends the render thread; no callback runs afterwards.
    ~OpaqueAudioQueue();
    OpaqueAudioQueue(const OpaqueAudioQueue&) = delete;
    OpaqueAudioQueue& operator=(const OpaqueAudioQueue&) = delete;

    OSStatus allocateBuffer(std::uint32_t byteSize, std::uint32_t packetDescriptions, AudioQueueBufferRef* out);
    OSStatus freeBuffer(AudioQueueBufferRef buffer);
    OSStatus enqueue(AudioQueueBufferRef buffer, std::uint32_t count, const AudioStreamPacketDescription* packets);
    OSStatus prime(std::uint32_t* framesPrepared);
    OSStatus start();
    OSStatus pause();
    OSStatus stop(bool immediate);
    OSStatus reset();
    OSStatus currentTime(AudioTimeStamp* stamp);
    OSStatus addListener(AudioQueuePropertyID id, AudioQueuePropertyListenerProc proc, void* userData);
    OSStatus removeListener(AudioQueuePropertyID id, AudioQueuePropertyListenerProc proc, void* userData);
    OSStatus getProperty(AudioQueuePropertyID id, void* data, std::uint32_t* size);
    OSStatus setProperty(AudioQueuePropertyID id, const void* data, std::uint32_t size);
    OSStatus setParameter(AudioQueueParameterID id, AudioQueueParameterValue value);
    OSStatus getParameter(AudioQueueParameterID id, AudioQueueParameterValue* value);

private:
    struct BufferRecord {
        AudioQueueBuffer buffer;
        std::unique_ptr<unsigned char[]> data;
        std::unique_ptr<AudioStreamPacketDescription[]> packets;
        bool inQueue = false;
    };
    // A buffer taken by enqueue: its bytes, and, once the render thread has converted them, its frames.
    struct Pending {
        BufferRecord* record = nullptr;
        std::vector<unsigned char> bytes;
        std::vector<AudioStreamPacketDescription> packets;
        std::uint64_t frameEstimate = 0;
        bool converted = false;
        std::vector<unsigned char> frames;
        std::size_t frameCount = 0;
        std::size_t framesWritten = 0;
    };
    struct Played {
        BufferRecord* record;
        std::int64_t endPosition;
    };
    struct Listener {
        AudioQueuePropertyID id;
        AudioQueuePropertyListenerProc proc;
        void* userData;
        bool operator==(const Listener&) const = default;
    };
    // Closed at disposal; a delivery holds it while it calls the owner.
    struct Gate {
        std::recursive_mutex mutex;
        bool open = true;
    };
    // Wakes the render thread: every change that may give it work counts up.
    struct Wakeup {
        std::mutex mutex;
        std::condition_variable changed;
        std::uint64_t count = 0;
        void signal();
    };

    OpaqueAudioQueue(const AudioStreamBasicDescription& format, const AudioStreamLayout& layout,
                     AudioQueueOutputCallback callback, void* userData, std::shared_ptr<CallbackTarget> target,
                     std::shared_ptr<AudioSink> sink, std::unique_ptr<CompressedPacketDecoder> decoder);
    void renderLoop();
    void convert(Pending& pending);
    void waitUntilIdle(std::unique_lock<std::mutex>& lock);
    void returnPlayedLocked();
    void returnEveryBufferLocked();
    void returnBufferLocked(BufferRecord* record);
    void announceRunningLocked();
    double sampleTimeLocked();
    BufferRecord* findLocked(AudioQueueBufferRef buffer);

    const AudioStreamBasicDescription format_;
    const AudioStreamLayout layout_;
    const AudioQueueOutputCallback callback_;
    void* const userData_;
    const std::shared_ptr<CallbackTarget> target_;
    const std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    const std::shared_ptr<Wakeup> wakeup_ = std::make_shared<Wakeup>();
    std::shared_ptr<AudioSink> sink_;

    std::mutex mutex_;
    std::condition_variable idle_;
    std::map<AudioQueueBuffer*, std::unique_ptr<BufferRecord>> buffers_;
    std::deque<Pending> pending_;
    std::optional<Pending> current_;   // being converted or written; the render thread's while busy_
    std::deque<Played> writtenOut_;    // written, waiting for the sink to play them
    std::vector<Listener> listeners_;
    std::unique_ptr<CompressedPacketDecoder> decoder_;  // the render thread's while busy_
    std::vector<unsigned char> magicCookie_;
    bool flushDecoder_ = false;
    bool running_ = false;
    bool paused_ = false;
    bool stopping_ = false;
    bool disposing_ = false;
    bool busy_ = false;
    std::uint64_t generation_ = 0;
    std::int64_t startPosition_ = 0;
    double stoppedSampleTime_ = 0;
    float volume_ = 1.0f;
    std::thread renderer_;
};
