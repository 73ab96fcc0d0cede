#pragma once

#include <cstdio>
#include <string>

// The key of a picture size in a video's thumbnail table: "{width, height}".
inline std::string thumbnailSizeKey(double width, double height) {
    char text[64];
    std::snprintf(text, sizeof text, "{%g, %g}", width, height);
    return text;
}
