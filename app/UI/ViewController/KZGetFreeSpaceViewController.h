#pragma once

#include <functional>
#include <memory>

#include "app/UI/View/KZUILabel.h"
#include "app/UI/ViewController/KZModalPresentationFormSheetViewController.h"

class KZCloudDevice;

// What the free-space screen answers.
enum KZGetFreeSpaceResult : int { KZGetFreeSpaceResultCancelled = 0, KZGetFreeSpaceResultInviteFriends = 1 };

// The small modal screen of the storage awarded for referring friends: it tells the amount and offers
// the invitation. It only answers which button was pressed; its presenter dismisses it and invites.
class KZGetFreeSpaceViewController : public KZModalPresentationFormSheetViewController {
public:
    using CompletionBlock = std::function<void(int result)>;

    // The screen from the layout "KZGetFreeSpaceViewController" with the block (which may be none).
    static std::shared_ptr<KZGetFreeSpaceViewController> getFreeSpaceViewControllerWithCompletionBlock(CompletionBlock block);

    KZGetFreeSpaceViewController();
    ~KZGetFreeSpaceViewController() override;

    UIViewPtr freeSpaceContainerView;
    std::shared_ptr<KZUILabel> referralStorageAmountLabel;

    const CompletionBlock& completionBlock() const { return completionBlock_; }
    void setCompletionBlock(CompletionBlock block) { completionBlock_ = std::move(block); }

    void viewDidLoad() override;
    // Shows the device's referral amount (none: 0 bytes), rounded in the tight unit style.
    void updateUIWithReferralStorageInfoFromCloudDevice(const std::shared_ptr<KZCloudDevice>& device);
    void callCompletionBlockWithContext(int result);
    void cancelBarButtonItemPressed() { callCompletionBlockWithContext(KZGetFreeSpaceResultCancelled); }
    void inviteFriendsButtonPressed() { callCompletionBlockWithContext(KZGetFreeSpaceResultInviteFriends); }
    // Only the cloud device's announcement is shown; any other object's is ignored.
    void referralStorageAmountDidChange(const NSNotification& notification);

private:
    CompletionBlock completionBlock_;
};

using KZGetFreeSpaceViewControllerPtr = std::shared_ptr<KZGetFreeSpaceViewController>;
