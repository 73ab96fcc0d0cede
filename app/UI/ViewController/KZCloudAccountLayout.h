#pragma once

// The cloud account screen's layout, registered under "KZCloudAccountViewController": the sign-in,
// sign-out and create-account content views, each under its own bar with a Cancel button, sized for
// the tablet's form sheet or the phone's screen; registering again changes nothing.
inline const char* const KZCloudAccountViewControllerLayoutName = "KZCloudAccountViewController";
void KZRegisterCloudAccountLayout();
