#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/UI/View/KZUIProgressView.h"
#include "platform/uikit/ui_color.h"
#include "platform/uikit/ui_label.h"

// What the transfer controllers need of a bar.
class KZMediaEntityTransferControllerProgressView {
public:
    virtual ~KZMediaEntityTransferControllerProgressView() = default;
    virtual void updateTransferProgress(double progress) = 0;
    virtual void hideTransferProgress(bool hide, bool animated) = 0;
    // An empty text clears the line.
    virtual void updateTransferStatusMessage(const std::string& message) = 0;
    virtual void updateTimeRemainingMessage(const std::string& message) = 0;
    virtual UIColorPtr progressBarColor() const = 0;
    virtual void setProgressBarColor(const UIColorPtr& color) = 0;
    virtual std::int32_t displayOptions() const = 0;
    virtual void setDisplayOptions(std::int32_t options) = 0;
};

// Display option: the long status line and the time remaining (otherwise the short line and no time).
inline constexpr std::int32_t KZMediaEntityTransferProgressViewDisplayLongStatus = 1;

// The themed bar of a transfer, with an optional status line and an optional right-aligned time text
// drawn over it. A started transfer always fills at least 11 points, so the user sees it has begun.
class KZMediaEntityTransferProgressView : public KZUIProgressView, public KZMediaEntityTransferControllerProgressView {
public:
    static constexpr double kMinimumFill = 11;
    static constexpr double kFadeDuration = 0.33;

    KZMediaEntityTransferProgressView();
    explicit KZMediaEntityTransferProgressView(const CGRect& frame);

    const UILabelPtr& statusMessageLabel() const { return statusMessageLabel_; }
    const UILabelPtr& timeRemainingMessageLabel() const { return timeRemainingMessageLabel_; }
    bool showStatusMessage() const { return showStatusMessage_; }
    // YES: the grey track and blue progress images 16 points high, the bar 16 points high, the status line.
    void setShowStatusMessage(bool show);
    bool showTimeRemainingMessage() const { return showTimeRemainingMessage_; }
    void setShowTimeRemainingMessage(bool show);

    void updateTransferProgress(double progress) override;
    void hideTransferProgress(bool hide, bool animated) override;
    void hideTransferProgressAnimated(bool hide);
    void updateTransferStatusMessage(const std::string& message) override;
    void updateTimeRemainingMessage(const std::string& message) override;
    UIColorPtr progressBarColor() const override;
    void setProgressBarColor(const UIColorPtr& color) override;
    std::int32_t displayOptions() const override { return displayOptions_; }
    void setDisplayOptions(std::int32_t options) override { displayOptions_ = options; }

    // The texts shown, empty when there is no label.
    std::string statusMessage() const { return statusMessageLabel_ ? statusMessageLabel_->text() : std::string(); }
    std::string timeRemainingMessage() const {
        return timeRemainingMessageLabel_ ? timeRemainingMessageLabel_->text() : std::string();
    }
    // Told each time the bar's hidden state changes (its owner may lay out again).
    void setHiddenObserver(std::function<void(bool hidden)> observer) { hiddenObserver_ = std::move(observer); }

    void setHidden(bool hidden) override;
    void layoutSubviews() override;

private:
    UILabelPtr makeLabel(NSTextAlignment alignment);

    UILabelPtr statusMessageLabel_;
    UILabelPtr timeRemainingMessageLabel_;
    bool showStatusMessage_ = false;
    bool showTimeRemainingMessage_ = false;
    std::int32_t displayOptions_ = 0;
    std::function<void(bool)> hiddenObserver_;
};

// A 1 by 16 point image of the colour that stretches along the bar.
UIImagePtr KZMediaEntityTransferProgressImage(const UIColorPtr& color);
