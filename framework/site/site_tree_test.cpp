/*
 * Checks how a top-level site and its descendants keep order, visibility, windows and lifetime
 * consistent. Each test grows a tree under one top site, changes it through the site interface and
 * then reads the sites' own fields. The fixture holds one reference per child, separate from the
 * one the tree holds, so a child can still be examined after it has been destroyed in the tree. A
 * test that destroys a child itself must also release it and take it off the fixture's list.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/runtime/platform_context_test_fakes.h"
#include "framework/runtime/qz_guids.h"
#include "framework/site/base_site.h"
#include "tests/support/site/stand_in_surfaces.h"
#include "framework/site/site_test_fakes.h"

namespace {

using site_test::MakeSite;
using site_test::SiteOf;

class SiteTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_liveAtStart = CQZBaseCountingObject::m_lNumObjects.load();
        m_pContext = new FakePlatformContext;
        m_pContext->AddRef();
        m_pTop = MakeSite(m_pContext);
    }
    void TearDown() override
    {
        // Children go first because each holds a reference on the top-level site; with one left,
        // the Release below would not reach 0.
        for (IQZSite* child : m_children) {
            m_pTop->DestroyChild(child);
            child->Release();
        }
        EXPECT_EQ(m_pTop->Release(), 0u);
        m_pContext->Release();
        EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), m_liveAtStart);
    }

    CQZBaseSite* AddChild()
    {
        IQZSite* child = nullptr;
        EXPECT_EQ(m_pTop->CreateChild(child), QZR_OK);
        // Takes over the reference CreateChild gave out, so callers of AddChild release nothing
        // unless they remove the entry.
        m_children.push_back(child);
        return SiteOf(child);
    }
    std::vector<int32_t> ZOrders(const std::vector<CQZBaseSite*>& sites)
    {
        std::vector<int32_t> z;
        for (CQZBaseSite* s : sites)
            z.push_back(s->m_lZOrder);
        return z;
    }
    std::vector<CQZBaseSite*> ListOrder()
    {
        std::vector<CQZBaseSite*> order;
        // GetNext returns the item at pos and moves pos on, and a null position ends the walk. The
        // list runs from the lowest z-order to the highest.
        for (CQZSimpleList::Position pos = m_pTop->m_ChildrenList.GetHeadPosition(); pos;)
            order.push_back(static_cast<CQZBaseSite*>(m_pTop->m_ChildrenList.GetNext(pos)));
        return order;
    }

    int32_t m_liveAtStart = 0;
    FakePlatformContext* m_pContext = nullptr;
    CQZBaseSite* m_pTop = nullptr;
    std::vector<IQZSite*> m_children;
};

TEST_F(SiteTree, ChildrenTakeTheNextZOrderAndCloseUpWhenOneGoes)
{
    CQZBaseSite* first = AddChild();
    CQZBaseSite* second = AddChild();
    EXPECT_EQ(first->m_lZOrder, 0);
    EXPECT_EQ(second->m_lZOrder, 1);
    EXPECT_EQ(first->m_pTopLevelSite, m_pTop);
    EXPECT_EQ(first->m_pParentSite, m_pTop);
    EXPECT_TRUE(m_pTop->m_bRecomputeClipPending);
    EXPECT_EQ(m_pTop->GetNumberOfChildSites(), 2u);

    ASSERT_EQ(m_pTop->DestroyChild(m_children[0]), QZR_OK);
    // Safe to read because the fixture's reference still keeps the destroyed child alive; it is
    // released just below.
    EXPECT_EQ(first->m_pParentSite, nullptr);
    m_children[0]->Release();
    // Without this TearDown would destroy and release the same child a second time.
    m_children.erase(m_children.begin());
    EXPECT_EQ(second->m_lZOrder, 0);
    EXPECT_EQ(m_pTop->GetNumberOfChildSites(), 1u);
}

TEST_F(SiteTree, SetZOrderReordersTheSiblings)
{
    CQZBaseSite* a = AddChild();
    CQZBaseSite* b = AddChild();
    CQZBaseSite* c = AddChild();
    // Beyond the end, 5 is cut down to the last place: b and c close up to 0 and 1, and a gets 2.
    ASSERT_EQ(a->SetZOrder(5), QZR_OK);
    EXPECT_EQ(a->m_lZOrder, 2);
    EXPECT_EQ(ListOrder(), (std::vector<CQZBaseSite*>{b, c, a}));
    EXPECT_EQ(ZOrders({b, c, a}), (std::vector<int32_t>{0, 1, 2}));

    // Negative values count from the top: with three children, -1 means place 2 and -3 means place
    // 0.
    ASSERT_EQ(b->SetZOrder(-1), QZR_OK);
    EXPECT_EQ(ListOrder(), (std::vector<CQZBaseSite*>{c, a, b}));
    ASSERT_EQ(c->MoveSiteToTop(), QZR_OK);
    EXPECT_EQ(ListOrder(), (std::vector<CQZBaseSite*>{a, b, c}));

    ASSERT_EQ(c->SetZOrder(-3), QZR_OK);
    EXPECT_EQ(ListOrder(), (std::vector<CQZBaseSite*>{c, a, b}));
    EXPECT_EQ(ZOrders({c, a, b}), (std::vector<int32_t>{0, 1, 2}));

    // Moved to the value another child has: it ends up after that child.
    CQZBaseSite* d = AddChild();
    // Here b moves from 2 to 0, where c already is. So c keeps 0, b gets 1, a is pushed to 2 and d
    // stays at 3.
    ASSERT_EQ(b->SetZOrder(0), QZR_OK);
    EXPECT_EQ(ListOrder(), (std::vector<CQZBaseSite*>{c, b, a, d}));
    EXPECT_EQ(ZOrders({c, b, a, d}), (std::vector<int32_t>{0, 1, 2, 3}));

    // The same value still asks for a clip recompute.
    m_pTop->m_bRecomputeClipPending = false;
    ASSERT_EQ(d->SetZOrder(3), QZR_OK);
    EXPECT_TRUE(m_pTop->m_bRecomputeClipPending);
    EXPECT_EQ(ListOrder().back(), d);

    int32_t z = -1;
    EXPECT_EQ(a->GetZOrder(z), QZR_OK);
    EXPECT_EQ(z, 2);
    // The top-level site has no siblings to be ordered among, so the call is refused.
    EXPECT_EQ(m_pTop->SetZOrder(0), QZR_UNEXPECTED);
}

TEST_F(SiteTree, VisibilityFollowsParentsAndSitesThatBlit)
{
    CQZBaseSite* child = AddChild();
    IQZSite* grandchildSite = nullptr;
    ASSERT_EQ(child->CreateChild(grandchildSite), QZR_OK);
    CQZBaseSite* grandchild = SiteOf(grandchildSite);
    EXPECT_EQ(grandchild->m_pTopLevelSite, m_pTop);
    EXPECT_TRUE(grandchild->IsSiteVisible());

    m_pTop->m_bRecomputeClipPending = false;
    ASSERT_EQ(child->ShowSite(false), QZR_OK);
    EXPECT_TRUE(m_pTop->m_bRecomputeClipPending);
    EXPECT_FALSE(child->IsSiteVisible());
    EXPECT_FALSE(grandchild->IsSiteVisible());
    ASSERT_EQ(child->ShowSite(true), QZR_OK);
    EXPECT_TRUE(grandchild->IsSiteVisible());

    // A site that never blits is visible only through a visible child.
    child->m_bSiteNeverBlts = true;
    // The grandchild is shown and can blit, which is enough to make its parent count as visible.
    EXPECT_TRUE(child->IsSiteVisible());
    grandchild->ShowSite(false);
    EXPECT_FALSE(child->IsSiteVisible());
    grandchild->m_bSiteNeverBlts = true;
    grandchild->ShowSite(true);
    // The grandchild is shown again but now never blits and has no children of its own, so nothing
    // in this branch can draw.
    EXPECT_FALSE(child->IsSiteVisible());

    // Made directly on the child, so it is not in the fixture's list and has to be destroyed and
    // released here.
    ASSERT_EQ(child->DestroyChild(grandchildSite), QZR_OK);
    grandchildSite->Release();
}

TEST_F(SiteTree, NavigationAndTheContainingSite)
{
    CQZBaseSite* child = AddChild();
    // A made-up non-null value that is not dereferenced; it proves that a failing GetParentSite
    // clears its argument. GetNthChildSite differs and leaves the argument alone on failure, as
    // the 0x2 below shows.
    IQZSite* parent = reinterpret_cast<IQZSite*>(0x1);
    EXPECT_EQ(m_pTop->GetParentSite(parent), QZR_FAIL);
    EXPECT_EQ(parent, nullptr);
    ASSERT_EQ(child->GetParentSite(parent), QZR_OK);
    EXPECT_EQ(parent, m_pTop->AsSite());
    parent->Release();

    IQZSite* nth = nullptr;
    ASSERT_EQ(m_pTop->GetNthChildSite(0, nth), QZR_OK);
    EXPECT_EQ(nth, m_children[0]);
    nth->Release();
    nth = reinterpret_cast<IQZSite*>(0x2);
    EXPECT_EQ(m_pTop->GetNthChildSite(1, nth), QZR_FAIL);
    EXPECT_EQ(nth, reinterpret_cast<IQZSite*>(0x2));
    EXPECT_EQ(child->GetTopLevelSite(), m_pTop);

    // No site of the tree has a window yet, so the search upward ends with null; once the top gets
    // one, the child finds it there.
    EXPECT_EQ(child->GetContainingCQZBaseSite(), nullptr);
    QZxWindow window;
    int handle = 0;
    window.window = &handle;
    site_test::GiveSiteWindow(m_pTop, &window);
    EXPECT_EQ(child->GetContainingCQZBaseSite(), m_pTop);
    EXPECT_EQ(child->GetParentWindow(), &window);
    EXPECT_EQ(child->m_parentWindow.window, &handle);
    // A child made now gets the tree's window record.
    CQZBaseSite* late = AddChild();
    EXPECT_EQ(late->m_parentWindow.window, &handle);
    // The window is a local of this test while the site lives on until TearDown, so the pointer is
    // cleared before it dangles.
    m_pTop->m_pWindow = nullptr;
}

TEST_F(SiteTree, DestroyingAStrangerFailsWithTheBlittersLockedAndUnlocked)
{
    CQZBaseSite* child = AddChild();
    CQZBaseSite* stranger = MakeSite(m_pContext);
    // The casts are unchecked and rely on this setup giving its sites StandInSurface objects.
    auto* topSurface = static_cast<StandInSurface*>(m_pTop->m_pVideoSurface);
    auto* childSurface = static_cast<StandInSurface*>(child->m_pVideoSurface);
    EXPECT_EQ(m_pTop->DestroyChild(stranger->AsSite()), QZR_FAIL);
    // One lock matched by one unlock, on the top and on the child alike, shows that the failing
    // path does not leave a blitter locked.
    EXPECT_EQ(topSurface->Locks(), 1);
    EXPECT_EQ(topSurface->Unlocks(), 1);
    EXPECT_EQ(childSurface->Locks(), 1);
    EXPECT_EQ(childSurface->Unlocks(), 1);
    EXPECT_EQ(m_pTop->GetNumberOfChildSites(), 1u);

    // A child that goes has its blitters unlocked too.
    ASSERT_EQ(m_pTop->DestroyChild(m_children[0]), QZR_OK);
    // The counts include the failed attempt above. They are read before the last reference to the
    // child goes, as its surface may go with it.
    EXPECT_EQ(childSurface->Locks(), 2);
    EXPECT_EQ(childSurface->Unlocks(), 2);
    m_children[0]->Release();
    m_children.clear();
    stranger->Release();
}

TEST_F(SiteTree, TheTopLevelSiteGoesLastAndTakesItsChildrenWithIt)
{
    CQZBaseSite* child = AddChild();
    IQZSite* grandchild = nullptr;
    ASSERT_EQ(child->CreateChild(grandchild), QZR_OK);
    // The caller lets go of the grandchild; the child still holds it.
    grandchild->Release();
    // Each site of the tree holds the top-level site.
    EXPECT_EQ(m_pTop->m_lRefCount.load(), 3);
    ASSERT_EQ(m_pTop->DestroyChild(m_children[0]), QZR_OK);
    m_children[0]->Release();
    m_children.clear();
    // The earlier 3 were the fixture's reference and one each from child and grandchild. Only the
    // fixture's remains, so the destroyed child took the grandchild with it.
    EXPECT_EQ(m_pTop->m_lRefCount.load(), 1);
}

}  // namespace
