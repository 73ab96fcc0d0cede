#pragma once

// The program's own font configuration: the phone's face names ("Helvetica", "Arial", "DINPro",
// "TrebuchetMS", ...) and the generic families map to the Liberation faces scripts/setup installs, whatever
// aliases the machine's fontconfig setup or the user's own would apply (another package's Helvetica
// substitute, for instance). The system's fonts stay available for characters the Liberation faces lack.
// Installed once, before the first use of Pango; every text path calls this first.
void UIFontUseOwnFaces();
