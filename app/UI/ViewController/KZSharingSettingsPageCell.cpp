/*
 * Lays out a sender's row and passes a flip of its switch on to the cloud as a block or unblock
 * request. The switch moves at once and the request follows; a refusal brings up an alert, and
 * dismissing that puts the switch back. As cells are reused, the answer is tied to the participant
 * the request was made for, not to whoever the row shows by then.
 */
#include "app/UI/ViewController/KZSharingSettingsPageCell.h"

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/Categories/UIAlertView+KZ.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "platform/foundation/ns_bundle.h"

namespace {
constexpr double kSharingCellHeight = 56;
constexpr double kSharingCellPhoto = 40;
}  // namespace

KZSharingSettingsPageCell::KZSharingSettingsPageCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    setFrame(CGRectMake(0, 0, 320, kSharingCellHeight));
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    // Centred vertically: (56 - 40) / 2 leaves 8 points above and below.
    photoMediaItemArtworkView_ = std::make_shared<KZArtworkView>(CGRectMake(10, (kSharingCellHeight - kSharingCellPhoto) / 2, kSharingCellPhoto, kSharingCellPhoto));
    // Half the side as radius makes the square a circle, and masking to bounds clips the picture
    // to it.
    photoMediaItemArtworkView_->layer()->setCornerRadius(kSharingCellPhoto / 2);
    photoMediaItemArtworkView_->layer()->setMasksToBounds(true);
    photoMediaItemArtworkView_->setBackgroundColor(UIColor::colorWithWhite(0.9, 1));
    addSubview(photoMediaItemArtworkView_);
    // The width comes to 189, so the name ends at 249, 8 points before the switch at 257. In a
    // wider row the name stretches while the switch keeps its distance from the right edge.
    nameLbl_ = std::make_shared<UILabel>(CGRectMake(60, 0, 320 - 60 - 51 - 20, kSharingCellHeight));
    nameLbl_->setFont(KZAppearanceManager::tableCellFont());
    nameLbl_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    addSubview(nameLbl_);
    blockSwitch_ = std::make_shared<UISwitch>(CGRectMake(320 - 51 - 12, (kSharingCellHeight - 31) / 2, 51, 31));
    blockSwitch_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    // Captures the bare pointer: shared_from_this is not usable during construction, and a shared
    // capture would have the cell's own switch keep the cell alive.
    blockSwitch_->addAction([this](UIControl& sender, UIEvent*) { blockSwitchValueChanged(static_cast<UISwitch&>(sender)); },
                            UIControlEventValueChanged);
    addSubview(blockSwitch_);
}

void KZSharingSettingsPageCell::blockSwitchValueChanged(UISwitch& sender) {
    // A copy, because the cell may be given another participant before the answer arrives.
    auto participant = mediaShareParticipant_;
    if (!participant) return;
    std::weak_ptr<KZSharingSettingsPageCell> weak = std::static_pointer_cast<KZSharingSettingsPageCell>(shared_from_this());
    auto answered = [weak, participant](const NSErrorPtr& error) {
        if (!error) return;
        auto alert = std::make_shared<UIAlertView>(
            NSLocalizedString("SV_SHARING_SETTINGS_BLOCKSENDER_ALERT_TITLE"),
            KZLocalizedFormat("SV_SHARING_SETTINGS_BLOCKSENDER_ALERT_MESSAGE", {Value(participant->displayName().value_or(""))}),
            std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("SV_SHARING_SETTINGS_BLOCKSENDER_ALERT_DISMISS_BUTTON_TITLE"),
            std::vector<std::string>{});
        // The service kept the sender as it was: so does the switch, once the user has read why.
        setButtonHandler(*alert, alert->cancelButtonIndex(), [weak, participant](long) {
            auto cell = weak.lock();
            // Skips the switch if the row now belongs to someone else, which would otherwise show
            // this sender's status there.
            if (cell && cell->mediaShareParticipant_ == participant && cell->blockSwitch_)
                cell->blockSwitch_->setOn(participant->status() == 1, true);
        });
        alert->show();
    };
    // The switch already holds its new position here, so on means the user has just allowed the
    // sender.
    if (sender.isOn()) KZMediaActionUtils::unblockSenderForMediaShareParticipants({participant}, answered);
    else KZMediaActionUtils::blockSenderForMediaShareParticipants({participant}, answered);
}
