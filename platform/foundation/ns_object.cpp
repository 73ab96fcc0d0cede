/*
 * Gives objects a default log text: their address in angle brackets.
 */
#include "platform/foundation/ns_object.h"

#include <cstdio>

std::string NSObject::description() const {
    char text[32];
    std::snprintf(text, sizeof text, "<%p>", static_cast<const void*>(this));
    return text;
}
