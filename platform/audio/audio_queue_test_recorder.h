#pragma once

// What a queue hands back to its owner in the tests: returned buffers in order, with the sample time at
// each return, and the values of the running property each listener call read.

#include <functional>
#include <thread>
#include <vector>

#include "platform/audio/audio_queue.h"

struct AudioQueueRecorder {
    std::vector<AudioQueueBufferRef> returned;
    std::vector<double> sampleTimes;
    std::vector<std::uint32_t> running;
    std::vector<std::thread::id> callbackThreads;
    // Called after a return is recorded; the test refills the buffer here.
    std::function<void(AudioQueueRef, AudioQueueBufferRef)> refill;

    static void output(void* user, AudioQueueRef queue, AudioQueueBufferRef buffer) {
        auto* self = static_cast<AudioQueueRecorder*>(user);
        AudioTimeStamp stamp;
        AudioQueueGetCurrentTime(queue, nullptr, &stamp, nullptr);
        self->returned.push_back(buffer);
        self->sampleTimes.push_back(stamp.mSampleTime);
        self->callbackThreads.push_back(std::this_thread::get_id());
        if (self->refill) self->refill(queue, buffer);
    }
    static void runningChanged(void* user, AudioQueueRef queue, AudioQueuePropertyID id) {
        auto* self = static_cast<AudioQueueRecorder*>(user);
        std::uint32_t value = 99;
        std::uint32_t size = sizeof value;
        if (id == kAudioQueueProperty_IsRunning) AudioQueueGetProperty(queue, id, &value, &size);
        self->running.push_back(value);
        self->callbackThreads.push_back(std::this_thread::get_id());
    }
};

inline double audioQueueSampleTime(AudioQueueRef queue) {
    AudioTimeStamp stamp;
    AudioQueueGetCurrentTime(queue, nullptr, &stamp, nullptr);
    return stamp.mSampleTime;
}

inline std::uint32_t audioQueueIsRunning(AudioQueueRef queue) {
    std::uint32_t value = 0;
    std::uint32_t size = sizeof value;
    AudioQueueGetProperty(queue, kAudioQueueProperty_IsRunning, &value, &size);
    return value;
}
