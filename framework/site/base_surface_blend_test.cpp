/*
 * Checks the surface's ARGB blending pixel by pixel, along with fades, borders, hit-testing and
 * frame capture. The tests set the site's transition fields and the surface's image directly, run
 * one surface method and compare the result with arithmetic worked out separately here. Most
 * blends use images one row high, so a pixel's index is also its column. Blending overwrites the
 * image, so a test that repeats it installs a new one first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/site/base_site.h"
#include "framework/site/base_surface.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/site_drawing_test_fakes.h"
#include "framework/site/transitions/transition_generators.h"

namespace {

using site_test::SiteDrawingTree;

constexpr uint32_t kOwn = 0x00C84010;    // the site's own colour
constexpr uint32_t kBelow = 0x00204080;  // the colour beneath

uint32_t Pixel(uint32_t t, uint32_t rgb)
{
    return t << 24 | rgb;
}

// States the expected mix in plain arithmetic: s is the colour beneath, d the site's own, v the
// weight of d out of 256 and t the transparency to be stored. Channels 0x20 and 0xC8 at v = 127
// give (8192 + 21336) >> 8 = 115.
uint32_t Mix(uint32_t s, uint32_t d, int v, uint32_t t)
{
    uint32_t out = t << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int sc = (s >> shift) & 0xFF;
        const int dc = (d >> shift) & 0xFF;
        out |= static_cast<uint32_t>(((sc * 256 + (dc - sc) * v) >> 8) & 0xFF) << shift;
    }
    return out;
}

// Gives the surface a composed image of the given pixels, w x 1.
void SetImage(CBaseSurface* surface, const std::vector<uint32_t>& pixels, int cid = CID_ARGB)
{
    // The old block is released before the pointer is replaced. The new one comes from malloc
    // because FreeImage hands it to free. The pixels are four bytes wide whatever cid says, so a
    // test can label them with a format that must be refused.
    surface->FreeImage();
    MakeBitmap(&surface->m_imageHeader, kBitmapHeaderSize, cid, static_cast<int>(pixels.size()), 1, 0, 0);
    surface->m_pImage = static_cast<uint8_t*>(std::malloc(pixels.size() * 4));
    std::memcpy(surface->m_pImage, pixels.data(), pixels.size() * 4);
}

uint32_t ImagePixel(const CBaseSurface* surface, int i)
{
    return reinterpret_cast<const uint32_t*>(surface->m_pImage)[i];
}

class SurfaceBlend : public ::testing::Test {
protected:
    // Runs before each test, so transition settings and positions do not carry over from one to
    // the next.
    void SetUp() override
    {
        m_site = m_tree.AddChild({0, 0}, {40, 40});
        m_surface = m_site->m_pVideoSurface;
    }
    // Blends a row of kBelow under the surface's image over its first n pixels.
    void BlendRow(int n)
    {
        // Region, source and image all start at (0, 0), so the box, the source and the image line
        // up without any shift.
        std::vector<uint32_t> below(static_cast<size_t>(n), kBelow);
        QZBitmapInfoHeader belowHeader;
        MakeBitmap(&belowHeader, kBitmapHeaderSize, CID_RGB32, n, 1, 0, 0);
        stQZRegion* region = QZCreateRectRegion(0, 0, n, 1);
        QZxPoint origin{0, 0};
        m_surface->_AlphaBlend(region, reinterpret_cast<uint8_t*>(below.data()), &belowHeader, &origin,
                               m_surface->m_pImage, &m_surface->m_imageHeader, &origin);
        QZDestroyRegion(region);
    }

    SiteDrawingTree m_tree;
    CQZBaseSite* m_site = nullptr;
    CBaseSurface* m_surface = nullptr;
};

TEST_F(SurfaceBlend, TransparencyWeighsTheSiteOverWhatIsBeneath)
{
    SetImage(m_surface, {Pixel(0, kOwn), Pixel(255, kOwn), Pixel(128, kOwn)});
    BlendRow(3);
    EXPECT_EQ(ImagePixel(m_surface, 0), Pixel(0, kOwn));      // opaque: its own colour
    EXPECT_EQ(ImagePixel(m_surface, 1), Pixel(255, kBelow));  // transparent: what is beneath
    // Transparency 128 leaves the site a weight of 255 - 128 = 127, and the stored transparency
    // stays at 128.
    EXPECT_EQ(ImagePixel(m_surface, 2), Mix(kBelow, kOwn, 127, 128));

    // Only ARGB destinations and RGB32 or ARGB sources are blended.
    SetImage(m_surface, {Pixel(255, kOwn)}, CID_RGB32);
    // _AlphaBlend returns before it writes, so the pixel keeps its value although full
    // transparency would have let kBelow through.
    BlendRow(1);
    EXPECT_EQ(ImagePixel(m_surface, 0), Pixel(255, kOwn));
}

TEST_F(SurfaceBlend, EveryTransparencyMixesByTheWeightRule)
{
    // A long row, so that the pixels are blended four at a time and the last ones one by one;
    // every transparency, over colours that change along the row.
    constexpr int kCount = 259;
    std::vector<uint32_t> own(kCount);
    std::vector<uint32_t> below(kCount);
    // 259 is 64 * 4 + 3, which leaves three pixels for the tail, and the transparencies run from 0
    // to 255 and then start again. The unsigned products wrap in a defined way, so the colours are
    // the same on each run.
    for (int i = 0; i < kCount; ++i) {
        own[i] = Pixel(static_cast<uint32_t>(i % 256), (static_cast<uint32_t>(i) * 2654435761u) & 0xFFFFFF);
        below[i] = (static_cast<uint32_t>(i) * 40503u + 0x123456u) & 0xFFFFFF;
    }
    SetImage(m_surface, own);
    QZBitmapInfoHeader belowHeader;
    MakeBitmap(&belowHeader, kBitmapHeaderSize, CID_RGB32, kCount, 1, 0, 0);
    stQZRegion* region = QZCreateRectRegion(0, 0, kCount, 1);
    QZxPoint origin{0, 0};
    m_surface->_AlphaBlend(region, reinterpret_cast<uint8_t*>(below.data()), &belowHeader, &origin,
                           m_surface->m_pImage, &m_surface->m_imageHeader, &origin);
    QZDestroyRegion(region);
    for (int i = 0; i < kCount; ++i) {
        const uint32_t t = own[i] >> 24;
        // Opacity above 128 is raised by one, so an opaque pixel weighs 256 and keeps its colour
        // exactly. Transparency 127 gives 128, unchanged, while 126 gives 129 + 1 = 130.
        const int v = 255 - static_cast<int>(t) + (255 - static_cast<int>(t) > 128 ? 1 : 0);
        ASSERT_EQ(ImagePixel(m_surface, i), Mix(below[i], own[i] & 0xFFFFFF, v, t)) << i;
    }
}

TEST_F(SurfaceBlend, CrossfadeLevels)
{
    m_site->m_pTransitionFunc = &Crossfade;
    struct Case {
        int completion;
        bool reversed;
        bool in;
        int d;
    };
    // Completion is turned round when reversed equals in: 250 with both false becomes 750 and d =
    // 768, whereas 250 with only reversed set stays and gives d = 256.
    const Case cases[] = {
        {0, false, true, 0}, {500, false, true, 512}, {0, true, true, 1024}, {250, true, true, 768},
        {250, false, false, 768}, {250, true, false, 256},
    };
    for (const Case& c : cases) {
        m_site->m_lTransitionCompletion = c.completion;
        m_site->m_bTransitionReversed = c.reversed;
        m_site->m_bTransitionIn = c.in;
        SetImage(m_surface, {Pixel(0, kOwn)});
        BlendRow(1);
        // The last frame is not ARGB here, so the pixel counts as opaque and the weight depends on
        // d alone. At d = 0 the weight is 0 and the stored transparency 255.
        const int v = (255 * c.d + 512) >> 10;
        EXPECT_EQ(ImagePixel(m_surface, 0), Mix(kBelow, kOwn, v, static_cast<uint32_t>(255 - v)))
            << c.completion << " " << c.reversed << " " << c.in;
    }
    // At 500 the mix is half and half.
    m_site->m_lTransitionCompletion = 500;
    m_site->m_bTransitionReversed = false;
    m_site->m_bTransitionIn = true;
    SetImage(m_surface, {Pixel(0, 0x00FF0000)});
    std::vector<uint32_t> black(1, 0);
    QZBitmapInfoHeader h;
    MakeBitmap(&h, kBitmapHeaderSize, CID_RGB32, 1, 1, 0, 0);
    stQZRegion* one = QZCreateRectRegion(0, 0, 1, 1);
    QZxPoint o{0, 0};
    m_surface->_AlphaBlend(one, reinterpret_cast<uint8_t*>(black.data()), &h, &o, m_surface->m_pImage,
                           &m_surface->m_imageHeader, &o);
    QZDestroyRegion(one);
    // d = 512 gives v = 128, and red over black becomes (255 * 128) >> 8 = 127.
    EXPECT_EQ((ImagePixel(m_surface, 0) >> 16) & 0xFF, 0x7Fu);
}

TEST_F(SurfaceBlend, ColourFadesMoveTowardTheFadeColour)
{
    m_site->m_ulTransitionFadeColor = 0x00FFFFFF;
    for (TransitionFunc fade : {TransitionFunc(&FadeToColor), TransitionFunc(&FadeFromColor)}) {
        m_site->m_pTransitionFunc = fade;
        m_site->m_lTransitionCompletion = 250;
        m_site->m_bTransitionReversed = false;
        SetImage(m_surface, {Pixel(0, kOwn)});
        BlendRow(1);
        // To a colour: c = 250; from one: c = 750.
        const int d = static_cast<int>((fade == &FadeToColor ? 250 : 750) * 1024.0 / 1000.0);
        // Completion 250 gives k = 64 for the fade to a colour and k = 191 for the fade from one;
        // the channel 0x40 moves to 111 in the first case.
        const int k = (255 * d + 512) >> 10;
        uint32_t moved = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int ch = (kOwn >> shift) & 0xFF;
            moved |= static_cast<uint32_t>((ch * 256 + (0xFF - ch) * k) >> 8) << shift;
        }
        // The weight is 255 and not 256, so a trace of kBelow remains in the sum; the stored
        // transparency is 0.
        EXPECT_EQ(ImagePixel(m_surface, 0), Mix(kBelow, moved, 255, 0));
    }
}

TEST_F(SurfaceBlend, BordersOfWidthTwoDrawFourLines)
{
    // A position away from the origin shows that the absolute segments are shifted into the image,
    // by 10 across and 5 down.
    m_site->SetPosition({10, 5});
    auto drawWith = [&](const LineSegment& segment, int blend) {
        std::vector<uint32_t> opaque(40 * 40, 0);
        m_surface->FreeImage();
        MakeBitmap(&m_surface->m_imageHeader, kBitmapHeaderSize, CID_ARGB, 40, 40, 0, 0);
        m_surface->m_pImage = static_cast<uint8_t*>(std::malloc(opaque.size() * 4));
        std::memcpy(m_surface->m_pImage, opaque.data(), opaque.size() * 4);
        // Earlier segments are removed, as they would otherwise be drawn again beside the new one.
        // Width 2 then makes four passes.
        m_site->m_TransitionLines.Destroy();
        m_site->m_TransitionLines += segment;
        m_surface->DrawTransitionBorders(&m_surface->m_imageHeader, 2, 0x00FF0000, blend);
    };
    auto at = [&](int x, int y) { return ImagePixel(m_surface, y * 40 + x); };
    // Flat, absolute coordinates: rows 10, 11, 9 and 12 of the image.
    drawWith({15, 15, 40, 15}, 0);
    for (int row : {9, 10, 11, 12})
        EXPECT_EQ(at(15, row), 0x00FF0000u) << row;
    EXPECT_EQ(at(15, 8), 0u);
    EXPECT_EQ(at(15, 13), 0u);
    // Blended on an opaque image: transparencies 255, 191, 127 and 63, colours kept.
    drawWith({15, 15, 40, 15}, 1);
    EXPECT_EQ(at(15, 10), 255u << 24);
    EXPECT_EQ(at(15, 11), 191u << 24);
    EXPECT_EQ(at(15, 9), 127u << 24);
    EXPECT_EQ(at(15, 12), 63u << 24);
    // Vertical lines count as steep: columns 20, 21, 19, 22.
    drawWith({30, 7, 30, 35}, 0);
    for (int column : {19, 20, 21, 22})
        EXPECT_EQ(at(column, 10), 0x00FF0000u) << column;
    EXPECT_EQ(at(18, 10), 0u);
    EXPECT_EQ(at(23, 10), 0u);
    // Steep but slanted likewise; a diagonal moves by one pixel down, right, then both.
    drawWith({20, 5, 23, 35}, 0);
    // The segment becomes (10, 0) to (13, 30) in the image; its slope of 10 selects the sideways
    // shift, so the top row gets columns 11 and 9 beside 10.
    EXPECT_EQ(at(11, 0), 0x00FF0000u);
    EXPECT_EQ(at(9, 0), 0x00FF0000u);
    drawWith({10, 5, 30, 25}, 0);
    // The base runs from (0, 0) to (20, 20). The fourth pass starts at (-1, 1), outside the image,
    // and still has to reach (4, 6) after clipping.
    for (auto [x, y] : {std::pair{5, 5}, {5, 6}, {6, 5}, {4, 6}})
        EXPECT_EQ(at(x, y), 0x00FF0000u) << x << "," << y;
    EXPECT_EQ(at(8, 5), 0u);
}

TEST_F(SurfaceBlend, TheImageIsFreedWhenNothingBlends)
{
    SetImage(m_surface, {Pixel(0, kOwn)});
    std::vector<uint32_t> frame(40 * 40, kOwn);
    QZBitmapInfoHeader header;
    MakeBitmap(&header, kBitmapHeaderSize, CID_RGB32, 40, 40, 0, 0);
    m_surface->m_lastFrameHeader = header;
    QZxRect src{0, 0, 40, 40};
    QZxRect dst{0, 0, 40, 40};
    // An RGB32 frame without fade, borders or blend partners needs no composed image, so the one
    // set above has to go and the result is 0.
    EXPECT_EQ(m_surface->_AlphaSetupAndBlending(&header, reinterpret_cast<uint8_t*>(frame.data()), src, dst), 0);
    EXPECT_EQ(m_surface->m_pImage, nullptr);

    // A fade needs the image: made at the site's size, the frame composed into it.
    m_site->m_pTransitionFunc = &Crossfade;
    m_site->m_lTransitionCompletion = 300;
    src = {0, 0, 40, 40};
    // Composing the frame is enough for a result of 1; no site beneath has to be mixed in.
    EXPECT_EQ(m_surface->_AlphaSetupAndBlending(&header, reinterpret_cast<uint8_t*>(frame.data()), src, dst), 1);
    ASSERT_NE(m_surface->m_pImage, nullptr);
    EXPECT_EQ(GetBitmapColor(&m_surface->m_imageHeader), CID_ARGB);
    EXPECT_EQ(m_surface->m_imageHeader.width, 40);
    // Index 41 is row 1, column 1, so a wrong row length would show. The top byte is masked
    // because this check concerns the colour alone.
    EXPECT_EQ(ImagePixel(m_surface, 41) & 0xFFFFFF, kOwn);
}

TEST_F(SurfaceBlend, TransparencyHitTestReadsTheComposedImage)
{
    m_site->SetPosition({10, 5});
    SetImage(m_surface, {Pixel(0, kOwn), Pixel(100, kOwn), Pixel(200, kOwn)});
    CBaseSurface* s = m_surface;
    // The qualified call bypasses virtual dispatch, so the base class's own test runs even where
    // the tree's surface overrides it.
    EXPECT_FALSE(s->CBaseSurface::IsPixelTransparent({11, 5}, 50));  // the last frame is not ARGB
    MakeBitmap(&s->m_lastFrameHeader, kBitmapHeaderSize, CID_ARGB, 3, 1, 0, 0);
    EXPECT_FALSE(s->CBaseSurface::IsPixelTransparent({10, 5}, 50));
    EXPECT_TRUE(s->CBaseSurface::IsPixelTransparent({11, 5}, 50));
    EXPECT_FALSE(s->CBaseSurface::IsPixelTransparent({11, 5}, 100));  // above the threshold only
    EXPECT_TRUE(s->CBaseSurface::IsPixelTransparent({12, 5}, 100));
    EXPECT_FALSE(s->CBaseSurface::IsPixelTransparent({13, 5}, 0));  // outside the image
    EXPECT_FALSE(s->CBaseSurface::IsPixelTransparent({9, 5}, 0));
}

// Copies the header and bytes during the call, since the surface may drop its last hold on the
// buffer right after. It reads pBuffer unchecked, so a capture that uses it must supply a buffer.
class RecordingCaptureResponse final : public IQZSiteCaptureResponse {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSiteCaptureResponse), QZ_QI_ENTRY(IQZSiteCaptureResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT CaptureDone(QZRESULT s, QZBitmapInfoHeader* pHeader, IQZBuffer* pBuffer) override
    {
        ++calls;
        status = s;
        header = *pHeader;
        bytes.assign(pBuffer->GetBuffer(), pBuffer->GetBuffer() + pBuffer->GetSize());
        return QZR_OK;
    }
    int calls = 0;
    QZRESULT status = QZR_FAIL;
    QZBitmapInfoHeader header{};
    std::vector<uint8_t> bytes;

private:
    // A private destructor leaves Release as the way to end the object, so it has to live on the
    // heap.
    virtual ~RecordingCaptureResponse() = default;
};

TEST_F(SurfaceBlend, CaptureAnswersWithTheFrameAsAsked)
{
    std::vector<uint32_t> frame(8 * 4);
    // The largest factor is 31 and 31 * 3 = 93, so no byte carries into the next and the pixels
    // all differ.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = 0x00010203u * static_cast<uint32_t>(i);
    QZBitmapInfoHeader header;
    MakeBitmap(&header, kBitmapHeaderSize, CID_RGB32, 8, 4, 0, 0);

    // A format the converters cannot make from RGB32.
    int unreachable = -1;
    // MakeBitmap has to accept the format as well, so that the missing converter alone sends the
    // capture to the plain copy.
    for (int cid = 0; cid < 20 && unreachable < 0; ++cid) {
        QZBitmapInfoHeader probe;
        if (cid != CID_UNKNOWN && MakeBitmap(&probe, kBitmapHeaderSize, cid, 8, 4, 0, 0) != 0 &&
            !m_surface->m_pColorAccess->CheckColorConverter(CID_RGB32, cid))
            unreachable = cid;
    }
    ASSERT_GE(unreachable, 0);
    struct Case {
        int format;
        QZxSize size;
        int width;
        int height;
        int cid;
    };
    const Case cases[] = {
        {CID_UNKNOWN, {0, 0}, 8, 4, CID_RGB32},  // the frame's size and format
        {CID_RGB24, {4, 2}, 4, 2, CID_RGB24},    // converted and scaled
        {unreachable, {0, 0}, 8, 4, CID_RGB32},  // no converter: the frame unchanged
    };
    for (const Case& c : cases) {
        auto* response = new RecordingCaptureResponse;
        // One reference stands for the site's and is released by CaptureImage; the other keeps the
        // object alive for the checks below.
        response->AddRef();
        response->AddRef();
        m_site->m_pCaptureResponse = response;
        // The site holds the buffer until the capture is done.
        IQZBuffer* buffer = nullptr;
        ASSERT_EQ(CreateBufferCCF(buffer, m_tree.context), QZR_OK);
        // No further reference is taken for the test, so the buffer goes through the branch that
        // holds it until CaptureDone returns.
        m_site->m_pCaptureBuffer = buffer;
        m_site->m_nCaptureFormat = c.format;
        m_site->m_captureSize = c.size;
        m_surface->CaptureImage(reinterpret_cast<uint8_t*>(frame.data()), &header);
        EXPECT_EQ(response->calls, 1);
        EXPECT_EQ(response->status, QZR_OK);
        EXPECT_EQ(m_site->m_pCaptureResponse, nullptr);
        EXPECT_EQ(m_site->m_pCaptureBuffer, nullptr);
        EXPECT_EQ(response->header.width, c.width) << c.format;
        EXPECT_EQ(std::abs(response->header.height), c.height) << c.format;
        EXPECT_EQ(GetBitmapColor(&response->header), c.cid) << c.format;
        EXPECT_EQ(response->bytes.size(), response->header.imageSize) << c.format;
        // Both captures that keep size and format must return the frame byte for byte; the scaled
        // RGB24 one is checked by header and length.
        if (c.cid == CID_RGB32 && c.width == 8) {
            EXPECT_EQ(std::memcmp(response->bytes.data(), frame.data(), frame.size() * 4), 0) << c.format;
        }
        EXPECT_EQ(response->Release(), 0u);  // the surface released its reference
    }
}

}  // namespace
