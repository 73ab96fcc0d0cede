#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/uikit/ui_control.h"
#include "platform/uikit/ui_image.h"
#include "platform/uikit/ui_image_view.h"
#include "platform/uikit/ui_label.h"

// Keys of title text attributes; the values are a UIFont, UIColor objects and a number.
inline const char* const UITextAttributeFont = "UITextAttributeFont";
inline const char* const UITextAttributeTextColor = "UITextAttributeTextColor";
inline const char* const UITextAttributeTextShadowColor = "UITextAttributeTextShadowColor";

enum UIBarMetrics : int { UIBarMetricsDefault = 0, UIBarMetricsLandscapePhone = 1 };

inline constexpr long UISegmentedControlNoSegment = -1;

// A row of segments, each a title or an image. Each segment is a subview of the control holding a
// label (or an image view), so the labels are found by walking the control's subviews. A segment of
// width 0 is automatic: the automatic segments share what the fixed widths leave of the control's width.
// A title keeps a few points from its segment's sides.
// A touch that ends on a segment selects it (sending value-changed when the selection changes; always
// for a momentary control).
class UISegmentedControl : public UIControl {
public:
    UISegmentedControl();
    explicit UISegmentedControl(const std::vector<std::string>& items);
    explicit UISegmentedControl(const CGRect& frame);
    explicit UISegmentedControl(const NSCoder& coder);

    std::size_t numberOfSegments() const { return segments_.size(); }
    void insertSegmentWithTitle(const std::string& title, std::size_t index, bool animated);
    void insertSegmentWithImage(UIImagePtr image, std::size_t index, bool animated);
    void removeSegmentAtIndex(std::size_t index, bool animated);
    void removeAllSegments();
    virtual void setTitle(const std::string& title, std::size_t segment);
    std::string titleForSegmentAtIndex(std::size_t segment) const;
    void setImage(UIImagePtr image, std::size_t segment);
    UIImagePtr imageForSegmentAtIndex(std::size_t segment) const;
    void setWidth(double width, std::size_t segment);
    double widthForSegmentAtIndex(std::size_t segment) const;
    void setEnabled(bool enabled, std::size_t segment);
    bool isEnabledForSegmentAtIndex(std::size_t segment) const;
    using UIControl::setEnabled;

    long selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(long index);
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool momentary) { momentary_ = momentary; }

    void setTitleTextAttributes(const ValueDictionary& attributes, UIControlState state);
    ValueDictionary titleTextAttributesForState(UIControlState state) const;
    void setBackgroundImage(UIImagePtr image, UIControlState state, UIBarMetrics metrics);
    UIImagePtr backgroundImageForState(UIControlState state, UIBarMetrics metrics) const;
    void setDividerImage(UIImagePtr image, UIControlState leftState, UIControlState rightState, UIBarMetrics metrics);
    UIImagePtr dividerImageForLeftSegmentState(UIControlState leftState, UIControlState rightState,
                                               UIBarMetrics metrics) const;

    // The segment's view (its label or image view inside); null past the last.
    UIViewPtr viewForSegmentAtIndex(std::size_t segment) const;

    void layoutSubviews() override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

private:
    struct Segment {
        std::string title;
        UIImagePtr image;
        double width = 0;
        bool enabled = true;
        UIViewPtr view;
        UILabelPtr label;
        UIImageViewPtr imageView;
    };
    void insertSegment(Segment segment, std::size_t index);
    void updateSegment(std::size_t index);
    long segmentAtPoint(const CGPoint& point) const;

    std::vector<Segment> segments_;
    long selected_ = UISegmentedControlNoSegment;
    bool momentary_ = false;
    std::map<UIControlState, ValueDictionary> titleAttributes_;
    std::map<std::pair<UIControlState, int>, UIImagePtr> backgroundImages_;
    std::map<std::tuple<UIControlState, UIControlState, int>, UIImagePtr> dividerImages_;
};

using UISegmentedControlPtr = std::shared_ptr<UISegmentedControl>;
