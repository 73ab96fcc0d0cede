// The session's life, preferences and pushdown, and its play loop on stand-in players,
// streams and device, driven by the scheduler on hand-set clocks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "tests/support/audio/audio_session_rig.h"

namespace {

using audio_test::AudioSessionRig;
using audio_test::FakeAudioDevice;
using audio_test::RecordingAudioPlayer;
using audio_test::ScriptedMixStream;

// The index counts single samples, not frames or bytes, and must stay below half the block's byte
// count. The copy through memcpy avoids reading an int16_t at an address that may not be aligned
// for it.
int16_t SampleAt(const FakeAudioDevice::Written& w, size_t i)
{
    int16_t v;
    std::memcpy(&v, w.data.data() + 2 * i, 2);
    return v;
}

// Both channels are compared, since the loop runs over samples. An empty block passes, so callers
// first make sure that something was written.
bool AllSamples(const FakeAudioDevice::Written& w, int16_t value)
{
    for (size_t i = 0; i < w.bytes / 2; ++i) {
        if (SampleAt(w, i) != value)
            return false;
    }
    return true;
}

TEST(AudioSessionTest, InitNeedsAContextAndAScheduler)
{
    CQZAudioSession* session = new CQZAudioSession;
    session->AddRef();
    EXPECT_EQ(session->Init(nullptr), QZR_INVALID_PARAMETER);
    // The context lives on the stack. The extra reference keeps its count from reaching zero
    // through the session's own paired AddRef and Release calls.
    FakePlatformContext noScheduler;
    noScheduler.AddRef();
    EXPECT_EQ(session->Init(&noScheduler), QZR_INVALID_PARAMETER);
    session->Release();
}

TEST(AudioSessionTest, PushdownPreferencesAreOrdered)
{
    AudioSessionRig rig;
    rig.context.Prefs().SetText("MinimumAudioPushdown", "300");
    rig.context.Prefs().SetText("MinimumAudioStartupPushdown", "150");
    rig.context.Prefs().SetText("TargetAudioPushdown", "200");
    ASSERT_EQ(rig.Init(), QZR_OK);
    uint32_t target = 0;
    // The minimum of 300 outranks the smaller target of 200, and it also lifts the startup value
    // of 150: 300 ms in blocks of 50 ms makes the 6 start blocks below.
    rig.session->GetAudioPushdown(target);
    EXPECT_EQ(target, 300u);
    rig.session->SetGranularity(50);
    EXPECT_EQ(rig.session->GetPushdownBlocks().atStart, 6u);  // the startup pushdown became 300
    // A target set by call is not held to the 300 of the preference, but it has a floor of its
    // own: 50 comes back as 100.
    rig.session->SetAudioPushdown(50);
    rig.session->GetAudioPushdown(target);
    EXPECT_EQ(target, 100u);
}

TEST(AudioSessionTest, BlockCountsAtFiftyMilliseconds)
{
    for (bool restore : {false, true}) {
        AudioSessionRig rig;
        if (restore)
            rig.context.Prefs().SetText("RestoreMinimumPushdown", "1");
        ASSERT_EQ(rig.Init(), QZR_OK);
        EXPECT_EQ(rig.session->SetGranularity(50), 50u);
        // In blocks of 50 ms, 20 blocks stand for 1000 ms, 3 for 150 ms and 2 for 100 ms. With the
        // restore preference the start and the minimum both rise to the full 20.
        const auto blocks = rig.session->GetPushdownBlocks();
        EXPECT_EQ(blocks.toGrowTo, 20u);
        EXPECT_EQ(blocks.atStart, restore ? 20u : 3u);
        EXPECT_EQ(blocks.atMinimum, restore ? 20u : 2u);
    }
}

TEST(AudioSessionTest, VolumeComesFromThePreferencesAndGoesBackOnClose)
{
    struct Case {
        const char* volume;
        const char* directSound;
        uint16_t expected;
    };
    // A stored volume wins over both defaults. Without one the session starts at 100, or at 50
    // when UseDirectSound is "0".
    for (const Case& c : {Case{nullptr, nullptr, 100}, Case{nullptr, "0", 50}, Case{"70", "0", 70}}) {
        AudioSessionRig rig;
        if (c.volume)
            rig.context.Prefs().SetText("Volume", c.volume);
        if (c.directSound)
            rig.context.Prefs().SetText("UseDirectSound", c.directSound);
        ASSERT_EQ(rig.Init(), QZR_OK);
        EXPECT_EQ(rig.session->GetSessionVolume(), c.expected);
        rig.session->Close();
        const std::string written = rig.context.Prefs().m_values["Volume"];
        // Compared as C strings, so anything stored behind a terminating zero does not count.
        EXPECT_STREQ(written.c_str(), std::to_string(c.expected).c_str());
    }
}

TEST(AudioSessionTest, ADeviceOpenedAtInitIsTriedTwiceAndGivesTheVolume)
{
    AudioSessionRig rig;
    // With this preference at "0" the device is opened within Init, so the factory below must be
    // set before that call. Its first answer is null, which counts as a failed attempt and leads
    // to one more.
    rig.context.Prefs().SetText("OpenAudioDeviceOnPlayback", "0");
    int attempts = 0;
    FakeAudioDevice* made = nullptr;
    CQZAudioDevice::SetFactory([&]() -> CQZAudioDevice* {
        if (++attempts == 1)
            return nullptr;
        made = new FakeAudioDevice;
        made->volume = 35;
        return made;
    });
    ASSERT_EQ(rig.Init(), QZR_OK);
    EXPECT_EQ(attempts, 2);
    ASSERT_NE(made, nullptr);
    // The volume of 35 comes from the opened device and replaces the default of 100.
    EXPECT_EQ(rig.session->GetSessionVolume(), 35u);
}

TEST(AudioSessionTest, PlayersAreMadeThroughTheFactoryAndAFailedOneIsDropped)
{
    AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    rig.playerInitResult = QZR_OUTOFMEMORY;
    // A pointer that is not null, and is not to be followed, shows that a failed creation clears
    // the caller's variable and does not just leave it alone.
    CQZAudioPlayer* player = reinterpret_cast<CQZAudioPlayer*>(1);
    EXPECT_EQ(rig.session->CreateAudioPlayer(player), QZR_OUTOFMEMORY);
    EXPECT_EQ(player, nullptr);
    rig.playerInitResult = QZR_OK;
    RecordingAudioPlayer* made = rig.AddPlayer();
    ASSERT_NE(made, nullptr);
    // Closing makes the session give up the player, so the test needs its own reference to read
    // the closed flag afterwards.
    made->AddRef();
    EXPECT_EQ(rig.session->CloseAudioPlayer(made), QZR_OK);
    EXPECT_TRUE(made->closed);
    made->Release();
}

TEST(AudioSessionTest, StartWritesTheStartBlocksThenChecksEvery30Milliseconds)
{
    AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    rig.AddPlayer();
    ASSERT_EQ(rig.Start(), QZR_OK);
    ASSERT_NE(rig.device, nullptr);
    // 9600 bytes are 50 ms at 48000 stereo 16-bit. The times below show that a block is stamped
    // with its end: the first one carries 50, not 0. Resume is the last device call because the
    // start blocks have to be queued before the device runs.
    EXPECT_EQ(rig.session->GetBytesPerBlock(), 9600u);
    EXPECT_EQ(rig.device->writes.size(), 3u);
    EXPECT_EQ(rig.device->calls.back(), "Resume");
    EXPECT_TRUE(rig.session->HasPendingCallback());
    EXPECT_EQ(rig.device->GetDeviceGranularity(), 50u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(rig.device->writes[i].time, 50u * (i + 1));

    // 25 ms is short of the 30 ms interval, so nothing is checked yet. The 5 ms pumped later
    // complete it, and the device clock has to be moved before then for the check to find the
    // queue empty.
    rig.context.Pump(25);
    EXPECT_EQ(rig.device->writes.size(), 3u);
    rig.device->timeMs = 150;  // everything written has played: 0 blocks remain
    rig.context.Pump(5);
    EXPECT_EQ(rig.device->writes.size(), 6u);  // 3 a granule toward the 20 to grow to
}

TEST(AudioSessionTest, OneBlockPerGranuleWhenThePreferenceSaysNone)
{
    AudioSessionRig rig;
    // A value of 0 does not stop the writing but comes down to one block per granule. The start
    // blocks are not bound by this limit: three are still written by Start.
    rig.context.Prefs().SetText("MaxBlocksToPlayPerGranule", "0");
    ASSERT_EQ(rig.Init(), QZR_OK);
    rig.AddPlayer();
    ASSERT_EQ(rig.Start(), QZR_OK);
    EXPECT_EQ(rig.device->writes.size(), 3u);
    rig.device->timeMs = 150;
    rig.context.Pump(30);
    EXPECT_EQ(rig.device->writes.size(), 4u);
}

TEST(AudioSessionTest, StreamResultsDecideTheBlock)
{
    struct Case {
        const char* name;
        std::deque<QZRESULT> a;
        std::deque<QZRESULT> b;
        // The result is that of PlayAudio, which stays QZR_OK for a stream that blocks or fails;
        // just running out of memory is passed on. The writes are counted beyond the start blocks,
        // and the value is looked at when there is a write.
        QZRESULT result;
        size_t writes;
        int16_t value;
        int rollBacksA;
        int rollBacksB;
    };
    // Stream A carries 1000 and stream B 2000, so the value tells who was mixed. A stream without
    // data is marked, and its timestamp is rolled back if a later stream blocks and the block is
    // dropped. When no stream has data, a block of zeros is still written.
    const std::vector<Case> cases = {
        {"no data from one", {QZR_NO_DATA}, {QZR_OK}, QZR_OK, 1, 2000, 0, 0},
        {"would block after no data rolls back the marked", {QZR_NO_DATA}, {QZR_WOULD_BLOCK}, QZR_OK, 0, 0, 1, 0},
        {"would block alone", {QZR_OK}, {QZR_WOULD_BLOCK}, QZR_OK, 0, 0, 0, 0},
        {"fail abandons the block", {QZR_FAIL}, {}, QZR_OK, 0, 0, 0, 0},
        {"out of memory ends the call", {QZR_OUTOFMEMORY}, {}, QZR_OUTOFMEMORY, 0, 0, 0, 0},
        {"nothing at all is silence", {QZR_NO_DATA}, {QZR_NO_DATA}, QZR_OK, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        AudioSessionRig rig;
        ASSERT_EQ(rig.Init(), QZR_OK);
        rig.AddPlayer({1000, 2000});
        ASSERT_EQ(rig.Start(), QZR_OK);
        const size_t before = rig.device->writes.size();
        // The results are set after Start, so the start blocks are mixed normally and the scripted
        // results meet the single block asked for below.
        rig.streams[0]->results = c.a;
        rig.streams[1]->results = c.b;
        EXPECT_EQ(rig.session->PlayAudio(1), c.result) << c.name;
        ASSERT_EQ(rig.device->writes.size() - before, c.writes) << c.name;
        if (c.writes) {
            EXPECT_TRUE(AllSamples(rig.device->writes.back(), c.value)) << c.name;
        }
        EXPECT_EQ(rig.streams[0]->rollBacks, c.rollBacksA) << c.name;
        EXPECT_EQ(rig.streams[1]->rollBacks, c.rollBacksB) << c.name;
    }
}

TEST(AudioSessionTest, PlayersAreScaledAndSummed)
{
    struct PlayerSpec {
        int16_t value;
        uint16_t volume;
        bool muted;
    };
    struct Case {
        const char* name;
        std::vector<PlayerSpec> players;
        int16_t expected;
    };
    // Volume is a percentage: 1000 at 50 gives 500. Sums are clamped to the 16-bit range, so 30000
    // + 30000 gives 32767 and does not wrap round to a negative sample.
    const std::vector<Case> cases = {
        {"one player goes straight into the block", {{1000, 100, false}}, 1000},
        {"a player at half volume", {{1000, 50, false}}, 500},
        {"a muted player is silent", {{1000, 100, true}}, 0},
        {"two players saturate", {{30000, 100, false}, {30000, 100, false}}, 32767},
        {"a muted one adds nothing", {{30000, 100, true}, {1000, 100, false}}, 1000},
    };
    for (const Case& c : cases) {
        AudioSessionRig rig;
        ASSERT_EQ(rig.Init(), QZR_OK);
        for (const PlayerSpec& p : c.players) {
            RecordingAudioPlayer* player = rig.AddPlayer({p.value});
            player->volume = p.volume;
            player->muted = p.muted;
        }
        ASSERT_EQ(rig.Start(), QZR_OK);
        // Without this check the loop below would pass on an empty list.
        ASSERT_FALSE(rig.device->writes.empty()) << c.name;
        for (const auto& w : rig.device->writes)
            EXPECT_TRUE(AllSamples(w, c.expected)) << c.name;
    }
}

TEST(AudioSessionTest, ABlockTheDeviceStillHoldsIsNotReused)
{
    for (bool hold : {false, true}) {
        AudioSessionRig rig;
        rig.configureDevice = [hold](FakeAudioDevice& d) { d.holdBuffers = hold; };
        ASSERT_EQ(rig.Init(), QZR_OK);
        // The default player's 1000 and this one's 2000 give 3000. If a reused block kept its old
        // samples during mixing, the second write would come to 6000.
        rig.AddPlayer();
        rig.AddPlayer({2000});
        ASSERT_EQ(rig.Start(), QZR_OK);
        const auto& w = rig.device->writes;
        ASSERT_EQ(w.size(), 3u);
        // A block the device has let go is used again for the next write; one it still holds must
        // be left alone, or sound waiting to be played would be overwritten.
        EXPECT_EQ(w[0].identity == w[1].identity, !hold);
        EXPECT_EQ(w[1].identity == w[2].identity, !hold);
        for (const auto& block : w)
            EXPECT_TRUE(AllSamples(block, 3000));
    }
}

TEST(AudioSessionTest, ARefusedBlockIsWrittenFirstNextTimeAndCountedOnce)
{
    AudioSessionRig rig;
    rig.configureDevice = [](FakeAudioDevice& d) { d.wouldBlockCount = 1; };
    ASSERT_EQ(rig.Init(), QZR_OK);
    rig.AddPlayer();
    ASSERT_EQ(rig.Start(), QZR_OK);
    // Start stops at the first refusal instead of going on to its three blocks. The mixed block is
    // kept as pending, and it is not counted as written until the device takes it.
    EXPECT_TRUE(rig.device->writes.empty());
    EXPECT_EQ(rig.session->GetPendingCount(), 1u);
    EXPECT_EQ(rig.session->GetBlocksWritten(), 0u);
    // The pending block comes on top of the two asked for: 1 + 2 = 3 writes. It keeps its time of
    // 50, so the data mixed before is neither lost nor mixed again.
    EXPECT_EQ(rig.session->PlayAudio(2), QZR_OK);
    ASSERT_EQ(rig.device->writes.size(), 3u);
    EXPECT_EQ(rig.device->writes[0].time, 50u);  // the refused block, first
    EXPECT_EQ(rig.device->writes[1].time, 100u);
    EXPECT_EQ(rig.session->GetPendingCount(), 0u);
    EXPECT_EQ(rig.session->GetBlocksWritten(), 3u);
}

TEST(AudioSessionTest, WithoutSoundTheClockRunsOnTheTickCounter)
{
    AudioSessionRig rig;
    rig.configureDevice = [](FakeAudioDevice& d) { d.openFailures = 100; };
    ASSERT_EQ(rig.Init(), QZR_OK);
    RecordingAudioPlayer* player = rig.AddPlayer();
    ASSERT_EQ(rig.Start(), QZR_OK);
    EXPECT_TRUE(rig.session->IsWritingDisabled());
    EXPECT_TRUE(rig.session->IsTimerMode());
    ASSERT_FALSE(player->timeSyncs.empty());
    EXPECT_EQ(player->timeSyncs.back(), 0u);
    for (int i = 0; i < 6; ++i)
        rig.context.Pump(50);
    // Six pumps of 50 ms make 300 ms, which no time sync may exceed. The lower bound leaves room
    // for the last one having been sent some time before the end of the pumping.
    EXPECT_GE(player->timeSyncs.back(), 200u);
    EXPECT_LE(player->timeSyncs.back(), 300u);
    for (size_t i = 1; i < player->timeSyncs.size(); ++i)
        EXPECT_GE(player->timeSyncs[i], player->timeSyncs[i - 1]);
}

// Calls back into the session from inside its mixing, as streams and players may.
class ReentrantMixStream final : public CQZAudioStream {
public:
    explicit ReentrantMixStream(CQZAudioSession* pSession) : session(pSession) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {{&IID_IUnknown, static_cast<IUnknown*>(this)}};
        return QIFind(entries, iid, out);
    }
    // The count starts at 0, so a new stream has no owner until someone takes a reference. The
    // tests hold bare pointers and may use them just as long as a reference is held elsewhere.
    uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
    uint32_t Release() override
    {
        // The new count is kept in a local, as the member must not be read again after the delete.
        const int32_t left = --refs;
        if (left == 0)
            delete this;
        return static_cast<uint32_t>(left);
    }
    IQZValues* GetStreamInfo() override { return nullptr; }
    QZRESULT Write(QZAudioData*) override { return QZR_OK; }
    // The hook runs last, so it can clear the resume flag after the request was made and limit it
    // to one mix. No data is ever delivered, which leaves the blocks silent unless another stream
    // adds sound.
    QZRESULT MixIntoBuffer(uint8_t*, uint32_t, uint32_t&, bool&, bool&) override
    {
        ++mixes;
        if (reenter)
            nestedResult = session->PlayAudio(5);
        if (resume)
            session->ActualResume();
        if (onMix)
            onMix();
        return QZR_NO_DATA;
    }
    void RollBackTimestamp() override {}
    EPlayerState GetStreamState() override { return E_PLAYER_PLAYING; }
    void SetNoDataMark(bool) override {}
    bool GetNoDataMark() override { return false; }

    // A bare pointer without a reference: the session has to outlive the mixing.
    CQZAudioSession* session;
    bool reenter = false;
    bool resume = false;
    std::function<void()> onMix;
    int mixes = 0;
    // Starts as a failure, so QZR_OK proves that the nested call was really made and returned.
    QZRESULT nestedResult = QZR_FAIL;

private:
    std::atomic<int32_t> refs{0};
};

TEST(AudioSessionTest, ANestedPlayAudioReturnsAtOnceAndAResumeWaitsForTheEnd)
{
    AudioSessionRig rig;
    ASSERT_EQ(rig.Init(), QZR_OK);
    RecordingAudioPlayer* player = rig.AddPlayer({});
    auto* stream = new ReentrantMixStream(rig.session);
    player->AddStream(stream);
    ASSERT_EQ(rig.Start(), QZR_OK);
    const size_t started = rig.device->writes.size();
    // Set after Start so that the nested call happens in one known mix. It asks for five blocks
    // and still returns QZR_OK at once, leaving the outer call to write its single block.
    stream->reenter = true;
    const int mixesBefore = stream->mixes;
    EXPECT_EQ(rig.session->PlayAudio(1), QZR_OK);
    EXPECT_EQ(stream->nestedResult, QZR_OK);
    EXPECT_EQ(stream->mixes, mixesBefore + 1);  // the nested call mixed nothing
    EXPECT_EQ(rig.device->writes.size(), started + 1);

    // A resume asked for inside the mix is carried out when the call ends.
    stream->reenter = false;
    // The rewind makes the next resume write its start blocks again. That is why a call asking for
    // one block ends with three writes. The list of calls is cleared so that the Resume found
    // later belongs to this call.
    rig.session->RewindSession(nullptr);
    rig.device->calls.clear();
    const size_t before = rig.device->writes.size();
    stream->resume = true;
    // Writing the start blocks mixes again, and without this reset every further mix would ask for
    // another resume.
    stream->onMix = [stream] { stream->resume = false; };
    EXPECT_EQ(rig.session->PlayAudio(1), QZR_OK);
    ASSERT_FALSE(rig.device->calls.empty());
    EXPECT_EQ(rig.device->calls.back(), "Resume");
    EXPECT_EQ(rig.device->writes.size(), before + 3);  // the start blocks, after the rewind
}

TEST(AudioSessionTest, AResumeAskedDuringACallThatRanOutOfMemoryIsNotTaken)
{
    AudioSessionRig rig;
    rig.configureDevice = [](FakeAudioDevice& d) { d.wouldBlockCount = 1; };
    ASSERT_EQ(rig.Init(), QZR_OK);
    rig.AddPlayer();
    ASSERT_EQ(rig.Start(), QZR_OK);
    ASSERT_EQ(rig.session->GetPendingCount(), 1u);
    // A second player needs the player buffer, which cannot be made; the refused block, written
    // first, asks for a resume meanwhile.
    rig.AddPlayer({2000});
    // Armed after Start, so that the buffers needed there are still made and the refusal meets the
    // player buffer.
    rig.context.Factory().m_ulBufferRefusals = 1;
    FakeAudioDevice* device = rig.device;
    device->onWrite = [&rig, device] {
        device->onWrite = nullptr;
        rig.session->ActualResume();
    };
    // Start may have left a Resume in the list, which would spoil the count below.
    device->calls.clear();
    EXPECT_EQ(rig.session->PlayAudio(1), QZR_OUTOFMEMORY);
    EXPECT_EQ(std::count(device->calls.begin(), device->calls.end(), "Resume"), 0);
    // The refusal was used up, so the error came from the buffer that could not be made.
    EXPECT_EQ(rig.context.Factory().m_ulBufferRefusals, 0u);
}

TEST(AudioSessionTest, TheFirstDeviceLessTimeSyncIsSentWithTheSessionLockReleased)
{
    // Thread A runs the first timer-mode PlayAudio (session lock, then the core mutex for the
    // time sync); thread B holds the core mutex and asks for the clock (session lock).
    AudioSessionRig rig;
    rig.configureDevice = [](FakeAudioDevice& d) { d.openFailures = 100; };
    ASSERT_EQ(rig.Init(), QZR_OK);
    RecordingAudioPlayer* player = rig.AddPlayer({});
    auto* stream = new ReentrantMixStream(rig.session);
    player->AddStream(stream);
    // SetUp and not Start: the first timer-mode PlayAudio has to be left for thread A.
    ASSERT_EQ(rig.SetUp(), QZR_OK);

    std::atomic<bool> coreHeld{false};
    std::atomic<bool> mixing{false};
    std::atomic<bool> stop{false};
    // Runs under the session lock on thread A and holds it there until B has the core mutex. Later
    // mixes pass straight through, as the flag stays set.
    stream->onMix = [&] {
        mixing = true;
        while (!coreHeld && !stop)
            std::this_thread::yield();
    };
    std::thread b([&] {
        rig.context.coreMutex->Lock();
        coreHeld = true;
        while (!mixing && !stop)
            std::this_thread::yield();
        // The returned time does not matter, just the wait for the session lock while the core
        // mutex is held. If A sent its time sync without giving up the session lock, each thread
        // would wait for the other, and the test would hang in join instead of failing an
        // expectation.
        rig.session->GetCurrentPlayBackTime();
        rig.context.coreMutex->Unlock();
    });
    std::thread a([&] { rig.session->Resume(player, false); });
    a.join();
    b.join();
    // The hook refers to local flags that are destroyed before the rig, so it is removed while
    // they still exist.
    stream->onMix = nullptr;
    EXPECT_TRUE(rig.session->IsTimerMode());
    EXPECT_FALSE(player->timeSyncs.empty());
}

} // namespace
