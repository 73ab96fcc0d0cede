/*
 * Checks that volume changes are posted only while the begin count is above zero, carry the
 * clamped value, and skip repeated values. A recorder subscribed to one player collects the volume
 * read back inside each notification, and a last test checks that the shared player is a single
 * object.
 */
#include "platform/device/mp_music_player_controller.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/ns_notification_center.h"

namespace {

// Records the volume notifications of one player.
class VolumeRecorder {
public:
    // Filters on this player as the notification's object. The null queue keeps delivery on the
    // posting thread, so the tests can read the list right after setVolume() returns.
    explicit VolumeRecorder(const std::shared_ptr<MPMusicPlayerController>& player) {
        token_ = NSNotificationCenter::defaultCenter().addObserverForName(
            MPMusicPlayerControllerVolumeDidChangeNotification, Value(player), nullptr,
            [this](const NSNotification& notification) {
                volumes_.push_back(notification.object.asObjectOf<MPMusicPlayerController>()->volume());
            });
    }
    // The callback captures this, so the observer must be gone before the recorder is.
    ~VolumeRecorder() { NSNotificationCenter::defaultCenter().removeObserver(token_.get()); }
    const std::vector<float>& volumes() const { return volumes_; }

private:
    NSObjectPtr token_;
    std::vector<float> volumes_;
};

}  // namespace

TEST(MPMusicPlayerController, VolumeChangesAreAnnouncedOnlyWhileNotificationsAreGenerated) {
    auto player = std::make_shared<MPMusicPlayerController>();
    VolumeRecorder recorder(player);
    EXPECT_EQ(1.0f, player->volume());
    player->setVolume(0.5f);
    EXPECT_EQ(0.5f, player->volume());
    EXPECT_TRUE(recorder.volumes().empty());

    player->beginGeneratingPlaybackNotifications();
    player->beginGeneratingPlaybackNotifications();
    player->setVolume(0.25f);
    player->setVolume(0.25f);  // no change, no notification
    // Two begins and one end leave the count at 1, so changes are still posted.
    player->endGeneratingPlaybackNotifications();
    player->setVolume(2.0f);  // clamped to 1
    player->setVolume(-1.0f);  // clamped to 0
    EXPECT_EQ((std::vector<float>{0.25f, 1.0f, 0.0f}), recorder.volumes());

    player->endGeneratingPlaybackNotifications();
    // The count stays at 0 here rather than going to -1, which is why the single begin below is
    // enough to record 0.5.
    player->endGeneratingPlaybackNotifications();  // unbalanced: stays off, and one begin turns it on again
    player->setVolume(0.75f);
    player->beginGeneratingPlaybackNotifications();
    player->setVolume(0.5f);
    EXPECT_EQ((std::vector<float>{0.25f, 1.0f, 0.0f, 0.5f}), recorder.volumes());
}

TEST(MPMusicPlayerController, TheApplicationPlayerIsOneObject) {
    EXPECT_EQ(MPMusicPlayerController::applicationMusicPlayer(), MPMusicPlayerController::applicationMusicPlayer());
}
