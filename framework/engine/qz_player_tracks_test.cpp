// The player's tracks and groups (tracks kept back until the presentation is initialised,
// the finish modes and looping at the end, granularity), its group-sink bookkeeping, and its
// display sites and focus.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"
#include "framework/engine/site_user_interfaces.h"
#include "framework/runtime/factory_conveniences.h"
#include "tests/support/engine/quiet_renderer.h"

namespace {

using engine_test::IdentityObject;
using engine_test::PlayerRoadTest;

class TracksTest : public PlayerRoadTest {
protected:
    void Configure(const char* pszName, uint32_t ulValue)
    {
        IQZValues* config = nullptr;
        CreateValuesCCF(config, platform);
        config->SetPropertyULONG32(pszName, ulValue);
        player->SetConfig(config);
        // CreateValuesCCF leaves one reference with this helper, and it is given back here once
        // SetConfig has returned.
        config->Release();
    }
};

TEST_F(TracksTest, ATrackFarAheadWaitsForTheInitialisationAndOpensAtOnceAfterIt)
{
    // Holding the headers back keeps the first source, and so the presentation, uninitialised
    // until DeliverHeaders. Without it the track below could be added after the initialisation,
    // and nothing would be seen to wait.
    player->defaultScript.bHoldHeaders = true;
    ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
    AddTrack(0, "file:///media/late.qzm", 10000);
    // The track was accepted but has no source yet; the only one is the clip's.
    EXPECT_EQ(player->sources.size(), 1u);

    player->fileSources[0]->DeliverHeaders();
    ASSERT_TRUE(PumpUntil([this] { return player->IsInitialized(); }));
    EXPECT_EQ(SetUpURLs(), (std::vector<std::string>{"file:///media/clip.qzm", "file:///media/late.qzm"}));

    // The same 10000 as before, but now the presentation is initialised. Nothing is pumped between
    // this call and the check, so the source has to be set up within AddTrack itself.
    AddTrack(0, "file:///media/later.qzm", 10000);
    EXPECT_EQ(SetUpURLs().back(), "file:///media/later.qzm");
}

TEST_F(TracksTest, FinishMode1PausesAndReturnsTo0WithoutClosingThePresentation)
{
    Configure("FinishMode", 1);
    player->defaultScript.content = engine_test::AudioVideoContent(500);
    ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    // The Stop notice marks the end being reached. An ordinary end sends PresentationClosed after
    // it and leaves the player done, so the checks below are what tell this mode apart.
    ASSERT_TRUE(PumpUntil([this] { return sinks->Count("Stop") == 1; }));
    EXPECT_EQ(sinks->Count("PresentationClosed"), 0);
    EXPECT_FALSE(player->IsPlaying());
    // The seek is looked for anywhere in the log, because the other audio calls recorded around it
    // do not matter here.
    EXPECT_NE(std::find(audioLog.begin(), audioLog.end(), "player.Seek(0)"), audioLog.end());
    EXPECT_FALSE(player->IsDone());

    // It plays again from its start.
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
}

TEST_F(TracksTest, LoopingInTheCurrentGroupPlaysItAgain)
{
    Configure("LoopingInCurrentTrack", 1);
    player->defaultScript.content = engine_test::AudioVideoContent(500);
    ASSERT_EQ(player->OpenURL("file:///media/first.qzm"), QZR_OK);
    // The second group gives the player somewhere else to go: if the setting had no effect,
    // playback would move on to it instead of returning to the first.
    AddGroup("file:///media/second.qzm");
    ASSERT_EQ(player->Begin(), QZR_OK);
    // The next group is opened ahead as the first ends, and given up when the first plays again.
    ASSERT_TRUE(PumpUntil([this] { return player->sources.size() == 3 && player->IsPlaying(); }));
    // The sources list keeps the one that was given up, so its size of 3 counts set-ups, not
    // sources in use. The order shows the second group opened ahead before the first was set up
    // again.
    EXPECT_EQ(SetUpURLs(), (std::vector<std::string>{"file:///media/first.qzm", "file:///media/second.qzm",
                                                     "file:///media/first.qzm"}));
    EXPECT_EQ(sinks->Count("PresentationClosed"), 0);
}

TEST_F(TracksTest, AStreamsGranularityIsAtLeast20)
{
    ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsInitialized(); }));
    QZSource* source = player->fileSources[0];
    // The record is read directly because SetGranularity answers QZR_OK even when it raises the
    // value asked for.
    RendererInfo* video = player->GetSourceInfo(0, 0)->LookupRendererInfo(1);
    EXPECT_EQ(player->SetGranularity(source, 1, 5), QZR_OK);
    // The larger of the request and 20 is stored: 5 becomes 20, while 40 below stays 40.
    EXPECT_EQ(video->timeSyncGranularity, 20u);
    EXPECT_EQ(player->SetGranularity(source, 1, 40), QZR_OK);
    EXPECT_EQ(video->timeSyncGranularity, 40u);
    // The content has no stream 9. An unknown stream and a null source are refused with the same
    // code.
    EXPECT_EQ(player->SetGranularity(source, 9, 40), QZR_INVALID_PARAMETER);
    EXPECT_EQ(player->SetGranularity(nullptr, 1, 40), QZR_INVALID_PARAMETER);
}

TEST_F(TracksTest, TheSourcesOfThePresentationAndOfItsTracks)
{
    ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
    ASSERT_EQ(player->GetSourceCount(), 1);
    IUnknown* source = nullptr;
    ASSERT_EQ(player->GetSource(0, source), QZR_OK);
    // The comparison is by address, so it relies on GetSource handing out the IQZStreamSource face
    // of the source. The call also adds a reference, which the Release below gives back.
    EXPECT_EQ(source, static_cast<IQZStreamSource*>(player->fileSources[0]));
    source->Release();
    // Index 1 is one past the single source. No reference comes with the refusal, so there is no
    // second Release.
    EXPECT_EQ(player->GetSource(1, source), QZR_INVALID_PARAMETER);

    // The group's track hands out the source of its entry.
    IQZGroupManager* groups = Groups();
    IQZGroup* group = nullptr;
    ASSERT_EQ(groups->GetGroup(0, group), QZR_OK);
    IQZGroup2* group2 = nullptr;
    // GetIQZTrack belongs to IQZGroup2, which is reached from the plain group by QueryInterface
    // and carries its own reference.
    ASSERT_EQ(group->QueryInterface(IID_IQZGroup2, reinterpret_cast<void**>(&group2)), QZR_OK);
    IQZTrack* track = nullptr;
    ASSERT_EQ(group2->GetIQZTrack(0, track), QZR_OK);
    ASSERT_NE(track, nullptr);
    IQZStreamSource* streams = nullptr;
    EXPECT_EQ(track->GetSource(streams), QZR_OK);
    EXPECT_EQ(streams, static_cast<IQZStreamSource*>(player->fileSources[0]));
    QZReleaseAndNull(streams);
    track->Release();
    group2->Release();
    group->Release();
    groups->Release();
}

TEST_F(TracksTest, GroupsAddedAndRemovedMoveTheLastGroupMark)
{
    // The current index is set before any group exists, so the mark can be watched as the count
    // grows: with one or two groups index 2 is not the last, with three it is.
    player->SetCurrentGroupIndex(2);
    IQZGroupManager* groups = Groups();
    for (int i = 0; i < 3; ++i) {
        IQZGroup* group = nullptr;
        ASSERT_EQ(groups->CreateGroup(group), QZR_OK);
        ASSERT_EQ(groups->AddGroup(group), QZR_OK);
        group->Release();
        EXPECT_EQ(player->IsLastGroup(), i == 2) << i;
    }
    EXPECT_EQ(player->GetGroupCount(), 3);
    ASSERT_EQ(groups->RemoveGroup(0), QZR_OK);
    EXPECT_EQ(player->GetGroupCount(), 2);
    // Two groups are left, so the last index is 1 and the mark gained with the third group has to
    // be gone.
    EXPECT_FALSE(player->IsLastGroup());
    groups->Release();
}

// A site user (answering IQZSiteUser only).
IdentityObject* SiteUser()
{
    // The caller owns the reference taken here and gives it back with Release at the end of its
    // test.
    auto* user = new IdentityObject;
    user->AddRef();
    user->answers = {IID_IQZSiteUser};
    return user;
}

TEST_F(TracksTest, OneLayoutChangeBracketsTheSitesNeededAndTheirCleanUp)
{
    IdentityObject* first = SiteUser();
    IdentityObject* second = SiteUser();
    IQZValues* playTo = nullptr;
    CreateValuesCCF(playTo, platform);
    SetCStringPropertyCCF(playTo, "playto", "main", platform, false);

    player->SetupRendererSite(first, playTo, 0);
    player->SetupRendererSite(second, playTo, 0);
    // There is one Begin for two sites: the first request opens the layout change, and it stays
    // open until SendDoneChangeLayout. Calling that between the two set-ups would split them into
    // two changes.
    EXPECT_EQ(supplier->log, (std::vector<std::string>{"Begin", "Needed 1", "Needed 2"}));
    EXPECT_EQ(std::count(siteLog.begin(), siteLog.end(), "sites.HookupSingleSiteByPlayToFrom"), 2);
    player->SendDoneChangeLayout();
    supplier->log.clear();
    player->CleanupLayout();
    // The clean-up opens a layout change of its own and gives back the same numbers that were
    // asked for, in the same order.
    EXPECT_EQ(supplier->log, (std::vector<std::string>{"Begin", "NotNeeded 1", "NotNeeded 2"}));
    EXPECT_EQ(siteLog.back(), "sites.UnhookAll");

    // A site that exists already is used without the supplier.
    supplier->log.clear();
    siteManager->siteAvailable = true;
    player->SetupRendererSite(first, playTo, 0);
    // The empty log also shows that no layout change was begun, since there was nothing to ask the
    // supplier for.
    EXPECT_TRUE(supplier->log.empty());
    EXPECT_EQ(siteLog.back(), "sites.HookupSingleSiteByPlayToFrom");

    playTo->Release();
    first->Release();
    second->Release();
}

TEST_F(TracksTest, ARendererNeedsFocusByPreferenceOrByItsType)
{
    // A nullptr ends each list of types.
    static const char* plain[] = {"video/x-qj-vistrel", nullptr};
    static const char* special[] = {"mimetype1", nullptr};
    auto* ordinary = new engine_test::QuietRenderer(plain);
    ordinary->AddRef();
    auto* focused = new engine_test::QuietRenderer(special);
    focused->AddRef();

    player->CheckIfRendererNeedFocus(ordinary->AsUnknown());
    EXPECT_FALSE(siteManager->needFocus);
    player->CheckIfRendererNeedFocus(focused->AsUnknown());
    EXPECT_TRUE(siteManager->needFocus);
    // The flag stays set once a renderer has needed focus. It is reset by hand, or the last check
    // would pass on the value left by the focused renderer.
    siteManager->needFocus = false;
    platform->Preferences()->SetText("GrabFocus", "1");
    player->CheckIfRendererNeedFocus(ordinary->AsUnknown());
    EXPECT_TRUE(siteManager->needFocus);

    ordinary->Release();
    focused->Release();
}

// A layout site group: a site user (or supplier) with the values that name its group.
class NamedGroup final : public IUnknown {
public:
    // The face is the one interface, besides IUnknown and the values, that the object admits to;
    // it decides whether the player sees a site user or a supplier.
    NamedGroup(IUnknown* platform, const GUID& face) : m_face(face)
    {
        CreateValuesCCF(m_pValues, platform);
        SetCStringPropertyCCF(m_pValues, "name", "pane", platform, false);
    }
    virtual ~NamedGroup() { m_pValues->Release(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The inner values object answers for its own interface, so the reference is counted there
        // and not on the group.
        if (IsEqualGUID(iid, IID_IQZValues))
            return m_pValues->QueryInterface(iid, out);
        // The face is answered with the plain IUnknown pointer, which has none of that interface's
        // methods. This serves a player that asks whether the interface is there, not one that
        // calls through it.
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, m_face)) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return QZR_OK;
        }
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    QZ_REFCOUNT_IMPL

private:
    GUID m_face;
    IQZValues* m_pValues = nullptr;
};

TEST_F(TracksTest, ALayoutSiteGroupAsksForItsSitesByNameAndIsHookedByIt)
{
    struct Case {
        const char* name;
        GUID face;
        const char* hookup;
    };
    const Case cases[] = {
        {"a site user", IID_IQZSiteUser, "sites.HookupSingleSiteByLSGName"},
        {"a site user supplier", IID_IQZSiteUserSupplier, "sites.HookupByLSGName"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* group = new NamedGroup(platform, c.face);
        group->AddRef();
        supplier->log.clear();
        siteLog.clear();
        // The previous case left this true; without the reset the supplier would not be asked in
        // the second case.
        siteManager->siteAvailable = false;
        EXPECT_EQ(player->AddLayoutSiteGroup(group), QZR_OK);
        ASSERT_FALSE(supplier->log.empty());
        // A test for the beginning of the entry: rfind from position 0 matches only there. The
        // number after the word is left open.
        EXPECT_EQ(supplier->log.back().rfind("Needed", 0), 0u) << "the supplier is asked for the group's sites";
        ASSERT_FALSE(siteLog.empty());
        EXPECT_EQ(siteLog.back(), c.hookup);
        // With the group's site there already, it is only hooked.
        supplier->log.clear();
        siteManager->siteAvailable = true;
        EXPECT_EQ(player->AddLayoutSiteGroup(group), QZR_OK);
        EXPECT_TRUE(supplier->log.empty());
        EXPECT_EQ(siteLog.back(), c.hookup);
        EXPECT_EQ(player->RemoveLayoutSiteGroup(group), QZR_OK);
        EXPECT_EQ(siteLog.back(), "sites.RemoveSitesByLSGName");
        // The open layout change is finished and the sites are given back, so that the next case
        // starts with neither.
        player->SendDoneChangeLayout();
        player->CleanupLayout();
        group->Release();
    }
}

TEST_F(TracksTest, ALayoutSiteGroupWithoutSiteUsersOnlyMarksItsPresence)
{
    // With no answers set, the object is neither a site user nor a supplier, so adding and
    // removing it must reach neither the site manager nor the supplier.
    auto* group = new IdentityObject;
    group->AddRef();
    EXPECT_EQ(player->AddLayoutSiteGroup(group), QZR_OK);
    EXPECT_TRUE(siteLog.empty());
    EXPECT_TRUE(supplier->log.empty());
    EXPECT_EQ(player->RemoveLayoutSiteGroup(group), QZR_OK);
    EXPECT_TRUE(siteLog.empty());
    group->Release();
}

} // namespace
