/*
 * Drives a root surface through whole blits and compares its composition buffer, pushed rectangles
 * and creation counters with expected values. The fixture puts a counting test surface under a 16
 * by 8 top-level site, and its blit helper keeps the order Lock, Blt, Unlock that the surface
 * requires. Expected pixels come from a separate converter object, run after the blit because it
 * takes its dimensions from the buffer the blit has made. Other cases follow missing converters
 * into the tree's request map and check that a failed Lock leaves the mutex free.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "framework/site/bitmap_formats.h"
#include "framework/site/site_drawing_test_fakes.h"
#include "tests/support/site/test_root_surface.h"

namespace {

using site_test::SiteDrawingTree;
using site_test::TestRootSurface;

class RootSurfaceComposition : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.top->SetSize({16, 8});
        root = new TestRootSurface(tree.context, tree.top);
        // The fixture's own reference keeps the surface readable for the whole test, whatever the
        // site does with its pointer.
        root->AddRef();
        tree.top->SetRootSurface(root);
    }
    void TearDown() override
    {
        // The site lets go first, so the fixture's Release must be the last one and return 0. A
        // reference leaked by any test shows up here.
        tree.top->SetRootSurface(nullptr);
        EXPECT_EQ(root->Release(), 0u);
    }
    // One blit as a surface makes it: lock, convert, unlock.
    QZRESULT BlitPicture(std::vector<uint8_t>& pixels, QZBitmapInfoHeader& header, QZxRect dst, QZxRect src)
    {
        // A failed Lock holds nothing, so returning without Unlock is correct.
        if (QZ_FAILED(root->Lock(0)))
            return QZR_FAIL;
        const QZRESULT result = root->Blt(pixels.data(), &header, dst, src, tree.top);
        // Runs after a failed Blt too, because the surface lock is held from the successful Lock
        // onwards.
        root->Unlock(0, nullptr, tree.top);
        return result;
    }
    static std::vector<uint8_t> RGB32Picture(QZBitmapInfoHeader& header, int width, int height, uint8_t seed)
    {
        MakeBitmap(&header, kBitmapHeaderSize, CID_RGB32, width, height, 0, 0);
        std::vector<uint8_t> pixels(static_cast<size_t>(GetBitmapPitch(&header)) * height);
        // The bytes step by 7 and wrap at 256, so neighbouring pixels differ: seed 3 starts 3, 10,
        // 17, 24. A shifted or swapped copy would not compare equal.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(seed + i * 7);
        return pixels;
    }
    // The same conversion into a separate buffer of the composition's size.
    std::vector<uint32_t> DirectConversion(int32_t cid, std::vector<uint8_t>& pixels, QZBitmapInfoHeader& header,
                                           QZxRect dst, QZxRect src)
    {
        // A fresh converter object keeps the expected picture independent of the surface's own
        // converter state. Call this only after a blit, since the buffer size and composition
        // dimensions are read from root.
        ColorFuncAccess access(tree.context);
        access.InitColorConverter();
        // Pixels outside dst stay 0, so the comparison also catches writes beyond the destination
        // rectangle.
        std::vector<uint32_t> expected(root->buffer.size(), 0);
        uint8_t* from = pixels.data();
        int pitch = GetBitmapPitch(&header);
        std::vector<uint8_t> i420;
        if (!access.CheckColorConverter(cid, CID_RGB32)) {
            // Two bytes per pixel are more than I420 needs: an 8 by 4 picture gets 64 bytes and
            // uses 48.
            i420.assign(static_cast<size_t>(header.width * header.height * 2), 0);
            access.ColorConvert(CID_I420, i420.data(), header.width, header.height, header.width, 0, 0, header.width,
                                header.height, cid, pixels.data(), header.width, header.height, pitch, 0, 0,
                                header.width, header.height);
            from = i420.data();
            pitch = header.width;
            cid = CID_I420;
        }
        // The source extent is cut to the picture: with src 8 wide and a picture 4 wide, min(4, 8)
        // passes 4 source columns for the 8 destination columns.
        access.ColorConvert(CID_RGB32, reinterpret_cast<uint8_t*>(expected.data()), root->m_nCompositionWidth,
                            root->m_nCompositionHeight, root->m_nCompositionWidth * 4, dst.left, dst.top,
                            dst.right - dst.left, dst.bottom - dst.top, cid, from, header.width, header.height, pitch,
                            src.left, src.top, std::min(header.width, src.right - src.left),
                            std::min(header.height, src.bottom - src.top));
        return expected;
    }

    SiteDrawingTree tree;
    TestRootSurface* root = nullptr;
};

TEST_F(RootSurfaceComposition, TheBufferIsRemadeOnlyWhenTheSiteOutgrowsIt)
{
    ASSERT_EQ(root->Lock(0), QZR_OK);
    root->Unlock(0, nullptr, tree.top);
    EXPECT_EQ(root->bufferCreations, 1);
    EXPECT_EQ(root->m_nCompositionWidth, 16);

    struct Step {
        QZxSize size;
        int creations;
    };
    // 17x8 is too wide for the 16x8 buffer and 17x9 too tall for the next, so both remake it. 10x4
    // fits and keeps the larger buffer, which is why the return to 17x9 costs nothing.
    for (const Step& step : {Step{{17, 8}, 2}, Step{{17, 9}, 3}, Step{{10, 4}, 3}, Step{{17, 9}, 3}}) {
        tree.top->SetSize(step.size);
        ASSERT_EQ(root->Lock(0), QZR_OK);
        root->Unlock(0, nullptr, tree.top);
        EXPECT_EQ(root->bufferCreations, step.creations) << step.size.cx << "x" << step.size.cy;
    }
}

TEST_F(RootSurfaceComposition, ComposedPixelsMatchTheConvertersAndNarrowPicturesKeepTheirWidth)
{
    QZBitmapInfoHeader header;
    std::vector<uint8_t> pixels = RGB32Picture(header, 4, 4, 3);
    const QZxRect dst = {2, 1, 10, 5};
    const QZxRect src = {0, 0, 8, 4};  // wider than the picture
    ASSERT_EQ(BlitPicture(pixels, header, dst, src), QZR_OK);
    EXPECT_EQ(root->buffer, DirectConversion(CID_RGB32, pixels, header, dst, src));
    // (2, 1) is the top left corner of dst and (1, 1) lies one column outside it.
    EXPECT_NE(root->Pixel(2, 1), 0u);
    EXPECT_EQ(root->Pixel(1, 1), 0u);
}

TEST_F(RootSurfaceComposition, PicturesWithoutADirectConverterGoThroughTheScratch)
{
    QZBitmapInfoHeader header;
    MakeBitmap(&header, kBitmapHeaderSize, CID_YUY2, 8, 4, 0, 0);
    std::vector<uint8_t> pixels(static_cast<size_t>(GetBitmapPitch(&header)) * 4);
    // Even bytes (luma) fall from 200 to 138 and odd bytes (chroma) rise from 91 to 153 over the
    // 64 bytes, so both planes of the scratch carry a varying picture.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i % 2 ? 90 + i : 200 - i);
    const QZxRect rect = {0, 0, 8, 4};
    ASSERT_EQ(BlitPicture(pixels, header, rect, rect), QZR_OK);
    EXPECT_EQ(root->scratchCreations, 1);
    EXPECT_EQ(root->scratchWidth, 8u);
    EXPECT_EQ(root->buffer, DirectConversion(CID_YUY2, pixels, header, rect, rect));
    // A second picture of the same size must reuse the scratch.
    ASSERT_EQ(BlitPicture(pixels, header, rect, rect), QZR_OK);
    EXPECT_EQ(root->scratchCreations, 1);

    // Only the header changes. The narrower picture needs fewer bytes than the vector holds, and
    // the new width alone forces a new scratch.
    header.width = 4;
    ASSERT_EQ(BlitPicture(pixels, header, rect, rect), QZR_OK);
    EXPECT_EQ(root->scratchCreations, 2);

    // Without a scratch, or without a converter to I420 either, the blit fails and the
    // missing converter is reported to the tree.
    root->scratchAvailable = false;
    // Drops the existing scratch as well, so that the blit cannot go on using the old one.
    root->scratch.clear();
    header.width = 8;
    EXPECT_EQ(BlitPicture(pixels, header, rect, rect), QZR_FAIL);
    root->scratchAvailable = true;
    EXPECT_EQ(BlitPicture(pixels, header, rect, rect), QZR_OK);
    // The lookup through I420 succeeded: no request stays open.
    EXPECT_TRUE(tree.top->m_ColorConverterRequests.IsEmpty());

    QZBitmapInfoHeader none;
    MakeBitmap(&none, kBitmapHeaderSize, CID_NV21, 8, 4, 0, 0);
    EXPECT_EQ(BlitPicture(pixels, none, rect, rect), QZR_FAIL);
    void* record = nullptr;
    // Requests are keyed by the blitting site's IQZSite pointer. The record names the wanted pair,
    // NV21 to RGB32, and not the I420 detour that was also tried.
    ASSERT_TRUE(tree.top->m_ColorConverterRequests.Lookup(tree.top->AsSite(), record));
    EXPECT_EQ(static_cast<SiteColorConverterRequest*>(record)->fromCID, CID_NV21);
    EXPECT_EQ(static_cast<SiteColorConverterRequest*>(record)->toCID, CID_RGB32);
    EXPECT_TRUE(tree.top->m_bUpgradeRequested);
    // Null pixel data is refused by Blt itself, called here without the Lock and Unlock pair.
    EXPECT_EQ(root->Blt(nullptr, &header, const_cast<QZxRect&>(rect), const_cast<QZxRect&>(rect), tree.top), QZR_FAIL);
}

TEST_F(RootSurfaceComposition, AChildsBlitThroughTheScratchReportsEveryLookupAsTheChilds)
{
    CQZBaseSite* child = tree.AddChild({0, 0}, {8, 4});
    QZBitmapInfoHeader header;
    MakeBitmap(&header, kBitmapHeaderSize, CID_YUY2, 8, 4, 0, 0);
    std::vector<uint8_t> pixels(static_cast<size_t>(GetBitmapPitch(&header)) * 4, 0x80);
    QZxRect rect = {0, 0, 8, 4};
    ASSERT_EQ(root->Lock(0), QZR_OK);
    // Passing the child as the blitting site is what makes its pointer the key of any request
    // recorded during the conversion.
    EXPECT_EQ(root->Blt(pixels.data(), &header, rect, rect, child), QZR_OK);
    root->Unlock(0, nullptr, child);
    // The missing direct converter is answered by the two through I420: nothing stays open.
    void* record = nullptr;
    EXPECT_FALSE(tree.top->m_ColorConverterRequests.Lookup(child->AsSite(), record));
    EXPECT_FALSE(tree.top->m_ColorConverterRequests.Lookup(tree.top->AsSite(), record));
}

TEST_F(RootSurfaceComposition, BlitsReachTheScreenAtOnceUnlessTheCompositionIsLocked)
{
    QZBitmapInfoHeader header;
    std::vector<uint8_t> pixels = RGB32Picture(header, 4, 4, 9);
    ASSERT_EQ(BlitPicture(pixels, header, {0, 0, 4, 4}, {0, 0, 4, 4}), QZR_OK);
    ASSERT_EQ(root->pushed.size(), 1u);
    EXPECT_EQ(root->pushed[0].right, 4);
    ASSERT_EQ(root->unlocks.size(), 1u);
    EXPECT_EQ(root->unlocks[0].left, 0);
    EXPECT_EQ(root->unlocks[0].bottom, 4);

    tree.top->SetCompositionMode(true);
    tree.top->LockComposition();
    // The first blit's area must have been cleared at its Unlock: had it been kept, the drawn area
    // would start at left 0 and not at 8.
    ASSERT_EQ(BlitPicture(pixels, header, {8, 4, 12, 8}, {0, 0, 4, 4}), QZR_OK);
    EXPECT_EQ(root->pushed.size(), 1u);
    EXPECT_EQ(root->unlocks.back().left, 8);
    EXPECT_EQ(root->m_BoundsRects.GetCount(), 1u);
    // Pushes the whole 16 by 8 buffer, not just the 4 by 4 area drawn while the composition was
    // locked.
    EXPECT_EQ(tree.top->BltComposition(), QZR_OK);
    ASSERT_EQ(root->pushed.size(), 2u);
    EXPECT_EQ(root->pushed[1].right, 16);
    EXPECT_EQ(root->pushed[1].bottom, 8);
    tree.top->UnlockComposition();
}

TEST_F(RootSurfaceComposition, AFailedLockLeavesTheSurfaceLockFree)
{
    root->failLock = true;
    EXPECT_EQ(root->Lock(0), QZR_FAIL);
    root->failLock = false;
    // The second Lock comes from another thread, because a mutex that lets its owner in again
    // would hide a lock left behind on this one. That thread also unlocks what it locked.
    auto other = std::async(std::launch::async, [this] {
        const QZRESULT result = root->Lock(0);
        if (QZ_SUCCEEDED(result))
            root->Unlock(0, nullptr, tree.top);
        return result;
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(other.get(), QZR_OK);
}

TEST_F(RootSurfaceComposition, SurfaceRebuildsGoThroughTheCompositionHooks)
{
    ASSERT_EQ(root->Lock(0), QZR_OK);
    root->Unlock(0, nullptr, tree.top);
    // The size has not changed, so the second creation comes from the rebuild and not from the
    // growth check in Lock.
    tree.top->ReInitSurfaces();
    EXPECT_EQ(root->bufferCreations, 2);
    tree.top->DestroySurfaces();
    EXPECT_FALSE(root->IsCompositionEnabled());
    IUnknown* unknown = nullptr;
    EXPECT_EQ(root->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), QZR_OK);
    // QueryInterface handed out a reference. Without this Release the count check in TearDown
    // would fail.
    unknown->Release();
    void* other = nullptr;
    EXPECT_EQ(root->QueryInterface(IID_IQZMutex, &other), QZR_NOINTERFACE);
}

}  // namespace
