/*
 * Feeds an output audio queue from a stream's packets and reads the playback clock back from it.
 * open() picks one of two modes, prepareStream() builds the queue and fills its buffers, and
 * playStream() starts it and turns the run loop. From then on each buffer the queue returns goes
 * through enqueueAudioBuffer(), which refills it with compressed packets or decoded samples. Both
 * modes draw on takeNextPacket(), where a flush restarts the queue and the next stamped first
 * packet sets the clock offset. At the end of the packets the queue is stopped asynchronously, and
 * its notice that it no longer runs ends the play loop.
 */
#include "app/MediaPlayer/KZFMAudioDecoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "app/MediaPlayer/KZFMAudioSampleConversion.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_string_compare.h"
#include "platform/uikit/ui_device.h"

namespace {

// The sound one buffer is sized for. The three buffers together hold about 1.2 s, less where the
// PCM maximum cuts them down.
constexpr double kBufferSeconds = 0.4;
constexpr int kMinimumBufferBytes = 4096;
constexpr int kMaximumPCMBufferBytes = 65536;
// The longest single turn of the run loop in playStream(), so that a state set by another thread
// is noticed even when no queue event arrives.
constexpr auto kRunLoopSlice = std::chrono::milliseconds(250);

// userData is the decoder itself, as makeQueue() registers it, so the queue must be gone before
// the decoder is.
void ca_queue_callback(void* userData, AudioQueueRef, AudioQueueBufferRef buffer) {
    static_cast<KZFMAudioDecoder*>(userData)->enqueueAudioBuffer(buffer);
}

void ca_property_listener_callback(void* userData, AudioQueueRef, AudioQueuePropertyID property) {
    static_cast<KZFMAudioDecoder*>(userData)->audioQueuePropertyDidChange(property);
}

// The usual samples of one packet when the stream does not say.
int usualFrameSize(AVCodecID codec) {
    switch (codec) {
    case AV_CODEC_ID_MP3: return 1152;
    case AV_CODEC_ID_AC3: return 1536;
    default: return 1024;
    }
}

}  // namespace

// The queue goes first: a callback may still be using the frame, the packet or the conversion
// buffer. After a close() the queue is already null and disposeQueue() returns at once.
KZFMAudioDecoder::~KZFMAudioDecoder() {
    disposeQueue();
    av_frame_free(&audioFrame_);
    av_packet_free(&audioPacket_);
    av_freep(&conversionBuffer_);
}

int KZFMAudioDecoder::open() {
    // The version must compare strictly after "6.0", so "6.0" itself gets fixed point instead of
    // float.
    isFloatSupported_ = NSStringCompareNumeric(UIDevice::currentDevice()->systemVersion(), "6.0") > 0;
    const AVCodecContext* context = codecContext();
    // Seconds per sample, for example 1/44100. An unknown rate gives 0, which leaves the clock at
    // its offset rather than dividing by zero.
    sampleTimeToSeconds_ = context->sample_rate > 0 ? 1.0 / context->sample_rate : 0;
    const AVCodecID codec = context->codec_id;
    isAccelerated_ = codec == AV_CODEC_ID_MP3 || codec == AV_CODEC_ID_AAC || codec == AV_CODEC_ID_AAC_LATM;
    // Compressed packets go straight to the queue, so the base class's open() is skipped in this
    // mode. LATM counts as accelerated here too, and is then refused in prepareHardwareDecoder().
    if (isAccelerated_) return 0;
    return KZFMDecoder::open();
}

void KZFMAudioDecoder::disposeQueue() {
    AudioQueueRef queue;
    {
        std::lock_guard lock(queueMutex_);
        // Taking the pointer out under the lock lets one caller dispose of the queue, while
        // currentTime() and setPaused() on other threads find null from here on. The buffers
        // belong to the queue and are freed with it, so their pointers are only cleared.
        queue = std::exchange(audioQueue_, nullptr);
        audioQueueBuffer_.fill(nullptr);
    }
    if (!queue) return;
    // Outside the lock: disposal waits for a delivery in progress, and a delivery may take the lock (a flush
    // restarting the queue).
    isAtEOF_ = true;
    AudioQueueStop(queue, true);
    // The function and user data must be the same pair that prepareStream() registered, or the
    // listener is not found.
    AudioQueueRemovePropertyListener(queue, kAudioQueueProperty_IsRunning, ca_property_listener_callback, this);
    AudioQueueDispose(queue, true);
}

void KZFMAudioDecoder::close() {
    av_freep(&conversionBuffer_);
    // The size is cleared with the buffer; otherwise convertSamples() would take the null pointer
    // for one that is large enough.
    conversionBufferSize_ = 0;
    disposeQueue();
    KZFMDecoder::close();
}

void KZFMAudioDecoder::setPaused(bool paused) {
    // The flag changes with the queue, under its lock, so that a restart after a flush sees both alike.
    std::lock_guard lock(queueMutex_);
    KZFMDecoder::setPaused(paused);
    // Without a queue only the flag is kept; startQueueLocked() looks at it when the queue is
    // started later.
    if (!audioQueue_) return;
    if (paused)
        AudioQueuePause(audioQueue_);
    else
        AudioQueueStart(audioQueue_, nullptr);
}

void KZFMAudioDecoder::startQueueLocked() {
    AudioQueueStart(audioQueue_, nullptr);
    // A queue started while the player is paused waits, paused, for play.
    if (isPaused()) AudioQueuePause(audioQueue_);
}

KZFMClockTime KZFMAudioDecoder::currentTime() {
    std::lock_guard lock(queueMutex_);
    if (!audioQueue_) return {0, false};
    // The offset first: a flush restarts the queue's time before it sets the offset, so a new offset is
    // never added to the time played before the flush.
    const double offset = audioClockOffset_.load();
    AudioTimeStamp stamp;
    AudioQueueGetCurrentTime(audioQueue_, nullptr, &stamp, nullptr);
    // The queue counts samples played since its last start. With an offset of 6.0 and 8820 samples
    // played at 44100 Hz the clock reads 6.2.
    return {offset + stamp.mSampleTime * sampleTimeToSeconds_, true};
}

int KZFMAudioDecoder::prepareStream(AVStream*, AVCodecContext* codecContext) {
    // Zero marks the next packet as the first one, whose stamp sets the clock offset.
    audioPacketCounter_ = 0;
    // Both ways make the queue and fill its buffers before returning, so the lines below can rely
    // on audioQueue_, and priming finds sound already enqueued.
    const int result = isAccelerated_ ? prepareHardwareDecoder(codecContext) : prepareSoftwareDecoder(codecContext);
    if (result != 0) return result;
    AudioQueueAddPropertyListener(audioQueue_, kAudioQueueProperty_IsRunning, ca_property_listener_callback, this);
    AudioQueueSetParameter(audioQueue_, kAudioQueueParam_Volume, 1.0f);
    AudioQueuePrime(audioQueue_, 0, nullptr);
    return 0;
}

int KZFMAudioDecoder::playStream(AVStream*, AVCodecContext*) {
    {
        std::lock_guard lock(queueMutex_);
        startQueueLocked();
        // Audio that ended while the first buffers were filled plays out.
        if (isAtEOF_) AudioQueueStop(audioQueue_, false);
    }
    NSRunLoop& runLoop = NSRunLoop::currentRunLoop();
    while (state() == KZFMDecoderStatePlaying) runLoop.runOnce(std::chrono::steady_clock::now() + kRunLoopSlice);
    return 0;
}

// Must run on the thread that later runs playStream(): the queue is tied to the current run loop,
// and its buffer callbacks are delivered when that loop turns.
int KZFMAudioDecoder::makeQueue(const AudioStreamBasicDescription& format) {
    audioFrame_ = av_frame_alloc();
    audioPacket_ = av_packet_alloc();
    if (!audioFrame_ || !audioPacket_) return KZFMAudioDecoderErrorOutOfMemory;
    audioFrameData_ = nullptr;
    audioFrameSize_ = 0;
    isPacketPending_ = false;
    AudioQueueRef queue = nullptr;
    if (AudioQueueNewOutput(&format, ca_queue_callback, this, &NSRunLoop::currentRunLoop(), kCFRunLoopCommonModes, 0,
                            &queue) != noErr)
        return KZFMAudioDecoderErrorOutOfMemory;
    // The queue becomes visible to the clock and pause calls only once it is fully made.
    std::lock_guard lock(queueMutex_);
    audioQueue_ = queue;
    return 0;
}

int KZFMAudioDecoder::prepareSoftwareDecoder(AVCodecContext* codecContext) {
    const AVSampleFormat sampleFormat = codecContext->sample_fmt;
    channels_ = codecContext->ch_layout.nb_channels;
    AudioStreamBasicDescription format;
    format.mSampleRate = codecContext->sample_rate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFramesPerPacket = 1;
    format.mChannelsPerFrame = static_cast<std::uint32_t>(channels_);
    int bytesPerSample;
    switch (av_get_packed_sample_fmt(sampleFormat)) {
    case AV_SAMPLE_FMT_U8:
        format.mFormatFlags = kAudioFormatFlagIsPacked;
        bytesPerSample = 1;
        break;
    case AV_SAMPLE_FMT_S16:
        format.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
        bytesPerSample = 2;
        break;
    case AV_SAMPLE_FMT_S32:
        format.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
        bytesPerSample = 4;
        break;
    case AV_SAMPLE_FMT_FLT:
        // Float and 8.24 fixed point both take 4 bytes per sample, so the sizes worked out below
        // hold for either.
        format.mFormatFlags = isFloatSupported_ ? kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked
                                                : kAudioFormatFlagsCanonicalFixed824;
        bytesPerSample = 4;
        break;
    default:
        return AVERROR_DECODER_NOT_FOUND;
    }
    if (channels_ <= 0 || codecContext->sample_rate <= 0) return AVERROR_INVALIDDATA;
    const int bytesPerFrame = channels_ * bytesPerSample;
    format.mBitsPerChannel = static_cast<std::uint32_t>(bytesPerSample * 8);
    // In linear PCM a packet is one frame, so both sizes are equal: 4 bytes for 16-bit stereo.
    format.mBytesPerFrame = format.mBytesPerPacket = static_cast<std::uint32_t>(bytesPerFrame);
    // The queue is given interleaved samples, so planar ones are always converted; packed float is
    // converted only when it has to go out as fixed point.
    isConversionRequired_ = av_sample_fmt_is_planar(sampleFormat) ||
                            (av_get_packed_sample_fmt(sampleFormat) == AV_SAMPLE_FMT_FLT && !isFloatSupported_);
    audioStreamPacketDesc_ = {0, 0, static_cast<std::uint32_t>(bytesPerFrame)};
    if (const int made = makeQueue(format); made != 0) return made;

    const int samples = static_cast<int>(std::ceil(codecContext->sample_rate * kBufferSeconds));
    int size = av_samples_get_buffer_size(nullptr, channels_, samples, sampleFormat, 0);
    size = std::clamp(size, kMinimumBufferBytes, kMaximumPCMBufferBytes);
    // Rounds to whole frames, one more than fit, so that no frame is split between buffers. For
    // 16-bit stereo at 44100 Hz, 0.4 s needs over 70000 bytes, the clamp gives 65536, and 4 *
    // (16384 + 1) makes 65540. The result may thus exceed the maximum by up to one frame.
    size = bytesPerFrame * (size / bytesPerFrame + 1);
    for (auto& buffer : audioQueueBuffer_) {
        if (AudioQueueAllocateBuffer(audioQueue_, static_cast<std::uint32_t>(size), &buffer) != noErr)
            return KZFMAudioDecoderErrorOutOfMemory;
        const int filled = enqueueAudioBufferWithPCMBytes(buffer);
        if (filled == 0) continue;
        // Audio shorter than the buffers plays what it has; only a stream without any sound fails.
        if (filled == AVERROR_EOF && (buffer != audioQueueBuffer_[0] || buffer->mAudioDataByteSize > 0)) {
            // 0.15 s of 16-bit stereo at 44100 Hz puts 26460 bytes into the first buffer and ends
            // there. The other buffers are never allocated, and playStream() sees this flag and
            // stops the queue once it has played out.
            isAtEOF_ = true;
            return 0;
        }
        return filled;
    }
    return 0;
}

int KZFMAudioDecoder::prepareHardwareDecoder(AVCodecContext* codecContext) {
    AudioStreamBasicDescription format;
    format.mSampleRate = codecContext->sample_rate;
    switch (codecContext->codec_id) {
    case AV_CODEC_ID_AC3: format.mFormatID = kAudioFormatAC3; break;
    case AV_CODEC_ID_AAC:
        format.mFormatID = kAudioFormatMPEG4AAC;
        format.mFormatFlags = 1;
        break;
    case AV_CODEC_ID_MP3: format.mFormatID = kAudioFormatMPEGLayer3; break;
    default: return KZFMAudioDecoderErrorNotSupported;
    }
    // A stream that does not say how many samples a packet holds has its codec's usual count.
    framesPerPacket_ = codecContext->frame_size > 0 ? codecContext->frame_size : usualFrameSize(codecContext->codec_id);
    channels_ = codecContext->ch_layout.nb_channels;
    format.mFramesPerPacket = static_cast<std::uint32_t>(framesPerPacket_);
    format.mChannelsPerFrame = static_cast<std::uint32_t>(channels_);
    if (const int made = makeQueue(format); made != 0) return made;
    if (codecContext->extradata_size > 0)
        AudioQueueSetProperty(audioQueue_, kAudioQueueProperty_MagicCookie, codecContext->extradata,
                              static_cast<std::uint32_t>(codecContext->extradata_size));

    // Without a declared bit rate the buffers still take whole packets: larger ones get a buffer of their own.
    const int size = std::max(kMinimumBufferBytes, static_cast<int>(std::ceil(codecContext->bit_rate * kBufferSeconds / 8)));
    // The packets 0.4 s takes, plus one, rounded up. MP3 at 44100 Hz gives 17640 / 1152 + 1 =
    // 16.3, so 17 descriptions.
    descriptionsPerBuffer_ =
        static_cast<std::uint32_t>(std::ceil(codecContext->sample_rate * kBufferSeconds / framesPerPacket_ + 1));
    // The loop variable must be a reference: filling may replace the buffer in its slot with a
    // larger one, and the checks after the call have to read the new one.
    for (auto& buffer : audioQueueBuffer_) {
        if (AudioQueueAllocateBufferWithPacketDescriptions(audioQueue_, static_cast<std::uint32_t>(size),
                                                           descriptionsPerBuffer_, &buffer) != noErr)
            return KZFMAudioDecoderErrorOutOfMemory;
        const int filled = enqueueAudioBufferWithCompressedBytes(buffer);
        if (filled == 0) continue;
        // As with linear PCM: a stream shorter than the buffers plays what it has.
        if (filled == AVERROR_EOF && (buffer != audioQueueBuffer_[0] || buffer->mPacketDescriptionCount > 0)) {
            isAtEOF_ = true;
            return 0;
        }
        return filled;
    }
    return 0;
}

// Called from takeNextPacket(), thus in the middle of filling a buffer. The synchronous stop drops
// what was enqueued before the seek. The codec is flushed only in software mode, since open() does
// not open it otherwise. Resetting the counter lets the next packet set a new clock offset.
void KZFMAudioDecoder::restartAfterFlush() {
    std::lock_guard lock(queueMutex_);
    AudioQueueStop(audioQueue_, true);
    if (!isAccelerated_) avcodec_flush_buffers(codecContext());
    startQueueLocked();
    audioPacketCounter_ = 0;
    ++flushesTaken_;
}

int KZFMAudioDecoder::takeNextPacket() {
    av_packet_unref(audioPacket_);
    isPacketPending_ = false;
    if (getNextPacket(audioPacket_) < 0) return -1;
    if (isFlushRequest(audioPacket_)) {
        av_packet_unref(audioPacket_);
        restartAfterFlush();
        return 0;
    }
    // Only the first packet after a start or flush can set the offset: a pts of 264600 in a
    // 1/44100 time base gives 6.0 s. If it has no stamp the old offset stays, because the counter
    // goes up regardless and later packets are not considered.
    if (audioPacketCounter_ == 0 && audioPacket_->pts != AV_NOPTS_VALUE)
        audioClockOffset_ = audioPacket_->pts * av_q2d(stream()->time_base);
    ++audioPacketCounter_;
    isPacketPending_ = true;
    return 1;
}

// Leaves the next decoded samples in audioFrameData_ and audioFrameSize_, returning 0, or
// AVERROR_EOF when the packets run out. The data belongs to audioFrame_ or conversionBuffer_ and
// lasts until the next call, so callers must use it up first. A 0 with null data means the
// conversion buffer could not be allocated.
int KZFMAudioDecoder::decodeAudioFrame() {
    AVCodecContext* context = codecContext();
    audioFrameData_ = nullptr;
    audioFrameSize_ = 0;
    for (;;) {
        if (isPacketPending_) {
            const int sent = avcodec_send_packet(context, audioPacket_);
            // A decoder with frames still to give takes the packet after they are received.
            if (sent != AVERROR(EAGAIN)) {
                av_packet_unref(audioPacket_);
                isPacketPending_ = false;
            }
        }
        av_frame_unref(audioFrame_);
        const int received = avcodec_receive_frame(context, audioFrame_);
        if (received == 0) {
            // With alignment 1 this is the plain size over all channels, the same for planar and
            // packed layouts: 1024 stereo float samples take 8192 bytes. It therefore also fits
            // the converted output.
            const int byteSize = av_samples_get_buffer_size(nullptr, channels_, audioFrame_->nb_samples,
                                                            context->sample_fmt, 1);
            if (byteSize <= 0) continue;
            audioFrameData_ = isConversionRequired_ ? convertSamples(audioFrame_, context->sample_fmt, byteSize)
                                                    : audioFrame_->data[0];
            audioFrameSize_ = byteSize;
            return 0;
        }
        if (received != AVERROR(EAGAIN) && received != AVERROR_EOF) continue;
        // The decoder had refused this packet until its frames were received; now that it has none
        // left, the packet is sent again before another is taken.
        if (isPacketPending_) continue;
        int taken;
        // A 0 means a flush was carried out, so the loop goes on to the first packet after it.
        while ((taken = takeNextPacket()) == 0) {
        }
        if (taken < 0) return AVERROR_EOF;
    }
}

const std::uint8_t* KZFMAudioDecoder::convertSamples(const AVFrame* frame, AVSampleFormat sampleFormat, int byteSize) {
    // The buffer only grows while playing. Its old content is not needed, so it is freed and
    // allocated anew, and a failed allocation records size 0 so that the next call tries again.
    if (conversionBufferSize_ < byteSize) {
        av_freep(&conversionBuffer_);
        conversionBuffer_ = static_cast<std::uint8_t*>(av_malloc(static_cast<std::size_t>(byteSize)));
        conversionBufferSize_ = conversionBuffer_ ? byteSize : 0;
        if (!conversionBuffer_) return nullptr;
    }
    // extended_data reaches every plane, where data holds at most eight.
    KZFMConvertAudioSamples(frame->extended_data, sampleFormat, channels_, frame->nb_samples, isFloatSupported_,
                            conversionBuffer_);
    return conversionBuffer_;
}

int KZFMAudioDecoder::enqueueAudioBufferWithPCMBytes(AudioQueueBufferRef buffer) {
    buffer->mAudioDataByteSize = 0;
    int result = 0;
    while (buffer->mAudioDataByteSize < buffer->mAudioDataBytesCapacity) {
        if (audioFrameSize_ <= 0 || !audioFrameData_) {
            // decodeAudioFrame() may carry out a flush and still return 0, so comparing the
            // counter is how this method learns of one.
            const std::int64_t flushes = flushesTaken_;
            result = decodeAudioFrame();
            // What was gathered before a seek is not played after it.
            if (flushesTaken_ != flushes) buffer->mAudioDataByteSize = 0;
            if (result != 0) break;
            if (!audioFrameData_) {
                result = KZFMAudioDecoderErrorOutOfMemory;
                break;
            }
        }
        const auto room = buffer->mAudioDataBytesCapacity - buffer->mAudioDataByteSize;
        // A frame that does not fit is split, and the rest opens the next buffer. With 4096-byte
        // frames a 65540-byte buffer takes 16 whole ones and 4 bytes of the next, leaving 4092.
        const auto count = std::min<std::uint32_t>(room, static_cast<std::uint32_t>(audioFrameSize_));
        std::memcpy(static_cast<std::uint8_t*>(buffer->mAudioData) + buffer->mAudioDataByteSize, audioFrameData_, count);
        buffer->mAudioDataByteSize += count;
        audioFrameData_ += count;
        audioFrameSize_ -= static_cast<int>(count);
    }
    // The sound decoded before the end still plays.
    if (buffer->mAudioDataByteSize == 0) return result != 0 ? result : AVERROR_EOF;
    if (AudioQueueEnqueueBuffer(audioQueue_, buffer, 1, &audioStreamPacketDesc_) != noErr)
        return KZFMAudioDecoderErrorOutOfMemory;
    return result;
}

// Each turn stores the packet held from before, then takes another. A packet that finds no room,
// or no free description, stays pending and becomes the first of the next buffer, so none is lost
// between calls.
int KZFMAudioDecoder::enqueueAudioBufferWithCompressedBytes(AudioQueueBufferRef buffer) {
    buffer->mAudioDataByteSize = 0;
    buffer->mPacketDescriptionCount = 0;
    if (buffer->mPacketDescriptionCapacity == 0) return 0;
    int result = 0;
    for (;;) {
        if (isPacketPending_ && audioPacket_->size > 0) {
            const auto size = static_cast<std::uint32_t>(audioPacket_->size);
            if (size > buffer->mAudioDataBytesCapacity - buffer->mAudioDataByteSize) {
                // Only an empty buffer is replaced, so nothing already gathered is thrown away
                // with it.
                if (buffer->mAudioDataByteSize > 0) break;
                // A packet larger than a whole buffer gets a buffer that holds it, in the old one's place.
                AudioQueueBufferRef larger = nullptr;
                if (AudioQueueAllocateBufferWithPacketDescriptions(audioQueue_, size, descriptionsPerBuffer_, &larger) !=
                    noErr)
                    return KZFMAudioDecoderErrorOutOfMemory;
                for (auto& slot : audioQueueBuffer_)
                    if (slot == buffer) slot = larger;
                AudioQueueFreeBuffer(audioQueue_, buffer);
                buffer = larger;
            }
            std::memcpy(static_cast<std::uint8_t*>(buffer->mAudioData) + buffer->mAudioDataByteSize, audioPacket_->data,
                        size);
            // The offset is the byte count before this packet, so it has to be read before the
            // size is added below.
            buffer->mPacketDescriptions[buffer->mPacketDescriptionCount++] = {
                buffer->mAudioDataByteSize, static_cast<std::uint32_t>(framesPerPacket_), size};
            buffer->mAudioDataByteSize += size;
        }
        const int taken = takeNextPacket();
        if (taken < 0) {
            result = AVERROR_EOF;
            break;
        }
        if (taken == 0) {
            // What was gathered before a seek is not played after it.
            buffer->mAudioDataByteSize = 0;
            buffer->mPacketDescriptionCount = 0;
            continue;
        }
        if (buffer->mPacketDescriptionCount >= buffer->mPacketDescriptionCapacity) break;
    }
    if (buffer->mPacketDescriptionCount == 0) return result != 0 ? result : AVERROR_EOF;
    if (AudioQueueEnqueueBuffer(audioQueue_, buffer, buffer->mPacketDescriptionCount, buffer->mPacketDescriptions) !=
        noErr)
        return KZFMAudioDecoderErrorOutOfMemory;
    return result;
}

void KZFMAudioDecoder::enqueueAudioBuffer(AudioQueueBufferRef buffer) {
    // After the end, returned buffers are not filled again, which lets the queue run dry.
    if (isAtEOF_) return;
    const int result =
        isAccelerated_ ? enqueueAudioBufferWithCompressedBytes(buffer) : enqueueAudioBufferWithPCMBytes(buffer);
    // Errors end playback the same way as the end of the stream: what is already enqueued still
    // plays, then the queue stops.
    if (result != 0) {
        isAtEOF_ = true;
        AudioQueueStop(audioQueue_, false);
    }
}

void KZFMAudioDecoder::audioQueuePropertyDidChange(AudioQueuePropertyID property) {
    // disposeQueue() clears the pointer before it stops the queue, so that stop does not change
    // the state here.
    if (property != kAudioQueueProperty_IsRunning || !audioQueue_) return;
    std::uint32_t running = 0;
    std::uint32_t size = sizeof running;
    // The value is read at the time of the call, so a queue that a flush has already restarted
    // counts as running and playback goes on.
    AudioQueueGetProperty(audioQueue_, kAudioQueueProperty_IsRunning, &running, &size);
    if (running == 0) setState(KZFMDecoderStateStopped);
}
