#pragma once

#include <cstddef>
#include <cstdint>

// Shows the window's pixels through an image in memory shared with the window system's server: rows of
// 4-byte pixels in the window's byte order (B, G, R, unused), of which only the rectangles asked for are
// copied into the window, by the server, so no pixel crosses the connection. Made by the display
// connection (ui_display_connection.h). Main thread only.
class UIWindowPresenter {
public:
    virtual ~UIWindowPresenter() = default;
    // The image's size, its pixels and the bytes a row; 0 by 0 and null until a size is given.
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual std::uint8_t* pixels() = 0;
    virtual std::size_t pitch() const = 0;
    // Gives the image a new size (its pixels undefined); false when the server refuses the memory, the
    // image then having none.
    virtual bool resize(int width, int height) = 0;
    // Copies the rectangle of the image (clipped to it) into the same place of the window, and waits
    // until the server has read it, so that the image can be written again.
    virtual void present(int x, int y, int width, int height) = 0;
};
