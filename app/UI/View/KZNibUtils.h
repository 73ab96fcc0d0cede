#pragma once

#include <string>

#include "platform/foundation/value.h"
#include "platform/uikit/ui_nib.h"
#include "platform/uikit/ui_view.h"

// Loads the first top-level view of a layout.
class KZNibUtils {
public:
    // The main bundle's layout of the name (a registered layout), instantiated without options; null
    // when there is none or its first object is no view.
    static UIViewPtr topLevelViewFromNib(const std::string& name, const NSObjectPtr& owner);
    static UIViewPtr topLevelViewFromUINib(const UINibPtr& nib, const NSObjectPtr& owner, const ValueDictionary& options);
};
