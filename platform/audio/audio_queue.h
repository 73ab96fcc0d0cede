#pragma once

// The output audio queue: the application hands it buffers of sound (linear PCM, or compressed packets
// with packet descriptions), and it plays them in order through a sound sink, handing each buffer back
// through the output callback once it has played. Callbacks and property listeners run on the run loop
// of the thread that made the queue (or on a serial dispatch queue of the queue's own).

#include <cstdint>
#include <memory>

#include "platform/audio/audio_sink.h"
#include "platform/audio/audio_types.h"

class NSRunLoop;

using AudioQueuePropertyID = std::uint32_t;
using AudioQueueParameterID = std::uint32_t;
using AudioQueueParameterValue = float;

// Where one packet lies in a buffer of compressed data, and how many frames it holds (0: the
// format's frames per packet).
struct AudioStreamPacketDescription {
    std::int64_t mStartOffset = 0;
    std::uint32_t mVariableFramesInPacket = 0;
    std::uint32_t mDataByteSize = 0;
};

// A buffer the queue allocated; the application fills mAudioData and sets the byte size (and the
// packet descriptions, for compressed formats) before enqueueing it.
struct AudioQueueBuffer {
    std::uint32_t mAudioDataBytesCapacity = 0;
    void* mAudioData = nullptr;
    std::uint32_t mAudioDataByteSize = 0;
    void* mUserData = nullptr;
    std::uint32_t mPacketDescriptionCapacity = 0;
    AudioStreamPacketDescription* mPacketDescriptions = nullptr;
    std::uint32_t mPacketDescriptionCount = 0;
};
using AudioQueueBufferRef = AudioQueueBuffer*;

class OpaqueAudioQueue;
using AudioQueueRef = OpaqueAudioQueue*;
class OpaqueAudioQueueTimeline;
using AudioQueueTimelineRef = OpaqueAudioQueueTimeline*;

using AudioQueueOutputCallback = void (*)(void* inUserData, AudioQueueRef inAQ, AudioQueueBufferRef inBuffer);
using AudioQueuePropertyListenerProc = void (*)(void* inUserData, AudioQueueRef inAQ, AudioQueuePropertyID inID);

// Properties and parameters.
constexpr AudioQueuePropertyID kAudioQueueProperty_IsRunning = audioFourCharCode("aqrn");     // std::uint32_t, read only
constexpr AudioQueuePropertyID kAudioQueueProperty_StreamDescription = audioFourCharCode("aqft");  // read only
constexpr AudioQueuePropertyID kAudioQueueProperty_MagicCookie = audioFourCharCode("aqmc");   // codec configuration bytes
constexpr AudioQueueParameterID kAudioQueueParam_Volume = 1;                                   // 0 to 1

// The run-loop mode callers name; this platform's run loops have one mode, so any name is accepted.
inline const char* const kCFRunLoopCommonModes = "kCFRunLoopCommonModes";

// Results.
constexpr OSStatus kAudio_ParamError = -50;
constexpr OSStatus kAudio_MemFullError = -108;
constexpr OSStatus kAudioQueueErr_InvalidBuffer = -66687;
constexpr OSStatus kAudioQueueErr_BufferEmpty = -66686;
constexpr OSStatus kAudioQueueErr_DisposalPending = -66685;
constexpr OSStatus kAudioQueueErr_InvalidProperty = -66684;
constexpr OSStatus kAudioQueueErr_InvalidPropertySize = -66683;
constexpr OSStatus kAudioQueueErr_InvalidParameter = -66682;
constexpr OSStatus kAudioQueueErr_BufferInQueue = -66679;
constexpr OSStatus kAudioQueueErr_InvalidPacketDescription = -66670;
constexpr OSStatus kAudioQueueErr_CodecNotFound = -66673;
constexpr OSStatus kAudioFormatUnsupportedDataFormatError = static_cast<OSStatus>(audioFourCharCode("fmt?"));

// Makes a queue for the format, playing through the sink the settings choose (makeDefaultAudioSink).
// Callbacks run on inCallbackRunLoop (its thread must run it; make the queue there); with none, on a
// serial dispatch queue of the queue. Linear PCM: 8-bit unsigned (flags 8), 16 or 32-bit signed
// (flags 12), 32-bit float (flags 9) or 8.24 fixed point (0xC2C), native endian, interleaved unless
// one channel's sample fills a frame. Compressed: "aac ", ".mp3", "ac-3", decoded inside the queue
// (an AAC stream without a magic cookie is taken as AAC LC at the format's rate and channels).
// inFlags must be 0.
OSStatus AudioQueueNewOutput(const AudioStreamBasicDescription* inFormat, AudioQueueOutputCallback inCallbackProc,
                             void* inUserData, NSRunLoop* inCallbackRunLoop, const char* inCallbackRunLoopMode,
                             std::uint32_t inFlags, AudioQueueRef* outAQ);
// The same, playing through the given sink, whose rate and channels must be the format's.
OSStatus AudioQueueNewOutputWithSink(const AudioStreamBasicDescription* inFormat, AudioQueueOutputCallback inCallbackProc,
                                     void* inUserData, NSRunLoop* inCallbackRunLoop,
                                     std::shared_ptr<AudioSink> sink, AudioQueueRef* outAQ);
// The sink format a queue of this format plays into; kAudioFormatUnsupportedDataFormatError if none.
OSStatus AudioQueueSinkFormatForStream(const AudioStreamBasicDescription* inFormat, AudioSinkFormat* outFormat);

OSStatus AudioQueueAllocateBuffer(AudioQueueRef inAQ, std::uint32_t inBufferByteSize, AudioQueueBufferRef* outBuffer);
OSStatus AudioQueueAllocateBufferWithPacketDescriptions(AudioQueueRef inAQ, std::uint32_t inBufferByteSize,
                                                        std::uint32_t inNumberPacketDescriptions,
                                                        AudioQueueBufferRef* outBuffer);
// A buffer in the queue cannot be freed (kAudioQueueErr_BufferInQueue).
OSStatus AudioQueueFreeBuffer(AudioQueueRef inAQ, AudioQueueBufferRef inBuffer);
// The buffer's bytes are taken at once. Compressed formats need a packet description for every packet,
// each lying inside the buffer's byte size (else kAudioQueueErr_InvalidPacketDescription); linear PCM
// ignores them. An empty buffer is refused (kAudioQueueErr_BufferEmpty).
OSStatus AudioQueueEnqueueBuffer(AudioQueueRef inAQ, AudioQueueBufferRef inBuffer, std::uint32_t inNumPacketDescs,
                                 const AudioStreamPacketDescription* inPacketDescs);
// Answers, in *outNumberOfFramesPrepared, the frames enqueued and not yet played.
OSStatus AudioQueuePrime(AudioQueueRef inAQ, std::uint32_t inNumberOfFramesToPrepare,
                         std::uint32_t* outNumberOfFramesPrepared);
// Starts at once (the start time is ignored), or resumes after a pause. Starting from stopped makes
// the running property 1 and the sample time start at 0.
OSStatus AudioQueueStart(AudioQueueRef inAQ, const AudioTimeStamp* inStartTime);
OSStatus AudioQueuePause(AudioQueueRef inAQ);
// Immediate: discards what has not played, hands every enqueued buffer back, and stops before
// returning. Otherwise the queue plays what is enqueued and then stops. Stopping makes the running
// property 0.
OSStatus AudioQueueStop(AudioQueueRef inAQ, bool inImmediate);
// Discards what is enqueued and not yet played (each buffer goes back, oldest first) and forgets the
// decoder's state, so that the next packet decodes as a stream's first. A running queue stays running
// (and a paused one paused), and the sample time goes on from where it stands.
OSStatus AudioQueueReset(AudioQueueRef inAQ);
// Stops at once and frees the queue and its buffers (both ways of disposing are immediate); no
// callback runs after it returns.
OSStatus AudioQueueDispose(AudioQueueRef inAQ, bool inImmediate);
// The sample time of the frames played, in the format's rate (kept while paused or stopped).
OSStatus AudioQueueGetCurrentTime(AudioQueueRef inAQ, AudioQueueTimelineRef inTimeline, AudioTimeStamp* outTimeStamp,
                                  bool* outTimelineDiscontinuity);
OSStatus AudioQueueAddPropertyListener(AudioQueueRef inAQ, AudioQueuePropertyID inID,
                                       AudioQueuePropertyListenerProc inProc, void* inUserData);
OSStatus AudioQueueRemovePropertyListener(AudioQueueRef inAQ, AudioQueuePropertyID inID,
                                          AudioQueuePropertyListenerProc inProc, void* inUserData);
OSStatus AudioQueueGetProperty(AudioQueueRef inAQ, AudioQueuePropertyID inID, void* outData, std::uint32_t* ioDataSize);
OSStatus AudioQueueSetProperty(AudioQueueRef inAQ, AudioQueuePropertyID inID, const void* inData,
                               std::uint32_t inDataSize);
OSStatus AudioQueueSetParameter(AudioQueueRef inAQ, AudioQueueParameterID inParamID, AudioQueueParameterValue inValue);
OSStatus AudioQueueGetParameter(AudioQueueRef inAQ, AudioQueueParameterID inParamID,
                                AudioQueueParameterValue* outValue);
