/*
 * Decodes one video stream by running a renderer against a stub player, stream and site instead of
 * real ones. SetUpStream loads and starts the renderer, OnPacket feeds it, and its pictures come
 * back through OnVideoBlt, which can crop, scale and convert them before SendPicture hands them to
 * the sink. Outside header-only mode the outgoing stream header waits for the first picture, whose
 * format it describes. OnStreamDone goes on driving the renderer on a timer while pictures remain,
 * and a good OnTermination waits for it. A failure kept in m_status stops later packets and
 * replaces a good end status.
 */
#include "framework/pipeline/video_source_handler.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "framework/engine/renderer_factories.h"
#include "framework/engine/site_user_interfaces.h"
#include "framework/pipeline/decode_stage_helpers.h"
#include "framework/pipeline/error_report.h"
#include "framework/pipeline/header_metadata.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/site/bitmap_formats.h"
#include "framework/video/vistrel/yuv_resize.h"

namespace {

// What SetUntimedRendering may answer besides 0, and what the time line then answers once
// the renderer has nothing more to show.
constexpr QZRESULT kUntimedNotice = static_cast<QZRESULT>(0x000401D5u);
constexpr QZRESULT kTimeLineDrained = static_cast<QZRESULT>(0x800401D6u);
// These codes store their letters low byte first: 0x49, 0x34, 0x32, 0x30 read I, 4, 2, 0, and the
// next one reads A, R, G, B the same way.
constexpr uint32_t kFourCC_I420 = 0x30323449;
constexpr uint32_t kFourCC_ARGB = 0x42475241;
constexpr uint32_t kDrainRetryMs = 10;
constexpr int kBitmapRoom = 1064;

// The bytes of a picture of the header's size and depth, row-packed.
uint64_t PictureBytes(const QZBitmapInfoHeader& header)
{
    // The 64-bit product keeps large pictures from overflowing. A 320 by 240 picture at 12 bits
    // takes 320 * 240 * 12 / 8 = 115200 bytes.
    return static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.height) * header.bitCount / 8;
}

int Pitch(int cid, int32_t width)
{
    // The converter is given plain row lengths, so the sign of a negative pitch is dropped.
    return std::abs(GetBitmapPitch2(cid, width));
}

}  // namespace

CVideoSourceHandler::CVideoSourceHandler(IUnknown* pContext) : CSourceHandler(pContext), CDecodeStage(pContext)
{
    // The scheduler may stay null when the context has none. OnStreamDone then cannot plan another
    // drain round and ends the stream at once.
    if (pContext)
        pContext->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler));
}

CVideoSourceHandler::~CVideoSourceHandler()
{
    Close();
}

QZRESULT CVideoSourceHandler::Create(IQZSourceHandler** ppHandler, IUnknown* pContext)
{
    return CreateStage<CVideoSourceHandler>(ppHandler, pContext);
}

QZRESULT CVideoSourceHandler::QueryInterface(const GUID& iid, void** out)
{
    // IQZAdvise is answered here, ahead of the lookup shared by the stages. A null out pointer
    // skips this branch and is left to that lookup.
    if (out && IsEqualGUID(iid, IID_IQZAdvise)) {
        *out = static_cast<IQZAdvise*>(this);
        AddRef();
        return QZR_OK;
    }
    return QueryStageInterface(iid, out, static_cast<CStubVideoPlayerResponse*>(this));
}

void CVideoSourceHandler::RefreshOptions()
{
    RefreshCommonOptions();
    // The present value is the fallback, so an option that is absent on a later refresh does not
    // reset what an earlier one set.
    m_ulProcessTimeUnits = ULONG32Or(m_pOptions, "ProcessTimeUnits", m_ulProcessTimeUnits);
}

QZRESULT CVideoSourceHandler::InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions)
{
    const QZRESULT res = CSourceHandler::InitSourceHandler(pSink, pOptions);
    RefreshOptions();
    if (!m_pOptions)
        return res;
    uint32_t ulValue = 0;
    if (QZ_SUCCEEDED(m_pOptions->GetPropertyULONG32("ColorConvert", ulValue))) {
        m_lOutputCID = static_cast<int32_t>(ulValue);
        // A value of -1 means no conversion, the same number that is stored when the option is
        // absent.
        m_bConversionAsked = m_lOutputCID != -1;
        m_bConversion = m_bConversionAsked;
    } else {
        m_lOutputCID = -1;
    }
    // Zero means no limit. The flag is needed beside the counter because the counter itself later
    // runs down to zero while the limit still applies.
    m_ulPictureCountdown = ULONG32Or(m_pOptions, "ProcessDecodedTimeUnits", m_ulPictureCountdown);
    if (m_ulPictureCountdown != 0)
        m_bPictureLimit = true;
    m_ulResizeWidth = ULONG32Or(m_pOptions, "DecodedVideoResizeWidth", m_ulResizeWidth);
    m_ulResizeHeight = ULONG32Or(m_pOptions, "DecodedVideoResizeHeight", m_ulResizeHeight);
    // One side is enough to turn resizing on. ComputeTargetSize decides what a side left at 0
    // means.
    if (m_ulResizeWidth != 0 || m_ulResizeHeight != 0)
        m_bResizing = true;
    m_ulPreserveAspect = ULONG32Or(m_pOptions, "DecodedVideoResizePreserveAspect", m_ulPreserveAspect);
    return res;
}

QZRESULT CVideoSourceHandler::OnFileHeader(QZRESULT status, IQZValues* pHeader)
{
    RefreshOptions();
    return SendOneStreamFileHeader(status, pHeader);
}

QZRESULT CVideoSourceHandler::SetUpStream(IQZValues* pHeader)
{
    // The new header is held before the old one is released, since the two may be the same object.
    pHeader->AddRef();
    QZReleaseAndNull(m_pStreamHeader);
    m_pStreamHeader = pHeader;
    m_ulDuration = ULONG32Or(pHeader, "Duration", 0);
    RefreshOptions();
    // A renderer from an earlier stream header is ended before its replacement is loaded, so two
    // are never running for this stage.
    if (m_pRenderer) {
        m_pRenderer->EndStream();
        QZReleaseAndNull(m_pRenderer);
    }

    // The built-in renderers that decode without a clock are tried first. Another MIME type or a
    // failed start falls through to the plug-in search, and only the result of that second attempt
    // counts.
    QZRESULT res = LoadUntimedRendererForStreamHeader(pHeader, m_pRenderer);
    if (QZ_FAILED(res))
        res = LoadRendererForStreamHeader(pHeader, m_pRenderer);
    if (QZ_FAILED(res))
        return res;
    if (!m_pRenderer)
        return QZR_FAIL;

    // Pictures are not wanted in header-only mode, so the renderer gets no site there. Otherwise
    // the site must be attached before packets arrive. A renderer without IQZSiteUser is accepted,
    // but one that refuses the site fails the set-up.
    if (!m_bHeadersOnly) {
        QZReleaseAndNull(m_pStubSite);
        m_pStubSite = new (std::nothrow) CStubSite(this, m_pRenderer, m_pContext);
        if (!m_pStubSite)
            return QZR_OUTOFMEMORY;
        m_pStubSite->AddRef();
        IQZSiteUser* pUser = nullptr;
        if (QZ_SUCCEEDED(m_pRenderer->QueryInterface(IID_IQZSiteUser, reinterpret_cast<void**>(&pUser))) && pUser) {
            res = pUser->AttachSite(static_cast<IQZSite*>(m_pStubSite));
            pUser->Release();
            if (QZ_FAILED(res))
                return res;
        }
    }

    QZReleaseAndNull(m_pTimeLine);
    res = m_pRenderer->QueryInterface(IID_IQZRenderTimeLine, reinterpret_cast<void**>(&m_pTimeLine));
    // The time line is required because OnVideoBlt takes each picture's time from it. A query that
    // succeeds but leaves null is turned into QZR_NOINTERFACE.
    if (QZ_FAILED(res) || !m_pTimeLine)
        return QZ_FAILED(res) ? res : QZR_NOINTERFACE;

    if (!m_bHeadersOnly)
        return QZR_OK;
    // No picture will come to describe the format, so the header is built from the source header
    // alone and sent now.
    res = MakeStreamHeader(nullptr, m_pOutStreamHeader);
    if (QZ_FAILED(res))
        return res;
    if (m_pSink)
        m_pSink->OnStreamHeader(QZR_OK, m_pOutStreamHeader);
    return res;
}

QZRESULT CVideoSourceHandler::LoadUntimedRendererForStreamHeader(IQZValues* pHeader, IQZRenderer*& pRenderer)
{
    if (!pHeader || !m_pContext)
        return QZR_FAIL;
    // The MIME type read here stays in m_pMimeType, where InitRenderer finds it for its error
    // text.
    QZRESULT res = ReadMimeType(pHeader);
    if (QZ_FAILED(res))
        return res;
    const std::string mime = BufferText(m_pMimeType);
    IUnknown* pInstance = nullptr;
    // The comparison ignores case. Other types fail without an error report, as SetUpStream still
    // has the plug-in search to try.
    if (strcasecmp(mime.c_str(), "video/x-qj-vistrel") == 0)
        res = TWX_QZCREATEINSTANCE(pInstance);
    else if (strcasecmp(mime.c_str(), "video/x-qz-wmv") == 0)
        res = WMVRENDER_QZCREATEINSTANCE(pInstance);
    else
        return QZR_FAIL;

    IQZRenderer* pMade = nullptr;
    // From here on res guards each step, so a failure skips the rest and reaches the single
    // clean-up below.
    if (QZ_SUCCEEDED(res) && !pInstance)
        res = QZR_FAIL;
    if (QZ_SUCCEEDED(res)) {
        IQZPlugin* pPlugin = nullptr;
        res = pInstance->QueryInterface(IID_IQZPlugin, reinterpret_cast<void**>(&pPlugin));
        if (QZ_SUCCEEDED(res) && pPlugin) {
            res = pPlugin->InitPlugin(m_pContext);
            pPlugin->Release();
        }
    }
    if (QZ_SUCCEEDED(res))
        res = pInstance->QueryInterface(IID_IQZRenderer, reinterpret_cast<void**>(&pMade));
    if (QZ_SUCCEEDED(res)) {
        IQZUntimedRenderer* pUntimed = nullptr;
        // This is only a probe: the interface is released at once and InitRenderer asks for it
        // again. A renderer that lacks it is rejected here, before it is started.
        res = pInstance->QueryInterface(IID_IQZUntimedRenderer, reinterpret_cast<void**>(&pUntimed));
        if (pUntimed)
            pUntimed->Release();
    }
    // pMade holds its own reference, so the renderer outlives the instance pointer.
    if (pInstance)
        pInstance->Release();
    if (QZ_SUCCEEDED(res))
        res = InitRenderer(pMade, pHeader, true);
    if (QZ_FAILED(res)) {
        if (pMade)
            pMade->Release();
        ReportPluginFailure(m_pErrors, res, "renderer", "find", mime);
        return res;
    }
    QZReleaseAndNull(pRenderer);
    pRenderer = pMade;
    return QZR_OK;
}

QZRESULT CVideoSourceHandler::LoadRendererForStreamHeader(IQZValues* pHeader, IQZRenderer*& pRenderer)
{
    IQZRenderer* pMade = nullptr;
    QZRESULT res = FindRenderer(pHeader, "initialize", pMade);
    if (QZ_FAILED(res))
        return res;
    // False allows a renderer without untimed support, which then runs by its own timing.
    res = InitRenderer(pMade, pHeader, false);
    if (QZ_FAILED(res)) {
        pMade->Release();
        ReportPluginFailure(m_pErrors, res, "renderer", "initialize", BufferText(m_pMimeType));
        return res;
    }
    QZReleaseAndNull(pRenderer);
    pRenderer = pMade;
    return QZR_OK;
}

// Brings a renderer from loaded to running: untimed mode, StartRenderer, a seek if a start time is
// set, then OnBegin. After a failure in these steps the stream is ended here, while the reference
// stays with the caller to release. With bUntimed set, missing untimed support is an error;
// without it the renderer is started all the same.
QZRESULT CVideoSourceHandler::InitRenderer(IQZRenderer* pRenderer, IQZValues* pHeader, bool bUntimed)
{
    if (!pRenderer || !m_pContext)
        return QZR_OK;
    IQZUntimedRenderer* pUntimed = nullptr;
    QZRESULT res = pRenderer->QueryInterface(IID_IQZUntimedRenderer, reinterpret_cast<void**>(&pUntimed));
    if (QZ_SUCCEEDED(res) && pUntimed) {
        res = pUntimed->SetUntimedRendering(true);
        // The notice is a success code that differs from plain QZR_OK. It is remembered because
        // OnStreamDone then watches the time line, not the picture count, to learn when the
        // renderer is empty.
        if (res == kUntimedNotice)
            m_bUntimedNotice = true;
    } else if (QZ_SUCCEEDED(res)) {
        res = QZR_NOINTERFACE;
    }
    if (QZ_FAILED(res) && bUntimed) {
        if (pUntimed)
            pUntimed->Release();
        const std::string mime = BufferText(m_pMimeType);
        ReportError(m_pContext, QZR_NOINTERFACE, "Video renderer for %s Stream Mime-Type not supporting untimed decode",
                    mime.empty() ? "unknown" : mime.c_str());
        pRenderer->EndStream();
        return QZR_NOINTERFACE;
    }
    res = StartRenderer(pRenderer, pHeader);
    if (QZ_SUCCEEDED(res) && pUntimed) {
        // Untimed mode is asked for again once the renderer has seen its header, and the notice
        // may come from either call.
        if (pUntimed->SetUntimedRendering(true) == kUntimedNotice)
            m_bUntimedNotice = true;
    }
    if (pUntimed)
        pUntimed->Release();
    if (QZ_FAILED(res)) {
        pRenderer->EndStream();
        return res;
    }
    // With a start time of 5000 and no ProcessTimeUnits the renderer is moved from 0 to 5000 and
    // begun there. If both are set, neither step runs here; OnPacket does them with the time of
    // the first packet. With a start time of 0 there is no seek and OnBegin gets 0.
    if (m_ulStartTime != 0 && m_ulProcessTimeUnits == 0) {
        pRenderer->OnPreSeek(0, m_ulStartTime);
        pRenderer->OnPostSeek(0, m_ulStartTime);
    }
    if (m_ulStartTime == 0 || m_ulProcessTimeUnits == 0)
        res = pRenderer->OnBegin(m_ulStartTime);
    if (QZ_FAILED(res))
        pRenderer->EndStream();
    return res;
}

QZRESULT CVideoSourceHandler::StartRenderer(IQZRenderer* pRenderer, IQZValues* pHeader)
{
    // The stubs are made anew on each call, so a second attempt after a failed untimed renderer
    // does not share them with the first.
    QZReleaseAndNull(m_pStubPlayer);
    m_pStubPlayer = new (std::nothrow) CStubVideoPlayer(m_pContext, this);
    if (!m_pStubPlayer)
        return QZR_OUTOFMEMORY;
    m_pStubPlayer->AddRef();

    IQZBuffer* pURL = nullptr;
    // The URL is optional: a failed read leaves it null, and the stub stream is made without one.
    if (m_pOptions && QZ_FAILED(m_pOptions->GetPropertyCString("SourceURL", pURL)))
        pURL = nullptr;
    QZReleaseAndNull(m_pStubStream);
    m_pStubStream = new (std::nothrow) CStubStream(m_pContext, pURL);
    if (pURL)
        pURL->Release();
    if (!m_pStubStream)
        return QZR_OUTOFMEMORY;
    m_pStubStream->AddRef();

    QZRESULT res = pRenderer->StartStream(static_cast<IQZStream*>(m_pStubStream), static_cast<IQZPlayer*>(m_pStubPlayer));
    if (QZ_FAILED(res))
        return res;
    // The limit is written into the caller's header before OnHeader, so that the renderer can read
    // it there.
    if (m_ulProcessTimeUnits != 0 && pHeader)
        pHeader->SetPropertyULONG32("ProcessTimeUnits", m_ulProcessTimeUnits);
    return pRenderer->OnHeader(pHeader);
}

QZRESULT CVideoSourceHandler::OnPacket(QZRESULT status, IQZPacket* pPacket)
{
    // SetUpPictures clears m_bFormatAccepted when it cannot handle the picture format or size.
    // That happens inside a renderer callback, so the next packet is where the stream is
    // terminated.
    if (m_bResizing && !m_bFormatAccepted) {
        OnTermination(QZR_UNSUPPORTED_VIDEO);
        return QZR_UNSUPPORTED_VIDEO;
    }
    ++m_ulPacketsIn;
    // Packets after the picture limit are swallowed with success, so the source does not take the
    // planned end for an error.
    if (m_bPictureLimitDone)
        return QZR_OK;
    QZRESULT res = QZR_FAIL;
    if (pPacket && QZ_SUCCEEDED(status) && m_pRenderer && QZ_SUCCEEDED(m_status) && !m_bHeadersOnly) {
        // The seek put off by InitRenderer happens now, to the time of the packet that really
        // arrived. It must come before that packet is given to the renderer.
        if (m_ulPacketsIn == 1 && m_ulStartTime != 0 && m_ulProcessTimeUnits != 0) {
            const uint32_t ulTime = pPacket->GetTime();
            if (QZ_SUCCEEDED(m_pRenderer->OnPreSeek(0, ulTime)) && QZ_SUCCEEDED(m_pRenderer->OnPostSeek(0, ulTime)))
                m_pRenderer->OnBegin(ulTime);
        }
        res = m_pRenderer->OnPacket(pPacket, 0);
        // A time sync right after the first packet gives the renderer a chance to act without
        // waiting for more data.
        if (QZ_SUCCEEDED(res) && m_ulPacketsIn == 1 && m_pRenderer)
            m_pRenderer->OnTimeSync(0);
        if (QZ_SUCCEEDED(res))
            return res;
    }
    // The failure is kept, so later packets do not reach the renderer and OnStreamDone passes the
    // failure on. The sink is told with a null packet.
    m_status = res;
    if (!m_pSink)
        return res;
    return m_pSink->OnPacket(res, nullptr);
}

void CVideoSourceHandler::ComputeTargetSize()
{
    if (!m_bResizing) {
        m_ulTargetWidth = m_ulCropWidth;
        m_ulTargetHeight = m_ulCropHeight;
        return;
    }
    // Both sides are taken as asked, so a width of 320 with no height gives 320 by 0, which
    // SetUpPictures then refuses.
    if (m_ulPreserveAspect == 0) {
        m_ulTargetWidth = m_ulResizeWidth;
        m_ulTargetHeight = m_ulResizeHeight;
        return;
    }
    m_ulTargetWidth = m_ulResizeWidth ? m_ulResizeWidth : m_ulCropWidth;
    m_ulTargetHeight = m_ulResizeHeight ? m_ulResizeHeight : m_ulCropHeight;
    if (m_ulTargetHeight == 0 || m_ulCropHeight == 0 || m_ulCropWidth == 0)
        return;
    const double target = static_cast<double>(m_ulTargetWidth) / m_ulTargetHeight;
    const double crop = static_cast<double>(m_ulCropWidth) / m_ulCropHeight;
    // The asked size is a box, and the side that is too long for the picture's shape is shortened.
    // A 640 by 480 crop in a 400 by 240 box is limited by height: 640 * 240 / 480 = 320 wide. In a
    // 320 by 320 box it is limited by width: 480 * 320 / 640 = 240 high.
    if (target > crop)
        m_ulTargetWidth = static_cast<uint32_t>(uint64_t{m_ulCropWidth} * m_ulTargetHeight / m_ulCropHeight);
    else if (target < crop)
        m_ulTargetHeight = static_cast<uint32_t>(uint64_t{m_ulCropHeight} * m_ulTargetWidth / m_ulCropWidth);
}

// Fixes the sizes, formats and output buffer from the first picture. Unsupported formats or sizes
// fail; a missing converter or buffer does not, but leaves m_bHasOutputPicture false, so pictures
// go out as the renderer made them. The source rectangle must already be clamped and not empty.
QZRESULT CVideoSourceHandler::SetUpPictures(const QZBitmapInfoHeader& header, const QZxRect& source)
{
    m_lPictureWidth = header.width;
    m_lPictureHeight = header.height;
    m_ulCropWidth = static_cast<uint32_t>(source.right - source.left);
    m_ulCropHeight = static_cast<uint32_t>(source.bottom - source.top);
    // A source rectangle smaller than the picture, such as 480 used rows out of 488, needs
    // cropping, which PreparePicture does on its path for conversion and resizing together.
    if (source.left != 0 || source.top != 0 || source.right != header.width || source.bottom != header.height) {
        m_bConversion = true;
        m_bResizing = true;
    }
    // ResizeYUV420 understands only the I420 plane layout, so other formats cannot be scaled or
    // cropped.
    if (m_bResizing && header.compression != kFourCC_I420) {
        m_bFormatAccepted = false;
        return QZR_UNSUPPORTED_VIDEO;
    }
    ComputeTargetSize();
    if (m_ulTargetWidth == 0 || m_ulTargetHeight == 0 || m_ulTargetWidth > kMaxDecodedPictureSide ||
        m_ulTargetHeight > kMaxDecodedPictureSide) {
        m_bFormatAccepted = false;
        // Setting the resize flag, even if no resize was asked for, makes the check at the top of
        // OnPacket terminate the stream on the next packet.
        m_bResizing = true;
        return QZR_UNSUPPORTED_VIDEO;
    }
    if (!m_bConversion && !m_bResizing)
        return QZR_OK;

    m_lInputCID = MapFourCCtoCID(static_cast<int32_t>(header.compression));
    // When only the size changes, the output keeps the input format.
    if (!m_bConversion)
        m_lOutputCID = m_lInputCID;
    if (!m_pColorAccess) {
        m_pColorAccess.reset(new (std::nothrow) ColorFuncAccess(m_pContext));
        if (!m_pColorAccess) {
            m_bConversion = false;
            return QZR_OK;
        }
    }
    m_pColorAccess->InitColorConverter();
    if (!m_pColorAccess->CheckColorConverter(m_lInputCID, m_lOutputCID))
        return QZR_OK;

    // MakeBitmap writes a header into this byte array, so the array needs the header's alignment.
    // The local copy is dropped after the fields are taken over.
    alignas(QZBitmapInfoHeader) uint8_t room[kBitmapRoom] = {};
    auto* pMade = reinterpret_cast<QZBitmapInfoHeader*>(room);
    if (MakeBitmap(pMade, kBitmapRoom, m_lOutputCID, static_cast<int>(m_ulTargetWidth),
                   static_cast<int>(m_ulTargetHeight), 0, 0) == 0)
        return QZR_OK;
    // Fields that are not replaced below keep the values of the renderer's header.
    m_outputHeader = header;
    m_outputHeader.width = pMade->width;
    m_outputHeader.height = pMade->height;
    m_outputHeader.bitCount = pMade->bitCount;
    m_outputHeader.compression = pMade->compression;
    m_outputHeader.imageSize = pMade->imageSize;
    try {
        // The buffer is sized once and reused for later pictures. Running out of memory is caught
        // and turns conversion off instead of ending the stream.
        m_outputPicture.assign(m_outputHeader.imageSize, 0);
        m_bHasOutputPicture = true;
    } catch (const std::bad_alloc&) {
        m_outputPicture.clear();
        m_bConversion = false;
    }
    return QZR_OK;
}

// Fills the whole output picture from the given rectangle of the source. Callers take 0 as
// success. It needs m_pColorAccess and a sized m_outputPicture, which m_bHasOutputPicture vouches
// for.
int CVideoSourceHandler::Convert(uint8_t* pSource, int32_t lSrcWidth, int32_t lSrcHeight, int32_t lX, int32_t lY,
                                 int32_t lDX, int32_t lDY)
{
    const int32_t lWidth = m_outputHeader.width;
    const int32_t lHeight = m_outputHeader.height;
    return m_pColorAccess->ColorConvert(m_lOutputCID, m_outputPicture.data(), lWidth, lHeight,
                                        Pitch(m_lOutputCID, lWidth), 0, 0, lWidth, lHeight, m_lInputCID, pSource,
                                        lSrcWidth, lSrcHeight, Pitch(m_lInputCID, lSrcWidth), lX, lY, lDX, lDY);
}

// Returns true when m_outputPicture holds the finished picture. False means that nothing usable
// was made, and OnVideoBlt then drops the picture if an output format was already set up.
bool CVideoSourceHandler::PreparePicture(const QZBitmapInfoHeader& header, uint8_t* pPicture, const QZxRect& source)
{
    if (!m_bHasOutputPicture)
        return false;
    // The set-up sized everything for the first picture; a picture of another size would be
    // read past its end.
    if (header.width != m_lPictureWidth || header.height != m_lPictureHeight)
        return false;
    // Clearing first keeps pixels of the previous picture out of places that the conversion does
    // not write.
    std::fill(m_outputPicture.begin(), m_outputPicture.end(), uint8_t{0});
    if (m_bConversion && m_bResizing) {
        // The converter is first asked to crop, scale and convert in one step. The slower route
        // below runs only if it refuses.
        if (Convert(pPicture, header.width, header.height, source.left, source.top,
                    static_cast<int32_t>(m_ulCropWidth), static_cast<int32_t>(m_ulCropHeight)) == 0)
            return true;
        // Scale the whole picture first, then convert the scaled rectangle.
        const uint32_t ulScaledWidth =
            static_cast<uint32_t>(uint64_t(header.width) * m_ulTargetWidth / m_ulCropWidth);
        // The whole picture is scaled by the ratio of target to crop. With a 640 by 480 picture, a
        // 320 by 240 crop and a 160 by 120 target, it becomes 640 * 160 / 320 = 320 by 480 * 120 /
        // 240 = 240.
        const uint32_t ulScaledHeight =
            static_cast<uint32_t>(uint64_t(header.height) * m_ulTargetHeight / m_ulCropHeight);
        // A narrow crop inflates the whole picture: 16 columns out of 1600 scaled to 320 would
        // need a width of 32000. The bound is checked before memory is taken.
        if (ulScaledWidth == 0 || ulScaledHeight == 0 || ulScaledWidth > 4 * kMaxDecodedPictureSide ||
            ulScaledHeight > 4 * kMaxDecodedPictureSide)
            return false;
        // Rows are rounded up to 4 bytes: 322 pixels at 12 bits are 3864 bits or 483 bytes, which
        // becomes 484.
        const size_t rowBytes = (size_t{header.bitCount} * ulScaledWidth + 31) / 32 * 4;
        std::vector<uint8_t> scaled;
        try {
            scaled.assign(rowBytes * ulScaledHeight + ulScaledWidth, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (QZ_FAILED(ResizeYUV420(pPicture, scaled.data(), static_cast<uint32_t>(header.width),
                                   static_cast<uint32_t>(header.height), ulScaledWidth, ulScaledHeight, 0)))
            return false;
        // The crop corner moves by the same ratio as the picture. In the example above, a corner
        // at 160, 120 lands at 80, 60, and the target-sized rectangle from there is the crop.
        const int32_t lX = static_cast<int32_t>(uint64_t(source.left) * m_ulTargetWidth / m_ulCropWidth);
        const int32_t lY = static_cast<int32_t>(uint64_t(source.top) * m_ulTargetHeight / m_ulCropHeight);
        return Convert(scaled.data(), static_cast<int32_t>(ulScaledWidth), static_cast<int32_t>(ulScaledHeight),
                       lX, lY, static_cast<int32_t>(m_ulTargetWidth), static_cast<int32_t>(m_ulTargetHeight)) == 0;
    }
    if (m_bConversion) {
        const int32_t lWidth = m_outputHeader.width;
        const int32_t lHeight = m_outputHeader.height;
        // Without cropping or resizing the source and the output have the same size, so one pair
        // of numbers serves for both.
        return Convert(pPicture, lWidth, lHeight, 0, 0, lWidth, lHeight) == 0;
    }
    // A cropped picture has m_bConversion set and took the first path, so here the crop size is
    // the full picture size and the planes can be read from the start of the buffer.
    if (m_bResizing)
        return QZ_SUCCEEDED(ResizeYUV420(pPicture, m_outputPicture.data(), m_ulCropWidth, m_ulCropHeight,
                                         m_ulTargetWidth, m_ulTargetHeight, 0));
    return false;
}

// Receives each decoded picture with the rectangle that is to be shown. It checks the sizes, sets
// up the output on the first picture, converts, and sends the stream header before the first
// packet. The rectangle is corrected in place, so the caller sees the clamped values.
QZRESULT CVideoSourceHandler::OnVideoBlt(QZBitmapInfoHeader* pHeader, uint8_t* pPicture, QZxRect& source)
{
    uint32_t ulTime = 0;
    if (m_pTimeLine)
        m_pTimeLine->GetTimeLineValue(ulTime);
    if (m_bResizing && !m_bFormatAccepted)
        return QZR_UNSUPPORTED_VIDEO;
    if (!pHeader || !pPicture)
        return QZR_FAIL;
    // Picture sizes come from the file: refuse what no stream holds.
    if (pHeader->width <= 0 || pHeader->height <= 0 || pHeader->width > kMaxDecodedPictureSide ||
        pHeader->height > kMaxDecodedPictureSide || pHeader->bitCount == 0)
        return QZR_UNSUPPORTED_VIDEO;
    // Once the picture limit ended the stream, later pictures (from the drain) go nowhere.
    if (m_bPictureLimitDone)
        return QZR_OK;

    // For a 640 by 480 picture, a rectangle from -8 to 650 across becomes 0 to 640. The size check
    // above guarantees that the upper bounds are not below 0, as std::clamp requires. An empty
    // result is taken to mean the whole picture.
    source.left = std::clamp(source.left, 0, pHeader->width);
    source.right = std::clamp(source.right, 0, pHeader->width);
    source.top = std::clamp(source.top, 0, pHeader->height);
    source.bottom = std::clamp(source.bottom, 0, pHeader->height);
    if (source.left >= source.right || source.top >= source.bottom)
        source = QZxRect{0, 0, pHeader->width, pHeader->height};

    const bool bFirst = m_bHeaderPending;
    // A crop width of 0 shows that the set-up has not run. The rectangle is never empty at this
    // point, so the set-up always leaves a width above 0 and is not repeated.
    if (bFirst && m_ulCropWidth == 0) {
        const QZRESULT res = SetUpPictures(*pHeader, source);
        if (QZ_FAILED(res))
            return res;
    }

    const bool bPrepared = PreparePicture(*pHeader, pPicture, source);
    // Once an output picture exists, a picture that could not be made into it is not sent:
    // its bytes would not match the stream header.
    if (m_bHasOutputPicture && !bPrepared)
        return QZR_OK;
    const QZBitmapInfoHeader& sent = bPrepared ? m_outputHeader : *pHeader;

    // The header goes out before the first packet and describes the picture as sent, after
    // conversion. The flag is cleared even if the header could not be made, so it is not tried
    // again.
    if (m_bHeaderPending && !m_bHeadersOnly) {
        if (QZ_SUCCEEDED(MakeStreamHeader(&sent, m_pOutStreamHeader)) && m_pSink)
            m_pSink->OnStreamHeader(QZR_OK, m_pOutStreamHeader);
        // The first picture skips the duplicate test in the other branch. After it, pictures at
        // times 40, 40, 80 give two packets, because a repeated time is taken as the same picture
        // drawn again.
        m_bHeaderPending = false;
    } else if (ulTime == m_ulLastSentTime) {
        return QZR_OK;
    }

    const uint64_t bytes = PictureBytes(sent);
    const uint8_t* pBytes = bPrepared ? m_outputPicture.data() : pPicture;
    // The size worked out from the header is capped by the buffer, so the copy cannot read past
    // the converted picture.
    const size_t size = bPrepared ? std::min<size_t>(bytes, m_outputPicture.size()) : static_cast<size_t>(bytes);
    const QZRESULT res = SendPicture(pBytes, size, ulTime);
    m_ulLastSentTime = ulTime;
    return res;
}

// Copies the picture into a buffer, wraps it in a packet for the sink and keeps the counts that
// end the stream. The bytes are needed only during the call to Set.
QZRESULT CVideoSourceHandler::SendPicture(const uint8_t* pBytes, size_t size, uint32_t ulTime)
{
    IQZBuffer* pBuffer = nullptr;
    QZRESULT res = m_pFactory ? m_pFactory->CreateInstance(IID_IQZBuffer, reinterpret_cast<void**>(&pBuffer)) : QZR_FAIL;
    if (QZ_SUCCEEDED(res) && pBuffer)
        res = pBuffer->Set(pBytes, static_cast<uint32_t>(size));
    else if (QZ_SUCCEEDED(res))
        res = QZR_OUTOFMEMORY;
    IQZPacket* pPacket = nullptr;
    if (QZ_SUCCEEDED(res))
        res = MakeStagePacket(m_pFactory, pBuffer, ulTime, 0, 3, 0, pPacket);
    QZReleaseAndNull(pBuffer);
    uint16_t unStream = 0;
    if (QZ_SUCCEEDED(res) && pPacket) {
        unStream = pPacket->GetStreamNumber();
        if (m_pSink)
            m_pSink->OnPacket(QZR_OK, pPacket);
    }
    QZReleaseAndNull(pPacket);
    // The count rises even when the packet could not be made. OnStreamDone compares it before and
    // after a time sync to see whether the renderer still delivers pictures.
    ++m_ulPicturesSent;
    if (m_bPictureLimit) {
        // A limit of 2 is counted down by the first two pictures; the third is still sent and then
        // ends the stream. The flag is set before OnStreamDone, so pictures that the drain brings
        // out are discarded.
        if (m_ulPictureCountdown != 0) {
            --m_ulPictureCountdown;
        } else {
            m_bPictureLimitDone = true;
            OnStreamDone(QZR_OK, unStream);
        }
    }
    return res;
}

// Builds the outgoing stream header into pOut, whose old object is released first. A null bitmap
// is the header-only case: size and depth then come from the source header, and the type is given
// as I420.
QZRESULT CVideoSourceHandler::MakeStreamHeader(const QZBitmapInfoHeader* pBitmap, IQZValues*& pOut)
{
    QZReleaseAndNull(pOut);
    const QZRESULT res = CreateValuesCCF(pOut, m_pContext);
    if (QZ_FAILED(res) || !pOut)
        return QZ_FAILED(res) ? res : QZR_FAIL;
    pOut->SetPropertyULONG32("Duration", ULONG32Or(m_pStreamHeader, "Duration", 0));
    SetCStringPropertyCCF(pOut, "ASMRuleBook", "Marker=0;Marker=1;", m_pContext);
    // A compression of 0 is plain RGB in a bitmap header, and it shares the RGB type with ARGB.
    // Anything else is announced as I420.
    const bool bRGB = pBitmap && (pBitmap->compression == 0 || pBitmap->compression == kFourCC_ARGB);
    SetCStringPropertyCCF(pOut, "MimeType", bRGB ? "video/X-QZ-RGB" : "video/X-QZ-I420", m_pContext);

    uint32_t ulWidth = ULONG32Or(m_pStreamHeader, "Width", 0);
    uint32_t ulHeight = ULONG32Or(m_pStreamHeader, "Height", 0);
    const uint32_t ulRotation = ULONG32Or(m_pStreamHeader, "Rotation", 0);
    if (pBitmap) {
        for (const char* pszName : {"NonSeekable", "NonSeekableAtStart"}) {
            if (ULONG32Or(m_pFileHeader, pszName, 0) == 1)
                pOut->SetPropertyULONG32(pszName, 1);
        }
        const auto bitmapWidth = static_cast<uint32_t>(pBitmap->width);
        const auto bitmapHeight = static_cast<uint32_t>(pBitmap->height);
        // The source header's size wins as "Width", and the real one is added if it differs: a
        // header width of 640 with 320-wide pictures gives Width 640 and FrameWidth 320. If the
        // header has no width, Width becomes 320 and FrameWidth is left out.
        if (ulWidth == 0)
            ulWidth = bitmapWidth;
        else if (ulWidth != bitmapWidth)
            pOut->SetPropertyULONG32("FrameWidth", bitmapWidth);
        if (ulHeight == 0)
            ulHeight = bitmapHeight;
        else if (ulHeight != bitmapHeight)
            pOut->SetPropertyULONG32("FrameHeight", bitmapHeight);
        pOut->SetPropertyULONG32("BitsPerPixel", pBitmap->bitCount);
        pOut->SetPropertyULONG32("ImageFormat", pBitmap->compression);
    } else {
        uint32_t ulBits = 0;
        if (m_pStreamHeader && QZ_SUCCEEDED(m_pStreamHeader->GetPropertyULONG32("BitsPerPixel", ulBits)))
            pOut->SetPropertyULONG32("BitsPerPixel", ulBits);
    }
    pOut->SetPropertyULONG32("Width", ulWidth);
    pOut->SetPropertyULONG32("Height", ulHeight);
    pOut->SetPropertyULONG32("Rotation", ulRotation);
    SetSourcePropertyULONG32(pOut, "FramesPerMSecond");
    if (m_bSrcProperties) {
        SetSourcePropertyCString(pOut, "SrcCodec");
        for (const char* pszName :
             {"SrcBitRate", "SrcVBREnabled", "SrcVBRQuality", "SrcFramesPerMSecond", "SrcWidth", "SrcHeight"})
            SetSourcePropertyULONG32(pOut, pszName);
    }
    CopyKnownHeaderMetaData(pOut, m_pStreamHeader);
    return res;
}

void CVideoSourceHandler::SetSourcePropertyCString(IQZValues* pTarget, const char* pszName)
{
    // The file header, the stream header and the renderer are all offered as places where the
    // property may be found.
    CopySourcePropertyCString(pTarget, pszName, m_pFileHeader, m_pStreamHeader, m_pRenderer);
}

void CVideoSourceHandler::SetSourcePropertyULONG32(IQZValues* pTarget, const char* pszName)
{
    CopySourcePropertyULONG32(pTarget, pszName, m_pFileHeader, m_pStreamHeader, m_pRenderer);
}

QZRESULT CVideoSourceHandler::ResizeYUV420(const uint8_t* pSource, uint8_t* pDestination, uint32_t ulSrcWidth,
                                           uint32_t ulSrcHeight, uint32_t ulDstWidth, uint32_t ulDstHeight, int mode)
{
    // The scratch space is counted in source columns by target rows, four entries each: 320 by 240
    // scaled to 160 by 120 needs 4 * 320 * 120 = 153600. It is kept between calls and replaced
    // only when too small.
    const size_t needed = size_t{ulSrcWidth} * ulDstHeight;
    if (needed > m_resizeScratch.size() / 4) {
        try {
            m_resizeScratch.assign(4 * needed, 0);
        } catch (const std::bad_alloc&) {
            m_resizeScratch.clear();
            return QZR_OUTOFMEMORY;
        }
    }
    const int sw = static_cast<int>(ulSrcWidth);
    const int sh = static_cast<int>(ulSrcHeight);
    const int dw = static_cast<int>(ulDstWidth);
    const int dh = static_cast<int>(ulDstHeight);
    int* pScratch = m_resizeScratch.data();
    resize_plane(pDestination, dw, dh, dw, pSource, sw, sh, sw, pScratch, mode);
    // The planes follow each other without gaps. At 320 by 240 the first takes 76800 bytes, the
    // second starts there with 160 * 120 = 19200 bytes, and the third starts at 96000. Odd sides
    // are halved downwards, and the mode applies to the first plane alone.
    uint8_t* pDstU = pDestination + size_t(dw) * dh;
    const uint8_t* pSrcU = pSource + size_t(sw) * sh;
    resize_plane(pDstU, dw / 2, dh / 2, dw / 2, pSrcU, sw / 2, sh / 2, sw / 2, pScratch, 0);
    resize_plane(pDstU + size_t(dw / 2) * (dh / 2), dw / 2, dh / 2, dw / 2, pSrcU + size_t(sw / 2) * (sh / 2), sw / 2,
                 sh / 2, sw / 2, pScratch, 0);
    return QZR_OK;
}

void CVideoSourceHandler::StaticCallbackFunc(void* pHandler)
{
    auto* pSelf = static_cast<CVideoSourceHandler*>(pHandler);
    // The timer runs the whole stream end again with the saved stream number, so each drain round
    // makes the same decisions as the first.
    pSelf->OnStreamDone(QZR_OK, pSelf->m_unSavedStream);
}

// Ends the stream downstream once the renderer has no more pictures. A call may only plan another
// round and return QZR_OK, in which case the sink has not been told yet.
QZRESULT CVideoSourceHandler::OnStreamDone(QZRESULT status, uint16_t unStreamNumber)
{
    // The picture limit already ended this stream downstream.
    if (m_bStreamDoneSent)
        return QZR_OK;
    bool bForward = false;
    if (QZ_SUCCEEDED(status) && (QZ_FAILED(m_status) || m_bHeadersOnly)) {
        // An earlier decoding failure replaces the source's good status. Neither this case nor
        // header-only mode has anything to drain.
        if (QZ_FAILED(m_status))
            status = m_status;
        bForward = true;
    } else if (QZ_SUCCEEDED(status) && m_pRenderer) {
        // Drain rounds come through here repeatedly, but the renderer must hear of the end of
        // packets only once.
        if (!m_bEndOfPacketsSent) {
            m_bEndOfPacketsSent = true;
            m_pRenderer->OnEndofPackets();
        }
        const uint32_t ulBefore = m_ulPicturesSent;
        if (m_pRenderer)
            m_pRenderer->OnTimeSync(0);
        // The time sync can deliver the picture that reaches the limit, and SendPicture then calls
        // this method from within. The stream end is already sent in that case and must not go out
        // twice.
        if (m_bStreamDoneSent)
            return QZR_OK;
        uint32_t ulTime = 0;
        const QZRESULT r = m_pTimeLine ? m_pTimeLine->GetTimeLineValue(ulTime) : kTimeLineDrained;
        // With the untimed notice, draining goes on until the time line gives its drained code.
        // Otherwise it goes on while pictures appear: a count moving from 5 to 6 asks for another
        // round, and one that stays at 6 ends the stream.
        const bool bGoOn = m_bUntimedNotice ? r != kTimeLineDrained : m_ulPicturesSent != ulBefore;
        if (bGoOn && m_pScheduler) {
            if (!m_pDrainCallback) {
                m_pDrainCallback = new (std::nothrow) CQZGenericCallback(this, &CVideoSourceHandler::StaticCallbackFunc);
                if (m_pDrainCallback)
                    m_pDrainCallback->AddRef();
            }
            if (m_pDrainCallback && !m_pDrainCallback->IsPending()) {
                // The number is saved for the timer call, and the pending flag makes a good
                // OnTermination wait for it.
                m_unSavedStream = unStreamNumber;
                m_bStreamDonePending = true;
                m_pDrainCallback->ScheduleRelative(m_pScheduler, kDrainRetryMs);
                return QZR_OK;
            }
        }
        bForward = true;
    } else {
        bForward = true;
    }
    if (!bForward)
        return QZR_OK;
    m_bStreamDonePending = false;
    if (m_bPictureLimitDone)
        m_bStreamDoneSent = true;
    const QZRESULT sinkResult = m_pSink ? m_pSink->OnStreamDone(status, unStreamNumber) : QZR_OK;
    // A termination that arrived during the drain is carried out now, so the sink sees the stream
    // end first. It carries the stream's failure, or else the sink's own answer.
    if (m_bTerminationDeferred)
        return OnTermination(QZ_FAILED(status) ? status : sinkResult);
    return sinkResult;
}

QZRESULT CVideoSourceHandler::OnTermination(QZRESULT status)
{
    // Only a good termination waits for the drain. A failed one goes through at once and cancels
    // the timer, so no later round runs after the sink was terminated.
    if (QZ_SUCCEEDED(status) && m_bStreamDonePending) {
        m_bTerminationDeferred = true;
        return QZR_OK;
    }
    m_bTerminationDeferred = false;
    if (m_pDrainCallback && m_pScheduler)
        m_pDrainCallback->Cancel(m_pScheduler);
    return TerminateSink(status);
}

// Lets a caller that paces its packets drive the renderer. The renderer is asked once whether it
// accepts; if so, this and later calls each give it a time sync.
QZRESULT CVideoSourceHandler::Advise(uint32_t ulCode)
{
    if (ulCode != kSplitterPacingAdvise)
        return QZR_FAIL;
    QZRESULT res = QZR_FAIL;
    if (!m_bAdvised) {
        // Without a renderer the answer is good and m_bAdvised stays false, so the question is
        // still put once a renderer exists.
        if (!m_pRenderer)
            return QZR_OK;
        m_bAdvised = true;
        IQZAdvise* pAdvise = nullptr;
        if (QZ_SUCCEEDED(m_pRenderer->QueryInterface(IID_IQZAdvise, reinterpret_cast<void**>(&pAdvise))) && pAdvise) {
            res = pAdvise->Advise(kSplitterPacingAdvise);
            pAdvise->Release();
            if (QZ_SUCCEEDED(res))
                m_bRendererAdviseAccepted = true;
        }
    }
    if (m_bRendererAdviseAccepted && m_pRenderer) {
        m_pRenderer->OnTimeSync(0);
        return QZR_OK;
    }
    // After a refusal, the first call returns the renderer's own code and later calls return
    // QZR_FAIL.
    return res;
}

// Stops the renderer and gives up what the stage holds. The destructor calls it too, so a second
// call has to find null pointers and do nothing with them.
QZRESULT CVideoSourceHandler::Close()
{
    if (m_pRenderer) {
        // The stream is ended before the site is detached and untimed mode is switched off, while
        // the stubs that the renderer was started with are still alive.
        m_pRenderer->EndStream();
        IQZSiteUser* pUser = nullptr;
        if (QZ_SUCCEEDED(m_pRenderer->QueryInterface(IID_IQZSiteUser, reinterpret_cast<void**>(&pUser))) && pUser) {
            pUser->DetachSite();
            pUser->Release();
        }
        IQZUntimedRenderer* pUntimed = nullptr;
        if (QZ_SUCCEEDED(m_pRenderer->QueryInterface(IID_IQZUntimedRenderer, reinterpret_cast<void**>(&pUntimed))) &&
            pUntimed) {
            if (pUntimed->SetUntimedRendering(false) == kUntimedNotice)
                m_bUntimedNotice = true;
            pUntimed->Release();
        }
    }
    // Cancelling needs the scheduler, so this comes before the scheduler is released. A timer left
    // running would call into a stage that is already closed.
    if (m_pDrainCallback) {
        if (m_pScheduler)
            m_pDrainCallback->Cancel(m_pScheduler);
        QZReleaseAndNull(m_pDrainCallback);
    }
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pStreamHeader);
    QZReleaseAndNull(m_pOutStreamHeader);
    QZReleaseAndNull(m_pRenderer);
    QZReleaseAndNull(m_pTimeLine);
    QZReleaseAndNull(m_pStubPlayer);
    QZReleaseAndNull(m_pStubStream);
    QZReleaseAndNull(m_pStubSite);
    ReleaseStageFields();
    m_outputPicture.clear();
    m_outputPicture.shrink_to_fit();
    // Cleared together with the buffer and the converter, as PreparePicture relies on this flag
    // before it uses either.
    m_bHasOutputPicture = false;
    m_resizeScratch.clear();
    m_resizeScratch.shrink_to_fit();
    m_pColorAccess.reset();
    return QZR_OK;
}
