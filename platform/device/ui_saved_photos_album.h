#pragma once

#include <functional>
#include <string>

#include "platform/foundation/ns_error.h"

// The saved-photos album of the camera roll: the camera-roll folder (ALAssetsLibrary's), where the
// scanner and the importer find what is saved.

// Whether the movie at the path can go into the album: a video file the camera roll's scanner takes
// (its name and a video track the player opens).
bool UIVideoAtPathIsCompatibleWithSavedPhotosAlbum(const std::string& videoPath);

// Copies the movie into the album under a new name (its own name with a number added when taken) off
// the main thread, then calls the completion on the main queue with the path given and the error of a
// failed copy (as the platform calls its completion target's selector).
void UISaveVideoAtPathToSavedPhotosAlbum(const std::string& videoPath,
                                         std::function<void(const std::string& videoPath, const NSErrorPtr& error)> completion);
