/*
 * Turns the C-style AudioQueue calls into calls on an OpaqueAudioQueue, which an AudioQueueRef
 * points to directly. The two creating functions work out the stream's layout, obtain or check a
 * sink and hand both to makeQueue; the queue then lives until AudioQueueDispose deletes it. The
 * other functions that take a queue answer kAudio_ParamError for a null one and otherwise pass on
 * the queue's own result, so further checks of arguments and state happen inside the queue.
 */
#include "platform/audio/audio_queue.h"

#include "platform/audio/audio_output.h"
#include "platform/audio/audio_queue_output.h"
#include "platform/foundation/ns_run_loop.h"

namespace {

// The last step of both ways of creating a queue. The format, callback, sink and out must already
// be checked: the format is dereferenced here, and the queue uses the others without testing them.
OSStatus makeQueue(const AudioStreamBasicDescription* format, AudioQueueOutputCallback callback, void* userData,
                   NSRunLoop* runLoop, std::shared_ptr<AudioSink> sink, const AudioStreamLayout& layout,
                   AudioQueueRef* out) {
    auto target = runLoop ? CallbackTarget::forRunLoop(*runLoop) : CallbackTarget::forOwnQueue("audio queue callbacks");
    return OpaqueAudioQueue::make(*format, layout, callback, userData, std::move(target), std::move(sink), out);
}

}  // namespace

// Writes outFormat only on success. A caller that brings its own sink can ask here first and build
// the sink to match, as AudioQueueNewOutputWithSink demands.
OSStatus AudioQueueSinkFormatForStream(const AudioStreamBasicDescription* inFormat, AudioSinkFormat* outFormat) {
    if (!inFormat || !outFormat) return kAudio_ParamError;
    AudioStreamLayout layout;
    if (OSStatus error = describeAudioStream(*inFormat, &layout)) return error;
    *outFormat = layout.sinkFormat;
    return noErr;
}

OSStatus AudioQueueNewOutput(const AudioStreamBasicDescription* inFormat, AudioQueueOutputCallback inCallbackProc,
                             void* inUserData, NSRunLoop* inCallbackRunLoop, const char*, std::uint32_t inFlags,
                             AudioQueueRef* outAQ) {
    if (!inFormat || !inCallbackProc || !outAQ || inFlags != 0) return kAudio_ParamError;
    AudioStreamLayout layout;
    if (OSStatus error = describeAudioStream(*inFormat, &layout)) return error;
    // The sink is made from the layout, so the format has to be described first; an unsupported
    // one never gets as far as a sink.
    auto sink = makeDefaultAudioSink(layout.sinkFormat);
    if (!sink) return kAudio_MemFullError;
    return makeQueue(inFormat, inCallbackProc, inUserData, inCallbackRunLoop, std::move(sink), layout, outAQ);
}

OSStatus AudioQueueNewOutputWithSink(const AudioStreamBasicDescription* inFormat, AudioQueueOutputCallback inCallbackProc,
                                     void* inUserData, NSRunLoop* inCallbackRunLoop, std::shared_ptr<AudioSink> sink,
                                     AudioQueueRef* outAQ) {
    if (!inFormat || !inCallbackProc || !outAQ || !sink) return kAudio_ParamError;
    AudioStreamLayout layout;
    if (OSStatus error = describeAudioStream(*inFormat, &layout)) return error;
    // The queue writes frames just as layout.sinkFormat lays them out and does not adapt them to
    // the sink, so a sink of another format would misread them.
    if (!(sink->format() == layout.sinkFormat)) return kAudio_ParamError;
    return makeQueue(inFormat, inCallbackProc, inUserData, inCallbackRunLoop, std::move(sink), layout, outAQ);
}

// Asks for no room for packet descriptions, so mPacketDescriptions stays null; with a compressed
// format they must then be passed to AudioQueueEnqueueBuffer.
OSStatus AudioQueueAllocateBuffer(AudioQueueRef inAQ, std::uint32_t inBufferByteSize, AudioQueueBufferRef* outBuffer) {
    return inAQ ? inAQ->allocateBuffer(inBufferByteSize, 0, outBuffer) : kAudio_ParamError;
}

OSStatus AudioQueueAllocateBufferWithPacketDescriptions(AudioQueueRef inAQ, std::uint32_t inBufferByteSize,
                                                        std::uint32_t inNumberPacketDescriptions,
                                                        AudioQueueBufferRef* outBuffer) {
    return inAQ ? inAQ->allocateBuffer(inBufferByteSize, inNumberPacketDescriptions, outBuffer) : kAudio_ParamError;
}

OSStatus AudioQueueFreeBuffer(AudioQueueRef inAQ, AudioQueueBufferRef inBuffer) {
    return inAQ ? inAQ->freeBuffer(inBuffer) : kAudio_ParamError;
}

OSStatus AudioQueueEnqueueBuffer(AudioQueueRef inAQ, AudioQueueBufferRef inBuffer, std::uint32_t inNumPacketDescs,
                                 const AudioStreamPacketDescription* inPacketDescs) {
    return inAQ ? inAQ->enqueue(inBuffer, inNumPacketDescs, inPacketDescs) : kAudio_ParamError;
}

OSStatus AudioQueuePrime(AudioQueueRef inAQ, std::uint32_t, std::uint32_t* outNumberOfFramesPrepared) {
    return inAQ ? inAQ->prime(outNumberOfFramesPrepared) : kAudio_ParamError;
}

OSStatus AudioQueueStart(AudioQueueRef inAQ, const AudioTimeStamp*) {
    return inAQ ? inAQ->start() : kAudio_ParamError;
}

OSStatus AudioQueuePause(AudioQueueRef inAQ) {
    return inAQ ? inAQ->pause() : kAudio_ParamError;
}

OSStatus AudioQueueStop(AudioQueueRef inAQ, bool inImmediate) {
    return inAQ ? inAQ->stop(inImmediate) : kAudio_ParamError;
}

OSStatus AudioQueueReset(AudioQueueRef inAQ) {
    return inAQ ? inAQ->reset() : kAudio_ParamError;
}

// The destructor does the stopping. Afterwards inAQ and every buffer it allocated are gone, and
// neither may be used again.
OSStatus AudioQueueDispose(AudioQueueRef inAQ, bool) {
    if (!inAQ) return kAudio_ParamError;
    delete inAQ;
    return noErr;
}

OSStatus AudioQueueGetCurrentTime(AudioQueueRef inAQ, AudioQueueTimelineRef, AudioTimeStamp* outTimeStamp,
                                  bool* outTimelineDiscontinuity) {
    if (!inAQ) return kAudio_ParamError;
    // Cleared before the time is asked for, so it is written even when outTimeStamp is null and
    // the call fails.
    if (outTimelineDiscontinuity) *outTimelineDiscontinuity = false;
    return inAQ->currentTime(outTimeStamp);
}

OSStatus AudioQueueAddPropertyListener(AudioQueueRef inAQ, AudioQueuePropertyID inID,
                                       AudioQueuePropertyListenerProc inProc, void* inUserData) {
    return inAQ ? inAQ->addListener(inID, inProc, inUserData) : kAudio_ParamError;
}

OSStatus AudioQueueRemovePropertyListener(AudioQueueRef inAQ, AudioQueuePropertyID inID,
                                          AudioQueuePropertyListenerProc inProc, void* inUserData) {
    return inAQ ? inAQ->removeListener(inID, inProc, inUserData) : kAudio_ParamError;
}

// ioDataSize holds the room in outData on the way in and the bytes written on the way out: asking
// for the running state with 8 gives back 4.
OSStatus AudioQueueGetProperty(AudioQueueRef inAQ, AudioQueuePropertyID inID, void* outData, std::uint32_t* ioDataSize) {
    return inAQ ? inAQ->getProperty(inID, outData, ioDataSize) : kAudio_ParamError;
}

OSStatus AudioQueueSetProperty(AudioQueueRef inAQ, AudioQueuePropertyID inID, const void* inData,
                               std::uint32_t inDataSize) {
    return inAQ ? inAQ->setProperty(inID, inData, inDataSize) : kAudio_ParamError;
}

OSStatus AudioQueueSetParameter(AudioQueueRef inAQ, AudioQueueParameterID inParamID, AudioQueueParameterValue inValue) {
    return inAQ ? inAQ->setParameter(inParamID, inValue) : kAudio_ParamError;
}

OSStatus AudioQueueGetParameter(AudioQueueRef inAQ, AudioQueueParameterID inParamID, AudioQueueParameterValue* outValue) {
    return inAQ ? inAQ->getParameter(inParamID, outValue) : kAudio_ParamError;
}
