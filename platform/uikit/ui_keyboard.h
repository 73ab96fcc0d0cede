#pragma once

// Posted on the main thread as the keyboard comes and goes, with the rectangle it ends at (screen
// coordinates, the text form of NSStringFromCGRect) under UIKeyboardFrameEndUserInfoKey.
inline const char* const UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline const char* const UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline const char* const UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
