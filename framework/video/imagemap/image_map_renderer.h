// CImageMapRenderer: the renderer of image-map streams. It draws nothing: it registers itself
// as the event sink of the Vistrel renderer of the same presentation, keeps the maps of its
// stream, rescales them to the video's site, keeps the map active at the current time and
// carries out a clicked region's action (seek, open in the player, open in a browser target).
// Only network URLs are opened; a click's log line leaves out any password.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/engine/statistics_interface.h"
#include "framework/interfaces/site_faces.h"
#include "framework/runtime/hyper_navigate.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_packet_hook_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_renderer_interfaces.h"
#include "framework/video/imagemap/image_map.h"
#include "framework/video/vistrel/tw_sink.h"

// The track's times from the stream header: the maps are tested at time + offset.
struct CTrackTimeInfo {
    explicit CTrackTimeInfo(IQZValues* header);
    uint32_t trackStartTime = 0;
    uint32_t trackEndTime = 0;
    uint32_t delay = 0;
    int32_t offset = 0;
    bool hasTrackStartTime = false;
    bool hasTrackEndTime = false;
    bool hasDelay = false;
};

class CImageMapRenderer final : public IQZPlugin,
                                public IQZRenderer,
                                public IQZStatistics,
                                public IQZPacketHookHelper,
                                public IQZInterruptSafe,
                                public ITWSink,
                                public CQZBaseCountingObject {
public:
    CImageMapRenderer() = default;
    ~CImageMapRenderer() override;
    CImageMapRenderer(const CImageMapRenderer&) = delete;
    CImageMapRenderer& operator=(const CImageMapRenderer&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                           const char*& pszMoreInfo, uint32_t& ulVersion) override;
    QZRESULT InitPlugin(IUnknown* pContext) override;
    // Kind 5: seek to the value (a time in ms); 4: open the value in the player; 3: open it in a
    // browser target ("&&target&&URL" or a plain URL).
    QZRESULT SetProperty(uint32_t ulKind, unsigned char* pValue, uint32_t ulExtra);
    QZRESULT OnMouseClick(uint16_t x, uint16_t y, uint32_t ulFlags);

    // IQZRenderer.
    QZRESULT GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity) override;
    QZRESULT StartStream(IQZStream* pStream, IUnknown* pPlayer) override;
    QZRESULT EndStream() override;
    QZRESULT OnHeader(IQZValues* pHeader) override;
    QZRESULT OnPacket(IQZPacket* pPacket, int32_t lTimeOffset) override;
    QZRESULT OnTimeSync(uint32_t ulTime) override;
    QZRESULT OnPreSeek(uint32_t ulOldTime, uint32_t ulNewTime) override;
    QZRESULT OnPostSeek(uint32_t ulOldTime, uint32_t ulNewTime) override;
    QZRESULT OnPause(uint32_t) override { return QZR_OK; }
    QZRESULT OnBegin(uint32_t ulTime) override;
    QZRESULT OnBuffering(uint32_t, uint16_t) override { return QZR_OK; }
    QZRESULT GetDisplayType(uint32_t& ulFlags, IQZBuffer*& pBuffer) override;
    QZRESULT OnEndofPackets() override { return QZR_OK; }

    QZRESULT InitializeStatistics(uint32_t ulRegistryId) override;
    QZRESULT UpdateStatistics() override;
    QZRESULT StartHook(uint32_t ulStreamNumber, uint32_t ulOffset, IQZPacketHookHelperResponse* pResponse) override;
    QZRESULT StopHook() override;
    bool IsInterruptSafe() override { return true; }
    // ITWSink.
    QZRESULT OnEvent(QZxEvent* pEvent) override;
    QZRESULT Close() override;

    // Opens a URL in a browser target through hyper-navigation (http and https only).
    QZRESULT ParseURLAndTarget(const char* pszText);

    // Observers.
    const std::vector<std::unique_ptr<CMap>>& Maps() const { return maps; }
    CMap* CurrentMap() const { return currentMap; }
    bool FoundVistrelRenderer() const { return foundTWRenderer; }
    const CTrackTimeInfo* TrackTimes() const { return trackTimes.get(); }

private:
    void FindOurTWStream();
    void CheckSize();
    QZRESULT CheckStreamVersions(IQZValues* pHeader);

    std::vector<std::unique_ptr<CMap>> maps;
    CMap* currentMap = nullptr;
    QZxRect videoRect{};
    bool videoRectFetched = false;
    uint32_t lastMapTime = 0;
    ITWSinkMgr* sinkManager = nullptr;
    bool seeking = false;
    bool foundTWRenderer = false;
    IUnknown* context = nullptr;
    IQZStream* stream = nullptr;
    IUnknown* player = nullptr;
    IQZHyperNavigate* hyperNavigate = nullptr;
    IQZStatusMessage* statusMessage = nullptr;
    IQZRegistry* registry = nullptr;
    IQZCommonClassFactory* classFactory = nullptr;
    uint32_t statisticsId = 0;
    uint32_t nameEntryId = 0;
    std::unique_ptr<CTrackTimeInfo> trackTimes;
    uint32_t hookStream = 0;
    bool hookActive = false;
    IQZPacketHookHelperResponse* hookResponse = nullptr;
};

QZRESULT IMGMAPRENDER_CREATE(IUnknown*& pOut);
// Fills the engine's image-map renderer hook.
void InstallImageMapRenderer();
