// The base class of the framework's video renderer plug-ins. The engine drives it on its
// engine thread (set-up, stream header, packets, time syncs, seeks, pauses, buffering); it
// hands packets to its format object, decodes on a pacing thread of its own, keeps a clock
// smoothed from the time syncs, shows, waits for or drops each decoded frame against that
// clock from scheduler callbacks, and publishes statistics. Each due frame is drawn through
// the site's video surface when the site's update event comes.
//
// Threads: the engine thread (notices, the scheduler's display callback), the decode pacing
// thread (decoding and display passes right after a decode), and the site's thread
// (HandleEvent). Locks, always in this order when nested: stateMutex (play state and the
// rebuffer fields), decodeMutex, displayMutex (the site's update event takes displayMutex
// alone). Words shared without a lock are atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/engine/site_user_interfaces.h"
#include "framework/engine/source_interfaces.h"
#include "framework/engine/statistics_interface.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/interfaces/site_geometry.h"
#include "framework/interfaces/site_interfaces.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_pace_maker_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_renderer_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/qz_video_results.h"
#include "framework/runtime/qz_video_timing_interfaces.h"
#include "framework/site/video_surface2_interface.h"
#include "framework/video/media_packet.h"
#include "framework/video/packet_ring_buffer.h"
#include "framework/video/time_sync_smoother.h"
#include "framework/video/video_statistics.h"

class CVideoFormat;
class IQZStream2;

// Play states.
enum EVideoPlayState : uint32_t {
    VIDEO_STOPPED = 0,
    VIDEO_REBUFFERING = 1,
    VIDEO_STARTING = 2,
    VIDEO_PLAYING = 3,
    VIDEO_PAUSED = 4,
    VIDEO_SEEKING = 5,
};

// What GetTimeLineValue answers while stopped.
inline constexpr QZRESULT QZR_VIDEO_TIMELINE_STOPPED = static_cast<QZRESULT>(0x800401D6u);
// Log categories.
inline constexpr uint32_t kVideoLogCategory = 0x42564944;
inline constexpr uint32_t kTrickPlayLogCategory = 0x5452494B;
// The FourCC of the base renderer's pictures.
inline constexpr uint32_t kFourCC_I420 = 0x30323449;

class CVideoRenderer : public IQZPlugin,
                       public IQZRenderer,
                       public IQZSiteUser,
                       public IQZFrameInfo,
                       public IQZInterruptSafe,
                       public IQZCallback,
                       public IQZStatistics,
                       public IQZRenderTimeLine,
                       public IQZPaceMakerResponse,
                       public IQZUntimedRenderer,
                       public IQZUpdateProperties,
                       public IQZMediaPushdown,
                       public IQZPlaybackVelocity {
public:
    CVideoRenderer() = default;
    virtual ~CVideoRenderer();
    CVideoRenderer(const CVideoRenderer&) = delete;
    CVideoRenderer& operator=(const CVideoRenderer&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Plug-in identity and set-up.
    QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                                   const char*& pszMoreInfo, uint32_t& ulVersion) override;
    QZRESULT InitPlugin(IUnknown* pContext) override;

    // IQZRenderer.
    QZRESULT GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity) override;
    QZRESULT StartStream(IQZStream* pStream, IUnknown* pPlayer) override;
    QZRESULT EndStream() override;
    QZRESULT OnHeader(IQZValues* pHeader) override;
    QZRESULT OnPacket(IQZPacket* pPacket, int32_t lTimeOffset) override;
    QZRESULT OnTimeSync(uint32_t ulTime) override;
    QZRESULT OnPreSeek(uint32_t ulOldTime, uint32_t ulNewTime) override;
    QZRESULT OnPostSeek(uint32_t ulOldTime, uint32_t ulNewTime) override;
    QZRESULT OnPause(uint32_t ulTime) override;
    QZRESULT OnBegin(uint32_t ulTime) override;
    QZRESULT OnBuffering(uint32_t ulReason, uint16_t unPercent) override;
    QZRESULT GetDisplayType(uint32_t& ulFlags, IQZBuffer*& pBuffer) override;
    QZRESULT OnEndofPackets() override;

    // IQZSiteUser.
    QZRESULT AttachSite(IQZSite* pSite) override;
    QZRESULT DetachSite() override;
    QZRESULT HandleEvent(QZxEvent* pEvent) override;
    bool NeedsWindowedSites() override { return false; }

    bool IsInterruptSafe() override { return true; }
    // The display callback.
    QZRESULT Func() override;
    QZRESULT InitializeStatistics(uint32_t ulRegistryId) override;
    QZRESULT UpdateStatistics() override;
    bool FirstFrameDisplayed() override { return !firstFramePending; }

    bool IsUntimedRendering() override { return IsUntimedMode(); }
    QZRESULT SetUntimedRendering(bool bUntimed) override;
    virtual bool IsUntimedMode() { return untimed; }
    virtual QZRESULT UntimedModeNotice(bool /*bUntimed*/) { return QZR_OK; }

    QZRESULT UpdatePacketTimeOffset(int32_t lOffset) override;
    QZRESULT UpdatePlayTimes(IQZValues* /*pProps*/) override { return QZR_OK; }
    QZRESULT GetTimeLineValue(uint32_t& ulTime) override;
    QZRESULT GetCurrentPushdown(uint32_t& ulPushdownMs, uint32_t& ulNumFrames) override;
    virtual bool IsG2Video() { return false; }

    QZRESULT OnPaceStart(uint32_t ulId) override;
    QZRESULT OnPaceEnd(uint32_t ulId) override;
    QZRESULT OnPace(uint32_t ulId) override;

    // IQZPlaybackVelocity.
    QZRESULT InitVelocityControl(IQZPlaybackVelocityResponse* /*pResponse*/) override { return QZR_OK; }
    QZRESULT QueryVelocityCaps(IQZPlaybackVelocityCaps*& /*pCaps*/) override { return QZR_NOTIMPL; }
    QZRESULT SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool bAllowKeyFrameRequest) override;
    int32_t GetVelocity() override { return velocity; }
    QZRESULT SetKeyFrameMode(bool bKeyFrameMode) override;
    bool GetKeyFrameMode() override { return keyFrameMode; }
    uint32_t GetKeyFrameInterval() override { return 0; }
    QZRESULT CloseVelocityControl() override { return QZR_OK; }

    virtual QZRESULT Close();
    virtual const char* GetUpgradeMimeType();
    virtual const char* GetRendererName() { return "Basic Video"; }
    virtual const char* GetCodecName() { return nullptr; }
    virtual const char* GetCodecFourCC() { return nullptr; }
    virtual bool ShouldDecodeOnSeparateThread() { return true; }
    virtual bool CanUseOptimizedScheduler() { return true; }
    // Version words hold the major number in their top 4 bits and the minor in bits 20-27.
    virtual void GetStreamVersion(uint32_t& ulMajor, uint32_t& ulMinor);
    virtual void GetContentVersion(uint32_t& ulMajor, uint32_t& ulMinor);

    // Tunables, read once per stream header.
    virtual uint32_t GetLateFrameTolerance() { return 30; }
    virtual uint32_t GetEarlyFrameTolerance() { return 3; }
    virtual uint32_t GetMaxOptimizedVideoLead() { return 200; }
    virtual uint32_t GetBltPacketQueueSize() { return 3; }
    virtual uint32_t GetSyncGoalSmoothingDepth() { return 30; }
    virtual uint32_t GetSpeedupGoalSmoothingDepth() { return 8; }
    virtual uint32_t GetNoFramesPollingInterval() { return 20; }
    virtual uint32_t GetMaxSleepTime() { return maxSleepTime; }
    virtual uint32_t GetMaxBadSeqSamples() { return 1000 / badSeqSampleInterval; }
    virtual uint32_t GetDecodePriority() { return decodePriority; }
    virtual uint32_t GetLateFrameRebufferingTolerance() { return 500; }

    // The format object of the stream; null on failure.
    virtual CVideoFormat* CreateFormatObject(IQZValues* pHeader);
    virtual QZRESULT HandleUserEvent(QZxEvent* /*pEvent*/, bool& bHandled)
    {
        bHandled = false;
        return QZR_OK;
    }
    virtual QZRESULT InitExtraStats() { return QZR_OK; }
    // The bitmap of what is drawn, from the stream header's frame size (or its size).
    virtual void SetupBitmapDefaults(IQZValues* pHeader, QZBitmapInfoHeader& bitmap);
    // A derived renderer may replace the frame, the rectangles and the redraw flag.
    virtual QZRESULT TransformVideo(CMediaPacket*& /*pFrame*/, QZxRect& /*dst*/, QZxRect& /*src*/, bool& /*bRedraw*/,
                                    const QZBitmapInfoHeader& /*frame*/, const QZBitmapInfoHeader& /*output*/,
                                    bool /*bSurface2*/)
    {
        return QZR_OK;
    }
    QZRESULT InitVideoTransform(QZBitmapInfoHeader& output, const QZBitmapInfoHeader& frame);
    // The flip surface's set-up answered (configure result): QZR_RETRY with a changed header
    // and count configures again; a failure leaves the renderer with ordinary blits.
    virtual QZRESULT OnOptimizedVideo(QZRESULT hrConfigure, const QZBitmapInfoHeader& output,
                                      QZBitmapInfoHeader& proposed, uint32_t& ulBufferCount);
    virtual void OffOptimizedVideo() {}
    // Converts the frame into the lent buffers (the first and each sub-buffer).
    virtual QZRESULT TransferOptimizedVideo(IQZVideoSurface2* pSurface2, QZVideoMemory& memory, CMediaPacket* pFrame,
                                            const QZBitmapInfoHeader& output, const QZxRect& dst, const QZxRect& src,
                                            const QZVideoSourcePlanes* pSource);

    // The shown part of the frame; refused unless 0 <= left < right and 0 <= top < bottom.
    QZRESULT SetClipRect(int32_t lLeft, int32_t lTop, int32_t lRight, int32_t lBottom);
    void ClearClipRect();
    // The view frame the renderer asks its site for; once chosen with a site it stays.
    bool ResizeViewFrame(QZxSize size, bool bLock);
    // FALSE (and reported when asked) when the picture exceeds "MaxVideoWidth" x "MaxVideoHeight".
    bool CheckVideoAreaSize(bool bReportError);

    // Called by the format.
    void BltIfNeeded();
    void SignalDecoderThread();
    void ReleasePacket(CMediaPacket* pFrame, bool bForceDelete);
    void CountDroppedFrame();
    QZRESULT SendKeyFrameModeRequest();
    CVideoStatistics* Statistics() const { return statistics; }

    // Observers for tests and derived renderers.
    uint32_t PlayState() const { return playState; }
    CVideoFormat* Format() const { return format; }
    CQZTimeSyncSmoother* Smoother() const { return smoother; }
    CQZRingBuffer* BltQueue() const { return bltQueue; }
    CMediaPacket* CurrentFrame() const { return currentFrame; }
    uint32_t CallbackHandle() const { return callbackHandle; }
    bool IsBufferingNeeded() const { return bufferingNeeded; }
    uint32_t RebufferBytes() const { return rebufferBytes; }
    uint32_t RebufferTimeout() const { return rebufferTimeout; }
    uint32_t Preroll() const { return preroll; }
    uint32_t LastFrameTime() const { return lastFrameTime; }
    const QZBitmapInfoHeader& OutputHeader() const { return outputHeader; }
    const QZxRect& VideoRect() const { return videoRect; }
    QZxSize ViewSize() const { return {viewWidth, viewHeight}; }
    bool IsViewFrameLocked() const { return viewFrameLocked; }
    bool IsSurfaceReady() const { return surfaceReady; }
    bool IsOptimizedBltActive() const { return optimizedBltActive; }
    IQZMutex* DisplayMutex() const { return displayMutex; }

    // Signed ms that a frame time lies ahead of the smoothed playback time; the tick used
    // goes to pBaseTick when given and playing.
    int32_t ComputeTimeAhead(uint32_t ulFrameTime, uint32_t ulExtra, uint32_t* pBaseTick);
    QZRESULT ScheduleCallback(uint32_t ulDelay, bool bAtFrameTime, uint32_t ulBaseTick);
    // One display pass.
    void SchedulerCallback(bool bForceDisplay, bool bFromScheduler, bool bFromPresenter, bool bStopIfOnTime);
    QZRESULT StartSchedulers();
    void CheckForBufferingStart();
    bool IsVideoOnlyPlayback();

protected:
    void PresentFrame();
    // Takes the next frame of bltQueue as the current one and draws it; called with
    // displayMutex held.
    QZRESULT UpdateDisplay(QZxEvent* pEvent, bool bFromEvent, bool bVisible);
    QZRESULT ForceDisplayUpdateOnSite(IQZSite* pSite, bool bPresent, bool bVisible);
    QZRESULT DrawFrame(IQZVideoSurface* pSurface, CMediaPacket* pFrame, QZxRect& dst, QZxRect& src);
    // Damages the site and has it redraw, with displayMutex released around the redraw.
    void ForcedRedraw(QZxEvent* pEvent);
    void FormatAndSetViewFrame(const QZxRect* pClip, const QZBitmapInfoHeader& header, QZxRect& rect, bool bLock,
                               bool bFromSiteEvent, bool bDefaultSize);
    bool _ResizeViewFrame(QZxSize size, bool bLock, bool bIgnored, bool bDefaultSize);
    // Gives the site the view size chosen under the locks; only with them released.
    void ApplyPendingSiteSize();
    QZRESULT InitVideoSurface1(bool bLeavingSurface2, IQZVideoSurface* pSurface);
    // Flip mode: set-up for pictures of this size, one presentation, and dropping what the
    // surface holds.
    QZRESULT InitVideoSurface2(int32_t lWidth, int32_t lHeight);
    QZRESULT UpdateVideoSurface2(IQZVideoSurface* pSurface, QZxRect& dst, QZxRect& src, bool bFromSiteEvent,
                                 bool& bRedraw);
    QZRESULT FlushVideoSurface2(IQZSite* pSite);
    // The site's flip surface with a reference, or null.
    static IQZVideoSurface2* SiteSurface2(IQZSite* pSite);
    // The smoothed playback time, at which a frame shown now is due.
    uint32_t PlaybackTimeNow();
    QZRESULT BeginOptimizedBlt(QZBitmapInfoHeader* pHeader);
    void EndOptimizedBlt();
    // The site's video surface with a reference, or null.
    static IQZVideoSurface* SiteSurface(IQZSite* pSite);
    QZRESULT CheckStreamVersions(IQZValues* pHeader);
    // Reports a rebuffer satisfied; under stateMutex.
    void ReportRebufferSatisfied();
    IQZScheduler* ActiveScheduler() const { return optimizedScheduler ? optimizedScheduler : scheduler; }
    void RemovePendingCallback();
    void LockDisplay();
    void UnlockDisplay();
    bool IsPlaying() const { return playState == VIDEO_PLAYING; }
    bool DecodeOnEngineThread(uint32_t ulMaxPackets, QZRESULT& res);
    void DeleteCurrentFrame();

    IQZMutex* stateMutex = nullptr;
    IQZMutex* decodeMutex = nullptr;
    IQZMutex* displayMutex = nullptr;
    std::atomic<bool> inSurfaceInit{false};
    IQZScheduler* scheduler = nullptr;
    IQZScheduler* optimizedScheduler = nullptr;
    IQZPaceMaker* decoderPaceMaker = nullptr;
    IQZPaceMaker* bltPaceMaker = nullptr;
    // Written by the pace makers' Start before their threads start, read by those threads.
    uint32_t decoderPaceId = 0;
    uint32_t bltPaceId = 0;
    uint32_t decodePriority = 0;
    CVideoFormat* decoderThreadFormat = nullptr;
    CVideoFormat* bltThreadFormat = nullptr;
    CVideoStatistics* statistics = nullptr;
    std::atomic<bool> callbackAtFrameTime{false};
    uint32_t lateFrameTolerance = 30;
    uint32_t earlyFrameTolerance = 3;
    uint32_t maxOptimizedVideoLead = 0;
    uint32_t noFramesPollingInterval = 20;
    uint32_t maxSleepTime = 132;
    uint32_t bltQueueSize = 3;
    std::atomic<bool> startSchedulersPending{false};
    std::atomic<bool> callbackPending{false};
    std::atomic<uint32_t> callbackHandle{0};
    uint32_t callbackSequence = 0;
    std::atomic<bool> siteAttached{false};
    std::atomic<bool> decoderThreadRunning{false};
    std::atomic<uint32_t> playState{VIDEO_STOPPED};
    uint32_t rebufferBytes = 0;
    uint32_t avgBitRate = 0;
    uint32_t preroll = 0;
    uint32_t rebufferOnVideo = 0;
    uint32_t rebufferStartTick = 0;
    uint32_t rebufferEndTick = 0;
    uint32_t rebufferTimeout = 0;
    bool rebufferEnded = false;
    std::atomic<bool> bufferingNeeded{false};
    std::atomic<bool> firstFramePending{true};
    std::atomic<bool> pushdownUnknown{true};
    std::atomic<bool> firstBltPending{true};
    std::atomic<bool> redrawRequested{false};
    std::atomic<bool> inForcedRedraw{false};
    std::atomic<bool> inCallbackDecode{false};
    QZBitmapInfoHeader frameHeader{};
    QZBitmapInfoHeader* surface2Properties = nullptr;
    CQZRingBuffer* bltQueue = nullptr;
    QZBitmapInfoHeader outputHeader{};
    bool noOSGranuleBoost = true;
    bool noOSGranuleBoostCopy = true;
    // Flip mode ("VideoBoost\NoFlip" FALSE) and its bookkeeping.
    bool useSurface2 = false;
    std::atomic<bool> surface2Active{false};
    std::atomic<bool> surface2Fresh{false};
    std::atomic<bool> videoMemoryBusy{false};
    std::atomic<bool> bltPending{false};
    std::atomic<bool> inSurface2Update{false};
    std::atomic<bool> surface2Flushed{false};
    uint32_t surface2BufferCount = 4;
    uint32_t initialSurface2BufferCount = 4;
    uint32_t badSeqSampleInterval = 20;
    CVideoFormat* format = nullptr;
    QZxRect* clipRect = nullptr;
    // The picture and the view frame.
    QZxRect videoRect{};
    int32_t viewWidth = 0;
    int32_t viewHeight = 0;
    bool viewFrameSet = false;
    bool viewFrameLocked = false;
    int32_t siteWidth = 0;
    int32_t siteHeight = 0;
    std::atomic<bool> pendingSiteSize{false};
    uint32_t streamFrameWidth = 0;
    uint32_t streamFrameHeight = 0;
    uint32_t streamWidth = 0;
    uint32_t streamHeight = 0;
    bool haveFrameSize = false;
    bool haveStreamSize = false;
    bool bitmapValid = false;
    std::atomic<bool> surfaceReady{false};
    std::atomic<bool> surfaceReinitNeeded{false};
    std::atomic<bool> surface2Revoked{false};
    bool optimizedBltActive = false;
    bool maxVideoAreaRead = false;
    uint64_t maxVideoArea = UINT64_MAX;
    IUnknown* context = nullptr;
    IQZStream* stream = nullptr;
    IUnknown* player = nullptr;
    IQZValues* streamHeader = nullptr;
    IQZBackChannel* backChannel = nullptr;
    IQZSite* site = nullptr;
    IQZCommonClassFactory* classFactory = nullptr;
    IQZPreferences* preferences = nullptr;
    IQZRegistry* registry = nullptr;
    uint32_t statisticsRegistryId = 0;
    CMediaPacket* currentFrame = nullptr;
    std::atomic<uint32_t> lastFrameTime{0};
    std::atomic<bool> untimed{false};
    bool currentFrameForceDelete = false;
    CQZTimeSyncSmoother* smoother = nullptr;
    std::atomic<int32_t> velocity{100};
    std::atomic<int32_t> absVelocity{100};
    std::atomic<bool> keyFrameMode{false};
    bool keyFrameRequestAllowed = true;
    std::atomic<bool> keyFrameRequestSent{false};
    bool singleThreadExecOnly = false;
};
