#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "platform/uikit/ui_color.h"
#include "platform/uikit/ui_control.h"
#include "platform/uikit/ui_font.h"

// One recipient of the token field: a rounded, tinted pill with a title, lit while selected or
// highlighted, optionally with a chevron at its right end.
class WQToken : public UIControl {
public:
    enum AccessoryType : int { AccessoryNone = 0, AccessoryDisclosureIndicator = 1 };

    explicit WQToken(const std::string& title);
    WQToken(const std::string& title, Value representedObject);
    WQToken(const std::string& title, Value representedObject, UIFontPtr font);

    static UIColorPtr blueTintColor();
    static UIColorPtr redTintColor();
    static UIColorPtr greenTintColor();

    const std::string& title() const { return title_; }
    void setTitle(const std::optional<std::string>& title);
    const Value& representedObject() const { return representedObject_; }
    void setRepresentedObject(Value object) { representedObject_ = std::move(object); }
    const UIFontPtr& font() const { return font_; }
    void setFont(UIFontPtr font);
    const UIColorPtr& tokenTintColor() const { return tintColor_; }
    void setTintColor(UIColorPtr color);
    int accessoryType() const { return accessoryType_; }
    void setAccessoryType(int type);
    double maxWidth() const { return maxWidth_; }
    void setMaxWidth(double width);

    void setHighlighted(bool highlighted) override;
    void setSelected(bool selected) override;
    // The size its title needs: the height of a line plus 8, the width plus 14 and the chevron, within maxWidth.
    CGSize sizeThatFits(const CGSize& size) const override;
    void drawRect(const CGRect& rect) override;
    // The tint's components; grey colours give their grey for red, green and blue.
    bool getTintColorRed(double* red, double* green, double* blue, double* alpha) const;
    std::string description() const override;

private:
    double accessoryWidth() const;

    std::string title_;
    Value representedObject_;
    UIFontPtr font_;
    UIColorPtr tintColor_;
    int accessoryType_ = AccessoryNone;
    double maxWidth_ = 200;
};

using WQTokenPtr = std::shared_ptr<WQToken>;
