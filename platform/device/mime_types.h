#pragma once

#include <string>

// The preferred MIME type of a lower-case filename extension: the app's media, image and playlist
// extensions; "" for an extension the table does not know.
std::string preferredMIMETypeForPathExtension(const std::string& extension);
