#pragma once

// The output unit: a component found by its description whose instance, once given a 16-bit PCM
// stream format and a render callback, calls the callback a period at a time on a render thread of
// its own and plays what it fills through makeDefaultAudioSink (ALSA, null or WAV file). The time
// stamp handed to the callback carries, in mHostTime, the host time at which the period's first
// frame plays. A test component, found by the same lookup while installed, runs no thread: tests
// step its render calls with host times of their choosing.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/audio_test_clock.h"
#include "platform/audio/audio_types.h"

using OSType = std::uint32_t;
using AudioUnitPropertyID = std::uint32_t;
using AudioUnitScope = std::uint32_t;
using AudioUnitElement = std::uint32_t;
using AudioUnitRenderActionFlags = std::uint32_t;

// Failures of the output unit's calls.
inline constexpr OSStatus kOutputUnitErrParameter = -1;
inline constexpr OSStatus kOutputUnitErrFormat = -2;
inline constexpr OSStatus kOutputUnitErrState = -3;
inline constexpr OSStatus kOutputUnitErrSink = -4;
inline constexpr OSStatus kOutputUnitErrInjected = -5;

// The description of the one output unit there is.
inline constexpr OSType kOutputUnitComponentType = audioFourCharCode("auou");
inline constexpr OSType kOutputUnitComponentSubType = audioFourCharCode("rioc");
inline constexpr OSType kOutputUnitComponentManufacturer = audioFourCharCode("appl");

inline constexpr AudioUnitPropertyID kAudioUnitProperty_StreamFormat = 8;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SetRenderCallback = 23;
inline constexpr AudioUnitPropertyID kAudioOutputUnitProperty_EnableIO = 2003;
inline constexpr AudioUnitScope kAudioUnitScope_Global = 0;
inline constexpr AudioUnitScope kAudioUnitScope_Input = 1;
inline constexpr AudioUnitScope kAudioUnitScope_Output = 2;

struct AudioComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    std::uint32_t componentFlags;
    std::uint32_t componentFlagsMask;
};

struct AudioBuffer {
    std::uint32_t mNumberChannels;
    std::uint32_t mDataByteSize;
    void* mData;
};

struct AudioBufferList {
    std::uint32_t mNumberBuffers;
    AudioBuffer mBuffers[1];
};

using AURenderCallback = OSStatus (*)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                      const AudioTimeStamp* inTimeStamp, std::uint32_t inBusNumber,
                                      std::uint32_t inNumberFrames, AudioBufferList* ioData);

struct AURenderCallbackStruct {
    AURenderCallback inputProc;
    void* inputProcRefCon;
};

struct OpaqueAudioComponent;
struct OpaqueAudioComponentInstance;
using AudioComponent = OpaqueAudioComponent*;
using AudioComponentInstance = OpaqueAudioComponentInstance*;
using AudioUnit = AudioComponentInstance;

// After inComponent (null: from the first) the next component matching the description; null when
// none does. Zero fields of the description match anything.
AudioComponent AudioComponentFindNext(AudioComponent inComponent, const AudioComponentDescription* inDesc);
OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance* outInstance);
// Stops and joins the render thread and frees the instance.
OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance);
// EnableIO (output scope, element 0, a 32-bit flag), StreamFormat (input scope, element 0, a 16-bit
// signed packed linear PCM description) and SetRenderCallback (global scope).
OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, std::uint32_t inDataSize);
// Opens the sink for the stream format.
OSStatus AudioUnitInitialize(AudioUnit inUnit);
OSStatus AudioUnitUninitialize(AudioUnit inUnit);
// Starts calling the render callback on the render thread.
OSStatus AudioOutputUnitStart(AudioUnit inUnit);
// Stops the render calls; a write blocked in the sink returns at once.
OSStatus AudioOutputUnitStop(AudioUnit inUnit);

// The host clock in nanoseconds. Like a phone's host clock it counts from boot (the monotonic
// clock), so it is never near 0, which the sound output's bookkeeping takes for "no time". While a
// test clock is set, the host time is that clock's reading past kAudioHostTestClockOrigin.
std::uint64_t AudioGetCurrentHostTime();
inline constexpr std::uint64_t kAudioHostTestClockOrigin = 3600ull * 1000000000ull;
void setAudioHostTestClock(std::shared_ptr<AudioTestClock> clock);

// Frames per render call of the real component.
inline constexpr std::uint32_t kOutputUnitPeriodFrames = 512;

// While installed, the lookup finds the test component in place of the real one.
class AudioOutputUnitTestComponent {
public:
    static void install();
    static void uninstall();
    // Calls the instance's render callback for a period of that many frames whose first frame plays
    // at the host time; answers the bytes it filled (empty when the instance is not started).
    static std::vector<unsigned char> render(AudioUnit unit, std::uint32_t frames, std::uint64_t hostTime);
    // The instance's stream format as last set, and whether it is started.
    static AudioStreamBasicDescription streamFormat(AudioUnit unit);
    static bool isRunning(AudioUnit unit);
    // The next call of the named step fails: "new", "property", "initialize", "start", "stop",
    // "dispose".
    static void failNext(const char* step);
};
