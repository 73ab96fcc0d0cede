/*
 * Finds the text field that follows or precedes a given one in reading order. It climbs to the
 * root of the view tree, gathers the fields that show and can become first responder, sorts them
 * by their position in the root's coordinates and steps one place, going round at either end.
 */
#include "platform/uikit/ui_text_field_order.h"

#include <algorithm>
#include <vector>

#include "platform/uikit/ui_text_field.h"

namespace {

void collectShownFields(const std::shared_ptr<UIView>& view, std::vector<std::shared_ptr<UITextField>>& fields) {
    // Returning here leaves out the whole subtree, so a field inside a hidden container is not
    // gathered either.
    if (view->isHidden() || view->alpha() < 0.01) return;
    if (auto field = std::dynamic_pointer_cast<UITextField>(view); field && field->canBecomeFirstResponder()) {
        fields.push_back(field);
    }
    for (const auto& subview : view->subviews()) collectShownFields(subview, fields);
}

}  // namespace

std::shared_ptr<UITextField> UITextFieldAfter(const UITextField& field, bool backwards) {
    std::shared_ptr<UIView> root = field.superview();
    if (!root) return nullptr;
    while (auto parent = root->superview()) root = parent;
    std::vector<std::shared_ptr<UITextField>> fields;
    collectShownFields(root, fields);
    const UIView* top = root.get();
    const auto origin = [top](const std::shared_ptr<UITextField>& f) {
        const CGRect frame = f->convertRectToView(f->bounds(), top);
        return std::make_pair(frame.origin.y, frame.origin.x);
    };
    // Fields with the same origin keep the order of the tree walk.
    std::stable_sort(fields.begin(), fields.end(), [&](const auto& a, const auto& b) { return origin(a) < origin(b); });
    const auto at = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.get() == &field; });
    if (at == fields.end() || fields.size() < 2) return nullptr;
    const auto index = static_cast<std::size_t>(at - fields.begin());
    // Adding size - 1 steps back without taking the unsigned index below zero: from index 0 of 3,
    // (0 + 2) % 3 gives 2.
    return fields[(index + (backwards ? fields.size() - 1 : 1)) % fields.size()];
}
