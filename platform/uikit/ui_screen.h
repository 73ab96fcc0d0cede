#pragma once

#include <memory>

#include "platform/foundation/ns_object.h"
#include "platform/graphics/cg_geometry.h"

// The display the main window covers: 320 x 568 points for the phone idiom, 768 x 1024 for the tablet,
// two pixels a point. Its coordinates stay those of portrait whatever the interface's orientation.
class UIScreen : public NSObject {
public:
    static std::shared_ptr<UIScreen> mainScreen();
    CGRect bounds() const;
    // The bounds less the status bar's strip (as the interface is turned); the bounds while it is hidden.
    CGRect applicationFrame() const;
    double scale() const { return 2.0; }
};
