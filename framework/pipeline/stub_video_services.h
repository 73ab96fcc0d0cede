// The player, stream and display site handed to a video (or audio) renderer that decodes
// outside any player. Only the site's Blt, ForceRedraw and size and the stream's URL do
// anything; every picture blitted goes to the decode-only video stage through its response.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/interfaces/site_faces.h"
#include "framework/interfaces/site_geometry.h"
#include "framework/interfaces/site_interfaces.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_renderer_interfaces.h"

// Told by the stub site about each picture blitted into it.
class CStubVideoPlayerResponse : public IUnknown {
public:
    virtual QZRESULT OnVideoInit(QZBitmapInfoHeader* pHeader) = 0;
    virtual QZRESULT OnVideoBlt(QZBitmapInfoHeader* pHeader, uint8_t* pPicture, QZxRect& source) = 0;

protected:
    ~CStubVideoPlayerResponse() = default;
};

// The fixed answers of a player that plays nothing; the response is only kept.
class CStubVideoPlayer final : public IQZPlayer {
public:
    CStubVideoPlayer(IUnknown* pContext, CStubVideoPlayerResponse* pResponse);

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT GetClientEngine(IUnknown*&) override { return QZR_FAIL; }
    bool IsDone() override { return false; }
    bool IsLive() override { return false; }
    uint32_t GetCurrentPlayTime() override { return 0; }
    QZRESULT OpenURL(const char*) override { return QZR_OK; }
    QZRESULT Begin() override { return QZR_OK; }
    QZRESULT Stop() override { return QZR_OK; }
    QZRESULT Pause() override { return QZR_OK; }
    QZRESULT Seek(uint32_t) override { return QZR_OK; }
    uint16_t GetSourceCount() override { return 0; }
    QZRESULT GetSource(uint16_t, IUnknown*&) override { return QZR_FAIL; }
    QZRESULT SetClientContext(IUnknown*) override { return QZR_OK; }
    QZRESULT GetClientContext(IUnknown*&) override { return QZR_FAIL; }
    QZRESULT AddAdviseSink(IQZClientAdviseSink*) override { return QZR_OK; }
    QZRESULT RemoveAdviseSink(IQZClientAdviseSink*) override { return QZR_OK; }

private:
    ~CStubVideoPlayer();

    IUnknown* m_pContext = nullptr;
    CStubVideoPlayerResponse* m_pResponse = nullptr;
};

class CStubSite final : public IQZSite,
                        public IQZSite2,
                        public IQZSiteWindowless,
                        public IQZSiteTreeNavigation,
                        public IQZVideoSurface {
public:
    CStubSite(CStubVideoPlayerResponse* pResponse, IQZRenderer* pRenderer, IUnknown* pContext);

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT AttachUser(IQZSiteUser*) override { return QZR_OK; }
    QZRESULT DetachUser() override { return QZR_OK; }
    QZRESULT GetUser(IQZSiteUser*&) override { return QZR_OK; }
    QZRESULT CreateChild(IQZSite*&) override { return QZR_OK; }
    QZRESULT DestroyChild(IQZSite*) override { return QZR_OK; }
    QZRESULT AttachWatcher(IQZSiteWatcher*) override { return QZR_OK; }
    QZRESULT DetachWatcher() override { return QZR_OK; }
    QZRESULT SetPosition(QZxPoint) override { return QZR_OK; }
    QZRESULT GetPosition(QZxPoint&) override { return QZR_OK; }
    QZRESULT SetSize(QZxSize size) override;
    // 0 x 0 until the renderer sets a size.
    QZRESULT GetSize(QZxSize& size) override;
    QZRESULT DamageRect(QZxRect) override { return QZR_OK; }
    QZRESULT DamageRegion(QZxRegion*) override { return QZR_OK; }
    // Asks the renderer, as a site user, to show its current picture again.
    QZRESULT ForceRedraw() override;

    QZRESULT UpdateSiteWindow(QZxWindow*) override { return QZR_OK; }
    QZRESULT ShowSite(bool) override { return QZR_OK; }
    bool IsSiteVisible() override { return true; }
    QZRESULT SetZOrder(int32_t) override { return QZR_OK; }
    QZRESULT GetZOrder(int32_t&) override { return QZR_OK; }
    QZRESULT MoveSiteToTop() override { return QZR_OK; }
    QZRESULT GetVideoSurface(IQZVideoSurface*& pSurface) override;
    uint32_t GetNumberOfChildSites() override { return 0; }
    QZRESULT AddPassiveSiteWatcher(IQZPassiveSiteWatcher*) override { return QZR_OK; }
    QZRESULT RemovePassiveSiteWatcher(IQZPassiveSiteWatcher*) override { return QZR_OK; }
    QZRESULT SetCursor(void*, void*&) override { return QZR_OK; }

    QZRESULT EventOccurred(QZxEvent*) override { return QZR_OK; }
    QZxWindow* GetParentWindow() override { return &m_window; }

    QZRESULT GetParentSite(IQZSite*&) override { return QZR_NOTIMPL; }
    QZRESULT GetNthChildSite(unsigned long, IQZSite*&) override { return QZR_NOTIMPL; }

    // Hands the picture and its source rectangle to the response (0 without one).
    QZRESULT Blt(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRect& dst, QZxRect& src) override;
    // The optimized path always fails, so renderers use Blt.
    QZRESULT BeginOptimizedBlt(QZBitmapInfoHeader*) override { return QZR_FAIL; }
    QZRESULT OptimizedBlt(uint8_t*, QZxRect&, QZxRect&) override { return QZR_FAIL; }
    QZRESULT EndOptimizedBlt() override { return QZR_FAIL; }
    QZRESULT GetOptimizedFormat(uint32_t&) override { return QZR_OK; }
    QZRESULT GetPreferredFormat(uint32_t&) override { return QZR_OK; }

private:
    ~CStubSite();

    IUnknown* m_pContext = nullptr;
    IQZRenderer* m_pRenderer = nullptr;
    CStubVideoPlayerResponse* m_pResponse = nullptr;
    QZxSize m_size;
    QZxWindow m_window;
};

class CStubStream final : public IQZStream, public IQZStreamSource {
public:
    // The URL buffer (may be null) is kept; GetURL gives its own characters.
    CStubStream(IUnknown* pContext, IQZBuffer* pURL);

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // The stream's own source face, replacing (and releasing) what pSource held.
    QZRESULT GetSource(IQZStreamSource*& pSource) override;
    uint16_t GetStreamNumber() override { return 0; }
    const char* GetStreamType() override { return nullptr; }
    IQZValues* GetHeader() override { return nullptr; }
    QZRESULT ReportQualityOfService(uint32_t) override { return QZR_OK; }
    QZRESULT ReportRebufferStatus(uint8_t, uint8_t) override { return QZR_OK; }
    QZRESULT SetGranularity(uint32_t) override { return QZR_OK; }
    uint16_t GetRendererCount() override { return 0; }
    QZRESULT GetRenderer(uint16_t, IUnknown*&) override { return QZR_OK; }
    bool IsLive() override { return false; }
    QZRESULT GetPlayer(IQZPlayer*&) override { return QZR_FAIL; }

    const char* GetURL() override;
    uint16_t GetStreamCount() override { return 0; }
    QZRESULT GetStream(uint16_t, IUnknown*&) override { return QZR_FAIL; }

private:
    ~CStubStream();

    IUnknown* m_pContext = nullptr;
    IQZBuffer* m_pURL = nullptr;
};
