/*
 * Follows one kind of link until a screen has none, so the chain must not be circular; a null
 * start gives null.
 */
#include "app/Categories/UIViewController+KZ.h"

UIViewControllerPtr topParentViewController(const UIViewControllerPtr& controller) {
    UIViewControllerPtr top = controller;
    while (top && top->parentViewController()) top = top->parentViewController();
    return top;
}

UIViewControllerPtr topPresentedViewController(const UIViewControllerPtr& controller) {
    UIViewControllerPtr top = controller;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}
