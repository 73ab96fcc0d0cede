#pragma once

#include <memory>
#include <string>

#include "app/UI/View/KZArtworkView.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_view.h"

// The cast button of the player's top bar: a plain button until the cast device selector comes with it.
class KZChromeCastView : public UIButton {
public:
    KZChromeCastView() = default;
};

using KZChromeCastViewPtr = std::shared_ptr<KZChromeCastView>;

// The player's face while casting: the poster in its content view and the receiver's name, kept as given.
class KZChromeCastPlayerView : public UIView {
public:
    KZChromeCastPlayerView();

    const std::shared_ptr<KZArtworkView>& contentView() const { return contentView_; }
    const std::string& chromecastName() const { return chromecastName_; }
    void setChromecastName(const std::string& name) { chromecastName_ = name; }

    void layoutSubviews() override { contentView_->setFrame(bounds()); }

private:
    std::shared_ptr<KZArtworkView> contentView_;
    std::string chromecastName_;
};

using KZChromeCastPlayerViewPtr = std::shared_ptr<KZChromeCastPlayerView>;
