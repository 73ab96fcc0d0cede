#pragma once

#include <optional>

#include "app/AssetLibrary/KZMediaItem.h"

// Writes a counted play back to the item: last played now, the position when one is given, one more
// play, the first play reported once to the install-attribution tracker, the modification date and the
// web-video history; then the library is saved. Main thread.
void KZRecordCountedPlay(const KZMediaItemPtr& item, std::optional<double> position);
