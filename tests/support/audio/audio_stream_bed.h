// One audio stream under test: made on a recording owner in the session test context, with a
// ramp writer registered for its dry notifications. Init and SetUp take the formats;
// MixBlock mixes one device block of the given milliseconds. Header-only.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/audio/audio_stream.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_header.h"
#include "tests/support/audio/audio_session_test_context.h"
#include "tests/support/audio/pcm_test_writer.h"
#include "tests/support/audio/recording_stream_owner.h"

namespace audio_test {

// An empty stream header with one reference for the caller.
inline IQZValues* NewAudioStreamHeader()
{
    IUnknown* pUnknown = nullptr;
    if (QZ_FAILED(CQZHeader::CreateInstance(nullptr, &pUnknown)) || !pUnknown)
        return nullptr;
    void* pValues = nullptr;
    pUnknown->QueryInterface(IID_IQZValues, &pValues);
    pUnknown->Release();
    return static_cast<IQZValues*>(pValues);
}

class AudioStreamBed {
public:
    explicit AudioStreamBed(QZAudioFormat input = {2, 16, 44100, 0}, QZAudioFormat device = {2, 16, 44100, 0})
        : format(input), deviceFormat(device), writer(&context, input.ulSamplesPerSec, input.uChannels)
    {
        owner.format = input;
        stream = new QZAudioStream(&owner, &owner, &context);
        stream->AddRef();
        writer.stream = stream;
    }
    ~AudioStreamBed()
    {
        stream->Release();
    }
    AudioStreamBed(const AudioStreamBed&) = delete;
    AudioStreamBed& operator=(const AudioStreamBed&) = delete;

    // Init with the header (may be null), Setup at 50 ms, and resumed.
    QZRESULT Start(IQZValues* pHeader = nullptr)
    {
        QZRESULT r = stream->Init(format, pHeader);
        if (QZ_SUCCEEDED(r))
            r = stream->Setup(deviceFormat, 50, false);
        if (QZ_SUCCEEDED(r))
            stream->_Resume(true);
        return r;
    }
    uint32_t BlockBytes(uint32_t ulMs) const
    {
        return deviceFormat.ulSamplesPerSec * ulMs / 1000 * deviceFormat.uChannels * (deviceFormat.uBitsPerSample / 8);
    }
    // Mixes one block of ulMs into a fresh buffer; the stream's result.
    QZRESULT MixBlock(uint32_t ulMs, std::vector<int16_t>& out, bool& dirty)
    {
        out.assign(BlockBytes(ulMs) / 2, 0);
        uint32_t time = 0;
        dirty = false;
        bool direct = false;
        return stream->MixIntoBuffer(reinterpret_cast<uint8_t*>(out.data()), BlockBytes(ulMs), time, dirty, direct);
    }

    AudioSessionTestContext context;
    RecordingStreamOwner owner;
    QZAudioFormat format;
    QZAudioFormat deviceFormat;
    PcmTestWriter writer;
    QZAudioStream* stream = nullptr;
};

} // namespace audio_test
