#pragma once

// Posted on the main thread as the keyboard comes and goes, with the rectangle it ends at (screen
// coordinates, the text form of NSStringFromCGRect) under UIKeyboardFrameEndUserInfoKey and the seconds
// its animation takes under UIKeyboardAnimationDurationUserInfoKey; did-hide follows once it has gone.
inline const char* const UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline const char* const UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline const char* const UIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline const char* const UIKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline const char* const UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
// The rectangle the keyboard starts from, in the same form.
inline const char* const UIKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
