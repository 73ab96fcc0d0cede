#pragma once

#include <memory>

#include "platform/foundation/ns_date_formatter.h"

// The shared formatter of HTTP dates ("Mon, 06 May 2013 10:34:56 GMT"): English names, GMT.
std::shared_ptr<NSDateFormatter> RFC1123DateFormatter();
