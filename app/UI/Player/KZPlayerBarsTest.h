/*
 * Turns a control's events into a list that tests can compare whole, order and repeats included.
 */
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/uikit/ui_control.h"

// Records the control events a control sends, in order.
class KZPlayerControlEventLog {
public:
    // The actions capture this log's address, so it must neither move nor die while the control
    // can send events.
    void watch(UIControl& control) {
        for (UIControlEvents event : {UIControlEventTouchDown, UIControlEventValueChanged, UIControlEventTouchUpInside,
                                      UIControlEventTouchUpOutside, UIControlEventTouchCancel})
            control.addAction([this, event](UIControl&, UIEvent*) { events.push_back(event); }, event);
    }
    std::vector<UIControlEvents> events;
};
