// The view controller a view belongs to: the first one up its responder chain.
#pragma once

#include <memory>

class UIView;
class UIViewController;

// The view's next responder when it is a view controller; a view is asked in turn; anything
// else (the end of the chain) gives none.
std::shared_ptr<UIViewController> firstAvailableUIViewController(const UIView& view);
