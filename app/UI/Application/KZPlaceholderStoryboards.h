#pragma once

// Registers each main layout the flow manager fills the main window from (of both idioms) that no
// screens registered yet, with a plain screen as its initial screen; the main screens register their own.
void KZRegisterPlaceholderStoryboards();
