#pragma once

#include "platform/foundation/ns_notification_center.h"

// Registers the observer for the state, progress and rate notices of every device transfer, heard on
// the posting thread; the observer removes itself from the default center when it goes.
void KZObserveTransferNotices(const void* observer, NSNotificationCenter::Block stateChanged,
                              NSNotificationCenter::Block progressed, NSNotificationCenter::Block rateChanged);
