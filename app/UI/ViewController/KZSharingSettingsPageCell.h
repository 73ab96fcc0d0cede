#pragma once

#include <memory>

#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "app/UI/View/KZArtworkView.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_switch.h"
#include "platform/uikit/ui_table_view_cell.h"

inline const char* const KZSharingSettingsPageCellIdentifier = "KZSharingSettingsPageCell";

// A row of the privacy page: a sender's picture and name and a switch that is on while shares from
// the sender are allowed. Turning it off blocks the sender, on allows them again; when the cloud
// refuses, an alert says so and the switch goes back to the sender's stored status.
class KZSharingSettingsPageCell : public UITableViewCell {
public:
    KZSharingSettingsPageCell(UITableViewCellStyle style, std::string reuseIdentifier);

    const KZArtworkViewPtr& photoMediaItemArtworkView() const { return photoMediaItemArtworkView_; }
    void setPhotoMediaItemArtworkView(KZArtworkViewPtr view) { photoMediaItemArtworkView_ = std::move(view); }
    const UILabelPtr& nameLbl() const { return nameLbl_; }
    void setNameLbl(UILabelPtr label) { nameLbl_ = std::move(label); }
    const UISwitchPtr& blockSwitch() const { return blockSwitch_; }
    void setBlockSwitch(UISwitchPtr toggle) { blockSwitch_ = std::move(toggle); }
    const KZMediaShareParticipantPtr& mediaShareParticipant() const { return mediaShareParticipant_; }
    void setMediaShareParticipant(KZMediaShareParticipantPtr participant) { mediaShareParticipant_ = std::move(participant); }

    void blockSwitchValueChanged(UISwitch& sender);

private:
    KZArtworkViewPtr photoMediaItemArtworkView_;
    UILabelPtr nameLbl_;
    UISwitchPtr blockSwitch_;
    KZMediaShareParticipantPtr mediaShareParticipant_;
};

using KZSharingSettingsPageCellPtr = std::shared_ptr<KZSharingSettingsPageCell>;
