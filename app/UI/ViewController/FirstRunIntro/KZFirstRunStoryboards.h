#pragma once

// Registers the first-run storyboards "FirstRunIntro_iPhone" and "FirstRunIntro_iPad": the welcome
// screen as initial screen, the forms, the account screens, the title screens and the idiom's tour.
void KZRegisterFirstRunStoryboards();
