/*
 * Checks the artwork view from both sides: the thumbnail requests it causes and the pictures it
 * shows. The request tests run a real artwork manager over a camera roll that only records, so a
 * request stays pending until the view cancels it. The change test needs no manager: it swaps the
 * artwork's image and looks at the view, its layer and its parent.
 */
#include "app/UI/View/KZArtworkView.h"

#include <gtest/gtest.h>

#include "app/ArtworkSupport/artwork_test_support.h"
#include "tests/support/temporary_home.h"

namespace {

using artwork_test::solidImage;

// A camera roll that records the requests it gets and never answers them, so it keeps no completion
// (which would hold the manager that holds it).
class UnansweringCameraRoll : public artwork_test::StandInCameraRoll {
public:
    // Passes a null completion on to the recording base, so the real one is released when this
    // call returns.
    void retrieveThumbnailForAsset(const NSURL& url, CGSize size, const Value& cancelKey, DispatchQueuePtr queue,
                                   ThumbnailCompletion) override {
        StandInCameraRoll::retrieveThumbnailForAsset(url, size, cancelKey, std::move(queue), nullptr);
    }
};

// The artwork manager's app folders are computed once per process: every test here shares one home.
class ArtworkViewRequests : public artwork_test::ArtworkManagerTest {
protected:
    // Keeps the fixture's environment and replaces only the camera roll, which the tests also hold
    // so as to read its records.
    KZArtworkManager::Environment environment() override {
        auto environment = ArtworkManagerTest::environment();
        environment.cameraRollImporter = cameraRoll_;
        return environment;
    }
    TemporaryHome home_{"ui-artwork-view"};
    std::shared_ptr<UnansweringCameraRoll> cameraRoll_ = std::make_shared<UnansweringCameraRoll>();
};

TEST_F(ArtworkViewRequests, AsksOncePerArtworkAndCancelsTheEarlierRequestAtItsPixelSize) {
    const NSURL first = NSURL::URLWithString("assets-library://asset/asset.MOV?id=1&ext=MOV");
    const NSURL second = NSURL::URLWithString("assets-library://asset/asset.MOV?id=2&ext=MOV");
    const UIImagePtr placeholder = solidImage(4, 4);
    auto a = KZArtwork::initByReferencingURL(first, placeholder);
    auto b = KZArtwork::initByReferencingURL(second, placeholder);
    // Starts without an artwork, so the first updateArtwork has nothing to cancel.
    auto view = std::make_shared<KZArtworkView>(CGRectMake(0, 0, 40, 40));

    view->updateArtwork(a, CGSizeMake(40, 30));
    EXPECT_EQ(view->image(), placeholder);
    // 40 x 30 points on a screen of scale 2.
    EXPECT_EQ(view->lastRequestedArtworkSize(), CGSizeMake(80, 60));
    // The same artwork at another size returns early: one request is expected below, still keyed
    // by 80 x 60.
    view->updateArtwork(a, CGSizeMake(50, 50));
    settle();
    auto requests = cameraRoll_->requests();
    // An assertion rather than an expectation, because the next lines index into the list.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, first);
    const std::string firstKey = KZArtworkManager::artworkRequestKeyFromURL(first, CGSizeMake(80, 60));
    // rfind from position 0 that gives 0 is a prefix test: the cancel key is the request key, a
    // dash and a further part.
    EXPECT_EQ(requests[0].cancelKey.stringValue().rfind(firstKey + "-", 0), 0u);
    EXPECT_EQ(manager_->pendingCameraRollRequestCount(firstKey), 1u);

    // The size stays the same, so the change of artwork alone must cause the cancel and the second
    // request.
    view->updateArtwork(b, CGSizeMake(40, 30));
    settle();
    ASSERT_EQ(cameraRoll_->cancels().size(), 1u);
    // The cancel has to carry the very key its request was made with.
    EXPECT_EQ(cameraRoll_->cancels()[0], requests[0].cancelKey);
    EXPECT_EQ(manager_->pendingCameraRollRequestCount(firstKey), 0u);
    requests = cameraRoll_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].url, second);

    // No artwork: nothing asked, the earlier request cancelled, no image.
    view->updateArtwork(nullptr, CGSizeMake(40, 30));
    settle();
    // Two in total: the first artwork's request, then the second's.
    EXPECT_EQ(cameraRoll_->cancels().size(), 2u);
    EXPECT_FALSE(view->isLastRequestedArtworkSizeValid());
    EXPECT_EQ(view->image(), nullptr);
    EXPECT_EQ(cameraRoll_->requests().size(), 2u);
}

TEST(ArtworkViewChanges, ChangesShowTheNewImageCrossFadingOnlyWhileVisible) {
    auto artwork = KZArtwork::initWithImage(solidImage(2, 2, 10));
    auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto view = std::make_shared<KZArtworkView>(artwork);
    parent->addSubview(view);
    EXPECT_TRUE(view->shouldAnimateArtworkChanges());
    EXPECT_EQ(view->image(), artwork->image());
    // Clears the layout still due from adding the view, so that needsLayout further down can only
    // come from the artwork's change.
    parent->layoutIfNeeded();

    artwork->setImage(solidImage(2, 2, 20));
    EXPECT_EQ(view->image(), artwork->image());
    // The cast gives null for a missing animation as well as for one of another kind, and the
    // assertion stops before fade is used.
    auto fade = std::dynamic_pointer_cast<CATransition>(view->layer()->animationForKey(KZArtworkChangeAnimationKey));
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->type(), kCATransitionFade);
    EXPECT_EQ(fade->duration(), 0.3);
    EXPECT_EQ(fade->timingFunction(), kCAMediaTimingFunctionEaseInEaseOut);
    EXPECT_TRUE(parent->layer()->needsLayout());

    // Turning animations off stops the running one; hidden, a change shows without animation.
    view->setShouldAnimateArtworkChanges(false);
    EXPECT_EQ(view->layer()->animationForKey(KZArtworkChangeAnimationKey), nullptr);
    // Animations are on again, so being hidden is the only reason left for the missing fade.
    view->setShouldAnimateArtworkChanges(true);
    view->setHidden(true);
    artwork->setImage(solidImage(2, 2, 30));
    EXPECT_EQ(view->image(), artwork->image());
    EXPECT_EQ(view->layer()->animationForKey(KZArtworkChangeAnimationKey), nullptr);

    // A plain image ends the following.
    const UIImagePtr plain = solidImage(3, 3);
    view->setImage(plain);
    EXPECT_EQ(view->artwork(), nullptr);
    // The view let go of this artwork one step earlier, so its change must not replace the plain
    // image.
    artwork->setImage(solidImage(2, 2, 40));
    EXPECT_EQ(view->image(), plain);
}

}  // namespace
