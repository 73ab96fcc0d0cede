#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/site/base_site.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/platform/site_event_handler.h"
#include "tests/support/site/stand_in_surfaces.h"
#include "framework/site/site_test_fakes.h"
#include "tests/support/site/site_engine_fakes.h"

namespace {

using site_test::MakeSite;
using site_test::SiteOf;

// A user that writes "<name> <code> [x y]" into a log shared by several users and may take
// the events it gets.
class PointerEventsUser final : public IQZSiteUser {
public:
    PointerEventsUser(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
    virtual ~PointerEventsUser() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSiteUser), QZ_QI_ENTRY(IQZSiteUser)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT AttachSite(IQZSite*) override { return QZR_OK; }
    QZRESULT DetachSite() override { return QZR_OK; }
    QZRESULT HandleEvent(QZxEvent* pEvent) override
    {
        std::string line = m_name + " " + std::to_string(pEvent->event);
        if (pEvent->event >= 0x3001 && pEvent->event <= 0x300E && pEvent->param1) {
            const auto* p = static_cast<const QZxPoint*>(pEvent->param1);
            line += " " + std::to_string(p->x) + " " + std::to_string(p->y);
        }
        m_log.push_back(line);
        if (takes)
            pEvent->handled = 1;
        return QZR_OK;
    }
    bool NeedsWindowedSites() override { return false; }

    bool takes = false;

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

std::string EventLine(const char* name, uint32_t code) { return std::string(name) + " " + std::to_string(code); }

std::string EventLine(const char* name, uint32_t code, int x, int y)
{
    return EventLine(name, code) + " " + std::to_string(x) + " " + std::to_string(y);
}

class SiteEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_liveAtStart = CQZBaseCountingObject::m_lNumObjects.load();
        m_pContext = new site_test::SiteTestContext;
        m_pContext->AddRef();
        m_pTop = MakeSite(m_pContext);
        Place(m_pTop, {0, 0}, {200, 100});
        QZDestroyRegion(m_pTop->m_RegionWithoutChildren);
        m_pTop->m_RegionWithoutChildren = QZCreateRectRegion(0, 0, 100, 100);
        m_pTopUser = Attach(m_pTop, "top");
    }
    void TearDown() override
    {
        for (IQZSite* child : m_children) {
            SiteOf(child)->DetachUser();
            m_pTop->DestroyChild(child);
            child->Release();
        }
        m_pTop->DetachUser();
        EXPECT_EQ(m_pTop->Release(), 0u);
        for (PointerEventsUser* user : m_users)
            user->Release();
        m_pContext->Release();
        EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), m_liveAtStart);
    }
    // Gives the site its place and, as the clip will, regions covering it.
    void Place(CQZBaseSite* site, QZxPoint at, QZxSize size)
    {
        site->m_position = at;
        site->ResetOrigin();
        site->m_size = size;
        for (stQZRegion** region : {&site->m_RegionWithChildren, &site->m_RegionWithoutChildren, &site->m_Region}) {
            QZDestroyRegion(*region);
            *region = QZCreateRectRegion(site->m_topLeft.x, site->m_topLeft.y, size.cx, size.cy);
        }
    }
    PointerEventsUser* Attach(CQZBaseSite* site, const char* name)
    {
        auto* user = new PointerEventsUser(name, m_log);
        user->AddRef();
        m_users.push_back(user);
        EXPECT_EQ(site->AttachUser(user), QZR_OK);
        return user;
    }
    CQZBaseSite* AddChild(QZxPoint at, QZxSize size, const char* name)
    {
        IQZSite* child = nullptr;
        EXPECT_EQ(m_pTop->CreateChild(child), QZR_OK);
        m_children.push_back(child);
        Place(SiteOf(child), at, size);
        if (name)
            Attach(SiteOf(child), name);
        return SiteOf(child);
    }
    QZxEvent Pointer(uint32_t code, QZxPoint& point)
    {
        QZxEvent event;
        event.event = code;
        event.param1 = &point;
        return event;
    }

    int32_t m_liveAtStart = 0;
    site_test::SiteTestContext* m_pContext = nullptr;
    CQZBaseSite* m_pTop = nullptr;
    PointerEventsUser* m_pTopUser = nullptr;
    std::vector<PointerEventsUser*> m_users;
    std::vector<IQZSite*> m_children;
    std::vector<std::string> m_log;
};

TEST_F(SiteEvents, PressesReachTheSiteUnderThePointerInItsOwnCoordinates)
{
    AddChild({100, 0}, {100, 100}, "child");
    QZxPoint onChild = {150, 60};
    QZxEvent press = Pointer(SITEEV_BUTTON_DOWN, onChild);
    ASSERT_EQ(m_pTop->EventOccurred(&press), QZR_OK);
    EXPECT_EQ(m_log, (std::vector<std::string>{EventLine("child", SITEEV_POINTER_ENTER, 50, 60),
                                               EventLine("child", SITEEV_BUTTON_DOWN, 50, 60)}));
    // The caller's record is as it was.
    EXPECT_EQ(press.param1, &onChild);
    EXPECT_EQ(onChild.x, 150);

    m_log.clear();
    QZxPoint outside = {250, 50};
    QZxEvent away = Pointer(SITEEV_BUTTON_DOWN, outside);
    m_pTop->EventOccurred(&away);
    EXPECT_TRUE(m_log.empty());
    QZxPoint onTop = {20, 30};
    QZxEvent own = Pointer(SITEEV_BUTTON_UP, onTop);
    m_pTop->EventOccurred(&own);
    EXPECT_EQ(m_log.back(), EventLine("top", SITEEV_BUTTON_UP, 20, 30));
    // Codes a site does not route are ignored.
    m_log.clear();
    QZxEvent unknown = Pointer(0x3008, onTop);
    m_pTop->EventOccurred(&unknown);
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(m_pTop->EventOccurred(nullptr), QZR_OK);
}

TEST_F(SiteEvents, ASiteAtAnOffsetGetsThePointInItsCoordinates)
{
    CQZBaseSite* child = AddChild({100, 50}, {50, 50}, "child");
    QZxPoint point = {110, 60};
    QZxEvent move = Pointer(SITEEV_POINTER_MOVE, point);
    child->EventOccurred(&move);
    EXPECT_EQ(m_log.back(), EventLine("child", SITEEV_POINTER_MOVE, 10, 10));
    EXPECT_EQ(point.x, 110);
    EXPECT_EQ(point.y, 60);
}

TEST_F(SiteEvents, TransparentSitesLetThePointerFallThroughToTheSiteBelow)
{
    // The children get the press in list order: the upper site first.
    CQZBaseSite* upper = AddChild({100, 0}, {100, 100}, "upper");
    CQZBaseSite* lower = AddChild({100, 0}, {100, 100}, "lower");
    upper->m_AlphaBlendSites.SetAt(lower, QZCreateRectRegion(100, 0, 50, 100));
    // Each user takes the press, so that the walk over the children stops there.
    for (PointerEventsUser* user : m_users)
        user->takes = true;

    struct Case {
        int32_t sensitivity;
        bool pixelTransparent;
        QZxPoint point;
        const char* taker;
    };
    const Case cases[] = {
        {kSiteSensitivityTransparent, false, {120, 10}, "lower"},
        {kSiteSensitivityTransparent, false, {170, 10}, "upper"},
        {kSiteSensitivityOpaque, false, {120, 10}, "upper"},
        {128, true, {120, 10}, "lower"},
        {128, false, {120, 10}, "upper"},
    };
    for (const Case& c : cases) {
        upper->m_nSensitivity = c.sensitivity;
        static_cast<StandInSurface*>(upper->m_pVideoSurface)->m_bTransparent = c.pixelTransparent;
        m_log.clear();
        QZxPoint point = c.point;
        QZxEvent press = Pointer(SITEEV_BUTTON_UP, point);
        m_pTop->EventOccurred(&press);
        ASSERT_FALSE(m_log.empty());
        EXPECT_EQ(m_log.back(), EventLine(c.taker, SITEEV_BUTTON_UP, c.point.x - 100, c.point.y))
            << c.sensitivity << " " << c.point.x;
    }
    for (auto it = upper->m_AlphaBlendSites.Begin(); it != upper->m_AlphaBlendSites.End(); ++it)
        QZDestroyRegion(static_cast<stQZRegion*>(*it));
    upper->m_AlphaBlendSites.RemoveAll();
}

TEST_F(SiteEvents, CrossingFromOneSiteToAnotherSendsLeaveThenEnter)
{
    CQZBaseSite* a = AddChild({100, 0}, {50, 100}, "a");
    AddChild({150, 0}, {50, 100}, "b");
    QZxPoint onA = {110, 10};
    QZxEvent first = Pointer(SITEEV_POINTER_MOVE, onA);
    m_pTop->EventOccurred(&first);
    EXPECT_EQ(m_pTop->m_pMouseOverSite, a);
    m_log.clear();
    QZxPoint onB = {160, 20};
    QZxEvent second = Pointer(SITEEV_POINTER_MOVE, onB);
    m_pTop->EventOccurred(&second);
    EXPECT_EQ(m_log, (std::vector<std::string>{
                         EventLine("a", SITEEV_POINTER_LEAVE, -1, -1),
                         EventLine("a", SITEEV_POINTER_AUX_1, -1, -1),
                         EventLine("a", SITEEV_POINTER_AUX_2, -1, -1),
                         EventLine("b", SITEEV_POINTER_ENTER, 10, 20),
                         EventLine("b", SITEEV_POINTER_AUX_1, 160, 20),
                         EventLine("b", SITEEV_POINTER_AUX_2, 160, 20),
                         EventLine("b", SITEEV_POINTER_MOVE, 10, 20),
                     }));
    // The entry also starts the tree's callback.
    EXPECT_NE(m_pTop->m_hCallback, 0u);
}

TEST_F(SiteEvents, KeysGoToTheFocusUserAndAPressOffersTheFocus)
{
    CQZBaseSite* child = AddChild({100, 0}, {100, 100}, "child");
    PointerEventsUser* childUser = m_users.back();
    QZxEvent key;
    key.event = 0x5001;
    child->EventOccurred(&key);
    EXPECT_EQ(m_log.back(), EventLine("child", 0x5001));
    IQZSiteUser* focus = nullptr;
    EXPECT_EQ(child->GetKeyboardFocus(focus), QZR_FAIL);
    EXPECT_EQ(focus, nullptr);

    ASSERT_EQ(child->SetKeyboardFocus(m_pTopUser), QZR_OK);
    child->EventOccurred(&key);
    EXPECT_EQ(m_log.back(), EventLine("top", 0x5001));

    // The child's user declines the offer: the focus goes to the top-level site's user.
    m_log.clear();
    QZxPoint point = {150, 50};
    QZxEvent press = Pointer(SITEEV_BUTTON_DOWN, point);
    m_pTop->EventOccurred(&press);
    EXPECT_EQ(m_log.front(), EventLine("child", SITEEV_FOCUS_OFFER));
    EXPECT_EQ(m_pTop->m_pKeyboardFocusUser, m_pTopUser);
    EXPECT_EQ(m_pTop->m_pLastClickedSite, child);
    // It takes it.
    childUser->takes = true;
    m_pTop->EventOccurred(&press);
    EXPECT_EQ(m_pTop->m_pKeyboardFocusUser, childUser);
    ASSERT_EQ(m_pTop->GetKeyboardFocus(focus), QZR_OK);
    EXPECT_EQ(focus, childUser);
    focus->Release();
    EXPECT_EQ(press.handled, 1);
    // Detaching the holder clears the focus.
    child->DetachUser();
    EXPECT_EQ(m_pTop->m_pKeyboardFocusUser, nullptr);
}

class SiteFocusOutline : public SiteEvents {
protected:
    void SetUp() override
    {
        SiteEvents::SetUp();
        MakeBitmap(&m_header, kBitmapHeaderSize, CID_RGB32, 64, 48, 0, 0);
    }
    IQZValues* Style(std::vector<std::pair<const char*, uint32_t>> numbers)
    {
        IQZValues* values = nullptr;
        EXPECT_EQ(CreateValuesCCF(values, m_pContext), QZR_OK);
        for (auto& [name, value] : numbers)
            values->SetPropertyULONG32(name, value);
        return values;
    }
    // Draws the outline into a 64 x 48 frame of 32-bit pixels, all kBackground before.
    void Draw()
    {
        QZxRect frame = {0, 0, 64, 48};
        m_bits.assign(64 * 48 * 4, 0x55);
        m_pTop->_DrawFocusRect(m_bits.data(), &m_header, &frame, nullptr);
    }
    // The pixel as 0xRRGGBB.
    uint32_t Pixel(int x, int y) const
    {
        const uint8_t* p = &m_bits[(y * 64 + x) * 4];
        return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
    int Painted() const
    {
        int count = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                count += Pixel(x, y) != kBackground;
        return count;
    }

    static constexpr uint32_t kBackground = 0x555555;
    std::vector<uint8_t> m_bits;

    QZBitmapInfoHeader m_header;
};

TEST_F(SiteFocusOutline, ShapesReplaceEachOtherAndDrawAsClosedOutlines)
{
    IQZValues* style = Style({{"LINE_STYLE", 3}, {"LINE_WIDTH", 2}, {"RED", 0x1FF}, {"BLUE2", 7}});
    ASSERT_EQ(m_pTop->SetStyle(style), QZR_OK);
    style->Release();
    EXPECT_TRUE(m_pTop->m_bHasFocusColor2);
    QZxRect first = {1, 1, 5, 5};
    QZxRect second = {2, 3, 10, 20};
    ASSERT_EQ(m_pTop->SetFocusRect(&first), QZR_OK);
    ASSERT_EQ(m_pTop->SetFocusRect(&second), QZR_OK);
    Draw();
    // Width 2: horizontal sides get a second pass below, vertical ones a second pass right.
    constexpr uint32_t kRed = 0xFF0000;
    for (auto [x, y] : {std::pair{2, 3}, {10, 3}, {6, 4}, {11, 10}, {3, 10}, {6, 21}, {10, 20}})
        EXPECT_EQ(Pixel(x, y), kRed) << x << "," << y;
    for (auto [x, y] : {std::pair{6, 10}, {12, 10}, {6, 2}, {6, 22}, {1, 10}})
        EXPECT_EQ(Pixel(x, y), kBackground) << x << "," << y;
    EXPECT_EQ(Painted(), 18 + 36 + 18 + 36 - 9);  // less the corners drawn twice

    QZxPoint triangle[] = {{0, 0}, {10, 0}, {5, 8}};
    ASSERT_EQ(m_pTop->SetFocusPolygon(triangle, 3), QZR_OK);
    Draw();
    // The closing side runs back from (5, 8) to the first point.
    EXPECT_EQ(Pixel(5, 8), kRed);
    EXPECT_EQ(Pixel(0, 0), kRed);
    EXPECT_EQ(Pixel(10, 1), kRed);
    EXPECT_EQ(Pixel(20, 20), kBackground);

    ASSERT_EQ(m_pTop->SetFocusEllipse(&first), QZR_OK);
    Draw();
    EXPECT_EQ(Painted(), 0);
    ASSERT_EQ(m_pTop->SetFocusRect(&first), QZR_OK);
    ASSERT_EQ(m_pTop->ClearFocus(), QZR_OK);
    Draw();
    EXPECT_EQ(Painted(), 0);

    // YUV frames get no outline.
    ASSERT_EQ(m_pTop->SetFocusRect(&first), QZR_OK);
    MakeBitmap(&m_header, kBitmapHeaderSize, CID_I420, 64, 48, 0, 0);
    Draw();
    EXPECT_EQ(Painted(), 0);
}

TEST_F(SiteFocusOutline, ZeroWidthRefusesShapesAndPatternsStayWithinTheirBuffer)
{
    IQZValues* thin = Style({{"LINE_WIDTH", 0}});
    ASSERT_EQ(m_pTop->SetStyle(thin), QZR_OK);
    thin->Release();
    QZxRect rect = {0, 0, 4, 4};
    QZxPoint points[] = {{0, 0}, {1, 1}};
    EXPECT_EQ(m_pTop->SetFocusRect(&rect), QZR_FAIL);
    EXPECT_EQ(m_pTop->SetFocusEllipse(&rect), QZR_FAIL);
    EXPECT_EQ(m_pTop->SetFocusPolygon(points, 2), QZR_FAIL);
    EXPECT_FALSE(m_pTop->m_bFocusShown);
    // No properties: the style stays.
    EXPECT_EQ(m_pTop->SetStyle(nullptr), QZR_OK);
    EXPECT_EQ(m_pTop->m_ulLineWidth, 0u);

    IQZValues* custom = Style({{"LINE_STYLE", 8}, {"CUSTOM_LINE_ENTRIES", 1000}});
    const int32_t runs[] = {3, 1, 2};
    ASSERT_EQ(SetBufferPropertyCCF(custom, "CUSTOM_LINE_PATTERN", reinterpret_cast<const uint8_t*>(runs), sizeof runs,
                                   m_pContext),
              QZR_OK);
    ASSERT_EQ(m_pTop->SetStyle(custom), QZR_OK);
    custom->Release();
    EXPECT_EQ(m_pTop->m_ulCustomLineEntries, 3u);
    EXPECT_EQ(m_pTop->m_ulLineWidth, 1u);
    ASSERT_EQ(m_pTop->SetFocusPolygon(points, 2), QZR_OK);
    Draw();
    // Both pixels of the diagonal lie in the pattern's first run.
    EXPECT_NE(Pixel(0, 0), kBackground);
    EXPECT_NE(Pixel(1, 1), kBackground);
    EXPECT_EQ(Painted(), 2);
}

// Counts the events it gets and takes them.
class CountingWindowlessSite final : public IQZSiteWindowless {
public:
    virtual ~CountingWindowlessSite() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSiteWindowless), QZ_QI_ENTRY(IQZSiteWindowless)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT EventOccurred(QZxEvent* pEvent) override
    {
        codes.push_back(pEvent->event);
        EXPECT_EQ(pEvent->window, nullptr);
        EXPECT_EQ(pEvent->handled, 0);
        pEvent->handled = 1;
        return QZR_OK;
    }
    QZxWindow* GetParentWindow() override { return nullptr; }
    std::vector<uint32_t> codes;
};

TEST(SiteEventHandler, FansEveryEventOutToEachRegisteredSiteOnce)
{
    const int32_t liveAtStart = CQZBaseCountingObject::m_lNumObjects.load();
    void* out = nullptr;
    ASSERT_EQ(CQZSiteEventHandler::CreateInstance(&out, nullptr), QZR_OK);
    auto* handler = static_cast<IQZSiteEventHandler*>(out);
    IQZSiteEventRegistration* registration = nullptr;
    ASSERT_EQ(handler->QueryInterface(IID_IQZSiteEventRegistration, reinterpret_cast<void**>(&registration)), QZR_OK);
    auto* first = new CountingWindowlessSite;
    auto* second = new CountingWindowlessSite;
    first->AddRef();
    second->AddRef();
    registration->Register(first);
    registration->Register(first);
    registration->Register(second);
    EXPECT_EQ(first->AddRef(), 3u);
    first->Release();
    QZPlatformEvent event;
    event.event = 0x5001;
    EXPECT_EQ(handler->EventOccurred(&event), QZR_OK);
    EXPECT_EQ(handler->EventOccurred(nullptr), QZR_OK);
    EXPECT_EQ(first->codes, (std::vector<uint32_t>{0x5001}));
    EXPECT_EQ(second->codes, (std::vector<uint32_t>{0x5001}));
    registration->UnRegister(first);
    registration->UnRegister(first);
    EXPECT_EQ(first->AddRef(), 2u);
    first->Release();
    EXPECT_EQ(first->Release(), 0u);
    registration->Release();
    EXPECT_EQ(handler->Release(), 0u);
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), liveAtStart);
}

TEST(SiteEventHandler, SitesRegisterWithAWindowOrAChildAndLeaveWithThem)
{
    const int32_t liveAtStart = CQZBaseCountingObject::m_lNumObjects.load();
    auto* context = new site_test::SiteTestContext;
    context->AddRef();
    void* out = nullptr;
    ASSERT_EQ(CQZSiteEventHandler::CreateInstance(&out, context), QZR_OK);
    auto* handler = static_cast<CQZSiteEventHandler*>(static_cast<IQZSiteEventHandler*>(out));
    context->SetEventHandler(static_cast<IQZSiteEventHandler*>(handler));
    CQZBaseSite* top = MakeSite(context);
    QZxWindow window;
    window.window = &window;
    ASSERT_EQ(top->AttachWindow(&window), QZR_OK);
    EXPECT_EQ(handler->RegisteredCount(), 1);
    IQZSite* child = nullptr;
    ASSERT_EQ(top->CreateChild(child), QZR_OK);
    EXPECT_EQ(handler->RegisteredCount(), 1);
    IQZSite* grandchild = nullptr;
    ASSERT_EQ(child->CreateChild(grandchild), QZR_OK);
    EXPECT_EQ(handler->RegisteredCount(), 2);
    ASSERT_EQ(child->DestroyChild(grandchild), QZR_OK);
    grandchild->Release();
    EXPECT_EQ(handler->RegisteredCount(), 1);
    ASSERT_EQ(top->DestroyChild(child), QZR_OK);
    child->Release();
    ASSERT_EQ(top->DetachWindow(), QZR_OK);
    EXPECT_EQ(handler->RegisteredCount(), 0);
    EXPECT_EQ(top->Release(), 0u);
    context->SetEventHandler(nullptr);
    handler->Release();
    context->Release();
    EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), liveAtStart);
}

}  // namespace
