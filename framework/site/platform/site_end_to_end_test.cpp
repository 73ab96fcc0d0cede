/*
 * Takes a site tree through its whole life on a real media platform: creation, a property,
 * watchers, child order and visibility, frames, and teardown. Frames go from the recording user
 * through the video child to its surface, which has to be a StandInSurface for the casts to hold.
 * The test keeps its own reference on each object, so the zero counts at the end show that nobody
 * else still holds one. The video site must be registered before the platform is asked for a site.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/clientkit/media_platform.h"
#include "framework/clientkit/media_platform_hooks.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/platform/site_surf_factory.h"
#include "tests/support/site/stand_in_surfaces.h"
#include "framework/site/site_test_fakes.h"

namespace {

using site_test::SiteOf;

TEST(SiteEndToEnd, APlayerWindowsTreeFromTheMediaPlatformCarriesFramesAndComesApart)
{
    const int32_t liveAtStart = CQZBaseCountingObject::m_lNumObjects.load();
    CQZMediaPlatform* platform = CQZMediaPlatform::CreateInstance(nullptr, nullptr);
    platform->AddRef();
    ASSERT_EQ(platform->Init(nullptr), QZR_OK);
    RegisterVideoSite();

    IQZSiteWindowed* windowed = nullptr;
    ASSERT_EQ(platform->CreateInstance(IID_IQZSiteWindowed, reinterpret_cast<void**>(&windowed)), QZR_OK);
    IQZSite* top = nullptr;
    ASSERT_EQ(windowed->QueryInterface(IID_IQZSite, reinterpret_cast<void**>(&top)), QZR_OK);
    // Only the reference from QueryInterface is kept from here on, so that the last Release of the
    // top site can reach zero.
    windowed->Release();

    // The client kit names the site's channel in its property set.
    IQZValues* props = nullptr;
    ASSERT_EQ(top->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&props)), QZR_OK);
    ASSERT_EQ(SetCStringPropertyCCF(props, "channel", "main", static_cast<IQZMediaPlatform*>(platform)), QZR_OK);
    IQZBuffer* channel = nullptr;
    // The value is read from the site's own m_pValues, not through props, which shows that the
    // interface writes to the site's storage. The buffer comes back with a reference that the test
    // releases.
    ASSERT_EQ(SiteOf(top)->m_pValues->GetPropertyCString("channel", channel), QZR_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(channel->GetBuffer()), "main");
    channel->Release();
    props->Release();

    auto* watcher = new site_test::RecordingSiteWatcher;
    watcher->AddRef();
    ASSERT_EQ(top->AttachWatcher(watcher), QZR_OK);
    IQZSite2* top2 = nullptr;
    ASSERT_EQ(top->QueryInterface(IID_IQZSite2, reinterpret_cast<void**>(&top2)), QZR_OK);
    auto* passive = new site_test::RecordingPassiveWatcher;
    passive->AddRef();
    ASSERT_EQ(top2->AddPassiveSiteWatcher(passive), QZR_OK);

    IQZSite* video = nullptr;
    IQZSite* overlay = nullptr;
    ASSERT_EQ(top->CreateChild(video), QZR_OK);
    ASSERT_EQ(top->CreateChild(overlay), QZR_OK);
    IQZSite2* video2 = nullptr;
    ASSERT_EQ(video->QueryInterface(IID_IQZSite2, reinterpret_cast<void**>(&video2)), QZR_OK);
    ASSERT_EQ(video2->MoveSiteToTop(), QZR_OK);
    // The two children share the orders 0 and 1 without a gap: raising the video to 1 leaves the
    // overlay at 0.
    EXPECT_EQ(SiteOf(video)->m_lZOrder, 1);
    EXPECT_EQ(SiteOf(overlay)->m_lZOrder, 0);
    ASSERT_EQ(top2->ShowSite(false), QZR_OK);
    // Only the top site was hidden. The child answers false because its visibility also depends on
    // its parent's.
    EXPECT_FALSE(video2->IsSiteVisible());
    ASSERT_EQ(top2->ShowSite(true), QZR_OK);
    EXPECT_TRUE(video2->IsSiteVisible());

    auto* user = new site_test::RecordingSiteUser;
    user->AddRef();
    ASSERT_EQ(video->AttachUser(user), QZR_OK);
    constexpr int kWidth = 16, kHeight = 8;
    // Raw bytes with room for colour masks, aligned because they are used as a header in place.
    // The size returned below is the plain header's, so I420 adds no masks.
    alignas(QZBitmapInfoHeader) unsigned char headerRoom[kBitmapHeaderWithMasks] = {};
    auto* header = reinterpret_cast<QZBitmapInfoHeader*>(headerRoom);
    ASSERT_EQ(MakeBitmap(header, sizeof(headerRoom), CID_I420, kWidth, kHeight, 0, 0), kBitmapHeaderSize);
    // The frames are sized from imageSize, so MakeBitmap has to run first.
    std::vector<uint8_t> frames[2] = {std::vector<uint8_t>(header->imageSize, 16),
                                      std::vector<uint8_t>(header->imageSize, 235)};
    for (auto& frame : frames)
        ASSERT_EQ(user->DrawFrame(frame.data(), header, {0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight}), QZR_OK);
    auto* surface = static_cast<StandInSurface*>(SiteOf(video)->m_pVideoSurface);
    ASSERT_EQ(surface->Blts().size(), 2u);
    // Addresses are compared, not contents: the surface is given the user's own frame memory, with
    // no copy between.
    EXPECT_EQ(surface->Blts()[0].data, frames[0].data());
    EXPECT_EQ(surface->Blts()[1].data, frames[1].data());
    EXPECT_EQ(GetBitmapColor(&surface->Blts()[1].header), CID_I420);
    EXPECT_EQ(surface->Blts()[1].dst.right, kWidth);
    EXPECT_TRUE(static_cast<StandInSurface*>(SiteOf(overlay)->m_pVideoSurface)->Blts().empty());

    // The tree comes apart in the client kit's order.
    ASSERT_EQ(video->DetachUser(), QZR_OK);
    user->Release();
    video2->Release();
    // The test still holds both children while the parent destroys them, so the pointers stay
    // valid until the releases below.
    ASSERT_EQ(top->DestroyChild(video), QZR_OK);
    ASSERT_EQ(top->DestroyChild(overlay), QZR_OK);
    video->Release();
    overlay->Release();
    ASSERT_EQ(top2->RemovePassiveSiteWatcher(passive), QZR_OK);
    top2->Release();
    ASSERT_EQ(top->DetachWatcher(), QZR_OK);
    EXPECT_EQ(top->Release(), 0u);
    EXPECT_EQ(watcher->Release(), 0u);
    EXPECT_EQ(passive->Release(), 0u);

    // The hook is not tied to this platform object, so it is cleared before the platform closes
    // and does not carry over to later tests.
    QZMediaPlatformHooks::SetVideoSiteHook(nullptr);
    platform->Close();
    EXPECT_EQ(platform->Release(), 0u);
    EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), liveAtStart);
}

}  // namespace
