// The player wrapper over a scripted handler: the visual-state swallow, volume and mute, handler
// reuse and replacement with their notifications, context URLs, and the answers with no handler.
#include "framework/wrapper/vx_player.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/wrapper/wrapper_test_handler.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"

namespace {

using wrapper_test::ScriptedHandler;

class VXPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = std::make_shared<NSObject>();
        player = VXPlayer::initWithOwner(owner);
        NSNotificationCenter::defaultCenter().addObserver(
            this, "", Value(std::static_pointer_cast<NSObject>(player)),
            [this](const NSNotification& note) { posted.push_back(note.name); });
    }
    void TearDown() override { NSNotificationCenter::defaultCenter().removeObserver(this); }
    size_t Count(const std::string& name) const { return std::count(posted.begin(), posted.end(), name); }
    std::shared_ptr<ScriptedHandler> Open(const std::string& url)
    {
        EXPECT_NE(player->openWith(VXMetaURL::initWithURLString(url), owner), nullptr);
        return std::dynamic_pointer_cast<ScriptedHandler>(player->mediaHandler());
    }

    wrapper_test::ScriptedHandlerScope scope;
    std::shared_ptr<NSObject> owner;
    std::shared_ptr<VXPlayer> player;
    std::vector<std::string> posted;
};

TEST_F(VXPlayerTest, WithoutAHandlerEveryForwarderAnswersItsDefault)
{
    EXPECT_EQ(player->title(), NSBundle::mainBundle().localizedStringForKey("NotLoaded"));
    EXPECT_NE(player->title(), "NotLoaded");
    EXPECT_EQ(player->playStatus(), "");
    EXPECT_EQ(player->duration(), 0);
    EXPECT_EQ(player->playState(), 0);
    EXPECT_EQ(player->volume(), 50);
    EXPECT_FALSE(player->isMuted());
    EXPECT_EQ(player->author(), "");
    EXPECT_FALSE(player->errorString().has_value());
    double from = 1, to = 1;
    EXPECT_FALSE(player->canSeekFrom(&from, &to));
    EXPECT_TRUE(player->setElapsedTime(0));
    EXPECT_FALSE(player->setElapsedTime(3));
    EXPECT_TRUE(player->setCurrentlyOpenIndex(0));
    EXPECT_FALSE(player->setCurrentlyOpenIndex(2));
    EXPECT_TRUE(player->setBass(0));
    EXPECT_FALSE(player->setBass(0.5f));
    EXPECT_FALSE(player->supportsAudioEQ());
    EXPECT_FALSE(player->eqSettings().has_value());
    EXPECT_EQ(player->eqGainForBand(3), 0);
    EXPECT_TRUE(player->copyStatisticsFor("Lost30").isNone());
    EXPECT_FALSE(player->supportsStatistics());
    player->setElapsedTimeNotificationInterval(2.0);
    EXPECT_EQ(player->elapsedTimeNotificationInterval(), 2.0);
    ASSERT_TRUE(VXPlayer::playerList().has_value());
    EXPECT_EQ(VXPlayer::playerList()->size(), 1u);
}

TEST_F(VXPlayerTest, TheSameHandlerClassKeepsItsHandlerAndAnotherURLIsAnnounced)
{
    auto first = Open("file:///media/a.kd");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(posted, (std::vector<std::string>{VXPlayerDidCreateMediaHandlerNotification,
                                                VXPlayerMediaDidOpenNotification, VXPlayerURLDidChangeNotification}));
    posted.clear();
    auto second = Open("file:///media/b.kd");
    EXPECT_EQ(second, first);
    EXPECT_EQ(posted, (std::vector<std::string>{VXPlayerMediaDidOpenNotification, VXPlayerURLDidChangeNotification}));
    posted.clear();
    Open("file:///media/b.kd");
    EXPECT_EQ(posted, std::vector<std::string>{VXPlayerMediaDidOpenNotification});

    // A class of its own: the old handler goes, a new one is made.
    first->setElapsedTimeNotificationInterval(0.5);
    posted.clear();
    player->closeOpened();
    EXPECT_EQ(player->mediaHandler(), nullptr);
    EXPECT_EQ(Count(VXPlayerWillDestroyMediaHandlerNotification), 1u);
    EXPECT_EQ(player->elapsedTimeNotificationInterval(), 0.5);
}

TEST_F(VXPlayerTest, AVisualStateReportThatChangesNothingIsSwallowed)
{
    auto handler = Open("file:///media/a.kd");
    posted.clear();
    handler->postNotificationName(VXPlayerVisualStateDidChangeNotification);  // not visual, as remembered
    EXPECT_EQ(Count(VXPlayerVisualStateDidChangeNotification), 0u);
    handler->visual = true;
    handler->postNotificationName(VXPlayerVisualStateDidChangeNotification);
    handler->postNotificationName(VXPlayerVisualStateDidChangeNotification);
    EXPECT_EQ(Count(VXPlayerVisualStateDidChangeNotification), 1u);
    EXPECT_TRUE(player->isVideoContent());
}

TEST_F(VXPlayerTest, VolumeIsClampedAndUnmutesAndMuteIsPostedOnlyWhenItChanges)
{
    auto handler = Open("file:///media/a.kd");
    player->mute(true);
    player->mute(true);
    EXPECT_EQ(Count(VXPlayerMuteDidChangeNotification), 1u);
    EXPECT_TRUE(handler->handlerMuted);
    posted.clear();
    player->setVolume(150);
    EXPECT_EQ(player->volume(), 100);
    EXPECT_EQ(handler->handlerVolume, 100);
    EXPECT_FALSE(player->isMuted());
    EXPECT_FALSE(handler->handlerMuted);
    EXPECT_EQ(Count(VXPlayerVolumeDidChangeNotification), 1u);
    posted.clear();
    player->setVolume(100);
    EXPECT_TRUE(posted.empty());
    // A volume the handler reports becomes the wrapper's percent.
    handler->handlerVolume = 25;
    handler->postNotificationName(VXPlayerVolumeDidChangeNotification);
    EXPECT_EQ(player->volume(), 25);
}

TEST_F(VXPlayerTest, AContextURLIsNotOpenedAndNoClassMeansNoOpen)
{
    EXPECT_FALSE(player->canOpen(*VXMetaURL::initWithURLString("file:///media/a.kd?kztarget=_kzcontextwin")));
    EXPECT_TRUE(player->canOpen(*VXMetaURL::initWithURLString("file:///media/a.kd?kztarget=_self")));
    EXPECT_FALSE(player->canOpen(*VXMetaURL::initWithURLString("ftp://host/a.zip")));
    // With its class gone, a handler class is still taken: the first registered one.
    VXMediaHandlerBase::unregisterMediaHandlerClass(&ScriptedHandler::handlerClass());
    auto classes = VXMediaHandlerBase::mediaHandlerClasses();
    for (const auto* handlerClass : classes)
        VXMediaHandlerBase::unregisterMediaHandlerClass(handlerClass);
    EXPECT_EQ(player->openWith(VXMetaURL::initWithURLString("file:///media/a.kd"), owner), nullptr);
    for (const auto* handlerClass : classes)
        VXMediaHandlerBase::registerMediaHandlerClass(handlerClass, true);
}

TEST_F(VXPlayerTest, AMetaURLResolvesOnlyRegisteredHandlerClasses)
{
    auto item = VXMetaURL::initWithURLString("file:///media/a.kd");
    item->setObject(Value("ScriptedHandler"), kMetaURLMediaHandlerClassKey);
    EXPECT_EQ(item->mediaHandlerClass(), &ScriptedHandler::handlerClass());
    item->setObject(Value("NSFileManager"), kMetaURLMediaHandlerClassKey);
    EXPECT_EQ(item->mediaHandlerClass(), nullptr);
}

}  // namespace
