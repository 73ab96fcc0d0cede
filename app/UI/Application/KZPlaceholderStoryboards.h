#pragma once

// Registers each layout the flow manager fills the main window from (the first-run and the main layout of
// both idioms) that no screens registered yet, with a plain screen as its initial screen and, for the
// first-run layouts, a plain pending-account screen; the first-run and main screens register their own.
void KZRegisterPlaceholderStoryboards();
