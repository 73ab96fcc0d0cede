#pragma once

// The layouts of the settings screen and its four pages, registered under their names
// ("KZSettingsViewController", "KZSharingSettingsViewController", "KZNetworkSettingsViewController",
// "KZVideoQualitySettingsViewController", "KZAboutSettingsViewController"); registering again
// changes nothing.
inline const char* const KZSettingsViewControllerLayoutName = "KZSettingsViewController";
void KZRegisterSettingsLayouts();
