#pragma once

// The name of the spinner's layout: a clear 120 x 80 spinner view holding the spinner's image view (32
// points, centred near the top) and its text line under it (centred white text, hidden until set).
// Registered when the program starts.
extern const char* const KZSpinnerViewLayoutName;
