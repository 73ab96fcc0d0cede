// Persistent components on a real player: the tree of components over the player's source
// entries, ids, parents and the root's unclipped source, components whose entry names no
// component, group and track events for the owning component, the layout clean-up at group
// switches, and the reset and removal of the tree.
#include "framework/engine/persistent_component_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/site_user_interfaces.h"
#include "tests/support/engine/fake_engine.h"
#include "tests/support/engine/fake_group_sinks.h"
#include "tests/support/engine/fake_persistent_renderer.h"

namespace {

using engine_test::FakePersistentRenderer;
using engine_test::PlayerRoadTest;
using engine_test::RecordingGroupSink;
using engine_test::RecordingRendererAdviseSink;

class PersistentComponentTest : public PlayerRoadTest {
protected:
    void TearDown() override
    {
        for (IQZPersistentComponent* component : components)
            component->Release();
        for (FakePersistentRenderer* renderer : persistentRenderers)
            renderer->Release();
        QZReleaseAndNull(manager);
        PlayerRoadTest::TearDown();
    }

    // A presentation of one group: the root's track and one track per component id given
    // ("PersistentComponentID"), every entry with its renderers set up.
    void Present(const std::vector<uint32_t>& componentIds)
    {
        ASSERT_EQ(player->OpenURL("file:///media/root.qzm?Start=1"), QZR_OK);
        ASSERT_TRUE(PumpUntil([this] { return player->IsInitialized(); }));
        IQZGroupManager* groups = Groups();
        IQZGroup* group = nullptr;
        ASSERT_EQ(groups->GetGroup(0, group), QZR_OK);
        for (size_t i = 0; i < componentIds.size(); ++i) {
            const std::string url = "file:///media/part" + std::to_string(i + 1) + ".qzm";
            IQZValues* track = Track(url.c_str());
            track->SetPropertyULONG32("PersistentComponentID", componentIds[i]);
            EXPECT_EQ(group->AddTrack(track), QZR_OK);
            track->Release();
        }
        group->Release();
        groups->Release();
        const uint16_t unEntries = static_cast<uint16_t>(componentIds.size() + 1);
        ASSERT_TRUE(PumpUntil([this, unEntries] {
            for (uint16_t i = 0; i < unEntries; ++i) {
                if (!Entry(i) || !Entry(i)->AreRenderersInitialized())
                    return false;
            }
            return true;
        }));
        ASSERT_EQ(player->QueryInterface(IID_IQZPersistentComponentManager, reinterpret_cast<void**>(&manager)), QZR_OK);
    }
    SourceInfo* Entry(uint16_t unTrack) { return player->GetSourceInfo(0, unTrack); }
    // The first renderer of the track's entry.
    IQZRenderer* RendererOf(uint16_t unTrack)
    {
        auto it = Entry(unTrack)->GetRendererMap()->Begin();
        return static_cast<RendererInfo*>(*it)->renderer;
    }
    FakePersistentRenderer* PersistentRenderer(const std::string& name, IQZRenderer* pRenderer)
    {
        auto* renderer = new FakePersistentRenderer(name, pRenderer, platform);
        renderer->AddRef();
        persistentRenderers.push_back(renderer);
        return renderer;
    }
    // A component made by the manager, held by the test, initialised with the renderer.
    IQZPersistentComponent* Component(FakePersistentRenderer* pRenderer)
    {
        IQZPersistentComponent* component = nullptr;
        EXPECT_EQ(manager->CreatePersistentComponent(component), QZR_OK);
        component->AddRef();
        components.push_back(component);
        if (pRenderer)
            component->Init(pRenderer);
        return component;
    }
    // The track's renderer made persistent: its component, added.
    IQZPersistentComponent* AddComponent(const std::string& name, uint16_t unTrack)
    {
        IQZPersistentComponent* component = Component(PersistentRenderer(name, RendererOf(unTrack)));
        EXPECT_EQ(manager->AddPersistentComponent(component), QZR_OK);
        return component;
    }
    bool Finds(uint32_t ulId)
    {
        IQZPersistentComponent* found = reinterpret_cast<IQZPersistentComponent*>(1);
        const QZRESULT result = manager->GetPersistentComponent(ulId, found);
        if (QZ_FAILED(result)) {
            EXPECT_EQ(found, nullptr);
            return false;
        }
        found->Release();
        return true;
    }
    QZPersistentComponentManager* Real() { return player->GetPersistentComponentManager(); }
    int Unhooks() const
    {
        int count = 0;
        for (const std::string& entry : siteLog)
            count += entry == "sites.UnhookAll" ? 1 : 0;
        return count;
    }

    IQZPersistentComponentManager* manager = nullptr;
    std::vector<IQZPersistentComponent*> components;
    std::vector<FakePersistentRenderer*> persistentRenderers;
};

TEST_F(PersistentComponentTest, ComponentsTheManagerCannotPlaceAreRefusedAndChangeNothing)
{
    Present({});
    EXPECT_FALSE(Finds(0));
    EXPECT_EQ(manager->AddPersistentComponent(nullptr), QZR_FAIL);
    // Not initialised.
    EXPECT_EQ(manager->AddPersistentComponent(Component(nullptr)), QZR_FAIL);
    // A renderer no entry holds, and a renderer that is no renderer at all.
    auto* stranger = new engine_test::FakeRenderer("stranger");
    stranger->AddRef();
    EXPECT_EQ(manager->AddPersistentComponent(Component(PersistentRenderer("s", stranger->AsRenderer()))), QZR_FAIL);
    EXPECT_EQ(manager->AddPersistentComponent(Component(PersistentRenderer("n", nullptr))), QZR_INVALID_PARAMETER);
    EXPECT_FALSE(Finds(0));
    EXPECT_FALSE(Real()->HasComponents());
    EXPECT_FALSE(Entry(0)->IsPersistent());
    stranger->Release();
}

TEST_F(PersistentComponentTest, TheFirstIsTheRootWithAnUnclippedSourceAndLaterOnesItsChildren)
{
    Present({0});
    EXPECT_NE(Entry(0)->m_pSource->GetClipStartTime(), 0u);
    IQZPersistentComponent* root = AddComponent("root", 0);
    IQZPersistentComponent* child = AddComponent("child", 1);

    EXPECT_EQ(persistentRenderers[0]->log, (std::vector<std::string>{"Bind 0 0 0 -"}));
    EXPECT_EQ(persistentRenderers[1]->log, (std::vector<std::string>{"Bind 1 0 1 root"}));
    EXPECT_EQ(Entry(0)->m_pSource->GetClipStartTime(), 0u);
    EXPECT_TRUE(Entry(0)->IsPersistent());
    EXPECT_TRUE(Entry(1)->IsPersistent());
    EXPECT_EQ(Entry(1)->m_ulPersistentComponentSelfId, 1u);
    QZPersistentComponent* found = Real()->Find(1);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetParent(), Real()->GetRoot());
    EXPECT_EQ(static_cast<IQZPersistentComponent*>(found), child);
    EXPECT_EQ(static_cast<IQZPersistentComponent*>(Real()->GetRoot()), root);
    // The component carries the properties of its entry's track.
    IQZValues* properties = nullptr;
    ASSERT_EQ(child->GetPersistentProperties(properties), QZR_OK);
    uint32_t ulComponentId = 0;
    EXPECT_EQ(properties->GetPropertyULONG32("PersistentComponentID", ulComponentId), QZR_OK);
    properties->Release();
    EXPECT_TRUE(player->HasOpenPersistentRoot());
}

TEST_F(PersistentComponentTest, AComponentNamingNoComponentIsAddedParentlessAndStillReachedByResetAndClose)
{
    Present({7});
    AddComponent("root", 0);
    persistentRenderers.back()->persistentType = 1;
    IQZPersistentComponent* orphan = AddComponent("orphan", 1);
    EXPECT_EQ(persistentRenderers[1]->log, (std::vector<std::string>{"Bind 1 0 1 -"}));
    ASSERT_TRUE(Finds(1));
    EXPECT_EQ(Real()->Find(1)->GetParent(), nullptr);
    SourceInfo* orphanEntry = Entry(1);
    EXPECT_TRUE(orphanEntry->IsPersistent());

    Real()->Reset();
    // Out of the player's sources, no longer persistent, marked to be closed.
    EXPECT_EQ(Entry(1), nullptr);
    EXPECT_FALSE(orphanEntry->IsPersistent());
    EXPECT_TRUE(Real()->Find(1)->IsToBeClosed());
    Real()->CloseAllRenderers(0);
    EXPECT_FALSE(Finds(1));
    EXPECT_FALSE(Real()->HasComponents());
    // The component let go of everything it held; only the test's reference is left.
    IQZPersistentRenderer* renderer = reinterpret_cast<IQZPersistentRenderer*>(1);
    orphan->GetPersistentRenderer(renderer);
    EXPECT_EQ(renderer, nullptr);
}

TEST_F(PersistentComponentTest, RemovingAChildTakesItOutOfTheTree)
{
    Present({0});
    AddComponent("root", 0);
    AddComponent("child", 1);
    EXPECT_EQ(manager->RemovePersistentComponent(1), QZR_OK);
    EXPECT_FALSE(Finds(1));
    EXPECT_TRUE(Real()->GetRoot()->GetChildren().empty());
    // Its entry is the player's again, closed with the player's renderers.
    EXPECT_FALSE(Entry(1)->IsPersistent());
    EXPECT_EQ(manager->RemovePersistentComponent(42), QZR_OK);
    // The root leaves by its own id, and hands its entry back too.
    EXPECT_EQ(manager->RemovePersistentComponent(0), QZR_OK);
    EXPECT_FALSE(Finds(0));
    EXPECT_FALSE(Real()->HasComponents());
    EXPECT_FALSE(Entry(0)->IsPersistent());
}

TEST_F(PersistentComponentTest, TrackEventsReachTheOwningComponentsGroupSink)
{
    Present({});
    IQZPersistentComponent* root = AddComponent("root", 0);
    std::vector<std::string> log;
    auto* sink = new RecordingGroupSink(&log, "root");
    sink->AddRef();
    root->AddGroupSink(sink);
    auto* adviseSink = new RecordingRendererAdviseSink;
    adviseSink->AddRef();
    root->AddRendererAdviseSink(adviseSink);

    IQZValues* owned = Track("file:///media/a.qzm");
    owned->SetPropertyULONG32("PersistentComponentID", 0);
    IQZValues* hidden = Track("file:///media/b.qzm");
    hidden->SetPropertyULONG32("PersistentComponentID", 0);
    hidden->SetPropertyULONG32("NoGroupsPresent", 1);
    IQZValues* other = Track("file:///media/c.qzm");
    other->SetPropertyULONG32("PersistentComponentID", 3);
    auto* groupSink = static_cast<IQZGroupSink*>(Real());
    groupSink->TrackAdded(0, 1, owned);
    groupSink->TrackAdded(0, 2, hidden);
    groupSink->TrackStarted(0, 2, hidden);
    groupSink->TrackStopped(0, 3, other);
    groupSink->TrackRemoved(0, 1, owned);
    EXPECT_EQ(log, (std::vector<std::string>{"root.TrackAdded 0 1", "root.TrackStarted 0 2", "root.TrackRemoved 0 1"}));
    player->UpdateTrack(0, 0, owned);
    EXPECT_EQ(adviseSink->log, (std::vector<std::string>{"TrackUpdated 0 0"}));
    // The entry of a component's track takes the component's advise sink.
    IQZRendererAdviseSink* entrySink = player->GetComponentRendererAdviseSink(0);
    EXPECT_EQ(entrySink, adviseSink);
    QZReleaseAndNull(entrySink);
    EXPECT_EQ(player->GetComponentRendererAdviseSink(5), nullptr);

    for (IQZValues* values : {owned, hidden, other})
        values->Release();
    sink->Release();
    adviseSink->Release();
}

TEST_F(PersistentComponentTest, ElementsAreShownAsTheComponentsRendererSays)
{
    Present({});
    AddComponent("root", 0);
    EXPECT_FALSE(player->IsComponentElementShown(0, 0, 1, 5000));
    persistentRenderers[0]->show = 1;
    EXPECT_TRUE(player->IsComponentElementShown(0, 0, 1, 5000));
    EXPECT_FALSE(player->IsComponentElementShown(9, 0, 1, 5000));
    EXPECT_EQ(persistentRenderers[0]->log.back(), "Element 0 1 5000");
}

TEST_F(PersistentComponentTest, WithoutARootEveryCloseCleansTheLayoutAndAResetTreeGoesAtTheNext)
{
    Present({});
    const int before = Unhooks();
    Real()->CloseAllRenderers(0);
    EXPECT_EQ(Unhooks(), before + 1);

    AddComponent("root", 0);
    SourceInfo* rootEntry = Entry(0);
    // A kept tree closes nothing: its entries restart their renderers.
    Real()->CloseAllRenderers(0);
    EXPECT_EQ(Unhooks(), before + 1);
    EXPECT_TRUE(Real()->HasOpenRoot());
    EXPECT_EQ(Entry(0), rootEntry);

    Real()->Reset();
    EXPECT_FALSE(Real()->HasOpenRoot());
    Real()->CloseAllRenderers(0);
    EXPECT_EQ(Unhooks(), before + 2);
    EXPECT_FALSE(Real()->HasComponents());
    Real()->CloseAllRenderers(0);
    EXPECT_EQ(Unhooks(), before + 3);
}

TEST_F(PersistentComponentTest, ALayoutCleanUpIsNeededWhenTheCurrentGroupLacksTheNextGroupsComponent)
{
    Present({});
    AddComponent("root", 0);
    IQZGroupManager* groups = Groups();
    // The next group nests in component 0.
    IQZGroup* next = nullptr;
    ASSERT_EQ(groups->CreateGroup(next), QZR_OK);
    IQZValues* properties = Track("file:///media/nested.qzm");
    properties->SetPropertyULONG32("PersistentComponentID", 0);
    next->SetGroupProperties(properties);
    ASSERT_EQ(groups->AddGroup(next), QZR_OK);
    ASSERT_EQ(groups->GetGroupCount(), 2);
    EXPECT_TRUE(Real()->IsCleanupLayoutNeeded(0, 1));

    // Both groups share the component (of type 0), and a layout site group is in place.
    IQZGroup* current = nullptr;
    groups->GetGroup(0, current);
    IQZGroup2* current2 = nullptr;
    current->QueryInterface(IID_IQZGroup2, reinterpret_cast<void**>(&current2));
    current2->SetPersistentComponentProperties(0, properties);
    EXPECT_TRUE(Real()->IsCleanupLayoutNeeded(0, 1));
    auto* layoutGroup = new engine_test::IdentityObject;
    layoutGroup->AddRef();
    player->AddLayoutSiteGroup(layoutGroup);
    EXPECT_FALSE(Real()->IsCleanupLayoutNeeded(0, 1));
    // A group without a component never needs it.
    EXPECT_FALSE(Real()->IsCleanupLayoutNeeded(1, 0));

    layoutGroup->Release();
    current2->Release();
    current->Release();
    properties->Release();
    next->Release();
    groups->Release();
}

TEST_F(PersistentComponentTest, TheRootsSourceIsTheDefaultStreamToViewTheSourceOf)
{
    auto* viewSource = new engine_test::RecordingViewSource;
    viewSource->AddRef();
    engine->Offer(IID_IQZClientViewSource, viewSource);
    Present({0});
    AddComponent("root", 0);
    EXPECT_TRUE(player->CanViewSource(nullptr));
    ASSERT_EQ(viewSource->calls.size(), 1u);
    EXPECT_EQ(viewSource->calls[0].second, static_cast<IQZStreamSource*>(Entry(0)->m_pSource));
    // While the streams are stopped the player hands out no sources.
    player->StopAllStreams(END_CODE_STOPPED);
    EXPECT_EQ(player->GetSourceCount(), 0);
    IUnknown* source = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(player->GetSource(0, source), QZR_INVALID_PARAMETER);
    EXPECT_EQ(source, nullptr);
    viewSource->Release();
}

TEST_F(PersistentComponentTest, WithoutARootTheFirstEntrysSourceIsTheDefaultStreamAlsoAfterAStop)
{
    auto* viewSource = new engine_test::RecordingViewSource;
    viewSource->AddRef();
    engine->Offer(IID_IQZClientViewSource, viewSource);
    Present({0});
    auto* first = static_cast<IQZStreamSource*>(Entry(0)->m_pSource);
    // A stopped presentation keeps its entries until its renderers close: the first entry's
    // source is still the one whose source can be viewed.
    player->Stop();
    EXPECT_TRUE(player->CanViewSource(nullptr));
    ASSERT_EQ(viewSource->calls.size(), 1u);
    EXPECT_EQ(viewSource->calls[0].second, first);
    viewSource->Release();
}

TEST_F(PersistentComponentTest, ARedirectInsideANestedComponentIsRefused)
{
    Present({0, 1});
    AddComponent("root", 0);
    IQZPersistentComponent* nested = Component(PersistentRenderer("nested", RendererOf(1)));
    persistentRenderers.back()->persistentType = 2;
    ASSERT_EQ(manager->AddPersistentComponent(nested), QZR_OK);
    ASSERT_EQ(Real()->Find(1)->GetPersistentType(), 2u);
    // The track of entry 2 is in the nested component.
    player->HandleRedirectRequest(Entry(2));
    EXPECT_EQ(player->DoRedirect(), QZR_OK);
    EXPECT_EQ(player->GetLastError(), QZR_SERVER_DISCONNECTED);
    EXPECT_NE(Entry(2), nullptr);
}

TEST_F(PersistentComponentTest, AComponentsLayoutIsHookedForSiteUsersOnly)
{
    Present({});
    auto* siteUser = new engine_test::IdentityObject;
    siteUser->AddRef();
    IQZValues* playTo = Track("file:///media/a.qzm");
    SetCStringPropertyCCF(playTo, "playto", "side", platform, false);
    EXPECT_EQ(manager->AttachPersistentComponentLayout(siteUser, playTo), QZR_OK);
    EXPECT_EQ(std::count(siteLog.begin(), siteLog.end(), "sites.HookupSingleSiteByPlayToFrom"), 0);
    siteUser->answers.push_back(IID_IQZSiteUser);
    EXPECT_EQ(manager->AttachPersistentComponentLayout(siteUser, playTo), QZR_OK);
    EXPECT_EQ(std::count(siteLog.begin(), siteLog.end(), "sites.HookupSingleSiteByPlayToFrom"), 1);
    playTo->Release();
    siteUser->Release();
}

} // namespace
