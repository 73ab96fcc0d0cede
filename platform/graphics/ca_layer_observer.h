#pragma once

#include <functional>

class CALayer;

// Called with a layer tree's root whenever the tree goes from holding no change to holding one (the
// first change after a render), on the thread that made the change: a display schedules its next
// frame. One observer at a time; an empty function removes it.
void CALayerSetTreeChangeObserver(std::function<void(CALayer& root)> observer);
