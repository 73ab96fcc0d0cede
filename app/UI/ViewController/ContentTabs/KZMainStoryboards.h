#pragma once

// Registers the idiom main layouts ("MainStoryboard_iPhone", "MainStoryboard_iPad", each with the home
// screen of its idiom as the initial screen), the tab screens under their class names and the layouts
// they load. A main layout of either name registered before stays.
void KZRegisterMainStoryboards();
