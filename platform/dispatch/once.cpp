/*
 * Leaves the work to std::call_once: concurrent callers wait for the running block, and one that
 * throws leaves the token unused.
 */
#include "platform/dispatch/once.h"

void dispatchOnce(DispatchOnceToken& token, const std::function<void()>& block) {
    std::call_once(token, block);
}
