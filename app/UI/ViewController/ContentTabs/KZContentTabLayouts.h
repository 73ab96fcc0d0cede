#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/UI/View/KZUIButton.h"
#include "platform/foundation/ns_object.h"
#include "platform/uikit/ui_label.h"

class KZMediaItemsContentCollectionViewController_iPad;

// Registers the layouts of both idioms' home screens, the idiom grids' top bars and the tabs' own bars,
// once; the screens that load them call it first.
void KZRegisterContentTabLayouts();
// The tabs' own bars (registered by KZRegisterContentTabLayouts).
void KZRegisterContentTabBarLayouts();

namespace content_tab_layouts {

// A borderless bar button with a white title (blue when selected).
std::shared_ptr<KZUIButton> barButton(const CGRect& frame, const std::string& title);
// A white bold label.
UILabelPtr barLabel(const CGRect& frame, const std::string& text, double size);
// Calls the member of the owner with the touched button.
template <class Owner>
void wire(const UIButtonPtr& button, const std::shared_ptr<Owner>& owner, std::function<void(Owner&, const UIViewPtr&)> action) {
    std::weak_ptr<Owner> weakOwner = owner;
    std::weak_ptr<UIButton> weakButton = button;
    button->addTarget(owner, [weakOwner, weakButton, action](UIControl&, UIEvent*) {
        if (auto target = weakOwner.lock()) action(*target, weakButton.lock());
    }, UIControlEventTouchUpInside);
}
// The tablet grid's top bar for the owner: header, navigation slot, collection slot, cast and options
// buttons, wired; the header is returned for the tab's own contents.
UIViewPtr padTopBar(const std::shared_ptr<KZMediaItemsContentCollectionViewController_iPad>& grid, UIViewPtr* header);

}  // namespace content_tab_layouts
