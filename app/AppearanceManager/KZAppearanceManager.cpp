#include "app/AppearanceManager/KZAppearanceManager.h"

#include "platform/foundation/ns_string_compare.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_table_view_cell.h"

std::shared_ptr<KZAppearanceManager> KZAppearanceManager::sharedManager() {
    static const auto manager = std::make_shared<KZAppearanceManager>();
    return manager;
}

void KZAppearanceManager::customizeAppAppearance() {
    if (NSStringCompareNumeric(UIDevice::currentDevice()->systemVersion(), "7.0") < 0) return;
    UITableViewHeaderFooterView::appearance()->setTintColor(tableHeaderFooterViewTinColor());
}

UIImagePtr KZAppearanceManager::roundedButtonBackgroundForState(UIControlState state) {
    const char* name = state == UIControlStateNormal     ? "roundedButtonBackground_n"
                       : state == UIControlStateDisabled ? "roundedButtonBackground_d"
                                                         : nullptr;
    if (!name) return nullptr;
    auto image = UIImage::imageNamed(name);
    return image ? image->resizableImageWithCapInsets(UIEdgeInsetsMake(0, 13, 0, 13)) : nullptr;
}

UIColorPtr KZAppearanceManager::KZBlueColor() { return UIColor::colorWithRGBA(0, 161.0 / 255.0, 1, 1); }

UIColorPtr KZAppearanceManager::selectedTextColor() { return UIColor::colorWithRGBA(0, 161.0 / 255.0, 1, 1); }

UIColorPtr KZAppearanceManager::KZDarkGrayColor() {
    return UIColor::colorWithRGBA(55.0 / 255.0, 55.0 / 255.0, 55.0 / 255.0, 0.8);
}

UIColorPtr KZAppearanceManager::tableBackgroundColor() { return UIColor::colorWithRGBA(0.92, 0.92, 0.92, 1); }

UIColorPtr KZAppearanceManager::tableHeaderFooterViewTinColor() {
    return UIColor::colorWithRGBA(235.0 / 255.0, 235.0 / 255.0, 235.0 / 255.0, 1);
}

UIColorPtr KZAppearanceManager::tableCellTextColorForState(UIControlState state) {
    switch (state) {
        case UIControlStateNormal: return UIColor::darkGrayColor();
        case UIControlStateHighlighted:
        case UIControlStateSelected: return KZBlueColor();
        case UIControlStateDisabled: return UIColor::lightGrayColor();
        default: return nullptr;
    }
}

UIFontPtr KZAppearanceManager::tableCellFont() { return defaultFontWithSize(17); }

UIFontPtr KZAppearanceManager::defaultFontWithSize(double size) { return UIFont::fontWithName(KZRegularFontName, size); }

UIFontPtr KZAppearanceManager::defaultBoldFontWithSize(double size) { return UIFont::fontWithName(KZBoldFontName, size); }

UIImagePtr KZAppearanceManager::deleteButtonImageForState(UIControlState state) const {
    return UIImage::imageNamed((state & UIControlStateHighlighted) ? "deleteButton_h" : "deleteButton_n");
}

UIImagePtr KZAppearanceManager::toggleNumberOfCellsImageForType(long type) const {
    return UIImage::imageNamed(type != 0 ? "retract_n" : "expand_n");
}

void KZAppearanceManager::applyShadowOnView(const UIViewPtr& view, const CGSize& offset, const CGRect& rect,
                                            const UIColorPtr& color) const {
    if (!view) return;
    const CALayerPtr& layer = view->layer();
    layer->setShadowColor(color ? color->CGColor() : nullptr);
    layer->setShadowOpacity(0.6);
    layer->setShadowOffset(offset);
    layer->setShadowRadius(2);
    layer->setMasksToBounds(false);
    layer->setShadowPath(CGPathCreateWithRect(rect));
}
