#pragma once

// Runs a block once per token for the life of the process.

#include <functional>
#include <mutex>

using DispatchOnceToken = std::once_flag;

void dispatchOnce(DispatchOnceToken& token, const std::function<void()>& block);
