// Test stand-in for the player as a source sees it: the source-host interface, the player
// services of sources, the record service slot and IQZPlayer (whose engine is the media
// platform), every call written to a log ("InternalPause", "ReportError 0x80070057",
// "Execute <url> <target>" ...), answers the test sets. Preferences, registry, scheduler and class factory are the platform's.
// Header-only; reference counted like the player.
#pragma once

#include <cstdint>
#include <string>

#include "framework/audio/audio_services.h"
#include "framework/engine/player_host_interfaces.h"
#include "framework/engine/player_navigation_interfaces.h"
#include "framework/engine/source_interfaces.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "tests/support/engine/call_log.h"
#include "tests/support/engine/fake_media_platform.h"

namespace engine_test {

class FakeSourceHost : public IQZSourcePlayerHost,
                       public IQZSourcePlayerServices,
                       public IQZPlayer,
                       public IQZRecordManager,
                       public CallLog {
public:
    // Holds the platform.
    explicit FakeSourceHost(FakeMediaPlatform* pPlatform) : m_pPlatform(pPlatform) { m_pPlatform->AddRef(); }
    virtual ~FakeSourceHost()
    {
        QZReleaseAndNull(audioPlayer);
        QZReleaseAndNull(recordService);
        QZReleaseAndNull(request);
        QZReleaseAndNull(trackProps);
        QZReleaseAndNull(trackRequestProps);
        m_pPlatform->Release();
    }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZSourcePlayerHost),
            {&IID_IQZSourcePlayerServices, answersServices ? static_cast<IQZSourcePlayerServices*>(this) : nullptr},
            QZ_QI_ENTRY(IQZPlayer),
            QZ_QI_ENTRY(IQZRecordManager),
        };
        if (QIFind(entries, iid, out) == QZR_OK)
            return QZR_OK;
        if (IsEqualGUID(iid, IID_IQZSourcePlayerServices))
            return QZR_NOINTERFACE;
        return m_pPlatform->QueryInterface(iid, out);
    }
    QZ_REFCOUNT_IMPL

    // IQZSourcePlayerHost.
    uint32_t GetCurrentPlayTime() override { return currentPlayTime; }
    QZRESULT GetMinimumPreroll(uint32_t& ulMinPreroll) override
    {
        ulMinPreroll = minimumPreroll;
        return QZR_OK;
    }
    bool IsPlaying() override { return playing; }
    int32_t GetVelocity() override { return velocity; }
    QZRESULT ReportError(QZSource*, QZRESULT code, const char*) override
    {
        return Log("ReportError", static_cast<uint32_t>(code));
    }
    QZRESULT Report(uint8_t unSeverity, QZRESULT code, uint32_t ulUserCode, const char* pszUserString,
                    const char*) override
    {
        Log("Report", unSeverity, static_cast<uint32_t>(code), ulUserCode);
        log.back() += std::string(" ") + (pszUserString ? pszUserString : "(null)");
        return QZR_OK;
    }
    QZRESULT EventReady(QZSource*, CQZEvent*) override { return Log("EventReady"); }
    QZRESULT SetGranularity(QZSource*, uint16_t unStream, uint32_t ulMs) override
    {
        return Log("SetGranularity", unStream, ulMs);
    }
    QZRESULT PrefetchTrackDone(uint16_t unGroup, uint16_t unTrack, QZRESULT status) override
    {
        return Log("PrefetchTrackDone", unGroup, unTrack, static_cast<uint32_t>(status));
    }
    QZRESULT InternalPause() override { return Log("InternalPause"); }
    bool CanBeStarted(QZSource*, SourceInfo*, bool) override
    {
        Log("CanBeStarted");
        return canBeStarted;
    }
    bool CanBeFastStarted(SourceInfo*) override
    {
        Log("CanBeFastStarted");
        return canBeFastStarted;
    }
    uint32_t GetFastStartOffReason() override { return fastStartOffReason; }
    QZRESULT AccelerateEventsForSource(QZSource*) override { return Log("AccelerateEventsForSource"); }
    IQZRequest* GetPresentationRequest() override
    {
        if (request)
            request->AddRef();
        return request;
    }
    bool IsOpenedByClient() override { return openedByClient; }
    void ClearOpenedByClient() override { openedByClient = false; }
    uint32_t GetRepeatRegistryId() override { return repeatRegistryId; }

    // IQZSourcePlayerServices.
    CQZAudioPlayer* GetAudioPlayer() override
    {
        if (audioPlayer)
            audioPlayer->AddRef();
        return audioPlayer;
    }
    bool IsQuickSeekMode() override { return quickSeek; }
    bool IsROBPresentation() override { return robPresentation; }
    QZRESULT UpdateMetaInfo(IQZValues* pInfo) override
    {
        std::string entry = "UpdateMetaInfo";
        for (const char* name : {"Title", "Author", "Copyright", "Abstract", "Description", "Keywords"}) {
            IQZBuffer* text = nullptr;
            if (pInfo && QZ_SUCCEEDED(pInfo->GetPropertyBuffer(name, text)) && text) {
                entry += std::string(" ") + name + "=" + reinterpret_cast<const char*>(text->GetBuffer());
                text->Release();
            }
        }
        log.push_back(entry);
        return QZR_OK;
    }
    QZRESULT GetTrack(uint16_t unGroup, uint16_t unTrack, IQZValues*& pTrackProps, IQZValues*& pRequestProps) override
    {
        Log("GetTrack", unGroup, unTrack);
        pTrackProps = trackProps;
        pRequestProps = trackRequestProps;
        if (!pTrackProps)
            return QZR_FAIL;
        pTrackProps->AddRef();
        if (pRequestProps)
            pRequestProps->AddRef();
        return QZR_OK;
    }
    QZRESULT ExecuteWithContext(const char* pszURL, const char* pszTarget, const char*, const char*, IQZValues*,
                                IUnknown* pSource) override
    {
        log.push_back(std::string("Execute ") + (pszURL ? pszURL : "(null)") + " " + (pszTarget ? pszTarget : "(null)") +
                      (pSource ? " with source" : ""));
        return QZR_OK;
    }
    bool HasOpenPersistentRoot() override { return openPersistentRoot; }
    uint32_t GetPresentationDuration() override { return presentationDuration; }
    void SetSubordinateLifetimeStream() override { Log("SetSubordinateLifetimeStream"); }
    void SetKeyFrameInterval(uint32_t ulInterval) override { Log("SetKeyFrameInterval", ulInterval); }

    // IQZPlayer: the engine is the platform; the rest answers as an idle player.
    QZRESULT GetClientEngine(IUnknown*& pEngine) override
    {
        pEngine = m_pPlatform;
        pEngine->AddRef();
        return QZR_OK;
    }
    bool IsDone() override { return false; }
    bool IsLive() override { return false; }
    QZRESULT OpenURL(const char*) override { return QZR_NOTIMPL; }
    QZRESULT Begin() override { return QZR_NOTIMPL; }
    QZRESULT Stop() override { return QZR_NOTIMPL; }
    QZRESULT Pause() override { return QZR_NOTIMPL; }
    QZRESULT Seek(uint32_t) override { return QZR_NOTIMPL; }
    uint16_t GetSourceCount() override { return 0; }
    QZRESULT GetSource(uint16_t, IUnknown*& pSource) override
    {
        pSource = nullptr;
        return QZR_INVALID_PARAMETER;
    }
    QZRESULT SetClientContext(IUnknown*) override { return QZR_NOTIMPL; }
    QZRESULT GetClientContext(IUnknown*& pContext) override
    {
        pContext = nullptr;
        return QZR_NOTIMPL;
    }
    QZRESULT AddAdviseSink(IQZClientAdviseSink*) override { return QZR_NOTIMPL; }
    QZRESULT RemoveAdviseSink(IQZClientAdviseSink*) override { return QZR_NOTIMPL; }

    // IQZRecordManager: the record service slot.
    QZRESULT LoadRecordService(IQZRecordService* pService) override
    {
        if (pService)
            pService->AddRef();
        QZReleaseAndNull(recordService);
        recordService = pService;
        return QZR_OK;
    }
    QZRESULT GetRecordService(IQZRecordService*& pService) override
    {
        pService = recordService;
        if (!pService)
            return QZR_FAIL;
        pService->AddRef();
        return QZR_OK;
    }
    QZRESULT UnloadRecordService() override { return LoadRecordService(nullptr); }

    uint32_t currentPlayTime = 0;
    uint32_t minimumPreroll = 0;
    bool playing = false;
    int32_t velocity = 100;
    bool canBeStarted = true;
    bool canBeFastStarted = true;
    uint32_t fastStartOffReason = 0;
    bool openedByClient = false;
    uint32_t repeatRegistryId = 0;
    bool answersServices = true;
    bool quickSeek = false;
    bool robPresentation = false;
    bool openPersistentRoot = false;
    uint32_t presentationDuration = 0;
    // Each held.
    CQZAudioPlayer* audioPlayer = nullptr;
    IQZRecordService* recordService = nullptr;
    IQZRequest* request = nullptr;
    IQZValues* trackProps = nullptr;
    IQZValues* trackRequestProps = nullptr;

private:
    FakeMediaPlatform* m_pPlatform;
};

} // namespace engine_test
