#pragma once

#include <memory>

#include "platform/uikit/ui_control.h"
#include "platform/uikit/ui_font.h"
#include "platform/uikit/ui_image.h"
#include "platform/uikit/ui_view.h"

// The app's two typefaces.
inline const char* const KZRegularFontName = "DINPro";
inline const char* const KZBoldFontName = "DINPro-Medium";

// The one place for the app's colours, fonts and standard control images.
class KZAppearanceManager : public NSObject {
public:
    static std::shared_ptr<KZAppearanceManager> sharedManager();

    // From system version 7.0 on, table section header and footer views made from now on take
    // tableHeaderFooterViewTinColor as their tint; earlier systems keep theirs.
    static void customizeAppAppearance();

    // Normal: "roundedButtonBackground_n", disabled: "roundedButtonBackground_d", resizable with caps of
    // 13 points left and right; null for any other state.
    static UIImagePtr roundedButtonBackgroundForState(UIControlState state);

    static UIColorPtr KZBlueColor();
    static UIColorPtr selectedTextColor();
    static UIColorPtr KZDarkGrayColor();
    static UIColorPtr tableBackgroundColor();
    static UIColorPtr tableHeaderFooterViewTinColor();
    // Normal: the platform's dark grey; highlighted and selected: the accent blue; disabled: the
    // platform's light grey; null for any other state.
    static UIColorPtr tableCellTextColorForState(UIControlState state);

    static UIFontPtr tableCellFont();
    static UIFontPtr defaultFontWithSize(double size);
    static UIFontPtr defaultBoldFontWithSize(double size);

    // "deleteButton_h" when the state has the highlighted bit, else "deleteButton_n".
    UIImagePtr deleteButtonImageForState(UIControlState state) const;
    // "retract_n" for any type but 0, "expand_n" for 0.
    UIImagePtr toggleNumberOfCellsImageForType(long type) const;
    // A shadow of the colour on the view's layer: opacity 0.6, the offset, radius 2, no clipping, cast by
    // the rectangle.
    void applyShadowOnView(const UIViewPtr& view, const CGSize& offset, const CGRect& rect, const UIColorPtr& color) const;
};
