// Stand-ins around the Auvela renderer: a recording audio stream with its time sync, the
// engine's stream with rebuffer reports, granularity and rule subscription, the player as the
// renderer asks it, and a renderer whose audio streams the caller makes. Header-only.
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "framework/renderers/audio/auvela_renderer.h"
#include "framework/renderers/audio/auvela_ss_renderer.h"
#include "framework/engine/asm/asm_interfaces.h"
#include "framework/engine/qz_stream.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_ref_count.h"
#include "tests/support/audio/recording_error_messages.h"

namespace audio_test {

// An audio stream that records writes (refusing them on cue), answers a write without data
// with the end of what it holds, and counts its time-sync registrations. With a factory it
// also answers IQZCommonClassFactory, as the real stream does.
class AuvelaRecordingStream final : public IQZAudioStream,
                                    public IQZAudioStream2,
                                    public IQZAuvelaSync,
                                    public IQZCommonClassFactory {
public:
    // One entry for each write that carries data, refused ones included; result holds the answer
    // given. firstSample is read in the machine's byte order and stays 0 when the buffer has fewer
    // than two bytes.
    struct WriteRecord {
        uint32_t time;
        uint32_t type;
        uint32_t bytes;
        int16_t firstSample;
        QZRESULT result;
    };
    // The factory pointer is kept without taking a reference, so the caller keeps the factory
    // alive for as long as the stream may be asked to create objects.
    explicit AuvelaRecordingStream(IQZCommonClassFactory* pFactory) : m_pFactory(pFactory) {}

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The table is built on each call because its rows point into this object, and the last
        // row is null when the stream was made without a factory.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZAudioStream), QZ_QI_ENTRY(IQZAudioStream),
                                      QZ_QI_ENTRY(IQZAudioStream2), QZ_QI_ENTRY(IQZAuvelaSync),
                                      QZInterfaceEntry{&IID_IQZCommonClassFactory,
                                                       m_pFactory ? static_cast<IQZCommonClassFactory*>(this) : nullptr}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    virtual ~AuvelaRecordingStream() = default;

    QZRESULT Init(const QZAudioFormat& f, IQZValues*) override
    {
        // The format is stored even when initResult is a failure, and Write later turns byte
        // counts into time with it.
        format = f;
        return initResult;
    }
    QZRESULT Write(QZAudioData* pData) override
    {
        // A probe returns here, before the refusal queue and the record, so it uses up no scripted
        // refusal and shows only in probes.
        if (!pData->pData) {
            pData->ulAudioTime = heldEnd;
            ++probes;
            return QZR_OK;
        }
        QZRESULT result = QZR_OK;
        // Each data write takes one answer from the front, and an empty queue means success.
        // Queued success codes count as turns too: QZR_OK followed by QZR_WOULD_BLOCK lets the
        // first write through and refuses the second.
        if (!refusals.empty()) {
            result = refusals.front();
            refusals.pop_front();
        }
        int16_t first = 0;
        if (pData->pData->GetSize() >= 2)
            std::memcpy(&first, pData->pData->GetBuffer(), 2);
        // Recorded before the held end moves and whatever the result, so a block that is refused
        // and then written again appears twice.
        writes.push_back({pData->ulAudioTime, pData->ulType, pData->pData->GetSize(), first, result});
        // A refused block adds nothing to the held audio. Without a sample rate no duration can be
        // worked out, so heldEnd stays put.
        if (QZ_SUCCEEDED(result) && format.ulSamplesPerSec) {
            // Bytes per second, used to turn the block's size into milliseconds. For 8000 Hz,
            // mono, 16 bits this is 16000, so 640 bytes written at time 40 end at 40 + 640 * 1000
            // / 16000 = 80.
            const uint32_t perSecond = format.ulSamplesPerSec * format.uChannels * (format.uBitsPerSample / 8);
            const uint32_t end = pData->ulAudioTime + pData->pData->GetSize() * 1000 / perSecond;
            // The signed difference keeps the order right when the 32-bit time wraps: an end of
            // 0x10 against a heldEnd of 0xFFFFFFF0 gives +32 and moves on. A block that ends
            // earlier than the held audio never pulls heldEnd back.
            if (int32_t(end - heldEnd) > 0)
                heldEnd = end;
        }
        return result;
    }
    QZRESULT AddPreMixHook(IQZAudioHook*, bool) override { return QZR_OK; }
    QZRESULT RemovePreMixHook(IQZAudioHook*) override { return QZR_OK; }
    QZRESULT AddDryNotification(IQZDryNotification* pSink) override
    {
        // One sink is remembered, without a reference; a second call replaces the first.
        sink = pSink;
        return QZR_OK;
    }
    IQZValues* GetStreamInfo() override { return nullptr; }
    IQZVolume* GetAudioVolume() override { return nullptr; }
    QZRESULT RemoveDryNotification(IQZDryNotification* pSink) override
    {
        // Removing a sink other than the remembered one changes nothing and still succeeds.
        if (sink == pSink)
            sink = nullptr;
        return QZR_OK;
    }
    QZRESULT GetAudioFormat(QZAudioFormat* pFormat) override
    {
        *pFormat = format;
        return QZR_OK;
    }
    QZRESULT Register() override
    {
        // The counters are totals while registered is just the latest state: two Register calls
        // and one UnRegister leave 2, 1 and false.
        ++registers;
        registered = true;
        return QZR_OK;
    }
    QZRESULT UnRegister() override
    {
        ++unregisters;
        registered = false;
        return QZR_OK;
    }
    QZRESULT FudgeTimestamp(uint32_t, uint32_t ulTimestamp) override
    {
        // Only the second argument is kept; the first is ignored.
        fudged.push_back(ulTimestamp);
        return QZR_OK;
    }
    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override
    {
        // Forwarded without a null check, so this may be called only on a stream made with a
        // factory.
        return m_pFactory->CreateInstance(clsid, ppObject);
    }
    QZRESULT CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pOuter) override
    {
        return m_pFactory->CreateInstanceAggregatable(clsid, ppObject, pOuter);
    }

    // "time/type" of each write.
    std::vector<std::string> Writes() const
    {
        // Text lets a test compare a whole run of writes at once; a write at 40 of type 0 reads
        // "40/0". Refused writes are listed too.
        std::vector<std::string> out;
        for (const WriteRecord& w : writes)
            out.push_back(std::to_string(w.time) + "/" + std::to_string(w.type));
        return out;
    }

    QZAudioFormat format;
    QZRESULT initResult = QZR_OK;
    std::deque<QZRESULT> refusals;
    // End in milliseconds of the furthest accepted write, which is what a probe is told; 0 until a
    // block moves it.
    uint32_t heldEnd = 0;
    std::vector<WriteRecord> writes;
    std::vector<uint32_t> fudged;
    IQZDryNotification* sink = nullptr;
    bool registered = false;
    int registers = 0;
    int unregisters = 0;
    int probes = 0;

private:
    IQZCommonClassFactory* m_pFactory;
};

// The engine's stream: rebuffer reports, granularity and the rule subscription it passes on.
class AuvelaEngineStream final : public IQZStream2, public IQZASMStream2 {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // answersRules is read at each query, so a test can withdraw the rule interface before the
        // renderer asks for it.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZStream), QZ_QI_ENTRY(IQZStream), QZ_QI_ENTRY(IQZStream2),
                                      QZInterfaceEntry{&IID_IQZASMStream2,
                                                       answersRules ? static_cast<IQZASMStream2*>(this) : nullptr}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    virtual ~AuvelaEngineStream() = default;

    IQZValues* GetHeader() override { return nullptr; }
    uint16_t GetRendererCount() override { return 0; }
    QZRESULT GetRenderer(uint16_t, IUnknown*& pRenderer) override
    {
        // The out pointer is cleared before failing, so the caller is not left with a stale one.
        pRenderer = nullptr;
        return QZR_FAIL;
    }
    QZRESULT GetSource(IQZStreamSource*& pSource) override
    {
        pSource = source;
        // The caller receives its own reference and must release it. With no source set the call
        // still succeeds and hands out null.
        if (pSource)
            pSource->AddRef();
        return QZR_OK;
    }
    uint16_t GetStreamNumber() override { return 0; }
    const char* GetStreamType() override { return nullptr; }
    QZRESULT ReportQualityOfService(uint32_t) override { return QZR_OK; }
    QZRESULT ReportRebufferStatus(uint8_t unNeeded, uint8_t unAvailable) override
    {
        // Both kinds of rebuffer report share one list, which keeps their relative order; the
        // prefix tells them apart. Values 1 and 0 give "stream 1,0" here and "1,0" from
        // ReportAudioRebufferStatus.
        reports.push_back("stream " + std::to_string(unNeeded) + "," + std::to_string(unAvailable));
        return QZR_OK;
    }
    QZRESULT SetGranularity(uint32_t ulGranularity) override
    {
        granularities.push_back(ulGranularity);
        return QZR_OK;
    }
    QZRESULT ReportAudioRebufferStatus(uint8_t unNeeded, uint8_t unAvailable) override
    {
        reports.push_back(std::to_string(unNeeded) + "," + std::to_string(unAvailable));
        return QZR_OK;
    }
    uint32_t GetMinimumBufferingInMs() override { return 0; }

    QZRESULT AddStreamSink(IQZASMStreamSink*) override { return QZR_OK; }
    QZRESULT RemoveStreamSink(IQZASMStreamSink*) override { return QZR_OK; }
    QZRESULT Subscribe(uint16_t) override { return QZR_OK; }
    QZRESULT Unsubscribe(uint16_t) override { return QZR_OK; }
    QZRESULT Disable(uint16_t unRule) override
    {
        // The rule number is only noted: IsEnabled goes on answering 1 for it.
        disabled.push_back(unRule);
        return QZR_OK;
    }
    QZRESULT Enable(uint16_t) override { return QZR_OK; }
    QZRESULT ReCompute() override
    {
        // Counted before the scripted answer is given, so failing calls are included.
        ++recomputes;
        return recomputeResult;
    }
    int32_t IsEnabled(uint16_t) override { return 1; }
    QZRESULT LockSubscriptions() override { return QZR_OK; }
    QZRESULT UnlockSubscriptions() override { return QZR_OK; }
    bool AreSubscriptionsLocked() override { return false; }

    // The source GetSource gives (not held by the stream; none when null).
    IQZStreamSource* source = nullptr;
    std::vector<std::string> reports;
    std::vector<uint32_t> granularities;
    std::vector<uint16_t> disabled;
    int recomputes = 0;
    QZRESULT recomputeResult = QZR_OK;
    bool answersRules = true;
};

// The player as the renderer asks it: the audio player and the error messages.
// It answers IQZAudioCrossFade while offersCrossFade is set, recording each cross-fade.
class AuvelaTestPlayer final : public IQZAudioPlayer, public IQZAudioCrossFade {
public:
    // The stream pointers carry no reference. They serve to check which streams were passed, and
    // may be followed only while someone else holds those streams.
    struct CrossFadeCall {
        IQZAudioStream* from;
        IQZAudioStream* to;
        uint32_t fromStart;
        uint32_t toStart;
        uint32_t duration;
    };
    explicit AuvelaTestPlayer(RecordingErrorMessages* pErrors) : m_pErrors(pErrors) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Error messages live in a separate object, not in a base of this class, so the request is
        // passed on before the table, whose rows point into the player itself. m_pErrors must
        // therefore not be null.
        if (IsEqualGUID(iid, IID_IQZErrorMessages))
            return m_pErrors->QueryInterface(iid, out);
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZAudioPlayer), QZ_QI_ENTRY(IQZAudioPlayer),
            QZInterfaceEntry{&IID_IQZAudioCrossFade, offersCrossFade ? static_cast<IQZAudioCrossFade*>(this) : nullptr}};
        return QIFind(entries, iid, out);
    }
    QZRESULT CrossFade(IQZAudioStream* pFrom, IQZAudioStream* pTo, uint32_t ulFromStart, uint32_t ulToStart,
                       uint32_t ulDuration) override
    {
        // Kept even when crossFadeResult is a failure, so the list shows attempts and not just
        // successes.
        crossFades.push_back({pFrom, pTo, ulFromStart, ulToStart, ulDuration});
        return crossFadeResult;
    }
    // Read at each QueryInterface call; clearing it does not take back an interface already handed
    // out.
    bool offersCrossFade = true;
    QZRESULT crossFadeResult = QZR_OK;
    std::vector<CrossFadeCall> crossFades;
    QZ_REFCOUNT_IMPL
    virtual ~AuvelaTestPlayer() = default;

    QZRESULT Init(IUnknown*) override { return QZR_OK; }
    QZRESULT Setup(uint32_t&) override { return QZR_OK; }
    uint32_t GetCurrentPlayBackTime() override { return 0; }
    QZRESULT Pause() override { return QZR_OK; }
    QZRESULT Resume() override { return QZR_OK; }
    QZRESULT Stop(bool) override { return QZR_OK; }
    QZRESULT Seek(uint32_t) override { return QZR_OK; }
    uint16_t GetAudioStreamCount() override { return 0; }
    void SetErrorMark(bool) override {}
    bool GetErrorMark() override { return false; }

private:
    // Not held: the errors object has to outlive the player, which is why the rig releases the
    // player first.
    RecordingErrorMessages* m_pErrors;
};

// The renderer with its audio streams made by the test, and its hooks within reach.
class TestAuvelaRenderer final : public CAuvelaRenderer {
public:
    // Must be set before the renderer first asks for an audio stream, since calling an empty
    // std::function throws. The rig's version adds a reference for the pointer it hands over,
    // besides the one it keeps for its own list.
    std::function<QZRESULT(IQZAudioStream*&)> makeStream;

    using CAuvelaRenderer::CalculateMaxTimeStamp;
    using CAuvelaRenderer::QueueUnregisterSync;

protected:
    QZRESULT CreatePlayerAudioStream(IQZAudioStream*& pStream) override { return makeStream(pStream); }
};

// The multi-rate renderer with its audio streams made by the test and its hooks within reach.
class TestAuvelaSSRenderer final : public CAuvelaSSRenderer {
public:
    // Same name and signature as in TestAuvelaRenderer, which lets AuvelaRendererRigOf be built on
    // either class.
    std::function<QZRESULT(IQZAudioStream*&)> makeStream;

    using CAuvelaSSRenderer::DoSyncRegister;
    using CAuvelaSSRenderer::FindLongestOverlap;
    using CAuvelaSSRenderer::FindLowestStartTime;
    using CAuvelaSSRenderer::QueueUnregisterSync;
    using CAuvelaSSRenderer::SetupCrossFade;
    using CAuvelaSSRenderer::UnregisterTimeSyncs;

protected:
    // Overrides the base class's virtual, so the streams the renderer obtains through this call
    // come from the test's function, and a failure returned there reaches the renderer unchanged.
    QZRESULT CreatePlayerAudioStream(IQZAudioStream*& pStream) override { return makeStream(pStream); }
};

} // namespace audio_test
