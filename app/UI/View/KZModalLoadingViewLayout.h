#pragma once

// The name of the loading veil's layout: a veil that takes its superview's size, holding a clear
// 120 x 80 container for the spinner. Registered when the program starts.
extern const char* const KZModalLoadingViewLayoutName;
