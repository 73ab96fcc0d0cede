// The renderer of the timed event stream and of the advertisement stream. It draws nothing:
// the stream header chooses a sub-renderer (events or ads), which gets the stream's header,
// packets, time syncs, seeks and statistics. The renderer is also the sub-renderers' way to
// the engine's services, asked of its context. Engine thread; only reference counts are
// atomic.
#pragma once

#include <cstdint>

#include "framework/engine/statistics_interface.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_renderer_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class SyncRenderer;

// The base of the sub-renderers, owned by the renderer.
class CSync {
public:
    explicit CSync(SyncRenderer* pRenderer) : m_pRenderer(pRenderer) {}
    virtual ~CSync();
    CSync(const CSync&) = delete;
    CSync& operator=(const CSync&) = delete;

    virtual QZRESULT OnHeader(IQZValues* pHeader) = 0;
    virtual QZRESULT OnPacket(IQZPacket* pPacket, int32_t lTimeOffset) = 0;
    virtual QZRESULT OnTimeSync(uint32_t ulTime) = 0;
    virtual QZRESULT OnPreSeek(uint32_t ulOldTime, uint32_t ulNewTime) = 0;
    virtual QZRESULT OnPostSeek(uint32_t ulOldTime, uint32_t ulNewTime) = 0;
    virtual QZRESULT InitializeStatistics(uint32_t ulRegistryId) = 0;

    // Keeps the buffer (the source's URL with its NUL); null is ignored.
    void SetSourceURL(IQZBuffer* pURL);
    IQZBuffer* SourceURL() const { return m_pSourceURL; }

protected:
    SyncRenderer* m_pRenderer;
    IQZRegistry* m_pRegistry = nullptr;
    bool m_bSeeking = false;
    IQZBuffer* m_pSourceURL = nullptr;
};

class SyncRenderer final : public IQZPlugin, public IQZRenderer, public IQZStatistics, public IQZPlaybackVelocity {
public:
    SyncRenderer() = default;
    SyncRenderer(const SyncRenderer&) = delete;
    SyncRenderer& operator=(const SyncRenderer&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                           const char*& pszMoreInfoURL, uint32_t& ulVersionNumber) override;
    // IQZPlugin
    QZRESULT InitPlugin(IUnknown* pContext) override;
    // IQZRenderer
    QZRESULT GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity) override;
    QZRESULT StartStream(IQZStream* pStream, IUnknown* pPlayer) override;
    QZRESULT EndStream() override;
    QZRESULT OnHeader(IQZValues* pHeader) override;
    QZRESULT OnPacket(IQZPacket* pPacket, int32_t lTimeOffset) override;
    QZRESULT OnTimeSync(uint32_t ulTime) override;
    QZRESULT OnPreSeek(uint32_t ulOldTime, uint32_t ulNewTime) override;
    QZRESULT OnPostSeek(uint32_t ulOldTime, uint32_t ulNewTime) override;
    QZRESULT OnPause(uint32_t) override { return QZR_OK; }
    QZRESULT OnBegin(uint32_t) override { return QZR_OK; }
    QZRESULT OnBuffering(uint32_t, uint16_t) override { return QZR_OK; }
    QZRESULT GetDisplayType(uint32_t& ulFlags, IQZBuffer*& pBuffer) override;
    QZRESULT OnEndofPackets() override { return QZR_OK; }
    // IQZStatistics
    QZRESULT InitializeStatistics(uint32_t ulRegistryId) override;
    QZRESULT UpdateStatistics() override { return QZR_OK; }
    // IQZPlaybackVelocity
    QZRESULT InitVelocityControl(IQZPlaybackVelocityResponse*) override { return QZR_OK; }
    QZRESULT QueryVelocityCaps(IQZPlaybackVelocityCaps*&) override { return QZR_NOTIMPL; }
    QZRESULT SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool bAutoSwitch) override;
    int32_t GetVelocity() override { return m_lVelocity; }
    QZRESULT SetKeyFrameMode(bool) override { return QZR_OK; }
    bool GetKeyFrameMode() override { return false; }
    uint32_t GetKeyFrameInterval() override { return 0; }
    QZRESULT CloseVelocityControl() override { return QZR_OK; }

    // The context with a new reference (the pointer's old one released); QZR_FAIL without.
    QZRESULT GetContext(IUnknown*& pContext);
    // The stream the renderer plays, or null.
    IQZStream* Stream() const { return m_pStream; }
    CSync* SubRenderer() const { return m_pSync; }

    static const char* const zm_pStreamMimeTypes[];

private:
    ~SyncRenderer();
    bool VersionsSupported(IQZValues* pHeader);
    bool EventsEnabled();

    IUnknown* m_pContext = nullptr;
    IQZStream* m_pStream = nullptr;
    IQZValues* m_pHeader = nullptr;
    int32_t m_lVelocity = 100;
    uint32_t m_ulStatisticsId = 0;
    CSync* m_pSync = nullptr;
};

// The source's URL of a stream with its NUL, made through the context's class factory; null
// when the stream, its source or the URL is missing.
IQZBuffer* SyncSourceURL(IQZStream* pStream, IUnknown* pContext);
// The stream's source with one reference, or null.
IQZStreamSource* SyncStreamSource(IQZStream* pStream);

// The plug-in entry: a new renderer with one reference.
QZRESULT SMMRENDER_CREATE(IUnknown*& pOut);
// Fills the engine's create hook of the event and advertisement renderer.
void InstallSyncRenderer();
