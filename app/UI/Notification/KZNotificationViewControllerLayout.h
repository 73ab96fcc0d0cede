#pragma once

// The name of the banner screen's layout: a clear view over the application frame with the banner's
// panel along its top (dark grey, 8 points in from the sides), a dismiss control over the whole panel,
// the message on the left and the action button on the right. Registered when the program starts.
extern const char* const KZNotificationViewControllerLayoutName;
