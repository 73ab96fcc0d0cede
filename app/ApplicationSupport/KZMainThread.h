#pragma once

// Records the calling thread's kernel thread id as the main thread's; called first thing at launch.
void KZStoreMainThreadInfo();
// Whether the calling thread is the recorded main thread.
bool KZOnMainThread();
