// The player's site manager over real sites: registration by layout group or channel, single
// and supplier hookups now or when the site comes, unhooking, and the event hooks.
#include "framework/site/site_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/site/site_test_fakes.h"
#include "tests/support/engine/fake_media_platform.h"

namespace {

using site_test::RecordingSiteUser;

// Keeps a reference of its own on each user it makes, so a test can still count and inspect them
// after the manager has let go.
class RecordingSupplier final : public IQZSiteUserSupplier {
public:
    virtual ~RecordingSupplier()
    {
        for (RecordingSiteUser* user : made)
            user->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSiteUserSupplier), QZ_QI_ENTRY(IQZSiteUserSupplier)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT CreateSiteUser(IQZSiteUser*& pUser) override
    {
        auto* user = new RecordingSiteUser;
        // Two references are taken: this one belongs to made and is dropped by the destructor, the
        // next goes to the caller through pUser.
        user->AddRef();
        made.push_back(user);
        user->AddRef();
        pUser = user;
        return QZR_OK;
    }
    QZRESULT DestroySiteUser(IQZSiteUser*) override
    {
        // Only counts. The user stays in made, so made.size() is the number of users ever created,
        // not of those in use.
        ++destroyed;
        return QZR_OK;
    }
    bool NeedsWindowedSites() override { return false; }

    std::vector<RecordingSiteUser*> made;
    int destroyed = 0;
};

// Hooks of one test write to a shared log, which makes the order of calls across several hooks
// visible, not just the calls each one got.
class RecordingHook final : public IQZEventHook {
public:
    RecordingHook(std::string name, std::vector<std::string>* pLog, bool bHandles = false)
        : m_name(std::move(name)), m_pLog(pLog), m_bHandles(bHandles)
    {
    }
    virtual ~RecordingHook() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZEventHook), QZ_QI_ENTRY(IQZEventHook)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT HookSiteAdded(IQZSite*) override
    {
        m_pLog->push_back(m_name + " added");
        return QZR_OK;
    }
    QZRESULT HookHandleEvent(IQZSite*, QZxEvent* pEvent) override
    {
        m_pLog->push_back(m_name + " event");
        // Leaves handled untouched otherwise, so a hook that only listens cannot undo what another
        // one set.
        if (m_bHandles)
            pEvent->handled = 1;
        return QZR_OK;
    }
    QZRESULT HookSiteRemoved(IQZSite*) override
    {
        m_pLog->push_back(m_name + " removed");
        return QZR_OK;
    }

private:
    std::string m_name;
    // Borrowed from the fixture; the log has to outlive every call the manager makes to the hook.
    std::vector<std::string>* m_pLog;
    bool m_bHandles;
};

// Owns whatever a test builds through Site(), plus one supplier and one user, and checks after
// each test that the references balance.
class SiteManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter is static and shared by the process, so TearDown compares with this starting
        // value instead of zero.
        liveAtStart = CQZBaseCountingObject::m_lNumObjects.load();
        platform = engine_test::FakeMediaPlatform::Make();
        context = new site_test::EngineSiteContext(platform);
        context->AddRef();
        manager = new CQZPlayerSiteManager(context);
        manager->AddRef();
    }
    void TearDown() override
    {
        // Unhooking comes first, while manager, sites and supplier are all alive, because giving
        // users back calls into the supplier and the sites.
        manager->UnhookAll();
        for (CQZBaseSite* site : sites) {
            // The result is ignored on purpose: a test may have removed the site already, and a
            // second removal answers QZR_INVALID_PARAMETER. DetachUser then covers users that a
            // test attached without the manager.
            manager->RemoveSite(site->AsSite());
            site->DetachUser();
        }
        EXPECT_EQ(manager->Release(), 0u);
        // Zero here shows that the manager, gone by now, left no reference on the site.
        for (CQZBaseSite* site : sites)
            EXPECT_EQ(site->Release(), 0u);
        supplier->Release();
        user->Release();
        // The context holds a reference on the platform, so it goes before the platform is closed
        // and released.
        EXPECT_EQ(context->Release(), 0u);
        platform->Close();
        platform->Release();
        EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), liveAtStart);
    }
    // A site with the string properties given.
    CQZBaseSite* Site(std::vector<std::pair<const char*, const char*>> props)
    {
        // The one reference from MakeSite passes to the sites list and is released in TearDown; a
        // test must not release the returned pointer.
        CQZBaseSite* site = site_test::MakeSite(context);
        IQZValues* values = nullptr;
        site->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&values));
        for (auto& [name, text] : props)
            SetCStringPropertyCCF(values, name, text, context, false);
        values->Release();
        sites.push_back(site);
        return site;
    }
    IQZValues* Props(const char* name, const char* text)
    {
        // Builds the one-entry set that the hookup and lookup calls take as their criteria. The
        // caller owns the reference and has to release it.
        IQZValues* values = nullptr;
        CreateValuesCCF(values, platform);
        SetCStringPropertyCCF(values, name, text, platform, false);
        return values;
    }
    static bool HasUser(CQZBaseSite* site)
    {
        IQZSiteUser* u = nullptr;
        // A failed call and a success with a null user both count as no user. The reference
        // GetUser hands out is given back below, or the site's final count would not reach zero.
        const bool has = QZ_SUCCEEDED(site->GetUser(u)) && u;
        if (u)
            u->Release();
        return has;
    }

    int32_t liveAtStart = 0;
    engine_test::FakeMediaPlatform* platform = nullptr;
    site_test::EngineSiteContext* context = nullptr;
    CQZPlayerSiteManager* manager = nullptr;
    std::vector<CQZBaseSite*> sites;
    RecordingSupplier* supplier = QZHeld(new RecordingSupplier);
    RecordingSiteUser* user = QZHeld(new RecordingSiteUser);
    std::vector<std::string> log;
};

TEST_F(SiteManagerTest, SitesRegisterByLayoutGroupOrChannel)
{
    CQZBaseSite* both = Site({{"LayoutGroup", "left"}, {"channel", "main"}});
    CQZBaseSite* unnamed = Site({});
    // With both properties the layout group wins: the lookup for "left" succeeds below while the
    // one for channel "main" does not.
    EXPECT_EQ(manager->AddSite(both->AsSite()), QZR_OK);
    // A site with neither property is accepted with QZR_OK but not registered, so IsSitePresent is
    // false and the count stays at 1.
    EXPECT_EQ(manager->AddSite(unnamed->AsSite()), QZR_OK);
    EXPECT_EQ(manager->AddSite(both->AsSite()), QZR_INVALID_PARAMETER);
    IQZValues* left = Props("name", "left");
    IQZValues* main = Props("playto", "main");
    EXPECT_TRUE(manager->IsSiteAvailableByLSGName(left, false));
    EXPECT_FALSE(manager->IsSiteAvailableByPlayToFrom(main, false));
    EXPECT_TRUE(manager->IsSitePresent(both->AsSite()));
    EXPECT_FALSE(manager->IsSitePresent(unnamed->AsSite()));
    unsigned long count = 0;
    EXPECT_EQ(manager->GetNumberOfSites(count), QZR_OK);
    EXPECT_EQ(count, 1u);
    IQZSite* at = nullptr;
    EXPECT_EQ(manager->GetSiteAt(0, at), QZR_OK);
    EXPECT_EQ(at, both->AsSite());
    // With one site registered, index 0 is the only valid one; after the removal even index 0
    // fails.
    EXPECT_EQ(manager->GetSiteAt(1, at), QZR_FAIL);
    EXPECT_EQ(manager->RemoveSite(both->AsSite()), QZR_OK);
    EXPECT_EQ(manager->RemoveSite(both->AsSite()), QZR_INVALID_PARAMETER);
    EXPECT_EQ(manager->GetSiteAt(0, at), QZR_FAIL);
    left->Release();
    main->Release();
}

TEST_F(SiteManagerTest, AWaitingSingleRequestIsCompletedOnceByTheSiteOfItsNameInAnyCase)
{
    IQZValues* main = Props("playto", "main");
    // The answer 0 means no site of the name was there, so the request is kept waiting. The cast
    // picks one of the two interface bases of RecordingSiteUser.
    EXPECT_EQ(manager->HookupSingleSiteByPlayToFrom(static_cast<IQZSiteUser*>(user), main, false), 0);
    EXPECT_EQ(manager->WaitingCount(), 1u);
    CQZBaseSite* first = Site({{"channel", "Main"}});
    // Channel "Main" meets the request for "main", and AddSite itself performs the attachment.
    ASSERT_EQ(manager->AddSite(first->AsSite()), QZR_OK);
    EXPECT_EQ(user->log, std::vector<std::string>{"AttachSite"});
    // Done: a later site of the name does not take the same user again.
    EXPECT_EQ(manager->WaitingCount(), 0u);
    CQZBaseSite* second = Site({{"channel", "MAIN"}});
    ASSERT_EQ(manager->AddSite(second->AsSite()), QZR_OK);
    EXPECT_EQ(user->log, std::vector<std::string>{"AttachSite"});
    EXPECT_FALSE(HasUser(second));
    main->Release();
}

TEST_F(SiteManagerTest, ASingleRequestForANameWhoseSitesWereRemovedWaitsForTheNextSite)
{
    CQZBaseSite* gone = Site({{"channel", "main"}});
    ASSERT_EQ(manager->AddSite(gone->AsSite()), QZR_OK);
    ASSERT_EQ(manager->RemoveSite(gone->AsSite()), QZR_OK);
    IQZValues* main = Props("playto", "main");
    // A name whose last site has gone counts as unavailable, just like a name that was not seen
    // before.
    EXPECT_FALSE(manager->IsSiteAvailableByPlayToFrom(main, false));
    EXPECT_EQ(manager->HookupSingleSiteByPlayToFrom(static_cast<IQZSiteUser*>(user), main, false), 0);
    CQZBaseSite* next = Site({{"channel", "main"}});
    ASSERT_EQ(manager->AddSite(next->AsSite()), QZR_OK);
    EXPECT_EQ(user->log, std::vector<std::string>{"AttachSite"});
    EXPECT_TRUE(HasUser(next));
    main->Release();
}

TEST_F(SiteManagerTest, AWaitingSupplierServesEverySiteOfItsNameButNoDuplicate)
{
    IQZValues* main = Props("playto", "main");
    EXPECT_EQ(manager->HookupByPlayToFrom(supplier, main, false), 0);
    CQZBaseSite* first = Site({{"channel", "Main"}});
    ASSERT_EQ(manager->AddSite(first->AsSite()), QZR_OK);
    EXPECT_EQ(supplier->made.size(), 1u);
    // Unlike a single request, a supplier request stays in the waiting list after it has been
    // served, so the next site gets a user too.
    EXPECT_EQ(manager->WaitingCount(), 1u);
    CQZBaseSite* second = Site({{"channel", "main"}});
    ASSERT_EQ(manager->AddSite(second->AsSite()), QZR_OK);
    EXPECT_EQ(supplier->made.size(), 2u);
    EXPECT_TRUE(HasUser(first) && HasUser(second));
    // A refused duplicate still completes the waiting request: the freed site is served again.
    second->DetachUser();
    EXPECT_EQ(manager->AddSite(second->AsSite()), QZR_INVALID_PARAMETER);
    // Two users came from the two accepted sites and the third from the refused call; made keeps
    // the detached one.
    EXPECT_EQ(supplier->made.size(), 3u);
    EXPECT_TRUE(HasUser(second));
    main->Release();
}

TEST_F(SiteManagerTest, AnyAddedSiteRetriesTheWaitingLayoutGroupSuppliersByTheirOwnNames)
{
    IQZValues* group = Props("name", "left");
    EXPECT_EQ(manager->HookupByLSGName(supplier, group, false), 0);
    CQZBaseSite* grouped = Site({{"LayoutGroup", "left"}});
    ASSERT_EQ(manager->AddSite(grouped->AsSite()), QZR_OK);
    EXPECT_EQ(supplier->made.size(), 1u);
    // Frees the registered site without telling the manager, which leaves it for the next AddSite
    // to fill.
    grouped->DetachUser();
    // A site of no name and one of another channel match no name, yet the group's supplier
    // is tried again and serves its freed site; waiting channel requests stay untouched.
    IQZValues* other = Props("playto", "other");
    EXPECT_EQ(manager->HookupSingleSiteByPlayToFrom(static_cast<IQZSiteUser*>(user), other, false), 0);
    CQZBaseSite* unnamed = Site({});
    ASSERT_EQ(manager->AddSite(unnamed->AsSite()), QZR_OK);
    // The count goes from 1 to 2 for the freed site; the unnamed site that set off the retry gets
    // nothing.
    EXPECT_EQ(supplier->made.size(), 2u);
    EXPECT_TRUE(HasUser(grouped));
    EXPECT_FALSE(HasUser(unnamed));
    // The two are the supplier request for "left" and the single request for "other".
    EXPECT_EQ(manager->WaitingCount(), 2u);
    group->Release();
    other->Release();
}

TEST_F(SiteManagerTest, ASupplierFillsEveryFreeSiteAndASingleUserOneSite)
{
    CQZBaseSite* a = Site({{"channel", "main"}});
    CQZBaseSite* b = Site({{"channel", "main"}});
    CQZBaseSite* c = Site({{"channel", "main"}});
    for (CQZBaseSite* s : {a, b, c})
        ASSERT_EQ(manager->AddSite(s->AsSite()), QZR_OK);
    auto* busy = QZHeld(new RecordingSiteUser);
    // Attached directly to the site, so the manager has no part in this user and the site merely
    // counts as taken.
    ASSERT_EQ(b->AttachUser(busy), QZR_OK);
    IQZValues* main = Props("playto", "main");
    // The answer 1 is not a count of sites: a and c both receive a user, as made.size() of 2
    // shows, and b is skipped.
    EXPECT_EQ(manager->HookupByPlayToFrom(supplier, main, false), 1);
    EXPECT_EQ(supplier->made.size(), 2u);
    EXPECT_TRUE(HasUser(a) && HasUser(c));

    // UnhookAll gives the supplier's users back and detaches them.
    manager->UnhookAll();
    EXPECT_EQ(supplier->destroyed, 2);
    EXPECT_FALSE(HasUser(a) || HasUser(c));
    // The user that the test attached itself is left alone, since UnhookAll only undoes the
    // manager's own hookups.
    EXPECT_TRUE(HasUser(b));
    b->DetachUser();
    busy->Release();

    // All three sites are free again, yet the log holds a single AttachSite, so one user goes to
    // one site.
    EXPECT_EQ(manager->HookupSingleSiteByPlayToFrom(static_cast<IQZSiteUser*>(user), main, false), 1);
    EXPECT_EQ(std::count(user->log.begin(), user->log.end(), "AttachSite"), 1);
    main->Release();
}

TEST_F(SiteManagerTest, APersistentRequestMovesTheNameAndSurvivesUnhookAll)
{
    CQZBaseSite* site = Site({{"channel", "main"}});
    ASSERT_EQ(manager->AddSite(site->AsSite()), QZR_OK);
    IQZValues* main = Props("playto", "main");
    EXPECT_EQ(manager->HookupSingleSiteByPlayToFrom(static_cast<IQZSiteUser*>(user), main, true), 1);
    // The persistent hookup has moved the site from the ordinary names to the persistent ones: the
    // same lookup now succeeds with true and fails with false.
    EXPECT_TRUE(manager->IsSiteAvailableByPlayToFrom(main, true));
    EXPECT_FALSE(manager->IsSiteAvailableByPlayToFrom(main, false));
    manager->UnhookAll();
    EXPECT_TRUE(HasUser(site));
    // Removing the site unhooks it.
    EXPECT_EQ(manager->RemoveSite(site->AsSite()), QZR_OK);
    // RemoveSite detaches even a persistent user, which UnhookAll had left in place.
    EXPECT_FALSE(HasUser(site));
    main->Release();
}

TEST_F(SiteManagerTest, HooksSeeTheRegionsEventsFirstByPriorityNewestFirst)
{
    auto* older = QZHeld(new RecordingHook("older", &log));
    auto* newer = QZHeld(new RecordingHook("newer", &log));
    auto* high = QZHeld(new RecordingHook("high", &log));
    auto* global = QZHeld(new RecordingHook("global", &log));
    auto* consuming = QZHeld(new RecordingHook("consuming", &log, true));
    EXPECT_EQ(manager->AddHook(older, "main", 5), QZR_OK);
    EXPECT_EQ(manager->AddHook(newer, "main", 5), QZR_OK);
    EXPECT_EQ(manager->AddHook(high, "main", 9), QZR_OK);
    // A null region name makes the hook see events of any region; its low priority of 1 puts it
    // behind the others.
    EXPECT_EQ(manager->AddHook(global, nullptr, 1), QZR_OK);

    CQZBaseSite* site = Site({{"channel", "main"}});
    ASSERT_EQ(manager->AddSite(site->AsSite()), QZR_OK);
    IQZValues* main = Props("playto", "main");
    ASSERT_EQ(manager->HookupSingleSiteByPlayToFrom(static_cast<IQZSiteUser*>(user), main, false), 1);
    // Priority 9 comes first, then the two of priority 5 with the later one ahead. The global hook
    // is not told of the added site, though it gets the events below.
    EXPECT_EQ(log, (std::vector<std::string>{"high added", "newer added", "older added"}));

    IQZSiteUser* proxy = nullptr;
    // What the site holds is not the renderer itself but a proxy that runs the hooks first and
    // then passes the event on.
    ASSERT_EQ(site->GetUser(proxy), QZR_OK);
    log.clear();
    QZxEvent event;
    event.event = 0x1234;
    proxy->HandleEvent(&event);
    EXPECT_EQ(log, (std::vector<std::string>{"high event", "newer event", "older event", "global event"}));
    // 0x1234 is 4660 in decimal, the form the recording user logs.
    EXPECT_EQ(user->log.back(), "event 4660");

    // A hook that handles the event keeps it from the rest and from the renderer.
    EXPECT_EQ(manager->RemoveHook(high, "main", 1), QZR_OK);
    // The hook was added once, under 9, yet removing it under 1 and under 9 both answer QZR_OK, so
    // that result does not prove that a hook was taken out.
    EXPECT_EQ(manager->RemoveHook(high, "main", 9), QZR_OK);
    // Added after the hookup and still consulted, so the hooks are not fixed when a user is
    // attached. Priority 7 places it ahead of the two at 5.
    EXPECT_EQ(manager->AddHook(consuming, "main", 7), QZR_OK);
    log.clear();
    const size_t userEvents = user->log.size();
    proxy->HandleEvent(&event);
    EXPECT_EQ(log, std::vector<std::string>{"consuming event"});
    // The renderer's log has not grown: handled stopped the event before the user as well as
    // before newer, older and global.
    EXPECT_EQ(user->log.size(), userEvents);
    proxy->Release();

    manager->UnhookAll();
    // Removal is announced in the same order as addition, which leaves older as the last entry.
    EXPECT_EQ(log.back(), "older removed");
    for (RecordingHook* h : {older, newer, high, global, consuming})
        h->Release();
    main->Release();
}

}  // namespace
