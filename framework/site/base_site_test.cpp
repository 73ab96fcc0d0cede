#include "framework/site/base_site.h"

#include <gtest/gtest.h>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/platform_context_test_fakes.h"
#include "framework/runtime/qz_guids.h"
#include "framework/site/site_test_fakes.h"

namespace {

using site_test::MakeSite;
using site_test::RecordingPassiveWatcher;
using site_test::RecordingSiteUser;
using site_test::RecordingSiteWatcher;

class BaseSiteObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_liveAtStart = CQZBaseCountingObject::m_lNumObjects.load();
        m_pContext = new FakePlatformContext;
        m_pContext->AddRef();
        m_pSite = MakeSite(m_pContext);
    }
    void TearDown() override
    {
        QZReleaseAndNull(m_pSite);
        m_pContext->Release();
        EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), m_liveAtStart);
    }

    // Transition properties as strings.
    IQZValues* TransitionProps(std::initializer_list<std::pair<const char*, const char*>> props)
    {
        IQZValues* values = nullptr;
        EXPECT_EQ(CreateValuesCCF(values, m_pContext), QZR_OK);
        for (const auto& [name, text] : props)
            SetCStringPropertyCCF(values, name, text, m_pContext);
        return values;
    }

    int32_t m_liveAtStart = 0;
    FakePlatformContext* m_pContext = nullptr;
    CQZBaseSite* m_pSite = nullptr;
};

TEST_F(BaseSiteObject, QueryInterfaceAsksThePropertySetFirst)
{
    IQZValues* values = nullptr;
    ASSERT_EQ(m_pSite->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&values)), QZR_OK);
    EXPECT_EQ(values, m_pSite->m_pValues);
    values->Release();
    IUnknown* unknown = nullptr;
    ASSERT_EQ(m_pSite->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), QZR_OK);
    EXPECT_EQ(static_cast<void*>(unknown), static_cast<void*>(m_pSite->m_pValues));
    unknown->Release();

    IQZSite* site = nullptr;
    ASSERT_EQ(m_pSite->QueryInterface(IID_IQZSite, reinterpret_cast<void**>(&site)), QZR_OK);
    EXPECT_EQ(site, m_pSite->AsSite());
    IQZSiteWindowless* windowless = nullptr;
    ASSERT_EQ(site->QueryInterface(IID_IQZSiteWindowless, reinterpret_cast<void**>(&windowless)), QZR_OK);
    EXPECT_EQ(windowless, static_cast<IQZSiteWindowless*>(static_cast<IQZSiteWindowless2*>(m_pSite)));
    windowless->Release();
    site->Release();

    IQZCallback* callback = nullptr;
    EXPECT_EQ(m_pSite->QueryInterface(IID_IQZCallback, reinterpret_cast<void**>(&callback)), QZR_NOINTERFACE);
    EXPECT_EQ(callback, nullptr);
    EXPECT_TRUE(m_pSite->IsInterruptSafe());
}

TEST_F(BaseSiteObject, WithoutAPropertySetTheIdentityIsTheSubRectSite)
{
    // A context without class factory: no property set, no tree lock.
    CQZBaseSite* bare = MakeSite(nullptr);
    EXPECT_EQ(bare->m_pValues, nullptr);
    EXPECT_EQ(bare->m_pMutex, nullptr);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(bare->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), QZR_OK);
    EXPECT_EQ(unknown, static_cast<IUnknown*>(static_cast<IQZSubRectSite*>(bare)));
    unknown->Release();
    IQZValues* values = nullptr;
    EXPECT_EQ(bare->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&values)), QZR_NOINTERFACE);
    EXPECT_EQ(bare->Release(), 0u);
}

TEST_F(BaseSiteObject, AUserAttachedAfterTheWindowHearsOfItOnce)
{
    QZxWindow window;
    int marker = 0;
    window.window = &marker;
    site_test::GiveSiteWindow(m_pSite, &window);
    auto* user = new RecordingSiteUser;
    user->AddRef();
    ASSERT_EQ(m_pSite->AttachUser(user), QZR_OK);
    const std::vector<std::string> expected = {"AttachSite", "event " + std::to_string(SITEEV_WINDOW_ATTACHED)};
    EXPECT_EQ(user->log, expected);
    EXPECT_TRUE(m_pSite->m_bUserKnowsWindow);

    auto* second = new RecordingSiteUser;
    second->AddRef();
    EXPECT_EQ(m_pSite->AttachUser(second), QZR_UNEXPECTED);
    EXPECT_TRUE(second->log.empty());
    EXPECT_EQ(user->log.size(), 2u);
    IQZSiteUser* current = nullptr;
    ASSERT_EQ(m_pSite->GetUser(current), QZR_OK);
    EXPECT_EQ(current, user);
    current->Release();

    ASSERT_EQ(m_pSite->DetachUser(), QZR_OK);
    EXPECT_EQ(user->log.back(), "DetachSite");
    EXPECT_EQ(user->log[2], "event " + std::to_string(SITEEV_WINDOW_DETACHED));
    EXPECT_EQ(m_pSite->GetUser(current), QZR_UNEXPECTED);
    EXPECT_EQ(m_pSite->DetachUser(), QZR_UNEXPECTED);
    second->Release();
    user->Release();
}

TEST_F(BaseSiteObject, AUserThatRefusesToDetachStaysAndTheRefusalIsReported)
{
    auto* user = new RecordingSiteUser;
    user->AddRef();
    ASSERT_EQ(m_pSite->AttachUser(user), QZR_OK);
    user->detachResult = QZR_UNEXPECTED;
    EXPECT_EQ(m_pSite->DetachUser(), QZR_UNEXPECTED);
    IQZSiteUser* current = nullptr;
    ASSERT_EQ(m_pSite->GetUser(current), QZR_OK);
    EXPECT_EQ(current, user);
    current->Release();
    user->detachResult = QZR_OK;
    EXPECT_EQ(m_pSite->DetachUser(), QZR_OK);
    user->Release();
}

TEST_F(BaseSiteObject, WatchersAndPassiveWatchers)
{
    EXPECT_EQ(m_pSite->AttachWatcher(nullptr), QZR_OK);
    EXPECT_EQ(m_pSite->DetachWatcher(), QZR_UNEXPECTED);

    auto* watcher = new RecordingSiteWatcher;
    watcher->AddRef();
    ASSERT_EQ(m_pSite->AttachWatcher(watcher), QZR_OK);
    EXPECT_EQ(watcher->attachedTo, m_pSite->AsSite());
    EXPECT_EQ(m_pSite->AttachWatcher(watcher), QZR_UNEXPECTED);
    EXPECT_EQ(m_pSite->DetachWatcher(), QZR_OK);
    EXPECT_EQ(watcher->detaches, 1);

    auto* passive = new RecordingPassiveWatcher;
    passive->AddRef();
    EXPECT_EQ(m_pSite->AddPassiveSiteWatcher(passive), QZR_OK);
    EXPECT_EQ(m_pSite->AddPassiveSiteWatcher(passive), QZR_OK);
    m_pSite->FullScreenEntered(QZR_OK);
    EXPECT_EQ(passive->entered.size(), 2u);
    EXPECT_EQ(m_pSite->RemovePassiveSiteWatcher(passive), QZR_OK);
    m_pSite->FullScreenExited(QZR_OK);
    EXPECT_EQ(passive->exited.size(), 1u);
    // The destructor releases the one still in the list.
    EXPECT_EQ(passive->m_lRefCount.load(), 2);
    QZReleaseAndNull(m_pSite);
    EXPECT_EQ(passive->m_lRefCount.load(), 1);
    EXPECT_EQ(passive->Release(), 0u);
    watcher->Release();
}

TEST_F(BaseSiteObject, InitializeChoosesTheTransitionAndBoundsItsNumbers)
{
    m_pSite->m_lTransitionCompletion = 700;
    IQZValues* wipe = TransitionProps({{"type", "barWipe"}, {"subType", "topToBottom"}, {"reverse", "1"},
                                       {"BorderColor", "16711680"}, {"TranIn", "0"}});
    EXPECT_EQ(m_pSite->Initialize(wipe), QZR_OK);
    EXPECT_EQ(m_pSite->m_pTransitionFunc, &SlideVerticalEdgeWipe);
    EXPECT_EQ(m_pSite->m_lTransitionCompletion, 0);
    EXPECT_TRUE(m_pSite->m_bTransitionReversed);
    EXPECT_FALSE(m_pSite->m_bTransitionIn);
    EXPECT_EQ(m_pSite->m_ulTransitionBorderColor, 0xFF0000u);
    wipe->Release();

    // Without the subtype: a failure, yet the numbers apply, within their bounds.
    m_pSite->m_lTransitionCompletion = 300;
    struct Case {
        const char* vertical;
        const char* horizontal;
        const char* border;
        int32_t expectVertical, expectHorizontal, expectBorder;
    } cases[] = {
        {"3", "5", "7", 3, 5, 7},
        {"0", "-4", "-1", 1, 1, 0},
        {"100000", "65", "999999999999", 64, 64, 255},
        {"64", "1", "255", 64, 1, 255},
    };
    for (const Case& c : cases) {
        IQZValues* props = TransitionProps({{"type", "barWipe"}, {"VerticalRepeat", c.vertical},
                                            {"HorizontalRepeat", c.horizontal}, {"BorderWidth", c.border}});
        EXPECT_EQ(m_pSite->Initialize(props), QZR_FAIL);
        EXPECT_EQ(m_pSite->m_nTransitionVertRepeat, c.expectVertical) << c.vertical;
        EXPECT_EQ(m_pSite->m_nTransitionHorzRepeat, c.expectHorizontal) << c.horizontal;
        EXPECT_EQ(m_pSite->m_nTransitionBorderWidth, c.expectBorder) << c.border;
        props->Release();
    }
    EXPECT_EQ(m_pSite->m_lTransitionCompletion, 300);

    IQZValues* unknown = TransitionProps({{"type", "spiralWipe"}, {"subType", "topToBottom"}});
    EXPECT_EQ(m_pSite->Initialize(unknown), QZR_FAIL);
    unknown->Release();
    IQZValues* none = TransitionProps({{"type", "noTransition"}, {"subType", "DefaultTransition"}});
    EXPECT_EQ(m_pSite->Initialize(none), QZR_OK);
    EXPECT_EQ(m_pSite->m_pTransitionFunc, &DefaultTransition);
    none->Release();
}

TEST_F(BaseSiteObject, ContextAndConfiguration)
{
    EXPECT_EQ(m_pSite->SetContext(nullptr), QZR_UNEXPECTED);
    EXPECT_EQ(m_pSite->m_pContext, m_pContext);
    auto* other = new FakePlatformContext;
    other->AddRef();
    EXPECT_EQ(m_pSite->SetContext(other), QZR_OK);
    EXPECT_EQ(m_pSite->m_pContext, other);
    EXPECT_EQ(m_pSite->SetConfiguration(nullptr), QZR_OK);
    QZReleaseAndNull(m_pSite);
    EXPECT_EQ(other->Release(), 0u);
}

TEST_F(BaseSiteObject, OperationsStillToComeChangeNothing)
{
    EXPECT_EQ(m_pSite->UpdateSiteWindow(nullptr), QZR_NOTIMPL);
    void* old = nullptr;
    EXPECT_EQ(m_pSite->SetCursor(nullptr, old), QZR_NOTIMPL);
    EXPECT_FLOAT_EQ(m_pSite->GetSharpness(), -1.0f);
    EXPECT_FALSE(m_pSite->IsFullScreen());
    EXPECT_EQ(m_pSite->SetShowImageFlag(true), QZR_OK);
}

}  // namespace
