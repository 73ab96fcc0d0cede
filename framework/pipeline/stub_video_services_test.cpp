/*
 * Checks the stub site, player and stream against a fake renderer and a recording response. The
 * redraw path is run as a full circle: the site sends its event, the renderer blits one picture
 * into the surface it finds there, and the response's answer comes back as the result of
 * ForceRedraw. The other checks cover fixed answers, interface identity and who holds which
 * reference. Objects are made through one helper that takes the test's reference, and each is
 * released by hand.
 */
#include "framework/pipeline/stub_video_services.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/engine/site_user_interfaces.h"
#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_ref_count.h"

namespace {

using pipeline_test::TestContext;

// A renderer that, as a site user, blits one 2 x 2 picture into the surface of a redraw event.
class RedrawingRenderer final : public IQZRenderer, public IQZSiteUser {
public:
    explicit RedrawingRenderer(bool bSiteUser) : m_bSiteUser(bSiteUser) {}
    virtual ~RedrawingRenderer() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // A null pointer in the table stands for a face that is not offered. With bSiteUser false,
        // ForceRedraw is expected to end in QZR_NOINTERFACE.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZRenderer), QZ_QI_ENTRY(IQZRenderer),
                                      {&IID_IQZSiteUser, m_bSiteUser ? static_cast<IQZSiteUser*>(this) : nullptr}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT GetRendererInfo(const char**&, uint32_t&) override { return QZR_OK; }
    QZRESULT StartStream(IQZStream*, IUnknown*) override { return QZR_OK; }
    QZRESULT EndStream() override { return QZR_OK; }
    QZRESULT OnHeader(IQZValues*) override { return QZR_OK; }
    QZRESULT OnPacket(IQZPacket*, int32_t) override { return QZR_OK; }
    QZRESULT OnTimeSync(uint32_t) override { return QZR_OK; }
    QZRESULT OnPreSeek(uint32_t, uint32_t) override { return QZR_OK; }
    QZRESULT OnPostSeek(uint32_t, uint32_t) override { return QZR_OK; }
    QZRESULT OnPause(uint32_t) override { return QZR_OK; }
    QZRESULT OnBegin(uint32_t) override { return QZR_OK; }
    QZRESULT OnBuffering(uint32_t, uint16_t) override { return QZR_OK; }
    QZRESULT GetDisplayType(uint32_t&, IQZBuffer*&) override { return QZR_OK; }
    QZRESULT OnEndofPackets() override { return QZR_OK; }

    QZRESULT AttachSite(IQZSite*) override { return QZR_OK; }
    QZRESULT DetachSite() override { return QZR_OK; }
    QZRESULT HandleEvent(QZxEvent* pEvent) override
    {
        // Other events, and a redraw without a surface, are left unhandled with their result
        // untouched.
        if (pEvent->event != SITEEV_SURFACE_UPDATE || !pEvent->param1)
            return QZR_OK;
        // The cast must name the type the site stored in param1, because a static_cast from an
        // untyped pointer does not adjust the address between bases.
        auto* pSurface = static_cast<IQZVideoSurface*>(pEvent->param1);
        QZBitmapInfoHeader header{};
        header.width = 2;
        header.height = 2;
        QZxRect dst{0, 0, 2, 2};
        // Differs from dst on purpose: a bottom of 1 at the response can only come from the
        // source, as dst has 2.
        QZxRect src{0, 0, 2, 1};
        // The event carries the blit's answer, since the site ignores what HandleEvent itself
        // returns.
        pEvent->result = pSurface->Blt(m_picture, &header, dst, src);
        pEvent->handled = 1;
        return QZR_OK;
    }
    bool NeedsWindowedSites() override { return false; }

    // The tests compare only the address of this array, never its bytes.
    uint8_t m_picture[6] = {1, 2, 3, 4, 5, 6};

private:
    bool m_bSiteUser;
};

class RecordingVideoResponse final : public CStubVideoPlayerResponse {
public:
    virtual ~RecordingVideoResponse() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {{&IID_IUnknown, static_cast<IUnknown*>(this)}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT OnVideoInit(QZBitmapInfoHeader*) override { return QZR_OK; }
    QZRESULT OnVideoBlt(QZBitmapInfoHeader* pHeader, uint8_t* pPicture, QZxRect& source) override
    {
        // Width and rectangle are copied, while the picture is kept as a bare pointer, valid only
        // as long as the renderer that owns it.
        blts.push_back({pHeader->width, pPicture, source});
        return answer;
    }

    struct Blt {
        int32_t width;
        uint8_t* picture;
        QZxRect source;
    };
    std::vector<Blt> blts;
    QZRESULT answer = QZR_OK;
};

// Takes the test's reference at once and returns the same pointer, so making and holding fit in
// one expression. Every use needs one matching Release.
template <class T>
T* Made(T* p)
{
    p->AddRef();
    return p;
}

TEST(StubVideoServicesTest, TheSitePassesPicturesAndRedrawsThroughTheRenderer)
{
    auto* pResponse = Made(new RecordingVideoResponse);
    auto* pRenderer = Made(new RedrawingRenderer(true));
    auto* pSite = Made(new CStubSite(pResponse, pRenderer, nullptr));

    // Starts at 5 x 5 so that the zeros below must have been written by GetSize.
    QZxSize size{5, 5};
    EXPECT_EQ(pSite->GetSize(size), QZR_OK);
    EXPECT_EQ(size.cx, 0);  // no size until the renderer sets one
    EXPECT_EQ(size.cy, 0);
    EXPECT_EQ(pSite->SetSize({320, 240}), QZR_OK);
    EXPECT_EQ(pSite->GetSize(size), QZR_OK);
    EXPECT_EQ(size.cx, 320);
    EXPECT_EQ(size.cy, 240);

    // An answer other than QZR_OK can be followed through OnVideoBlt, Blt and the event's result
    // up to ForceRedraw.
    pResponse->answer = QZR_UNEXPECTED;
    EXPECT_EQ(pSite->ForceRedraw(), QZR_UNEXPECTED);  // the event's result: the blit's answer
    ASSERT_EQ(pResponse->blts.size(), 1u);
    EXPECT_EQ(pResponse->blts[0].width, 2);
    // The same address, so the picture was passed along without a copy.
    EXPECT_EQ(pResponse->blts[0].picture, pRenderer->m_picture);
    EXPECT_EQ(pResponse->blts[0].source.bottom, 1);

    QZxRect any{};
    EXPECT_EQ(pSite->OptimizedBlt(pRenderer->m_picture, any, any), QZR_FAIL);
    EXPECT_EQ(pSite->BeginOptimizedBlt(nullptr), QZR_FAIL);
    EXPECT_NE(pSite->GetParentWindow(), nullptr);
    EXPECT_EQ(pSite->GetParentWindow()->window, nullptr);
    IQZSite* pParent = nullptr;
    EXPECT_EQ(pSite->GetParentSite(pParent), QZR_NOTIMPL);
    EXPECT_TRUE(pSite->IsSiteVisible());

    // Every face is the one site; unknown interfaces fail.
    IQZVideoSurface* pSurface = nullptr;
    ASSERT_EQ(pSite->GetVideoSurface(pSurface), QZR_OK);
    IQZSite* pBack = nullptr;
    // Going from the surface face back to the site face has to give the address the compiler gives
    // for that base.
    ASSERT_EQ(pSurface->QueryInterface(IID_IQZSite, reinterpret_cast<void**>(&pBack)), QZR_OK);
    EXPECT_EQ(pBack, static_cast<IQZSite*>(pSite));
    IQZPlayer* pNone = nullptr;
    // The site reports a miss as QZR_FAIL, where the player and the stream answer QZR_NOINTERFACE.
    EXPECT_EQ(pSite->QueryInterface(IID_IQZPlayer, reinterpret_cast<void**>(&pNone)), QZR_FAIL);
    pBack->Release();
    pSurface->Release();
    // The renderer and the response outlive the site, because the test holds its own references
    // and uses both again below.
    pSite->Release();

    // Without a response a blit answers 0 and goes nowhere; a renderer that is no site user
    // cannot be asked to redraw.
    auto* pPlain = Made(new RedrawingRenderer(false));
    auto* pBare = Made(new CStubSite(nullptr, pPlain, nullptr));
    QZBitmapInfoHeader header{};
    EXPECT_EQ(pBare->Blt(pRenderer->m_picture, &header, any, any), QZR_OK);
    EXPECT_EQ(pBare->ForceRedraw(), QZR_NOINTERFACE);
    // Still the single blit from the redraw above: neither call on the bare site reached this
    // response.
    EXPECT_EQ(pResponse->blts.size(), 1u);
    pBare->Release();
    pPlain->Release();
    pRenderer->Release();
    pResponse->Release();
}

TEST(StubVideoServicesTest, ThePlayerAndStreamGiveTheFixedAnswers)
{
    auto* pContext = Made(new TestContext);
    auto* pPlayer = Made(new CStubVideoPlayer(pContext, nullptr));
    // Filled beforehand so that a write to it would show. It borrows pContext without a reference,
    // so it is not released.
    IUnknown* pKept = pContext;
    EXPECT_EQ(pPlayer->GetClientEngine(pKept), QZR_FAIL);
    EXPECT_EQ(pKept, pContext);  // untouched
    EXPECT_EQ(pPlayer->GetSource(0, pKept), QZR_FAIL);
    EXPECT_EQ(pPlayer->GetSourceCount(), 0u);
    IQZErrorMessages* pErrors = nullptr;
    // The player holds a context but does not pass unknown interfaces on to it.
    EXPECT_EQ(pPlayer->QueryInterface(IID_IQZErrorMessages, reinterpret_cast<void**>(&pErrors)), QZR_NOINTERFACE);
    EXPECT_EQ(pPlayer->QueryInterface(IID_IQZPlayer, nullptr), QZR_FAIL);
    pPlayer->Release();

    auto* pNoURL = Made(new CStubStream(pContext, nullptr));
    EXPECT_EQ(pNoURL->GetURL(), nullptr);
    pNoURL->Release();

    IQZBuffer* pURL = nullptr;
    ASSERT_EQ(CreateStringBufferCCF(pURL, "file:///clip.wmv", pContext), QZR_OK);
    auto* pStream = Made(new CStubStream(pContext, pURL));
    // Compares addresses, not text: the stream shares the buffer, so the pointer is good only
    // while someone holds that buffer.
    EXPECT_EQ(pStream->GetURL(), reinterpret_cast<const char*>(pURL->GetBuffer()));  // the same storage
    EXPECT_EQ(pStream->GetHeader(), nullptr);
    EXPECT_EQ(pStream->GetRendererCount(), 0u);
    IUnknown* pOut = nullptr;
    EXPECT_EQ(pStream->GetStream(0, pOut), QZR_FAIL);
    IQZPlayer* pNoPlayer = nullptr;
    EXPECT_EQ(pStream->GetPlayer(pNoPlayer), QZR_FAIL);

    // The source is the stream's own face, replacing what the caller held; a renderer reaches
    // it, and the stream's number and type, through the stream face it is handed.
    IQZStream* pFace = pStream;
    EXPECT_EQ(pFace->GetStreamNumber(), 0u);
    EXPECT_EQ(pFace->GetStreamType(), nullptr);
    EXPECT_EQ(pFace->ReportRebufferStatus(1, 0), QZR_OK);
    // Has to start as null, because GetSource releases whatever the variable holds.
    IQZStreamSource* pSource = nullptr;
    ASSERT_EQ(pFace->GetSource(pSource), QZR_OK);
    IQZStreamSource* pFirst = pSource;
    // A second reference for pFirst, as the next GetSource releases the one in pSource. The test's
    // references go from 3 to 2 and back to 3; pBack later makes 4, matched by the four releases
    // at the end.
    pFirst->AddRef();
    ASSERT_EQ(pStream->GetSource(pSource), QZR_OK);
    EXPECT_EQ(pSource, pFirst);
    EXPECT_EQ(pSource->GetURL(), pStream->GetURL());
    // A miss through the source face gives the same answer, since both faces share one
    // QueryInterface.
    EXPECT_EQ(pSource->QueryInterface(IID_IQZErrorMessages, reinterpret_cast<void**>(&pErrors)), QZR_NOINTERFACE);
    IQZStream* pBack = nullptr;
    ASSERT_EQ(pSource->QueryInterface(IID_IQZStream, reinterpret_cast<void**>(&pBack)), QZR_OK);
    EXPECT_EQ(pBack, static_cast<IQZStream*>(pStream));
    pBack->Release();
    pFirst->Release();
    pSource->Release();
    pStream->Release();
    pURL->Release();
    pContext->Release();
}

}  // namespace
