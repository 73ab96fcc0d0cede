#pragma once

// The call stacks of other threads of the process, for reports about threads that stopped making
// progress. A thread is asked for its stack with a signal whose handler records the return addresses;
// the addresses are turned into text afterwards, on the asking thread.

#include <pthread.h>

#include <chrono>
#include <string>
#include <vector>

// The return addresses of the thread, innermost first; empty when it did not answer within the limit.
std::vector<void*> threadStack(pthread_t thread, std::chrono::milliseconds limit = std::chrono::milliseconds(500));

// One line a frame: the address, the function where the module exports its name, and the module with the
// offset in it (which addr2line turns into a file and line).
std::string describeStack(const std::vector<void*>& frames);
