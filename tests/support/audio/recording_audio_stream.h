// Stand-ins around the base audio renderer in its unit tests: an audio stream that records
// what is written and refuses writes on cue, an engine stream recording rebuffer reports, and
// an audio player that makes nothing itself. Header-only.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "framework/audio/audio_stream_interfaces.h"
#include "framework/engine/qz_stream.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_ref_count.h"

namespace audio_test {

// A write with data takes the next scripted result, is recorded, and on success moves heldEnd
// forward. A write without data reads heldEnd back. Tests script the stream through its public
// fields and read the outcome there.
class RecordingAudioStream final : public IQZAudioStream, public IQZAudioStream2 {
public:
    // One entry per write that carried data, refused ones included. The time is the start in
    // milliseconds; firstSample lets a test tell payloads apart and is 0 for a payload shorter
    // than two bytes.
    struct WriteRecord {
        uint32_t time;
        uint32_t type;
        uint32_t bytes;
        int16_t firstSample;
        QZRESULT result;
    };

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZAudioStream), QZ_QI_ENTRY(IQZAudioStream),
                                      QZ_QI_ENTRY(IQZAudioStream2)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    virtual ~RecordingAudioStream() = default;

    QZRESULT Init(const QZAudioFormat& f, IQZValues*) override
    {
        // Kept even when initResult reports a failure. Write needs the format to turn byte counts
        // into milliseconds.
        format = f;
        ++inits;
        return initResult;
    }
    QZRESULT Write(QZAudioData* pData) override
    {
        // A query returns before the refusals are looked at, so it uses up no scripted result and
        // leaves no record.
        if (!pData->pData) {
            pData->ulAudioTime = heldEnd;
            ++endQueries;
            return QZR_OK;
        }
        QZRESULT result = QZR_OK;
        // One result is used up per write with data. A QZR_OK in the queue lets that write pass,
        // so a queue of QZR_OK, QZR_FAIL refuses only the second write.
        if (!refusals.empty()) {
            result = refusals.front();
            refusals.pop_front();
        }
        int16_t first = 0;
        if (pData->pData->GetSize() >= 2)
            std::memcpy(&first, pData->pData->GetBuffer(), 2);
        writes.push_back({pData->ulAudioTime, pData->ulType, pData->pData->GetSize(), first, result});
        if (QZ_SUCCEEDED(result)) {
            // With 44100 Hz, 2 channels and 16 bits this is 176400, so 17640 bytes written at 500
            // last 100 ms and end at 600. A rate of 0 gives the write no length instead of
            // dividing by zero.
            const uint32_t bytesPerSecond = format.ulSamplesPerSec * format.uChannels * (format.uBitsPerSample / 8);
            const uint32_t end = pData->ulAudioTime + (bytesPerSecond ? pData->pData->GetSize() * 1000 / bytesPerSecond : 0);
            // The signed difference keeps the comparison right when the 32-bit time wraps: an end
            // of 5 lies 21 past 0xFFFFFFF0. An earlier end does not pull heldEnd back.
            if (int32_t(end - heldEnd) > 0)
                heldEnd = end;
        }
        return result;
    }
    QZRESULT AddPreMixHook(IQZAudioHook*, bool) override { return QZR_OK; }
    QZRESULT RemovePreMixHook(IQZAudioHook*) override { return QZR_OK; }
    QZRESULT AddDryNotification(IQZDryNotification* pSink) override
    {
        // One sink at a time, held without a reference; a later call replaces it.
        sink = pSink;
        return QZR_OK;
    }
    IQZValues* GetStreamInfo() override { return nullptr; }
    IQZVolume* GetAudioVolume() override { return nullptr; }
    QZRESULT RemoveDryNotification(IQZDryNotification* pSink) override
    {
        if (sink == pSink)
            sink = nullptr;
        // Counted also when the sink was not the registered one.
        ++dryRemovals;
        return QZR_OK;
    }
    QZRESULT GetAudioFormat(QZAudioFormat* pFormat) override
    {
        *pFormat = format;
        return QZR_OK;
    }

    QZAudioFormat format;
    QZRESULT initResult = QZR_OK;
    // Results of the next writes of data, in order; writes beyond them succeed.
    std::deque<QZRESULT> refusals;
    // The end of the audio the stream holds, answered to a write without data.
    uint32_t heldEnd = 0;
    std::vector<WriteRecord> writes;
    IQZDryNotification* sink = nullptr;
    int inits = 0;
    int endQueries = 0;
    int dryRemovals = 0;
};

// The engine's stream as the renderer sees it: rebuffer reports are recorded, those through
// the plain stream interface marked "stream". Without answersStream2 it is a plain stream.
class RecordingEngineStream final : public IQZStream2 {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The IQZStream2 entry is spelled out because its pointer depends on answersStream2. The
        // flag is read at each query, so a test clears it before the renderer asks.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZStream), QZ_QI_ENTRY(IQZStream),
                                      {&IID_IQZStream2, answersStream2 ? static_cast<IQZStream2*>(this) : nullptr}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    virtual ~RecordingEngineStream() = default;

    IQZValues* GetHeader() override { return nullptr; }
    uint16_t GetRendererCount() override { return 0; }
    QZRESULT GetRenderer(uint16_t, IUnknown*& pRenderer) override
    {
        pRenderer = nullptr;
        return QZR_FAIL;
    }
    QZRESULT GetSource(IQZStreamSource*& pSource) override
    {
        // Succeeds with a null source, so a caller has to check the pointer as well as the result.
        pSource = nullptr;
        return QZR_OK;
    }
    uint16_t GetStreamNumber() override { return 0; }
    const char* GetStreamType() override { return nullptr; }
    QZRESULT ReportQualityOfService(uint32_t) override { return QZR_OK; }
    QZRESULT ReportRebufferStatus(uint8_t unNeeded, uint8_t unAvailable) override
    {
        // to_string widens the uint8_t values to int, so 1 and 0 are recorded as the digits "1,0".
        reports.push_back("stream " + std::to_string(unNeeded) + "," + std::to_string(unAvailable));
        return QZR_OK;
    }
    QZRESULT SetGranularity(uint32_t) override { return QZR_OK; }
    QZRESULT ReportAudioRebufferStatus(uint8_t unNeeded, uint8_t unAvailable) override
    {
        reports.push_back(std::to_string(unNeeded) + "," + std::to_string(unAvailable));
        return QZR_OK;
    }
    uint32_t GetMinimumBufferingInMs() override { return 0; }

    bool answersStream2 = true;
    std::vector<std::string> reports;
};

// An audio player that only answers IQZAudioPlayer (the test makes the streams).
class InertAudioPlayer final : public IQZAudioPlayer {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZAudioPlayer), QZ_QI_ENTRY(IQZAudioPlayer)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    virtual ~InertAudioPlayer() = default;

    QZRESULT Init(IUnknown*) override { return QZR_OK; }
    // Leaves the referenced count as the caller passed it.
    QZRESULT Setup(uint32_t&) override { return QZR_OK; }
    uint32_t GetCurrentPlayBackTime() override { return 0; }
    QZRESULT Pause() override { return QZR_OK; }
    QZRESULT Resume() override { return QZR_OK; }
    QZRESULT Stop(bool) override { return QZR_OK; }
    QZRESULT Seek(uint32_t) override { return QZR_OK; }
    uint16_t GetAudioStreamCount() override { return 0; }
    void SetErrorMark(bool) override {}
    bool GetErrorMark() override { return false; }
};

} // namespace audio_test
