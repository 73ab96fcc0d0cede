/*
 * Adds to the base video renderer what Vistrel streams need: the format object, the crop of the
 * decoder's borders, two ways to draw pictures the decoder still holds, and a sink for user
 * events. Such a picture is a packet flagged MDPCKT_TWX_DECODER_BUFFER whose sample description is
 * the codec record of its planes. For a flip surface TransferOptimizedVideo passes those planes
 * on; otherwise TransformVideo first copies the picture into memory of the packet's own and gives
 * the decoder's back. The format, the sink and the output allocator are counted references held
 * here, and Close drops the first two before the base closes.
 */
#include "framework/video/vistrel/twx_video_renderer.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/engine/qz_stream.h"
#include "framework/engine/renderer_factories.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/site/bitmap_formats.h"
#include "framework/video/vistrel/twx_video_format.h"

namespace {

// The null entry ends the list, which is handed out without a count.
const char* const kVistrelMimeTypes[] = {"video/x-qj-vistrel", "video/x-qj-multirate-vistrel", nullptr};
constexpr uint32_t kVistrelPluginVersion = 0xA0004265;
// Planes of a decoder-held picture are described in segments 2 to 4.
constexpr uint16_t kQZFramePlanesDescribed = 0x0200;

// One row of the bandwidth list; its place in the table becomes the number in the property names.
struct CodecBandwidth {
    uint32_t bandwidth;
    uint32_t priority;
};
constexpr CodecBandwidth kCodecBandwidths[] = {{1930, 1930}, {144, 144}, {70, 70}, {43, 43},
                                               {36, 36},     {24, 24},   {18, 18}};

// One plane of a decoder-held picture: rows of width bytes, pitch apart, starting at the
// segment's byte position from the record's data. Null when it would leave the picture.
const uint8_t* PlaneRows(const QZCODEC_DATA* record, uint32_t segment, uint32_t rows, uint32_t width,
                         uint32_t& pitch)
{
    // In a described picture isValid holds the plane's start and offset its pitch, whatever the
    // names suggest.
    const uint64_t start = record->segments[segment].isValid;
    pitch = record->segments[segment].offset;
    // A plane without rows is accepted unchecked, since nothing is read from it. It happens to the
    // colour planes of a picture one row high.
    if (rows == 0)
        return record->data + start;
    // The last row needs its width and not a full pitch: 144 rows of 176 bytes at pitch 192 end
    // 143 * 192 + 176 = 27632 bytes after the start. The sum is made in 64 bits so that large
    // pitches cannot wrap it.
    if (pitch < width || start + uint64_t(rows - 1) * pitch + width > record->length)
        return nullptr;
    return record->data + start;
}

}  // namespace

// Repeats the work of Close for a renderer destroyed without it. After a Close the pointers are
// null and these steps do nothing.
CTWXVideoRenderer::~CTWXVideoRenderer()
{
    if (eventSink) {
        eventSink->Close();
        QZReleaseAndNull(eventSink);
    }
    ReleaseFormat();
    CVideoRenderer::Close();
    // Close leaves the allocator in place, so it goes here, after the format and the base have let
    // go of what they hold.
    QZReleaseAndNull(outputAllocator);
}

QZRESULT CTWXVideoRenderer::KDACreateInstance(IUnknown*& pOut)
{
    pOut = nullptr;
    auto* renderer = new (std::nothrow) CTWXVideoRenderer;
    if (!renderer)
        return QZR_OUTOFMEMORY;
    // The class has several interface bases, so the cast names the one whose IUnknown is handed
    // out.
    pOut = static_cast<IQZPlugin*>(renderer);
    pOut->AddRef();
    return QZR_OK;
}

QZRESULT TWXCreateVideoRenderer(IUnknown*& pOut) { return CTWXVideoRenderer::KDACreateInstance(pOut); }

void InstallVistrelRenderer() { QZGetRendererFactories().twx = &TWXCreateVideoRenderer; }

QZRESULT CTWXVideoRenderer::QueryInterface(const GUID& iid, void** out)
{
    // The base answers first; the two interfaces added by this class are tried when it does not
    // know the id.
    if (QZ_SUCCEEDED(CVideoRenderer::QueryInterface(iid, out)))
        return QZR_OK;
    QZInterfaceEntry entries[] = {QZ_QI_ENTRY(ITWSinkMgr), QZ_QI_ENTRY(IQZBandwidthLister)};
    return QIFind(entries, iid, out);
}

QZRESULT CTWXVideoRenderer::GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription,
                                          const char*& pszCopyright, const char*& pszMoreInfo, uint32_t& ulVersion)
{
    const QZRESULT res = CVideoRenderer::GetPluginInfo(bLoadMultiple, pszDescription, pszCopyright, pszMoreInfo,
                                                       ulVersion);
    // The base fills in all values, and just the description and version are replaced, so a failed
    // call keeps the base's result.
    if (QZ_SUCCEEDED(res)) {
        pszDescription = "Tessolan Vistrel Renderer Plugin";
        ulVersion = kVistrelPluginVersion;
    }
    return res;
}

QZRESULT CTWXVideoRenderer::GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity)
{
    const QZRESULT res = CVideoRenderer::GetRendererInfo(ppMimeTypes, ulGranularity);
    if (QZ_SUCCEEDED(res))
        ppMimeTypes = const_cast<const char**>(kVistrelMimeTypes);
    return res;
}

void CTWXVideoRenderer::GetStreamVersion(uint32_t& ulMajor, uint32_t& ulMinor)
{
    ulMajor = 0;
    ulMinor = 2;
}

QZRESULT CTWXVideoRenderer::DetachSite()
{
    // Closing the sink before the base detaches ends the forwarding of events; HandleUserEvent
    // then finds no sink and returns OK.
    if (eventSink) {
        eventSink->Close();
        QZReleaseAndNull(eventSink);
    }
    return CVideoRenderer::DetachSite();
}

QZRESULT CTWXVideoRenderer::UpdateStatistics()
{
    // The format goes first, so that its numbers are in when the base updates its own.
    if (twxFormat)
        twxFormat->UpdateStatistics(this);
    return CVideoRenderer::UpdateStatistics();
}

QZRESULT CTWXVideoRenderer::UntimedModeNotice(bool bUntimed)
{
    // Untimed playback turns the decoder's CPU scaling off, and timed playback turns it on again.
    if (twxFormat)
        twxFormat->SetCPUScalability(!bUntimed);
    return QZR_OK;
}

// Clearing the pointer lets Close, the destructor and CreateFormatObject all call this in any
// order without a second release.
void CTWXVideoRenderer::ReleaseFormat()
{
    if (twxFormat) {
        twxFormat->Release();
        twxFormat = nullptr;
    }
}

QZRESULT CTWXVideoRenderer::Close()
{
    // The sink holds this renderer as its sink manager: both go here, also when no site was
    // ever attached (otherwise the two would keep each other alive).
    if (eventSink) {
        eventSink->Close();
        QZReleaseAndNull(eventSink);
    }
    ReleaseFormat();
    return CVideoRenderer::Close();
}

CVideoFormat* CTWXVideoRenderer::CreateFormatObject(IQZValues* /*pHeader*/)
{
    // A format from an earlier header is dropped first. If no new one can be made, twxFormat stays
    // null, which its users here check for.
    ReleaseFormat();
    CTWXVideoFormat* made = NewTWXFormat();
    if (!made)
        return nullptr;
    // This reference belongs to twxFormat and is given back by ReleaseFormat.
    made->AddRef();
    twxFormat = made;
    return made;
}

CTWXVideoFormat* CTWXVideoRenderer::NewTWXFormat() { return new (std::nothrow) CTWXVideoFormat(classFactory, this); }

void CTWXVideoRenderer::SetupBitmapDefaults(IQZValues* pHeader, QZBitmapInfoHeader& bitmap)
{
    CVideoRenderer::SetupBitmapDefaults(pHeader, bitmap);
    // I420 has 8 bits of brightness per pixel and two colour planes of a quarter the size, which
    // makes 12 bits.
    bitmap.bitCount = 12;
    bitmap.compression = kFourCC_I420;
    // Multiplied in 64 bits and rounded up to whole bytes: 176 by 144 gives 38016, and 3 by 3
    // gives 108 bits, so 14 bytes.
    bitmap.imageSize =
        uint32_t((uint64_t(uint32_t(bitmap.width)) * uint32_t(bitmap.height) * 12 + 7) / 8);
}

QZRESULT CTWXVideoRenderer::HandleUserEvent(QZxEvent* pEvent, bool& /*bHandled*/)
{
    // Without a sink the event counts as fine, and bHandled is left as the caller set it.
    return eventSink ? eventSink->OnEvent(pEvent) : QZR_OK;
}

// Puts placeholder texts and zeros into the entries, so that each has a value before the codec
// reports its own.
QZRESULT CTWXVideoRenderer::InitExtraStats()
{
    SetStatisticText(VIDEO_STAT_CODEC_FOURCC, "????");
    SetStatisticText(VIDEO_STAT_CODEC_VERSION, "Unknown");
    SetStatisticText(VIDEO_STAT_CODEC_RATE, "Unknown");
    SetStatisticNumber(VIDEO_STAT_FRAMES_DECODED, 0);
    SetStatisticNumber(VIDEO_STAT_POST_FILTER, 0);
    SetStatisticNumber(VIDEO_STAT_HW_POST_FILTER, 0);
    SetStatisticText(VIDEO_STAT_DECODER_MODE, "Monolithic");
    return QZR_OK;
}

void CTWXVideoRenderer::SetStatisticText(uint32_t ulEntry, const char* pszText)
{
    // Statistics or their display may be missing, in which case the value is dropped, so callers
    // need no check of their own.
    if (statistics && statistics->Display())
        statistics->Display()->UpdateEntry(ulEntry, pszText);
}

void CTWXVideoRenderer::SetStatisticNumber(uint32_t ulEntry, int32_t lValue)
{
    if (statistics && statistics->Display())
        statistics->Display()->UpdateEntry(ulEntry, lValue);
}

IQZStreamSource* CTWXVideoRenderer::StreamSource() const
{
    IQZStreamSource* source = nullptr;
    // A renderer without a stream and a failed lookup both give null. Otherwise the caller has to
    // release the source.
    if (!stream || QZ_FAILED(stream->GetSource(source)))
        return nullptr;
    return source;
}

void CTWXVideoRenderer::SetOutputAllocator(CQZMemoryAllocator* pAllocator)
{
    // The new reference is taken before the old one is dropped. With the same allocator passed
    // again, the other order could free it in between.
    if (pAllocator)
        pAllocator->AddRef();
    QZReleaseAndNull(outputAllocator);
    outputAllocator = pAllocator;
}

void CTWXVideoRenderer::SetBorders(uint32_t ulLeft, uint32_t ulRight, uint32_t ulTop, uint32_t ulBottom)
{
    borderLeft = ulLeft;
    borderRight = ulRight;
    borderTop = ulTop;
    borderBottom = ulBottom;
}

QZRESULT CTWXVideoRenderer::AddTWEventSink(ITWSink* pSink)
{
    // Adds the reference before releasing the old sink, for the same reason as in
    // SetOutputAllocator. A null sink empties the slot.
    if (pSink)
        pSink->AddRef();
    QZReleaseAndNull(eventSink);
    eventSink = pSink;
    return QZR_OK;
}

QZRESULT CTWXVideoRenderer::GetSiteSize(QZxRect& rect)
{
    // The view size stands in while no site is attached.
    rect = {0, 0, viewWidth, viewHeight};
    if (site) {
        QZxSize size{0, 0};
        site->GetSize(size);
        rect = {0, 0, size.cx, size.cy};
    }
    return QZR_OK;
}

QZRESULT CTWXVideoRenderer::GetOriginalSize(QZxRect& rect)
{
    // Stays the view size even when the site has been given another size.
    rect = {0, 0, viewWidth, viewHeight};
    return QZR_OK;
}

void CTWXVideoRenderer::AddCodec(IQZValues* pValues, const char* pszCodec, uint32_t ulBandwidth,
                                 uint32_t ulPriority, uint32_t ulIndex)
{
    // The class factory comes from the context. Without values, context or factory nothing is
    // added, and no error is reported.
    IQZCommonClassFactory* factory = nullptr;
    if (!pValues || !context ||
        QZ_FAILED(context->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&factory))) ||
        !factory)
        return;
    IQZBuffer* buffer = nullptr;
    if (QZ_SUCCEEDED(factory->CreateInstance(IID_IQZBuffer, reinterpret_cast<void**>(&buffer))) && buffer &&
        QZ_SUCCEEDED(buffer->Set(reinterpret_cast<const uint8_t*>(pszCodec), uint32_t(strlen(pszCodec) + 1)))) {
        char name[32];
        // The three properties of an entry are tied together by their number: index 2 gives
        // Codec.002, Bandwidth.002 and Priority.002.
        snprintf(name, sizeof name, "Codec.%03u", ulIndex);
        pValues->SetPropertyBuffer(name, buffer);
        snprintf(name, sizeof name, "Bandwidth.%03u", ulIndex);
        pValues->SetPropertyULONG32(name, ulBandwidth);
        snprintf(name, sizeof name, "Priority.%03u", ulIndex);
        pValues->SetPropertyULONG32(name, ulPriority);
    }
    // The buffer may exist although filling it failed, so it is released outside the block above.
    if (buffer)
        buffer->Release();
    factory->Release();
}

QZRESULT CTWXVideoRenderer::GetBandwidthInfo(IQZValues* pValues)
{
    uint32_t index = 0;
    // The index runs on from 0 through the table and ends as the count, 7, with entries numbered
    // 000 to 006.
    for (const CodecBandwidth& entry : kCodecBandwidths)
        AddCodec(pValues, "qjtw", entry.bandwidth, entry.priority, index++);
    if (pValues)
        pValues->SetPropertyULONG32("CodecCount", index);
    return QZR_OK;
}

QZRESULT CTWXVideoRenderer::DepitchI40Image(uint8_t* pDest, const QZCODEC_DATA* pRecord,
                                            const QZBitmapInfoHeader* pHeader)
{
    // Segments 2 to 4 are read below, so a record needs at least five. Negative sizes are refused
    // because they would turn into huge unsigned ones.
    if (!pDest || !pRecord || !pHeader || pHeader->compression != kFourCC_I420 ||
        !(pRecord->flags & kQZFramePlanesDescribed) || pRecord->segmentCount < 5 || !pRecord->data ||
        pHeader->width < 0 || pHeader->height < 0)
        return QZR_UNEXPECTED;
    const uint32_t width = uint32_t(pHeader->width);
    const uint32_t height = uint32_t(pHeader->height);
    if (height == 0)
        return QZR_OK;
    struct Plane {
        uint32_t segment;
        uint32_t rows;
        uint32_t width;
    };
    // The colour planes have half the rows and half the width, rounded down: a 5 by 3 picture has
    // planes of 2 by 1.
    const Plane planes[] = {{2, height, width}, {3, height / 2, width / 2}, {4, height / 2, width / 2}};
    // A picture one row high has no colour rows, so its colour segments are not looked at.
    const uint32_t count = height > 1 ? 3 : 1;
    // Every plane is checked before anything is written.
    const uint8_t* sources[3] = {};
    uint32_t pitches[3] = {};
    for (uint32_t k = 0; k < count; ++k) {
        sources[k] = PlaneRows(pRecord, planes[k].segment, planes[k].rows, planes[k].width, pitches[k]);
        if (!sources[k])
            return QZR_UNEXPECTED;
    }
    // Rows are written without gaps, brightness first and then the planes of segments 3 and 4.
    // pDest needs room for them all: 25344 + 2 * 6336 = 38016 bytes at 176 by 144.
    uint8_t* out = pDest;
    for (uint32_t k = 0; k < count; ++k) {
        for (uint32_t row = 0; row < planes[k].rows; ++row) {
            memcpy(out, sources[k] + size_t(row) * pitches[k], planes[k].width);
            out += planes[k].width;
        }
    }
    return QZR_OK;
}

QZRESULT CTWXVideoRenderer::TransferOptimizedVideo(IQZVideoSurface2* pSurface2, QZVideoMemory& memory,
                                                   CMediaPacket* pFrame, const QZBitmapInfoHeader& output,
                                                   const QZxRect& dst, const QZxRect& src,
                                                   const QZVideoSourcePlanes* /*pSource*/)
{
    // The flag is what tells that the sample description is a codec record; without it the cast
    // would read something else.
    auto* record = pFrame && (pFrame->flags & MDPCKT_TWX_DECODER_BUFFER)
                       ? static_cast<const QZCODEC_DATA*>(pFrame->sampleDesc)
                       : nullptr;
    // Pictures without usable planes take the base's way, with null for the planes.
    if (!record || !(record->flags & kQZFramePlanesDescribed) || record->segmentCount < 5 || !record->data ||
        output.width < 0 || output.height < 0)
        return CVideoRenderer::TransferOptimizedVideo(pSurface2, memory, pFrame, output, dst, src, nullptr);
    // The video memory record carries only the surface's own buffer fields, so the decoder
    // cannot post-process into it: the surface converts from the decoder's planes.
    const uint32_t width = uint32_t(output.width);
    const uint32_t height = uint32_t(output.height);
    uint32_t pitches[3] = {};
    const uint8_t* y = PlaneRows(record, 2, height, width, pitches[0]);
    const uint8_t* u = PlaneRows(record, 3, height / 2, width / 2, pitches[1]);
    const uint8_t* v = PlaneRows(record, 4, height / 2, width / 2, pitches[2]);
    // Here a plane that leaves the picture fails the transfer instead of falling back to the base.
    if (!y || !u || !v)
        return QZR_UNEXPECTED;
    // The planes point into the decoder's picture and nothing is copied, so the frame must keep
    // its record until the call below returns.
    QZVideoSourcePlanes planes;
    planes.y = y;
    planes.u = u;
    planes.v = v;
    planes.yPitch = int32_t(pitches[0]);
    planes.uPitch = int32_t(pitches[1]);
    planes.vPitch = int32_t(pitches[2]);
    return CVideoRenderer::TransferOptimizedVideo(pSurface2, memory, pFrame, output, dst, src, &planes);
}

QZRESULT CTWXVideoRenderer::TransformVideo(CMediaPacket*& pFrame, QZxRect& /*dst*/, QZxRect& src,
                                           bool& /*bRedraw*/, const QZBitmapInfoHeader& frame,
                                           const QZBitmapInfoHeader& output, bool bSurface2)
{
    // Cuts the borders off for every frame, also those that need no copy. A source of 192 by 152
    // with borders of 8 and 4 becomes 8, 4, 184, 148, which is 176 by 144.
    src.left = int32_t(borderLeft);
    src.top = int32_t(borderTop);
    src.right -= int32_t(borderRight);
    src.bottom -= int32_t(borderBottom);
    // Frames already in their own memory are done. Those bound for a flip surface keep the
    // decoder's picture, because TransferOptimizedVideo reads its planes.
    if (!pFrame || !(pFrame->flags & MDPCKT_TWX_DECODER_BUFFER) || bSurface2)
        return QZR_OK;
    // A picture still held by the decoder is copied out into a buffer of the frame's own, freed
    // with the frame: a buffer shared by frames would be freed under the ones before it.
    const uint64_t bits = uint64_t(uint32_t(frame.width)) * uint32_t(frame.height) * output.bitCount;
    // Rounds up to a multiple of four bytes: 108 bits give (108 + 31) / 8 = 17, cut down to 16.
    const uint64_t size = ((bits + 31) / 8) & ~uint64_t(3);
    // The packet stores its size in 32 bits, so a larger one is refused before the cast could
    // shorten it.
    if (size > UINT32_MAX)
        return QZR_OUTOFMEMORY;
    auto* buffer = new (std::nothrow) uint8_t[size_t(size)];
    if (!buffer)
        return QZR_OUTOFMEMORY;
    auto* record = static_cast<QZCODEC_DATA*>(pFrame->sampleDesc);
    // With the format gone there is no decoder; res then stays a failure and the plain copy below
    // is tried.
    CTWXVDecoder* decoder = twxFormat ? twxFormat->Decoder() : nullptr;
    QZRESULT res = QZR_UNEXPECTED;
    if (decoder)
        res = decoder->PostProcess(record, uint32_t(-ComputeTimeAhead(0, 0, nullptr)), buffer,
                                   uint32_t(output.width), GetBitmapColor(&output), uint32_t(src.left),
                                   uint32_t(src.top), uint32_t(src.right - src.left),
                                   uint32_t(src.bottom - src.top));
    if (QZ_FAILED(res)) {
        // The plain copy can only produce I420, so for other outputs the decoder's error is
        // returned. On each failure the new buffer is freed and the frame still holds the
        // decoder's picture.
        if (output.compression != kFourCC_I420) {
            delete[] buffer;
            return res;
        }
        // This copies the whole frame, borders included, by the size in the frame header.
        res = DepitchI40Image(buffer, record, &frame);
        if (QZ_FAILED(res)) {
            delete[] buffer;
            return res;
        }
    }
    // The frame now owns the copy (freed as an array with the frame); the decoder's picture
    // goes back through the description's own callback.
    pFrame->SetBuffer(buffer, buffer, uint32_t(size), uint32_t(size), 0);
    pFrame->freeBuffer = nullptr;
    // Comes after the copy, since both ways of copying read the picture through this description.
    if (pFrame->sampleDesc && pFrame->freeSampleDesc)
        pFrame->freeSampleDesc(pFrame->sampleDesc, pFrame->userData);
    // Clearing the pointer and the flag keeps the picture from being given back twice, and a later
    // pass with this frame returns early instead of copying again.
    pFrame->sampleDesc = nullptr;
    pFrame->flags &= ~MDPCKT_TWX_DECODER_BUFFER;
    return QZR_OK;
}
