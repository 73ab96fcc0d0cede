#pragma once

#include "platform/foundation/ns_object.h"

// The base of objects that take part in event handling: views, screens, the app's delegate.
class UIResponder : public NSObject {};
