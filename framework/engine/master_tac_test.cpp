// The title/author/copyright master: precedence of presentation, group, track and source,
// the player's six entries, and the source watches that end when the level rises.
#include "framework/engine/master_tac.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/engine/advanced_group_manager.h"
#include "framework/engine/broker_test_sinks.h"
#include "tests/support/engine/fake_group_host.h"
#include "tests/support/engine/fake_media_platform.h"

namespace {

using broker_test::Str;
using Texts = std::vector<std::pair<std::string, std::string>>;

// Exactly the texts a complete set needs; "Description" is left out on purpose so that
// completeness is tested without it.
const Texts kAllFive = {{"Title", "T"}, {"Author", "A"}, {"Copyright", "C"}, {"Abstract", "Ab"}, {"Keywords", "K"}};

// Runs the master against a real group manager and registry, with fakes for the platform and host.
// Results are read back from the registry entries, not from the object's members.
class MasterTACTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = engine_test::FakeMediaPlatform::Make();
        registry = platform->Registry();
        registry->AddComp("Engine");
        playerId = registry->AddComp("Engine.Player0");
        host = engine_test::FakeGroupHost::Make();
        manager = new QZAdvancedGroupManager(host, host);
        // The fixture's own reference, as for tac below. TearDown expects the matching Release to
        // return 0, which exposes a reference left behind elsewhere.
        manager->AddRef();
        tac = new QZMasterTAC(platform, manager);
        tac->AddRef();
        tac->SetRegistry(registry, playerId);
    }
    void TearDown() override
    {
        // Null when a test has already released the object to look at what its destructor did.
        if (tac) {
            // Close drops the watch and the manager reference. The manager's own count can reach 0
            // below only after that reference is gone.
            tac->Close();
            EXPECT_EQ(tac->Release(), 0u);
        }
        manager->Close();
        EXPECT_EQ(manager->Release(), 0u);
        EXPECT_EQ(host->Release(), 0u);
        platform->Close();
        platform->Release();
    }

    // A group in the manager with the properties and tracks given (each a set of texts).
    void AddGroup(const Texts* properties, const std::vector<Texts>& tracks)
    {
        IQZGroup* group = nullptr;
        ASSERT_EQ(manager->CreateGroup(group), QZR_OK);
        // A null pointer makes a group without a property set, which CheckGroupForTACInfo treats
        // differently from a group whose set is empty.
        if (properties) {
            IQZValues* values = broker_test::Texts(platform, *properties);
            group->SetGroupProperties(values);
            values->Release();
        }
        for (const Texts& track : tracks) {
            IQZValues* values = broker_test::Texts(platform, track);
            group->AddTrack(values);
            values->Release();
        }
        // Groups are numbered in the order they are added, and the tests use those numbers as
        // group indexes.
        ASSERT_EQ(manager->AddGroup(group), QZR_OK);
        group->Release();
    }
    void SetPresentation(const Texts& texts)
    {
        IQZValues* values = broker_test::Texts(platform, texts);
        manager->SetPresentationProperties(values);
        values->Release();
    }
    // A source's registry key with the texts; its id.
    uint32_t AddSource(const std::string& key, const Texts& texts)
    {
        // The texts become child keys such as "Src0.Title", the form in which
        // CheckSourceForTACInfo looks for them.
        const uint32_t id = registry->AddComp(key.c_str());
        for (const auto& [name, text] : texts) {
            IQZBuffer* value = broker_test::Text(platform, text);
            registry->AddStr((key + "." + name).c_str(), value);
            value->Release();
        }
        return id;
    }
    void SetSourceText(const std::string& key, const std::string& text)
    {
        // The change goes through the registry, so a watched key reaches ModifiedProp in the usual
        // way. The tests compare straight after the call.
        IQZBuffer* value = broker_test::Text(platform, text);
        registry->SetStrByName(key.c_str(), value);
        value->Release();
    }
    // The player's six entries, "Title|Author|Copyright|Abstract|Keywords|Description".
    std::string Published()
    {
        std::string entries;
        for (uint32_t i = 0; i < QZMasterTAC::kTextCount; ++i) {
            IQZBuffer* text = nullptr;
            registry->GetStrById(tac->GetEntryId(i), text);
            // An entry with no text at all shows as "<unset>" and an empty text as nothing between
            // the bars. "S|||||" is thus a title followed by five empty texts.
            entries += (i ? "|" : "") + (text ? Str(text) : std::string("<unset>"));
            QZReleaseAndNull(text);
        }
        return entries;
    }
    // Reads the track's own properties, not what the player publishes. The group, the track and
    // the text must exist, since the results of the lookups are not checked.
    std::string TrackText(uint16_t unGroup, uint16_t unTrack, const char* name)
    {
        IQZGroup* group = nullptr;
        manager->GetGroup(unGroup, group);
        IQZValues* track = nullptr;
        group->GetTrack(unTrack, track);
        IQZBuffer* text = nullptr;
        track->GetPropertyCString(name, text);
        const std::string result = Str(text);
        QZReleaseAndNull(text);
        track->Release();
        group->Release();
        return result;
    }

    engine_test::FakeMediaPlatform* platform = nullptr;
    QZClientRegistry* registry = nullptr;
    uint32_t playerId = 0;
    engine_test::FakeGroupHost* host = nullptr;
    QZAdvancedGroupManager* manager = nullptr;
    QZMasterTAC* tac = nullptr;
};

TEST_F(MasterTACTest, ThePlayersSixEntriesExistEmptyUnderItsKey)
{
    for (uint32_t i = 0; i < QZMasterTAC::kTextCount; ++i) {
        SCOPED_TRACE(QZMasterTAC::kTextNames[i]);
        const uint32_t id = registry->GetId((std::string("Engine.Player0.") + QZMasterTAC::kTextNames[i]).c_str());
        EXPECT_NE(id, 0u);
        EXPECT_EQ(id, tac->GetEntryId(i));
    }
    // SetRegistry creates the entries with a null value, so they are unset, not empty, before the
    // first publication.
    EXPECT_EQ(Published(), "<unset>|<unset>|<unset>|<unset>|<unset>|<unset>");
    EXPECT_EQ(tac->GetLevel(), TAC_NONE);
    void* found = nullptr;
    for (const GUID* iid : {&IID_IQZPropWatchResponse, &IID_IUnknown}) {
        ASSERT_EQ(tac->QueryInterface(*iid, &found), QZR_OK);
        // Each successful query added a reference, and TearDown's count would not reach 0 without
        // this.
        tac->Release();
    }
    EXPECT_EQ(tac->AddedProp(1, PROP_TYPE_UNKNOWN, 0), QZR_NOTIMPL);
}

TEST_F(MasterTACTest, PresentationTextsWinAndTheDescriptionMayBeMissing)
{
    SetPresentation(kAllFive);
    AddGroup(nullptr, {{{"Title", "track title"}}});
    EXPECT_TRUE(tac->CheckGroupForTACInfo(0));
    EXPECT_EQ(tac->GetLevel(), TAC_PRESENTATION);
    // The track's title is not used, and the bar at the end shows the missing description as an
    // empty entry.
    EXPECT_EQ(Published(), "T|A|C|Ab|K|");
    // Above level 1 a track start changes nothing.
    EXPECT_TRUE(tac->CheckTrackAndSourceOnTrackStarted(0, 0, 0));
    EXPECT_EQ(Published(), "T|A|C|Ab|K|");
}

TEST_F(MasterTACTest, AGroupCompletesThePresentationsTexts)
{
    // Five texts, but "Keywords" is not among them and "Description" does not count, so the
    // presentation alone is incomplete.
    SetPresentation({{"Title", "T"}, {"Author", "A"}, {"Copyright", "C"}, {"Abstract", "Ab"}, {"Description", "D"}});
    const Texts keywords = {{"Keywords", "group K"}, {"Title", "group T"}};
    AddGroup(&keywords, {});
    EXPECT_TRUE(tac->CheckGroupForTACInfo(0));
    EXPECT_EQ(tac->GetLevel(), TAC_GROUP);
    // The group supplies only the missing keywords. "T" and "D" stay from the presentation because
    // held texts are not replaced.
    EXPECT_EQ(Published(), "T|A|C|Ab|group K|D");
}

TEST_F(MasterTACTest, TracksFillInAGroupsTextsWhichKeepsThem)
{
    const Texts partial = {{"Title", "G"}};
    AddGroup(&partial, {{{"Author", "A1"}}, {{"Author", "A2"}, {"Copyright", "C"}, {"Abstract", "Ab"}, {"Keywords", "K"}}});
    EXPECT_TRUE(tac->CheckGroupForTACInfo(0));
    // The title is the group's, the author comes from track 0 and not track 1's "A2", and track 1
    // fills the remaining three.
    EXPECT_EQ(Published(), "G|A1|C|Ab|K|");
    IQZGroup* group = nullptr;
    manager->GetGroup(0, group);
    IQZValues* properties = group->GetGroupProperties();
    IQZBuffer* author = nullptr;
    // The group had only a title when it was added, so the author was written into its properties
    // by the check.
    properties->GetPropertyCString("Author", author);
    EXPECT_EQ(Str(author), "A1");
    QZReleaseAndNull(author);
    properties->Release();
    group->Release();

    // A group with properties publishes what it and its tracks have, complete or not.
    tac->ResetTAC(true, true);
    const Texts titleOnly = {{"Title", "Only"}};
    AddGroup(&titleOnly, {{{"Author", "TA"}}});
    EXPECT_TRUE(tac->CheckGroupForTACInfo(1));
    EXPECT_EQ(tac->GetLevel(), TAC_GROUP);
    EXPECT_EQ(Published(), "Only|TA||||");

    // A group without properties does not look at its tracks.
    tac->ResetTAC(true, true);
    AddGroup(nullptr, {kAllFive});
    // The track has all five texts, but they are not read when the group has no property set.
    EXPECT_FALSE(tac->CheckGroupForTACInfo(2));
    EXPECT_EQ(Published(), "|||||");
    // Groups 0 to 2 exist, so the index is unknown and the result is false.
    EXPECT_FALSE(tac->CheckGroupForTACInfo(7));
}

TEST_F(MasterTACTest, ASourceTitleGivesWayToATrackButKeepsItsTitle)
{
    // Track 0 has an empty property set that the source's text can go into; track 1 is complete by
    // itself.
    AddGroup(nullptr, {{}, kAllFive});
    const uint32_t source = AddSource("Src0", {{"Title", "S"}});
    EXPECT_TRUE(tac->CheckTrackAndSourceOnTrackStarted(0, 0, source));
    EXPECT_EQ(tac->GetLevel(), TAC_SOURCE);
    EXPECT_EQ(Published(), "S|||||");
    // The source's text went into its track's properties.
    EXPECT_EQ(TrackText(0, 0, "Title"), "S");
    // While the source's texts are published, a change of its title follows.
    SetSourceText("Src0.Title", "S1");
    EXPECT_EQ(Published(), "S1|||||");

    EXPECT_TRUE(tac->CheckTrackAndSourceOnTrackStarted(0, 1, 0));
    EXPECT_EQ(tac->GetLevel(), TAC_TRACK);
    // The title is "S" and not "S1": the change reached the player's entry but not the master set,
    // which is what the track level publishes.
    EXPECT_EQ(Published(), "S|A|C|Ab|K|");
    // The source's watches ended with the rise.
    SetSourceText("Src0.Title", "S2");
    EXPECT_EQ(Published(), "S|A|C|Ab|K|");
}

TEST_F(MasterTACTest, ASourceTitleChangedAfterARiseToTheGroupLevelIsNotPublished)
{
    // The test keeps its own reference so that it can fill this same set after the group has been
    // added.
    IQZValues* groupTexts = broker_test::Texts(platform, {});
    IQZGroup* group = nullptr;
    ASSERT_EQ(manager->CreateGroup(group), QZR_OK);
    group->SetGroupProperties(groupTexts);
    for (int i = 0; i < 2; ++i) {
        IQZValues* track = broker_test::Texts(platform, {});
        group->AddTrack(track);
        track->Release();
    }
    manager->AddGroup(group);
    group->Release();

    const uint32_t source = AddSource("Src0", {{"Title", "S"}, {"Author", "SA"}});
    EXPECT_TRUE(tac->CheckTrackAndSourceOnTrackStarted(0, 0, source));
    EXPECT_EQ(Published(), "S|SA||||");
    // The group's texts arrive; the next track start publishes them at the group level.
    for (const auto& [name, text] : kAllFive)
        SetCStringPropertyCCF(groupTexts, name.c_str(), ("group " + text).c_str(), platform);
    groupTexts->Release();
    EXPECT_TRUE(tac->CheckTrackAndSourceOnTrackStarted(0, 1, 0));
    EXPECT_EQ(tac->GetLevel(), TAC_GROUP);
    // Title and author are still the source's, collected first; the group closes the gap with the
    // other three and sets the level.
    EXPECT_EQ(Published(), "S|SA|group C|group Ab|group K|");

    SetSourceText("Src0.Title", "late");
    SetSourceText("Src0.Author", "late");
    EXPECT_EQ(Published(), "S|SA|group C|group Ab|group K|");
    // Called directly because the watches have ended and the registry no longer reports the
    // change. This tests the level check inside ModifiedProp itself.
    EXPECT_EQ(tac->ModifiedProp(registry->GetId("Src0.Title"), PROP_TYPE_UNKNOWN, 0), QZR_OK);
    EXPECT_EQ(Published(), "S|SA|group C|group Ab|group K|");
}

TEST_F(MasterTACTest, SourcesWithoutTextsOrKeysAndDeletedTexts)
{
    AddGroup(nullptr, {{}, {}});
    // No registry key for the id: nothing is found and nothing published.
    EXPECT_FALSE(tac->CheckTrackAndSourceOnTrackStarted(0, 0, 999999));
    EXPECT_EQ(tac->GetLevel(), TAC_NONE);

    const uint32_t bare = AddSource("Src1", {});
    EXPECT_FALSE(tac->CheckTrackAndSourceOnTrackStarted(0, 0, bare));
    // Unlike an unknown id, a key without texts still raises the level and writes the entries,
    // here all empty.
    EXPECT_EQ(tac->GetLevel(), TAC_SOURCE);
    EXPECT_EQ(Published(), "|||||");

    const uint32_t source = AddSource("Src2", {{"Title", "S"}});
    // The second source publishes although the level is already TAC_SOURCE, because SetTAC accepts
    // an equal level.
    EXPECT_TRUE(tac->CheckTrackAndSourceOnTrackStarted(0, 1, source));
    // A deleted source text is forgotten; later ones of that name are not watched.
    EXPECT_NE(registry->DeleteByName("Src2.Title"), 0u);
    IQZBuffer* again = broker_test::Text(platform, "new");
    registry->AddStr("Src2.Title", again);
    again->Release();
    SetSourceText("Src2.Title", "newer");
    // The deletion emptied the slot for the old id, and the key added again gets no watch. Neither
    // "new" nor "newer" reaches the entry, which keeps the last published "S".
    EXPECT_EQ(Published(), "S|||||");
}

TEST_F(MasterTACTest, ResetEmptiesTheEntriesAndDestructionDeletesThem)
{
    SetPresentation(kAllFive);
    EXPECT_TRUE(tac->CheckGroupForTACInfo(0));
    tac->ResetTAC(true, true);
    EXPECT_EQ(tac->GetLevel(), TAC_NONE);
    EXPECT_EQ(Published(), "|||||");
    // A lower level than the current one publishes nothing.
    EXPECT_TRUE(tac->CheckGroupForTACInfo(0));
    // A null set would empty all six entries if it were accepted. TAC_TRACK is below
    // TAC_PRESENTATION, so the call returns before writing.
    tac->SetTAC(nullptr, TAC_TRACK);
    EXPECT_EQ(Published(), "T|A|C|Ab|K|");

    tac->Close();
    EXPECT_EQ(tac->GetGroupManager(), nullptr);
    EXPECT_EQ(tac->Release(), 0u);
    // Tells TearDown that the object is already gone.
    tac = nullptr;
    EXPECT_EQ(registry->GetId("Engine.Player0.Title"), 0u);
    // The destructor deletes the six text entries but leaves the player's own key, which the
    // fixture created.
    EXPECT_NE(registry->GetId("Engine.Player0"), 0u);
}

} // namespace
