// The stage that decodes one video stream without a player or a clock: a video renderer in
// untimed mode is given a stub player, stream and site, fed the stream's packets, and every
// picture it blits into the site is cropped, resized and colour-converted as the options ask
// and sent downstream as one packet. The first picture also sends the output stream header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/interfaces/site_geometry.h"
#include "framework/pipeline/decode_stage.h"
#include "framework/pipeline/stub_video_services.h"
#include "framework/runtime/generic_callback.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_file_object2_interfaces.h"
#include "framework/runtime/qz_renderer_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_video_timing_interfaces.h"
#include "framework/site/color_func_access.h"

// The splitter's pacing request, the only advise code the stage takes.
inline constexpr uint32_t kSplitterPacingAdvise = 0x0004009A;
// Pictures wider or taller than this are refused.
inline constexpr int32_t kMaxDecodedPictureSide = 8192;

class CVideoSourceHandler final : public CStubVideoPlayerResponse, public IQZAdvise, public CDecodeStage {
public:
    // QZR_FAIL for a null out pointer; the new stage's IQZSourceHandler face, held.
    static QZRESULT Create(IQZSourceHandler** ppHandler, IUnknown* pContext);

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override { return CSourceHandler::AddRef(); }
    uint32_t Release() override { return CSourceHandler::Release(); }

    QZRESULT OnVideoInit(QZBitmapInfoHeader*) override { return QZR_OK; }
    QZRESULT OnVideoBlt(QZBitmapInfoHeader* pHeader, uint8_t* pPicture, QZxRect& source) override;

    QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) override;
    // Drains the renderer: the stream end goes on only after a time sync that gave no picture.
    QZRESULT OnStreamDone(QZRESULT status, uint16_t unStreamNumber) override;
    QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) override;
    QZRESULT OnTermination(QZRESULT status) override;
    // Ends the renderer and releases everything; the sink is not told.
    QZRESULT Close() override;
    QZRESULT InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions) override;

    QZRESULT Advise(uint32_t ulCode) override;

    uint32_t PacketsIn() const { return m_ulPacketsIn; }
    uint32_t PicturesSent() const { return m_ulPicturesSent; }

    // The converter the stage uses; a test may put one in before the first picture.
    void SetColorAccess(std::unique_ptr<ColorFuncAccess> pAccess) { m_pColorAccess = std::move(pAccess); }

private:
    friend class CDecodeStage;
    explicit CVideoSourceHandler(IUnknown* pContext);
    ~CVideoSourceHandler() override;

    void RefreshOptions();
    QZRESULT SetUpStream(IQZValues* pHeader) override;
    QZRESULT LoadUntimedRendererForStreamHeader(IQZValues* pHeader, IQZRenderer*& pRenderer);
    QZRESULT LoadRendererForStreamHeader(IQZValues* pHeader, IQZRenderer*& pRenderer);
    QZRESULT InitRenderer(IQZRenderer* pRenderer, IQZValues* pHeader, bool bUntimed);
    QZRESULT StartRenderer(IQZRenderer* pRenderer, IQZValues* pHeader);
    QZRESULT MakeStreamHeader(const QZBitmapInfoHeader* pBitmap, IQZValues*& pOut);
    QZRESULT ResizeYUV420(const uint8_t* pSource, uint8_t* pDestination, uint32_t ulSrcWidth, uint32_t ulSrcHeight,
                          uint32_t ulDstWidth, uint32_t ulDstHeight, int mode);
    void SetSourcePropertyCString(IQZValues* pTarget, const char* pszName);
    void SetSourcePropertyULONG32(IQZValues* pTarget, const char* pszName);
    static void StaticCallbackFunc(void* pHandler);

    // The first picture's set-up of targets, converter and output picture.
    QZRESULT SetUpPictures(const QZBitmapInfoHeader& header, const QZxRect& source);
    void ComputeTargetSize();
    // Fills the output picture from the decoded one; true when it holds the result.
    bool PreparePicture(const QZBitmapInfoHeader& header, uint8_t* pPicture, const QZxRect& source);
    QZRESULT SendPicture(const uint8_t* pBytes, size_t size, uint32_t ulTime);
    // Converts the source rectangle into the whole output picture; 0 on success.
    int Convert(uint8_t* pSource, int32_t lSrcWidth, int32_t lSrcHeight, int32_t lX, int32_t lY, int32_t lDX,
                int32_t lDY);

    IQZValues* m_pStreamHeader = nullptr;
    IQZValues* m_pOutStreamHeader = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    IQZRenderer* m_pRenderer = nullptr;
    IQZRenderTimeLine* m_pTimeLine = nullptr;
    CStubVideoPlayer* m_pStubPlayer = nullptr;
    CStubStream* m_pStubStream = nullptr;
    CStubSite* m_pStubSite = nullptr;
    CQZGenericCallback* m_pDrainCallback = nullptr;

    uint16_t m_unSavedStream = 0;
    bool m_bStreamDonePending = false;
    bool m_bTerminationDeferred = false;
    bool m_bEndOfPacketsSent = false;
    bool m_bStreamDoneSent = false;
    bool m_bAdvised = false;
    bool m_bRendererAdviseAccepted = false;
    bool m_bUntimedNotice = false;

    uint32_t m_ulDuration = 0;
    uint32_t m_ulProcessTimeUnits = 0;
    int32_t m_lOutputCID = -1;
    int32_t m_lInputCID = -1;
    bool m_bConversion = false;
    bool m_bConversionAsked = false;
    uint32_t m_ulPictureCountdown = 0;
    bool m_bPictureLimit = false;
    bool m_bPictureLimitDone = false;
    uint32_t m_ulResizeWidth = 0;
    uint32_t m_ulResizeHeight = 0;
    bool m_bResizing = false;
    uint32_t m_ulPreserveAspect = 1;
    bool m_bFormatAccepted = true;
    bool m_bHeaderPending = true;

    int32_t m_lPictureWidth = 0;
    int32_t m_lPictureHeight = 0;
    uint32_t m_ulCropWidth = 0;
    uint32_t m_ulCropHeight = 0;
    uint32_t m_ulTargetWidth = 0;
    uint32_t m_ulTargetHeight = 0;
    QZBitmapInfoHeader m_outputHeader;
    std::vector<uint8_t> m_outputPicture;
    bool m_bHasOutputPicture = false;
    std::unique_ptr<ColorFuncAccess> m_pColorAccess;
    std::vector<int> m_resizeScratch;

    uint32_t m_ulPacketsIn = 0;
    uint32_t m_ulPicturesSent = 0;
    uint32_t m_ulLastSentTime = 0;
};
