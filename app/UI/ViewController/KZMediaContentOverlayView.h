#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_image.h"
#include "platform/uikit/ui_image_view.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_view.h"

// What an empty grid tells the user (the argument of the grid's overlay options hook).
enum KZMediaContentOverlayType : int {
    KZMediaContentOverlayTypeNoContent = 0,
    KZMediaContentOverlayTypeDisconnected = 1,
    KZMediaContentOverlayTypeSignedOut = 2,
    KZMediaContentOverlayTypeNoDevices = 3,
    KZMediaContentOverlayTypeNoContentWithFilter = 4,
};

// Keys of an overlay's options; any may be absent.
inline const char* const kKZMediaContentOverlayKey_IndicatorImage = "IndicatorImage";
inline const char* const kKZMediaContentOverlayKey_Title = "Title";
inline const char* const kKZMediaContentOverlayKey_Message = "Message";
inline const char* const kKZMediaContentOverlayKey_FirstActionText = "FirstActionText";
inline const char* const kKZMediaContentOverlayKey_FirstActionBlock = "FirstActionBlock";

// The action block of the options, held as an object so that the options stay one dictionary.
class KZMediaContentOverlayActionBlock : public NSObject {
public:
    explicit KZMediaContentOverlayActionBlock(std::function<void()> block) : block(std::move(block)) {}
    std::function<void()> block;
};

inline const char* const KZMediaContentOverlayViewLayoutName = "KZMediaContentOverlayView";

// The view over an empty grid: an indicator image, a title, a message and at most one action button.
class KZMediaContentOverlayView : public UIView {
public:
    using UIView::UIView;

    // Loaded from its layout; null when the layout is missing.
    static std::shared_ptr<KZMediaContentOverlayView> overlayFromNib();
    // Fills a loaded overlay from options made of the keys above.
    void applyOptions(const ValueDictionary& options);

    void setIndicatorImage(const UIImagePtr& image);
    void setTitle(const std::optional<std::string>& text);
    void setMessage(const std::optional<std::string>& text);
    void setFirstActionText(const std::optional<std::string>& text) { setActionText(text, firstActionButton); }
    // The button's normal title; the button is hidden exactly when there is no text.
    static void setActionText(const std::optional<std::string>& text, const UIButtonPtr& button);
    void touchedFirstActionButton(const UIButtonPtr& sender);
    const std::function<void()>& firstActionBlock() const { return firstActionBlock_; }
    void setFirstActionBlock(std::function<void()> block) { firstActionBlock_ = std::move(block); }

    // Outlets.
    UIImageViewPtr indicatorImageView;
    UILabelPtr titleLabel, messageLabel;
    UIButtonPtr firstActionButton;

private:
    std::function<void()> firstActionBlock_;
};

using KZMediaContentOverlayViewPtr = std::shared_ptr<KZMediaContentOverlayView>;
