// A stand-in output device for the session: it records and holds every block written (a
// reference each, released when the test lets go or on Reset and Close), answers
// QZR_WOULD_BLOCK, refuses formats (in CheckFormat and Open) and fails to open on cue, and reports the time the test
// sets. Header-only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/audio/audio_device.h"

namespace audio_test {

class FakeAudioDevice final : public CQZAudioDevice {
public:
    struct Written {
        // The buffer while held, and which buffer it was (not held).
        IQZBuffer* buffer;
        const IQZBuffer* identity;
        uint32_t bytes;
        uint32_t time;
        std::vector<uint8_t> data;
    };

    // The calls in order: "Open", "Pause", "Resume", "Reset", "Close", "SetVolume(n)".
    std::vector<std::string> calls;
    std::vector<Written> writes;
    // While true, written buffers are held (the session must take fresh ones).
    bool holdBuffers = false;
    // While false, writes are only counted (nothing is copied or kept).
    bool recordsWrites = true;
    int writeCount = 0;
    int wouldBlockCount = 0;
    // Runs at the start of every write, before the write is answered.
    std::function<void()> onWrite;
    QZRESULT openResult = QZR_OK;
    int openFailures = 0;
    std::function<bool(const QZAudioFormat&)> acceptsFormat;
    std::vector<QZAudioFormat> checkedFormats;
    uint32_t timeMs = 0;
    QZRESULT timeResult = QZR_OK;
    uint16_t volume = 0;
    bool supportsVolume = true;

    void ReleaseHeld()
    {
        for (Written& w : writes)
            QZReleaseAndNull(w.buffer);
    }
    uint32_t GetDeviceGranularity() const { return m_ulGranularity; }
    // Reports the time to the session, as the device's own time syncs do.
    QZRESULT SendTimeSync(uint32_t ulTime)
    {
        timeMs = ulTime;
        return m_pResponse ? m_pResponse->OnTimeSync(ulTime) : QZR_OK;
    }

protected:
    ~FakeAudioDevice() override { ReleaseHeld(); }

    QZRESULT _Imp_Init(IUnknown*) override { return QZR_OK; }
    QZRESULT _Imp_Open(const QZAudioFormat* pFormat) override
    {
        calls.push_back("Open");
        if (acceptsFormat && pFormat && !acceptsFormat(*pFormat))
            return QZR_AUDIO_DRIVER;
        if (openFailures > 0) {
            --openFailures;
            return QZR_AUDIO_DRIVER;
        }
        return openResult;
    }
    QZRESULT _Imp_Close() override
    {
        calls.push_back("Close");
        return QZR_OK;
    }
    QZRESULT _Imp_Seek(uint32_t) override { return QZR_OK; }
    QZRESULT _Imp_Pause() override
    {
        calls.push_back("Pause");
        return QZR_OK;
    }
    QZRESULT _Imp_Resume() override
    {
        calls.push_back("Resume");
        return QZR_OK;
    }
    QZRESULT _Imp_Write(const QZAudioData* pData) override
    {
        if (onWrite)
            onWrite();
        if (wouldBlockCount > 0) {
            --wouldBlockCount;
            return QZR_WOULD_BLOCK;
        }
        if (!pData || !pData->pData)
            return QZR_AUDIO_DRIVER;
        ++writeCount;
        if (!recordsWrites)
            return QZR_OK;
        IQZBuffer* buffer = pData->pData;
        const uint8_t* bytes = buffer->GetBuffer();
        Written w{nullptr, buffer, buffer->GetSize(), pData->ulAudioTime, std::vector<uint8_t>(bytes, bytes + buffer->GetSize())};
        if (holdBuffers) {
            buffer->AddRef();
            w.buffer = buffer;
        }
        writes.push_back(std::move(w));
        return QZR_OK;
    }
    bool _Imp_SupportsVolume() override { return supportsVolume; }
    QZRESULT _Imp_SetVolume(uint16_t uVolume) override
    {
        volume = uVolume;
        calls.push_back("SetVolume(" + std::to_string(uVolume) + ")");
        return QZR_OK;
    }
    uint16_t _Imp_GetVolume() override { return volume; }
    QZRESULT _Imp_Reset() override
    {
        calls.push_back("Reset");
        ReleaseHeld();
        timeMs = 0;
        return QZR_OK;
    }
    QZRESULT _Imp_Drain() override
    {
        ReleaseHeld();
        return QZR_OK;
    }
    QZRESULT _Imp_CheckFormat(const QZAudioFormat* pFormat) override
    {
        checkedFormats.push_back(*pFormat);
        return !acceptsFormat || acceptsFormat(*pFormat) ? QZR_OK : QZR_FAIL;
    }
    QZRESULT _Imp_GetCurrentTime(uint32_t& ulTime) override
    {
        ulTime = timeMs;
        return timeResult;
    }
    int32_t _Imp_GetAudioFd() override { return 0; }
    uint16_t _NumberOfBlocksRemainingToPlay() override { return 0; }
};

} // namespace audio_test
