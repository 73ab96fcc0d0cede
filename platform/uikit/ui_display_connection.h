#pragma once

struct SDL_Window;

// The descriptor of the window system's connection that carries the window's events (the X
// connection); -1 where the window system gives none. Apart, since the window system's headers define
// macros that clash with ordinary names.
int displayConnectionDescriptor(SDL_Window* window);

// Has `lost` called (it must not return) when a connection to the window system breaks (its server
// ended), in place of the window system library's own exit, which would run the process's static
// destructors under threads still using them. Nothing where the window system is not X11.
void displayConnectionCallOnLoss(void (*lost)());

// Has `lost` called when the window system reports the window gone (destroyed under the program, as a
// crashing window manager or a session's end does), in place of the window system library's own exit. It
// is called from inside that library on the thread whose request met the error, so it only hands the end
// on. Any other error of the window system is written to standard error and the program carries on.
// Nothing where the window system is not X11.
void displayConnectionCallOnWindowLoss(SDL_Window* window, void (*lost)());

#include <memory>
#include <string>

class UIGLCompositor;
class UIWindowPresenter;

// A GPU compositor drawing into the window, on an X connection of its own that the shared EGL display
// keeps for the life of the process. Null where the window system is not X11 (the reason left empty),
// or with the reason where the EGL display was made before without window surfaces or EGL refuses.
std::unique_ptr<UIGLCompositor> displayConnectionCompositor(SDL_Window* window, std::string* reason);

// A presenter into the window through memory shared with the X server, on the connection of its own
// above. Null where the window system is not X11, the server shares no memory with this process (it runs
// elsewhere) or the window's pixels are not 32-bit B, G, R.
std::unique_ptr<UIWindowPresenter> displayConnectionPresenter(SDL_Window* window);
