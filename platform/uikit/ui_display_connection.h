#pragma once

struct SDL_Window;

// The descriptor of the window system's connection that carries the window's events (the X
// connection); -1 where the window system gives none. Apart, since the window system's headers define
// macros that clash with ordinary names.
int displayConnectionDescriptor(SDL_Window* window);
