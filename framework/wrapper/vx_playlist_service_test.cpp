// The playlist service over items that open through a stand-in opener: a stand-in media handler that
// plays an item, or nothing at all (as the player utilities' reopen answers today).
#include "framework/wrapper/vx_playlist_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "framework/wrapper/vx_preference_storage.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/temporary_home.h"

namespace {

// It keeps the item it was given and reports it back. Tests set the item and the play state
// directly, to act as a player that changed by itself.
class StandInHandler : public NSObject, public VXMediaHandlerProtocol {
public:
    bool canOpen(const VXMetaURL&) const override { return true; }
    std::shared_ptr<NSObject> openWith(const VXMetaURLPtr& item, const std::shared_ptr<NSObject>&) override
    {
        open = item;
        // Works only when a shared_ptr owns the handler, as the fixture's does. One on the stack
        // may be compared by address but not opened with.
        return shared_from_this();
    }
    std::shared_ptr<NSObject> reopen() override { return shared_from_this(); }
    VXMetaURLPtr currentlyOpen() const override { return open; }
    std::shared_ptr<NSObject> openSender() const override { return nullptr; }
    void stopOpening() override {}
    void closeOpened() override { open.reset(); }
    int32_t playState() const override { return state; }

    VXMetaURLPtr open;
    // The state for which isPlayingImage shows the playing picture.
    int32_t state = 4;
};

// The opener logs each attempt and the observer each announcement, so tests check the order of
// events and not just the final state.
class PlaylistServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a service of its own, so loop, shuffle and the last-opened pair start
        // fresh.
        service = VXPlaylistService::init();
        for (const char* name : {"a.kd", "b.kd", "c.kd"})
            items.push_back(VXMetaURL::metaURLWithURL(NSURL::fileURLWithPath(std::string("/videos/") + name)));
        service->setOpener([this](const VXMetaURLPtr& item) -> std::shared_ptr<NSObject> {
            // Logged before the failing check, so attempts that open nothing are counted too.
            opened.push_back(Index(item));
            if (failing)
                return nullptr;
            // The handler must hold the item before it is returned, or it would not match the
            // recorded pair in isPlaylistControllingPlayer.
            handler->openWith(item, nullptr);
            return handler;
        });
        service->setFilesArrayObserver([this](const std::vector<size_t>& indexes) { announced.push_back(indexes); });
    }
    // The place in the fixture's items, not in the service's list, so the numbers stay the same
    // whatever the list holds.
    size_t Index(const VXMetaURLPtr& item) const
    {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == item)
                return i;
        return VXNotFound;
    }
    // Fills the list directly, past setFilesArray, so nothing is written to the user defaults.
    void UseItems(size_t count) { service->mutableFilesArray().assign(items.begin(), items.begin() + count); }

    // A member, so it is in place before SetUp calls init, which reads the stored list.
    TemporaryHome home{"playlist_service"};
    std::shared_ptr<VXPlaylistService> service;
    std::shared_ptr<StandInHandler> handler = std::make_shared<StandInHandler>();
    VXMetaURLArray items;
    std::vector<size_t> opened;
    std::vector<std::vector<size_t>> announced;
    bool failing = false;
};

TEST_F(PlaylistServiceTest, AnEmptyListStepsNowhere)
{
    EXPECT_TRUE(service->filesArray().empty());
    // Looping must not help either: without a current item the lookup fails before the loop
    // setting is asked.
    for (bool loop : {false, true}) {
        service->setShouldLoop(loop);
        EXPECT_FALSE(service->canStepForwardForMediaHandler(nullptr));
        EXPECT_FALSE(service->canStepBackwardForMediaHandler(nullptr));
        service->stepForwardForMediaHandler(nullptr);
        // A handler that the playlist did not open is turned away by the lookup.
        service->stepBackwardForMediaHandler(handler.get());
        service->openItemAtIndex(0);
        // With looping this passes index 0 on to openItemAtIndex, which finds it outside the empty
        // list.
        service->shuffleOpenItem(0);
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(service->indexOfMetaURL(nullptr, nullptr), VXNotFound);
}

TEST_F(PlaylistServiceTest, AnOpenedItemAndItsHandlerBecomeTheLastOpenedPairAndStepForward)
{
    UseItems(3);
    // The three indexes 0, 1 and 2 are reached by this call and the two steps below, each from the
    // pair that the one before recorded.
    service->openItemAtIndex(0);
    EXPECT_EQ(service->lastOpenedByPlaylistMetaURL(), items[0]);
    EXPECT_EQ(service->lastOpenedByPlaylistMediaHandler(), handler);
    EXPECT_TRUE(items[0]->didPlayThisShuffleIteration());
    EXPECT_TRUE(service->isPlaylistControllingPlayer(handler.get()));
    EXPECT_EQ(service->indexOfMetaURL(nullptr, handler.get()), 0u);
    // Another handler is not the playlist's.
    StandInHandler other;
    // The null item would mean the last-opened one, but the foreign handler rules it out first.
    EXPECT_EQ(service->indexOfMetaURL(nullptr, &other), VXNotFound);
    EXPECT_FALSE(service->canStepForwardForMediaHandler(&other));
    EXPECT_TRUE(service->canStepForwardForMediaHandler(handler.get()));
    EXPECT_FALSE(service->canStepBackwardForMediaHandler(handler.get()));
    service->stepForwardForMediaHandler(handler.get());
    service->stepForwardForMediaHandler(handler.get());
    EXPECT_EQ(opened, (std::vector<size_t>{0, 1, 2}));
    EXPECT_FALSE(service->canStepForwardForMediaHandler(handler.get()));
    service->stepForwardForMediaHandler(handler.get());  // the end without looping: nothing
    EXPECT_EQ(opened.size(), 3u);
    // The list's changed rows were told: the new item each time.
    ASSERT_FALSE(announced.empty());
    // Each opening first clears the pair, which tells the old row, and then records the new one.
    // The log reads {0}, {0}, {1}, {1}, {2}.
    EXPECT_EQ(announced.back(), std::vector<size_t>{2});
    // The end of the last item clears the pair.
    service->concludedPlaybackOf(items[2]);
    EXPECT_EQ(service->lastOpenedByPlaylistMetaURL(), nullptr);
    EXPECT_EQ(service->lastOpenedByPlaylistMediaHandler(), nullptr);
}

TEST_F(PlaylistServiceTest, LoopingOverThreeItemsThatAllFailStopsAfterThreeAttempts)
{
    UseItems(3);
    service->setShouldLoop(true);
    failing = true;
    // This one call runs the whole chain, as each failure opens the next item from inside the
    // last. The count goes 1, 2, 3, and at 3 the walk stops instead of wrapping to item 0.
    service->openItemAtIndex(0);
    EXPECT_EQ(opened, (std::vector<size_t>{0, 1, 2}));
    // Reset when the walk gave up, so a later opening gets a full round again.
    EXPECT_EQ(service->browserEntryCount(), 0u);
    EXPECT_EQ(service->lastOpenedByPlaylistMetaURL(), nullptr);
    const std::string text = NSBundle::mainBundle().localizedStringForKey("PlaylistUnplayable");
    EXPECT_EQ(text, "This item cannot be played");
    for (const VXMetaURLPtr& item : items) {
        ASSERT_TRUE(item->lastError());
        EXPECT_EQ(*item->lastError().asString(), text);
        EXPECT_EQ(*item->lastErrMsg().asString(), "The item could not be opened.");
        auto image = service->isPlayingImage(item);
        ASSERT_NE(image, nullptr);
        // The first byte of the pixels is enough to tell the pictures apart.
        EXPECT_EQ(image->rgbaPixels()[0], 210);  // the error picture
    }
    // Opening again clears the item's error first.
    failing = false;
    service->openItemAtIndex(1);
    EXPECT_FALSE(items[1]->lastError());
    // The item is now the last-opened one, so the handler's state 4 decides the picture.
    EXPECT_EQ(service->isPlayingImage(items[1])->rgbaPixels()[0], 40);  // playing
}

TEST_F(PlaylistServiceTest, WithoutLoopingAFailingItemGoesOnToTheNextAndStopsAtTheEnd)
{
    UseItems(3);
    failing = true;
    // Starts in the middle: item 2 is tried next, and without looping item 0 is not reached, so it
    // has no error.
    service->openItemAtIndex(1);
    EXPECT_EQ(opened, (std::vector<size_t>{1, 2}));
    EXPECT_FALSE(items[0]->lastError());
}

TEST_F(PlaylistServiceTest, ShuffleOverTwoItemsOpensTheOtherAndThenNothingWithoutLooping)
{
    UseItems(2);
    service->setShouldShuffle(true);
    // Every search begins at index 0, which makes the choice predictable. In the first step that
    // is the current item, so the walk goes on to 1.
    service->setRandom([] { return 0; });
    service->openItemAtIndex(0);
    EXPECT_FALSE(service->canStepBackwardForMediaHandler(handler.get()));
    EXPECT_TRUE(service->canStepForwardForMediaHandler(handler.get()));
    service->stepForwardForMediaHandler(handler.get());
    EXPECT_EQ(opened, (std::vector<size_t>{0, 1}));
    // Both items carry their mark now, and without looping the marks are not cleared.
    EXPECT_FALSE(service->canStepForwardForMediaHandler(handler.get()));
    service->stepForwardForMediaHandler(handler.get());
    EXPECT_EQ(opened.size(), 2u);
    // With looping, the round starts again (the current item is still passed over).
    service->setShouldLoop(true);
    // The current item is 1. The first round finds 0 marked and 1 current, so all marks are
    // cleared and the second round opens 0. Only 0 is marked again, which is why item 1 ends up
    // without a mark.
    service->stepForwardForMediaHandler(handler.get());
    EXPECT_EQ(opened, (std::vector<size_t>{0, 1, 0}));
    EXPECT_FALSE(items[1]->didPlayThisShuffleIteration());
}

TEST_F(PlaylistServiceTest, ShuffleWalksOnFromTheRandomStartPastPlayedItems)
{
    UseItems(3);
    service->setShouldShuffle(true);
    service->setRandom([] { return 7; });  // 7 mod 3 = 1
    // The start itself is marked as played, so the walk has to move on to 2. The current item 0 is
    // not reached.
    items[1]->setDidPlayThisShuffleIteration(true);
    service->shuffleOpenItem(0);
    EXPECT_EQ(opened, std::vector<size_t>{2});
}

TEST_F(PlaylistServiceTest, SteppingBackwardFromTheFirstItemWithLoopingOpensTheLast)
{
    UseItems(3);
    service->openItemAtIndex(0);
    // The first item has nothing before it without looping, so the log still holds only 0.
    service->stepBackwardForMediaHandler(handler.get());
    EXPECT_EQ(opened, std::vector<size_t>{0});
    service->setShouldLoop(true);
    EXPECT_TRUE(service->canStepBackwardForMediaHandler(handler.get()));
    service->stepBackwardForMediaHandler(handler.get());
    // The step before wrapped to item 2, and this one goes back in order to 1.
    service->stepBackwardForMediaHandler(handler.get());
    EXPECT_EQ(opened, (std::vector<size_t>{0, 2, 1}));
}

TEST_F(PlaylistServiceTest, TheHandlersNotificationsMoveOnOrLetGoOfThePair)
{
    UseItems(3);
    service->openItemAtIndex(0);
    // The three notification methods read only the note's object, so one note serves them all.
    const NSNotification fromHandler{"", Value(std::static_pointer_cast<NSObject>(handler)), {}};
    // The end of the playlist's item opens the next one on the main queue.
    service->playerMediaDidConclude(fromHandler);
    // The next opening is only queued at this point.
    EXPECT_EQ(opened.size(), 1u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Runs the main loop in slices of 5 ms until the queued block has opened the item. The limit
    // of 5 seconds turns a block that does not run into a failed check instead of a hang.
    while (opened.size() < 2 && std::chrono::steady_clock::now() < deadline)
        NSRunLoop::mainRunLoop().runOnce(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    EXPECT_EQ(opened, (std::vector<size_t>{0, 1}));
    // The handler turning to another item: the rows are told and the pair goes.
    announced.clear();
    // Changed behind the service's back: the pair still names item 1 while the handler now reports
    // item 2.
    handler->open = items[2];
    service->playerStateDidChange(fromHandler);
    // The first announcement names the old and the new row together; clearing the pair afterwards
    // tells row 1 once more, so only the front is compared.
    EXPECT_EQ(announced.front(), (std::vector<size_t>{1, 2}));
    EXPECT_EQ(service->lastOpenedByPlaylistMetaURL(), nullptr);
    EXPECT_FALSE(service->isPlaylistControllingPlayer(handler.get()));
    // A handler about to go lets go of the pair.
    service->openItemAtIndex(0);
    service->mediaHandlerWillBeDestroyed(fromHandler);
    EXPECT_EQ(service->lastOpenedByPlaylistMediaHandler(), nullptr);
}

TEST_F(PlaylistServiceTest, ThePlayingPictureFollowsTheHandlersState)
{
    UseItems(2);
    service->openItemAtIndex(0);
    // Each play state with the expected first byte of its picture, where -1 means no picture.
    // State 3 goes on to the error check and gives none because the item has no error.
    const std::pair<int32_t, int> cases[] = {{4, 40}, {1, 230}, {2, 230}, {5, 230}, {0, -1}, {9, -1}, {3, -1}};
    for (const auto& [state, red] : cases) {
        handler->state = state;
        auto image = service->isPlayingImage(items[0]);
        if (red < 0) {
            EXPECT_EQ(image, nullptr) << state;
        } else {
            ASSERT_NE(image, nullptr) << state;
            EXPECT_EQ(image->rgbaPixels()[0], red) << state;
        }
    }
    // Not the last-opened item, so the handler's state does not matter, and it has no error to
    // show.
    EXPECT_EQ(service->isPlayingImage(items[1]), nullptr);
}

TEST_F(PlaylistServiceTest, TheListIsReadFromPreference71AndSetFilesArrayStoresTheCurrentList)
{
    UseItems(2);
    // The argument is the service's own list, which compares equal, so the method returns before
    // it writes.
    service->setFilesArray(service->filesArray());  // the same list: nothing stored
    EXPECT_FALSE(objectForTQPrefID(*NSUserDefaults::standardUserDefaults(), 71));
    service->setFilesArray({items[2]});
    EXPECT_EQ(service->filesArray().size(), 2u);
    const Value stored = objectForTQPrefID(*NSUserDefaults::standardUserDefaults(), 71);
    ASSERT_NE(stored.asArray(), nullptr);
    EXPECT_EQ(stored.asArray()->size(), 2u);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey("Mirovo\\CurrentPlaylist"));
    // A second service made the same way reads back what the first one stored, as a new start of
    // the program would.
    auto restarted = VXPlaylistService::init();
    ASSERT_EQ(restarted->filesArray().size(), 2u);
    EXPECT_EQ(restarted->filesArray()[1]->URL()->path(), "/videos/b.kd");
    EXPECT_FALSE(restarted->shouldShuffle());
}

TEST_F(PlaylistServiceTest, AnErrorGoesToTheSharedServicesOpenItem)
{
    // itemGotAnError is static and works on the shared service, so the fixture's own service plays
    // no part here.
    auto shared = VXPlaylistService::sharedPlaylistService();
    EXPECT_EQ(shared, VXPlaylistService::sharedPlaylistService());
    // The error goes to the item that the handler reports as open, so it has to be set here; the
    // recorded pair only supplies the handler.
    handler->open = items[0];
    shared->setLastOpenedByPlaylistMetaURL(items[0], handler);
    VXPlaylistService::itemGotAnError(Value(std::string("broken")), Value(std::string("more")));
    EXPECT_EQ(*items[0]->lastError().asString(), "broken");
    EXPECT_EQ(*items[0]->lastErrMsg().asString(), "more");
    // The shared service outlives the test, so the pair is cleared to keep it from holding this
    // test's handler and item.
    shared->setLastOpenedByPlaylistMetaURL(nullptr, nullptr);
}

}  // namespace
