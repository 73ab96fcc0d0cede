// Capture of a site's next drawn frame through the device's own surface on the test root
// surface: when a capture can be asked for, one at a time, the user told and the site redrawn,
// and the frame converted into the caller's buffer at the next blit, which stays alive while
// pending even when the caller has let go of it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "framework/runtime/qz_buffer.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/site_drawing_test_fakes.h"
#include "tests/support/site/test_root_surface.h"

namespace {

using site_test::SiteDrawingTree;

class CaptureResponseRecorder final : public IQZSiteCaptureResponse {
public:
    virtual ~CaptureResponseRecorder() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSiteCaptureResponse),
                                      QZ_QI_ENTRY(IQZSiteCaptureResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT CaptureDone(QZRESULT status, QZBitmapInfoHeader* pHeader, IQZBuffer* pBuffer) override
    {
        ++done;
        lastStatus = status;
        header = *pHeader;
        if (pBuffer)
            bytes.assign(pBuffer->GetBuffer(), pBuffer->GetBuffer() + pBuffer->GetSize());
        else
            bytes.clear();
        return QZR_OK;
    }

    int done = 0;
    QZRESULT lastStatus = QZR_FAIL;
    QZBitmapInfoHeader header{};
    std::vector<uint8_t> bytes;
};

class SiteCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bStandIns = UsingStandInSurfaces();
        UseStandInSurfaces(false);
        m_tree = std::make_unique<SiteDrawingTree>();
        m_tree->top->SetSize({kWidth, kHeight});
        m_root = new site_test::TestRootSurface(m_tree->context, m_tree->top);
        m_root->AddRef();
        m_tree->top->SetRootSurface(m_root);
        m_tree->Recompute();
        m_response = new CaptureResponseRecorder;
        m_response->AddRef();
        MakeBitmap(&m_header, kBitmapHeaderSize, CID_RGB32, kWidth, kHeight, 0, 0);
        m_frame.resize(static_cast<size_t>(kWidth) * kHeight);
        for (size_t i = 0; i < m_frame.size(); ++i)
            m_frame[i] = 0x00102030u + static_cast<uint32_t>(i);
    }
    void TearDown() override
    {
        m_response->Release();
        m_tree->top->SetRootSurface(nullptr);
        m_root->Release();
        m_tree.reset();
        UseStandInSurfaces(m_bStandIns);
    }
    QZRESULT Draw()
    {
        QZxRect dst{0, 0, kWidth, kHeight};
        QZxRect src{0, 0, kWidth, kHeight};
        return m_tree->top->m_pVideoSurface->Blt(reinterpret_cast<uint8_t*>(m_frame.data()), &m_header, dst, src);
    }
    // The user draws the frame at every update.
    void UserDraws()
    {
        site_test::DrawingSiteUser* user = m_tree->topUser;
        user->picture = reinterpret_cast<uint8_t*>(m_frame.data());
        user->pictureHeader = m_header;
        user->pictureDst = {0, 0, kWidth, kHeight};
        user->pictureSrc = {0, 0, kWidth, kHeight};
    }

    static constexpr int kWidth = 24;
    static constexpr int kHeight = 10;
    bool m_bStandIns = false;
    std::unique_ptr<SiteDrawingTree> m_tree;
    site_test::TestRootSurface* m_root = nullptr;
    CaptureResponseRecorder* m_response = nullptr;
    QZBitmapInfoHeader m_header{};
    std::vector<uint32_t> m_frame;
};

TEST_F(SiteCapture, ACaptureIsRefusedUntilAFrameWasDrawnAndWhileOneIsPending)
{
    CQZBaseSite* site = m_tree->top;
    int can = -1;
    // Nothing drawn yet (the black fill of the first redraw forgotten): not now, no error.
    site->m_pVideoSurface->m_lastFrameHeader = QZBitmapInfoHeader{};
    ASSERT_EQ(GetBitmapColor(&site->m_pVideoSurface->m_lastFrameHeader), CID_UNKNOWN);
    EXPECT_EQ(site->CanCapture(can), QZR_OK);
    EXPECT_EQ(can, 0);
    EXPECT_EQ(site->Capture(m_response, nullptr, nullptr, CID_UNKNOWN), QZR_OK);
    EXPECT_EQ(site->m_pCaptureResponse, nullptr);

    ASSERT_EQ(Draw(), QZR_OK);
    EXPECT_EQ(site->CanCapture(can), QZR_OK);
    EXPECT_EQ(can, 1);
    // A null response asks for nothing.
    EXPECT_EQ(site->Capture(nullptr, nullptr, nullptr, CID_UNKNOWN), QZR_OK);
    EXPECT_EQ(site->m_pCaptureResponse, nullptr);

    IQZSiteUser* user = site->m_pUser;
    struct Case {
        const char* what;
        std::function<void(bool)> apply;
        QZRESULT result;
    };
    const Case cases[] = {
        {"no user", [&](bool on) { site->m_pUser = on ? nullptr : user; }, QZR_OK},
        {"never blits", [&](bool on) { site->m_bSiteNeverBlts = on; }, QZR_FAIL},
        {"no input format", [&](bool on) { site->m_pVideoSurface->m_nInputCID = on ? CID_UNKNOWN : CID_I420; },
         QZR_RETRY},
    };
    for (const Case& c : cases) {
        c.apply(true);
        can = -1;
        EXPECT_EQ(site->CanCapture(can), c.result) << c.what;
        EXPECT_EQ(can, 0) << c.what;
        EXPECT_EQ(site->Capture(m_response, nullptr, nullptr, CID_UNKNOWN), c.result) << c.what;
        EXPECT_EQ(site->m_pCaptureResponse, nullptr) << c.what;
        c.apply(false);
    }

    // One pending: the second is refused and the first kept.
    auto* other = new CaptureResponseRecorder;
    other->AddRef();
    EXPECT_EQ(site->Capture(m_response, nullptr, nullptr, CID_UNKNOWN), QZR_OK);
    EXPECT_EQ(site->Capture(other, nullptr, nullptr, CID_UNKNOWN), QZR_RETRY);
    EXPECT_EQ(site->CanCapture(can), QZR_RETRY);
    EXPECT_EQ(can, 0);
    EXPECT_EQ(site->m_pCaptureResponse, m_response);
    ASSERT_EQ(Draw(), QZR_OK);
    EXPECT_EQ(m_response->done, 1);
    EXPECT_EQ(other->done, 0);
    EXPECT_EQ(site->CanCapture(can), QZR_OK);
    EXPECT_EQ(can, 1);
    other->Release();
}

TEST_F(SiteCapture, TheUserIsToldTheRedrawCapturesAndTheFormatAndSizeAreThoseAsked)
{
    ASSERT_EQ(Draw(), QZR_OK);
    UserDraws();
    struct Case {
        const char* what;
        QZxSize* size;
        long format;
        int32_t cid;
        int32_t width, height;
    };
    QZxSize half{12, 5};
    QZxSize noHeight{12, 0};
    const Case cases[] = {
        {"frame's size and format", nullptr, CID_UNKNOWN, CID_RGB32, kWidth, kHeight},
        {"a size without height is the frame's", &noHeight, CID_UNKNOWN, CID_RGB32, kWidth, kHeight},
        {"half size, RGB24", &half, CID_RGB24, CID_RGB24, 12, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* buffer = new CQZBuffer;
        buffer->AddRef();
        const size_t events = m_tree->topUser->codes.size();
        const size_t modeChanges = m_tree->topUser->modeChangeParams.size();
        const int done = m_response->done;
        ASSERT_EQ(m_tree->top->Capture(m_response, buffer, c.size, c.format), QZR_OK);
        // The user was told, and the redraw the capture asked for drew the frame, which answered
        // the capture.
        ASSERT_EQ(m_tree->topUser->modeChangeParams.size(), modeChanges + 1);
        EXPECT_EQ(m_tree->topUser->modeChangeParams.back(), reinterpret_cast<void*>(uintptr_t{1}));
        EXPECT_GT(m_tree->topUser->codes.size(), events);
        ASSERT_EQ(m_response->done, done + 1);
        EXPECT_EQ(m_response->lastStatus, QZR_OK);
        EXPECT_EQ(GetBitmapColor(&m_response->header), c.cid);
        EXPECT_EQ(m_response->header.width, c.width);
        EXPECT_EQ(m_response->header.height, c.height);
        EXPECT_EQ(buffer->GetSize(), m_response->header.imageSize);
        EXPECT_EQ(m_response->bytes.size(), m_response->header.imageSize);
        if (c.cid == CID_RGB32) {
            EXPECT_EQ(std::memcmp(buffer->GetBuffer(), m_frame.data(), m_frame.size() * 4), 0);
        }
        EXPECT_EQ(m_tree->top->m_pCaptureResponse, nullptr);
        EXPECT_EQ(m_tree->top->m_pCaptureBuffer, nullptr);
        // The caller's reference is the only one left.
        EXPECT_EQ(buffer->Release(), 0u);
    }
}

TEST_F(SiteCapture, ABufferTheCallerLetGoOfLivesUntilTheCaptureIsDone)
{
    ASSERT_EQ(Draw(), QZR_OK);
    auto* buffer = new CQZBuffer;
    buffer->AddRef();
    ASSERT_EQ(m_tree->top->Capture(m_response, buffer, nullptr, CID_UNKNOWN), QZR_OK);
    EXPECT_EQ(buffer->Release(), 1u);
    ASSERT_EQ(Draw(), QZR_OK);
    ASSERT_EQ(m_response->done, 1);
    EXPECT_EQ(m_response->lastStatus, QZR_OK);
    ASSERT_EQ(m_response->bytes.size(), m_frame.size() * 4);
    EXPECT_EQ(std::memcmp(m_response->bytes.data(), m_frame.data(), m_frame.size() * 4), 0);

    // A pending capture whose site goes away releases the buffer with it.
    auto* left = new CQZBuffer;
    left->AddRef();
    ASSERT_EQ(m_tree->top->Capture(m_response, left, nullptr, CID_UNKNOWN), QZR_OK);
    left->Release();
}

}  // namespace
