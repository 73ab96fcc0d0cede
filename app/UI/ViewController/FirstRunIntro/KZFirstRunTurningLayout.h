#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/cg_geometry.h"

class UIView;

// The parts of a first-run message screen, built upright in one column: its text from the top and its
// buttons below. Upright they keep the frames they were built with; on a phone turned to landscape the
// text goes to the left and the buttons to the right, each block centred on the screen's middle, so that
// every button stays on the lower screen.
class KZFirstRunTurningLayout {
public:
    // Records the view with its frame now as its upright frame.
    void addText(std::shared_ptr<UIView> view);
    void addButton(std::shared_ptr<UIView> view);
    // Lays the parts out for the screen's bounds, once for each new size.
    void layOut(const CGRect& bounds);

private:
    struct Part {
        std::shared_ptr<UIView> view;
        CGRect upright;
    };
    std::vector<Part> text_;
    std::vector<Part> buttons_;
    CGSize laidOutSize_{};
};
