/*
 * Plays enqueued buffers through a sink on one render thread and posts each back to its owner. A
 * buffer moves from pending_ to current_, where it is converted and written, then waits in
 * writtenOut_ until the sink has played past its end. Outside calls change state under mutex_ and
 * wake the thread through wakeup_. The thread sets busy_ while it converts or writes without the
 * lock; whoever takes current_ away or replaces the decoder first waits on idle_. A raised
 * generation_ tells the thread that its buffer was taken. Callbacks pass gate_, which the
 * destructor closes first.
 */
#include "platform/audio/audio_queue_output.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>

namespace {

// Both limits are inclusive: a buffer may have up to 16,777,216 bytes and 1,048,576 packet
// descriptions.
constexpr std::uint32_t kMaxBufferBytes = 16u << 20;
constexpr std::uint32_t kMaxPacketDescriptions = 1u << 20;
// The least the render loop sleeps while sound plays out, so that a remaining time of zero does
// not make it spin.
constexpr auto kShortestWait = std::chrono::milliseconds(1);

}  // namespace

// The count carries the signal, not the notification alone: the render loop compares it with a
// value read earlier, so a signal that arrives while it is working is not lost.
void OpaqueAudioQueue::Wakeup::signal() {
    {
        std::lock_guard lock(mutex);
        ++count;
    }
    changed.notify_all();
}

OSStatus OpaqueAudioQueue::make(const AudioStreamBasicDescription& format, const AudioStreamLayout& layout,
                                AudioQueueOutputCallback callback, void* userData, std::shared_ptr<CallbackTarget> target,
                                std::shared_ptr<AudioSink> sink, OpaqueAudioQueue** out) {
    // Opened before the queue exists, so a format that cannot be decoded returns its error with no
    // thread started and *out untouched. No cookie is known yet; setProperty can bring one later.
    std::unique_ptr<CompressedPacketDecoder> decoder;
    if (layout.compressed) {
        OSStatus error = noErr;
        decoder = CompressedPacketDecoder::open(format, {}, &error);
        if (!decoder) return error;
    }
    *out = new OpaqueAudioQueue(format, layout, callback, userData, std::move(target), std::move(sink), std::move(decoder));
    return noErr;
}

OpaqueAudioQueue::OpaqueAudioQueue(const AudioStreamBasicDescription& format, const AudioStreamLayout& layout,
                                   AudioQueueOutputCallback callback, void* userData,
                                   std::shared_ptr<CallbackTarget> target, std::shared_ptr<AudioSink> sink,
                                   std::unique_ptr<CompressedPacketDecoder> decoder)
    : format_(format), layout_(layout), callback_(callback), userData_(userData), target_(std::move(target)),
      sink_(std::move(sink)), decoder_(std::move(decoder)) {
    // The handler keeps wakeup_ itself and not this, so a report from the sink touches nothing
    // else of the queue.
    sink_->setProgressHandler([wakeup = wakeup_] { wakeup->signal(); });
    // Started in the constructor's body, when every member is initialised, because the loop uses
    // them at once.
    renderer_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "audio queue");
        renderLoop();
    });
}

// The order matters. Closing the gate waits for a callback running on another thread and turns
// those still posted into nothing, before the records they point to go. disposing_ is set before
// writes are cancelled, so the loop finds it on coming back from a write and returns, which join
// depends on. Writes are allowed again at the end because the sink is shared and may outlive the
// queue.
OpaqueAudioQueue::~OpaqueAudioQueue() {
    {
        std::lock_guard gate(gate_->mutex);
        gate_->open = false;
    }
    {
        std::lock_guard lock(mutex_);
        disposing_ = true;
        ++generation_;
    }
    sink_->cancelWrites();
    wakeup_->signal();
    renderer_.join();
    sink_->setProgressHandler(nullptr);
    sink_->drop();
    sink_->resumeWrites();
}

// ---- buffers

OpaqueAudioQueue::BufferRecord* OpaqueAudioQueue::findLocked(AudioQueueBufferRef buffer) {
    // Looks the pointer up without following it, so a buffer already freed or made by another
    // queue is turned down without being read.
    auto found = buffers_.find(buffer);
    return found == buffers_.end() ? nullptr : found->second.get();
}

OSStatus OpaqueAudioQueue::allocateBuffer(std::uint32_t byteSize, std::uint32_t packetDescriptions,
                                          AudioQueueBufferRef* out) {
    if (!out || byteSize == 0 || byteSize > kMaxBufferBytes || packetDescriptions > kMaxPacketDescriptions) {
        return kAudio_ParamError;
    }
    // The record owns the sample memory and the descriptions; the public struct in it only points
    // to them.
    auto record = std::make_unique<BufferRecord>();
    record->data = std::make_unique<unsigned char[]>(byteSize);
    record->buffer.mAudioDataBytesCapacity = byteSize;
    record->buffer.mAudioData = record->data.get();
    if (packetDescriptions > 0) {
        record->packets = std::make_unique<AudioStreamPacketDescription[]>(packetDescriptions);
        record->buffer.mPacketDescriptionCapacity = packetDescriptions;
        record->buffer.mPacketDescriptions = record->packets.get();
    }
    std::lock_guard lock(mutex_);
    // Taken before the record is moved away. The record lives on the heap, so the address stays
    // good both as the key and as the owner's handle.
    AudioQueueBuffer* buffer = &record->buffer;
    buffers_[buffer] = std::move(record);
    *out = buffer;
    return noErr;
}

OSStatus OpaqueAudioQueue::freeBuffer(AudioQueueBufferRef buffer) {
    std::lock_guard lock(mutex_);
    BufferRecord* record = findLocked(buffer);
    if (!record) return kAudioQueueErr_InvalidBuffer;
    // inQueue stays set until the buffer's callback is about to run, not just until it has played,
    // since the posted delivery still points to the record.
    if (record->inQueue) return kAudioQueueErr_BufferInQueue;
    buffers_.erase(buffer);
    return noErr;
}

// Checks everything before it changes anything, so a refused buffer stays with its owner. The
// bytes and descriptions are copied, so later changes to the buffer do not alter the sound. A
// queue that is not running accepts buffers too, and they wait for start.
OSStatus OpaqueAudioQueue::enqueue(AudioQueueBufferRef buffer, std::uint32_t count,
                                   const AudioStreamPacketDescription* packets) {
    std::lock_guard lock(mutex_);
    if (disposing_) return kAudioQueueErr_DisposalPending;
    BufferRecord* record = findLocked(buffer);
    if (!record) return kAudioQueueErr_InvalidBuffer;
    if (record->inQueue) return kAudioQueueErr_BufferInQueue;
    const std::uint32_t size = buffer->mAudioDataByteSize;
    if (size > buffer->mAudioDataBytesCapacity) return kAudioQueueErr_InvalidBuffer;
    if (size == 0) return kAudioQueueErr_BufferEmpty;

    Pending pending;
    pending.record = record;
    if (layout_.compressed) {
        if (count == 0) {
            // The buffer's own descriptions.
            count = buffer->mPacketDescriptionCount;
            packets = buffer->mPacketDescriptions;
            if (count > buffer->mPacketDescriptionCapacity) return kAudioQueueErr_InvalidPacketDescription;
        }
        // A packet has at least one byte, so more packets than bytes cannot be right; this also
        // bounds the copy made below.
        if (count == 0 || !packets || count > size) return kAudioQueueErr_InvalidPacketDescription;
        for (std::uint32_t i = 0; i < count; ++i) {
            const AudioStreamPacketDescription& packet = packets[i];
            // The sum is made in unsigned 64 bits, where it cannot wrap: INT64_MAX plus 2 bytes is
            // 2^63 + 1, beyond any size. In a buffer of 1,000 bytes, offset 600 passes with 400
            // bytes and fails with 401.
            if (packet.mStartOffset < 0 || packet.mDataByteSize == 0 ||
                static_cast<std::uint64_t>(packet.mStartOffset) + packet.mDataByteSize > size) {
                return kAudioQueueErr_InvalidPacketDescription;
            }
            // Only an estimate, for prime; the real number of frames is known once convert has
            // decoded the packets.
            pending.frameEstimate += packet.mVariableFramesInPacket ? packet.mVariableFramesInPacket : format_.mFramesPerPacket;
        }
        pending.packets.assign(packets, packets + count);
    } else {
        pending.frameEstimate = size / layout_.bytesPerFrame;
        // Less than one whole frame counts as empty: 3 bytes of a format with 4-byte frames give 3
        // / 4 = 0.
        if (pending.frameEstimate == 0) return kAudioQueueErr_BufferEmpty;
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer->mAudioData);
    pending.bytes.assign(bytes, bytes + size);
    record->inQueue = true;
    pending_.push_back(std::move(pending));
    wakeup_->signal();
    return noErr;
}

// Decodes nothing: it adds up the estimates of the waiting buffers and of the one in hand, and
// caps the sum at UINT32_MAX.
OSStatus OpaqueAudioQueue::prime(std::uint32_t* framesPrepared) {
    std::lock_guard lock(mutex_);
    if (disposing_) return kAudioQueueErr_DisposalPending;
    if (framesPrepared) {
        std::uint64_t frames = 0;
        for (const auto& p : pending_) frames += p.frameEstimate;
        if (current_) frames += current_->frameEstimate;
        *framesPrepared = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, UINT32_MAX));
    }
    return noErr;
}

// ---- running

void OpaqueAudioQueue::waitUntilIdle(std::unique_lock<std::mutex>& lock) {
    // Cancelling comes first, as a blocked write would keep busy_ set. Callers must set paused_ or
    // raise generation_ beforehand, or the loop would take the short write for a failed sink and
    // give up the rest of the buffer. They must call resumeWrites afterwards.
    sink_->cancelWrites();
    idle_.wait(lock, [this] { return !busy_; });
}

OSStatus OpaqueAudioQueue::start() {
    std::lock_guard lock(mutex_);
    if (disposing_) return kAudioQueueErr_DisposalPending;
    if (!running_) {
        running_ = true;
        paused_ = false;
        stopping_ = false;
        sink_->setPaused(false);
        // The sink's count goes on across stops, so this position is what makes the new run's
        // sample time begin at 0.
        startPosition_ = sink_->framesPlayed();
        announceRunningLocked();
    } else if (paused_) {
        paused_ = false;
        sink_->setPaused(false);
    }
    wakeup_->signal();
    return noErr;
}

// Leaves generation_ alone, so the interrupted buffer stays in current_ and start goes on where
// the sink left off: of 4,096 frames with 1,000 written, 3,096 remain. On a queue that is stopped
// or already paused it does nothing and answers noErr.
OSStatus OpaqueAudioQueue::pause() {
    std::unique_lock lock(mutex_);
    if (disposing_) return kAudioQueueErr_DisposalPending;
    if (!running_ || paused_) return noErr;
    paused_ = true;
    waitUntilIdle(lock);
    sink_->setPaused(true);
    sink_->resumeWrites();
    wakeup_->signal();
    return noErr;
}

OSStatus OpaqueAudioQueue::stop(bool immediate) {
    std::unique_lock lock(mutex_);
    if (disposing_) return kAudioQueueErr_DisposalPending;
    if (!immediate) {
        // Only a mark: the render loop stops the queue once nothing is pending, in hand or waiting
        // to play out. A queue that is not running is not marked, as the mark would end its next
        // run.
        if (running_) stopping_ = true;
        wakeup_->signal();
        return noErr;
    }
    // Raised before the wait, so that the thread, back from its write, leaves current_ for this
    // call to return.
    ++generation_;
    waitUntilIdle(lock);
    const bool wasRunning = running_;
    // Must come before running_ is cleared, since sampleTimeLocked then answers the stored value
    // instead of the sink's position.
    if (running_) stoppedSampleTime_ = sampleTimeLocked();
    running_ = false;
    paused_ = false;
    stopping_ = false;
    sink_->drop();
    sink_->setPaused(false);
    sink_->resumeWrites();
    returnEveryBufferLocked();
    if (wasRunning) announceRunningLocked();
    wakeup_->signal();
    return noErr;
}

OSStatus OpaqueAudioQueue::reset() {
    std::unique_lock lock(mutex_);
    if (disposing_) return kAudioQueueErr_DisposalPending;
    // As in an immediate stop, but running_ and paused_ stay as they are, so listeners have
    // nothing to hear.
    ++generation_;
    waitUntilIdle(lock);
    // What is dropped never played, so the sample time stays where it stands.
    sink_->drop();
    sink_->resumeWrites();
    returnEveryBufferLocked();
    wakeup_->signal();
    return noErr;
}

// Everything still in the queue goes back, oldest first, and the decoder starts afresh.
void OpaqueAudioQueue::returnEveryBufferLocked() {
    // Buffers in writtenOut_ were enqueued before current_, and that one before those in pending_.
    // The render thread must be idle here, because current_ is destroyed.
    for (const auto& played : writtenOut_) returnBufferLocked(played.record);
    writtenOut_.clear();
    if (current_) returnBufferLocked(current_->record);
    current_.reset();
    for (const auto& pending : pending_) returnBufferLocked(pending.record);
    pending_.clear();
    // Only marked here; convert does the flush on the render thread, before the next packet it
    // decodes.
    flushDecoder_ = layout_.compressed;
}

double OpaqueAudioQueue::sampleTimeLocked() {
    if (!running_) return stoppedSampleTime_;
    // If the sink had played 44,100 frames at the start and has now played 66,150, the sample time
    // is 22,050.
    return static_cast<double>(sink_->framesPlayed() - startPosition_);
}

OSStatus OpaqueAudioQueue::currentTime(AudioTimeStamp* stamp) {
    if (!stamp) return kAudio_ParamError;
    std::lock_guard lock(mutex_);
    *stamp = AudioTimeStamp{};
    stamp->mSampleTime = sampleTimeLocked();
    // Nanoseconds of the steady clock, whose starting point is unspecified, so only differences
    // between two stamps have a meaning.
    stamp->mHostTime = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
    stamp->mFlags = kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid;
    return noErr;
}

// ---- deliveries to the owner

void OpaqueAudioQueue::returnBufferLocked(BufferRecord* record) {
    // The posted function has its own copy of gate_, so it can test the gate even when the queue
    // is gone, and touches this and record only if it is open. The gate stays locked through the
    // callback, which is what makes the destructor wait.
    target_->post([gate = gate_, this, record] {
        std::lock_guard hold(gate->mutex);
        if (!gate->open) return;
        {
            std::lock_guard lock(mutex_);
            // Cleared just before the callback, so that the callback can enqueue or free this very
            // buffer. mutex_ is released in between because those calls take it.
            record->inQueue = false;
        }
        callback_(userData_, this, &record->buffer);
    });
}

void OpaqueAudioQueue::announceRunningLocked() {
    for (const Listener& listener : listeners_) {
        if (listener.id != kAudioQueueProperty_IsRunning) continue;
        // The listener is told the property's id and not its value; if it then asks for the value,
        // it gets the state at that time, which may be newer than this change.
        target_->post([gate = gate_, this, listener] {
            std::lock_guard hold(gate->mutex);
            if (!gate->open) return;
            {
                std::lock_guard lock(mutex_);
                // A listener removed after the posting but before the delivery is not called any
                // more.
                if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) return;
            }
            listener.proc(listener.userData, this, listener.id);
        });
    }
}

void OpaqueAudioQueue::returnPlayedLocked() {
    if (writtenOut_.empty()) return;
    const std::int64_t played = sink_->framesPlayed();
    // End positions never fall along writtenOut_, so the first one not reached ends the search.
    // With ends at 1,000 and 2,000 and 1,500 frames played, only the first buffer goes back.
    while (!writtenOut_.empty() && writtenOut_.front().endPosition <= played) {
        returnBufferLocked(writtenOut_.front().record);
        writtenOut_.pop_front();
    }
}

// ---- the render thread

// Turns a buffer's bytes into interleaved sink frames (busy_, no lock held).
void OpaqueAudioQueue::convert(Pending& pending) {
    // Keeps a buffer that was interrupted by a pause from being decoded a second time when the
    // loop takes it up again.
    pending.converted = true;
    if (layout_.compressed) {
        if (flushDecoder_) {
            decoder_->flush();
            flushDecoder_ = false;
        }
        std::vector<float> samples;
        for (const auto& packet : pending.packets) {
            // A packet that does not decode is skipped; the rest of the buffer plays.
            decoder_->decode(pending.bytes.data() + packet.mStartOffset, packet.mDataByteSize, samples);
        }
        pending.frames.resize(samples.size() * sizeof(float));
        std::memcpy(pending.frames.data(), samples.data(), pending.frames.size());
        // samples counts every channel: 2,304 floats in stereo are 1,152 frames.
        pending.frameCount = samples.size() / static_cast<std::size_t>(layout_.sinkFormat.channels);
        return;
    }
    const std::size_t frames = pending.bytes.size() / layout_.bytesPerFrame;
    pending.frameCount = frames;
    if (!layout_.planar) {
        // Cuts off an incomplete last frame: 10 bytes of 4-byte frames keep 8.
        pending.bytes.resize(frames * layout_.bytesPerFrame);
        pending.frames = std::move(pending.bytes);
        return;
    }
    // One block per channel, each a channel's share of the buffer.
    const auto channels = static_cast<std::size_t>(layout_.sinkFormat.channels);
    const std::size_t sampleBytes = layout_.bytesPerFrame / channels;
    // With two channels of 4-byte samples, 16 bytes make 2 frames and blocks of 8 bytes. The
    // second channel's first sample moves from byte 8 to byte 4, and the first channel's second
    // sample from 4 to 8.
    const std::size_t block = pending.bytes.size() / channels;
    pending.frames.resize(frames * layout_.bytesPerFrame);
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < frames; ++i) {
            std::memcpy(pending.frames.data() + (i * channels + c) * sampleBytes,
                        pending.bytes.data() + c * block + i * sampleBytes, sampleBytes);
        }
    }
}

void OpaqueAudioQueue::renderLoop() {
    for (;;) {
        std::uint64_t seen;
        {
            std::lock_guard lock(wakeup_->mutex);
            // Read before the state is looked at: a change made after this point raises the count,
            // so the wait at the end returns at once instead of missing it.
            seen = wakeup_->count;
        }
        std::optional<std::chrono::nanoseconds> wait;
        {
            std::unique_lock lock(mutex_);
            if (disposing_) return;
            returnPlayedLocked();
            if (running_ && !paused_ && (current_ || !pending_.empty())) {
                if (!current_) {
                    current_ = std::move(pending_.front());
                    pending_.pop_front();
                }
                const std::uint64_t generation = generation_;
                // Until this is cleared, current_ and the decoder belong to this thread, while
                // enqueue and other calls can go on using mutex_.
                busy_ = true;
                lock.unlock();
                Pending& work = *current_;
                if (!work.converted) convert(work);
                std::size_t written = 0;
                // A buffer in which no packet decoded has no frames; it skips the write and still
                // goes back in its turn.
                if (work.framesWritten < work.frameCount) {
                    written = sink_->write(work.frames.data() + work.framesWritten * layout_.sinkFormat.bytesPerFrame(),
                                           work.frameCount - work.framesWritten);
                }
                lock.lock();
                busy_ = false;
                idle_.notify_all();
                if (generation != generation_) continue;  // stopped meanwhile: the buffer went back
                work.framesWritten += written;
                // Done, or the sink failed while nobody paused it: the rest cannot play.
                if (work.framesWritten >= work.frameCount || (!paused_ && running_)) {
                    // The sink's total of frames written marks this buffer's end on the same scale
                    // as framesPlayed, which returnPlayedLocked compares it with.
                    writtenOut_.push_back({work.record, sink_->framesWritten()});
                    current_.reset();
                }
                continue;
            }
            // The end of a stop that was not immediate. writtenOut_ must be empty too, so the
            // queue counts as running until its last frame has been played.
            if (stopping_ && !current_ && pending_.empty() && writtenOut_.empty()) {
                stoppedSampleTime_ = sampleTimeLocked();
                running_ = false;
                stopping_ = false;
                announceRunningLocked();
                continue;
            }
            // Only sound playing out moves things on without a signal, so only then is the sleep
            // given a limit.
            if (running_ && !paused_ && !writtenOut_.empty()) wait = sink_->timeUntilPlayed(writtenOut_.front().endPosition);
        }
        std::unique_lock lock(wakeup_->mutex);
        auto changed = [&] { return wakeup_->count != seen; };
        if (wait) {
            wakeup_->changed.wait_for(lock, std::max<std::chrono::nanoseconds>(*wait, kShortestWait), changed);
        } else {
            wakeup_->changed.wait(lock, changed);
        }
    }
}

// ---- properties

OSStatus OpaqueAudioQueue::addListener(AudioQueuePropertyID id, AudioQueuePropertyListenerProc proc, void* userData) {
    if (!proc) return kAudio_ParamError;
    if (id != kAudioQueueProperty_IsRunning) return kAudioQueueErr_InvalidProperty;
    std::lock_guard lock(mutex_);
    // Duplicates are kept: a listener added twice is told twice, and removeListener takes away one
    // of them at a time.
    listeners_.push_back({id, proc, userData});
    return noErr;
}

OSStatus OpaqueAudioQueue::removeListener(AudioQueuePropertyID id, AudioQueuePropertyListenerProc proc, void* userData) {
    std::lock_guard lock(mutex_);
    auto found = std::find(listeners_.begin(), listeners_.end(), Listener{id, proc, userData});
    if (found == listeners_.end()) return kAudio_ParamError;
    listeners_.erase(found);
    return noErr;
}

// size is the room on the way in and the bytes written on the way out; if the room is too small,
// neither data nor size is changed.
OSStatus OpaqueAudioQueue::getProperty(AudioQueuePropertyID id, void* data, std::uint32_t* size) {
    if (!data || !size) return kAudio_ParamError;
    std::lock_guard lock(mutex_);
    switch (id) {
        case kAudioQueueProperty_IsRunning: {
            if (*size < sizeof(std::uint32_t)) return kAudioQueueErr_InvalidPropertySize;
            const std::uint32_t running = running_ ? 1 : 0;
            std::memcpy(data, &running, sizeof running);
            *size = sizeof running;
            return noErr;
        }
        case kAudioQueueProperty_StreamDescription:
            if (*size < sizeof(AudioStreamBasicDescription)) return kAudioQueueErr_InvalidPropertySize;
            std::memcpy(data, &format_, sizeof format_);
            *size = sizeof format_;
            return noErr;
        case kAudioQueueProperty_MagicCookie:
            if (*size < magicCookie_.size()) return kAudioQueueErr_InvalidPropertySize;
            std::memcpy(data, magicCookie_.data(), magicCookie_.size());
            *size = static_cast<std::uint32_t>(magicCookie_.size());
            return noErr;
        default: return kAudioQueueErr_InvalidProperty;
    }
}

OSStatus OpaqueAudioQueue::setProperty(AudioQueuePropertyID id, const void* data, std::uint32_t size) {
    if (id != kAudioQueueProperty_MagicCookie) return kAudioQueueErr_InvalidProperty;
    // Linear PCM has no decoder to configure, so a cookie is accepted and ignored.
    if (!layout_.compressed) return noErr;
    if (!data && size > 0) return kAudio_ParamError;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::vector<unsigned char> cookie(bytes, bytes + size);
    OSStatus error = noErr;
    // The new decoder is opened first and without the lock, so a cookie it refuses leaves the old
    // decoder and the old cookie in use.
    auto decoder = CompressedPacketDecoder::open(format_, cookie, &error);
    if (!decoder) return error;
    std::unique_lock lock(mutex_);
    if (disposing_) return kAudioQueueErr_DisposalPending;
    // Waits for the thread to finish its step without cancelling the write, so playback is not
    // cut. A buffer already converted keeps its sound; the new decoder takes over from the next
    // one.
    idle_.wait(lock, [this] { return !busy_; });
    decoder_ = std::move(decoder);
    flushDecoder_ = false;
    magicCookie_ = std::move(cookie);
    return noErr;
}

OSStatus OpaqueAudioQueue::setParameter(AudioQueueParameterID id, AudioQueueParameterValue value) {
    if (id != kAudioQueueParam_Volume) return kAudioQueueErr_InvalidParameter;
    std::lock_guard lock(mutex_);
    // The clamped value is what getParameter answers: setting 1.5 reads back as 1, and -0.2 as 0.
    volume_ = std::clamp(value, 0.0f, 1.0f);
    sink_->setVolume(volume_);
    return noErr;
}

OSStatus OpaqueAudioQueue::getParameter(AudioQueueParameterID id, AudioQueueParameterValue* value) {
    if (id != kAudioQueueParam_Volume) return kAudioQueueErr_InvalidParameter;
    if (!value) return kAudio_ParamError;
    std::lock_guard lock(mutex_);
    *value = volume_;
    return noErr;
}
