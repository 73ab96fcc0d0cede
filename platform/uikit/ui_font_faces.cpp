/*
 * Replaces fontconfig's current configuration for the whole process with one parsed from XML held
 * in memory. Its rules rewrite requested families before matching, reject fonts that do not scale,
 * and fix the rendering settings of the matched font. The configuration is made current only as
 * the last step, so an earlier failure leaves the previous one in use. The attempt is made once,
 * whatever its outcome.
 */
#include "platform/uikit/ui_font_faces.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <mutex>

namespace {

// The system's font folders and caches, without the system's or the user's rules. Family names compare
// without case and blanks ("TrebuchetMS" is "Trebuchet MS"). The rendering settings
// are Debian's defaults, so that a machine's own choices do not change what the screens draw.
constexpr const char* kFontFacesConfiguration = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>

  <selectfont><rejectfont><pattern><patelt name="scalable"><bool>false</bool></patelt></pattern></rejectfont></selectfont>

  <match target="pattern"><test name="family"><string>Helvetica</string></test>
    <edit name="family" mode="assign" binding="strong"><string>Liberation Sans</string></edit></match>
  <match target="pattern"><test name="family"><string>HelveticaNeue</string></test>
    <edit name="family" mode="assign" binding="strong"><string>Liberation Sans</string></edit></match>
  <match target="pattern"><test name="family"><string>Arial</string></test>
    <edit name="family" mode="assign" binding="strong"><string>Liberation Sans</string></edit></match>
  <match target="pattern"><test name="family"><string>DINPro</string></test>
    <edit name="family" mode="assign" binding="strong"><string>Liberation Sans</string></edit></match>
  <match target="pattern"><test name="family"><string>TrebuchetMS</string></test>
    <edit name="family" mode="assign" binding="strong"><string>Liberation Sans</string></edit></match>
  <match target="pattern"><test name="family"><string>HiraMinProN</string></test>
    <edit name="family" mode="assign" binding="strong"><string>Liberation Sans</string></edit></match>
  <match target="pattern"><test name="family"><string>Times</string></test>
    <edit name="family" mode="assign" binding="strong"><string>Liberation Serif</string></edit></match>
  <match target="pattern"><test name="family"><string>Courier</string></test>
    <edit name="family" mode="assign" binding="strong"><string>Liberation Mono</string></edit></match>

  <alias binding="strong"><family>sans-serif</family>
    <prefer><family>Liberation Sans</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="strong"><family>serif</family>
    <prefer><family>Liberation Serif</family><family>DejaVu Serif</family></prefer></alias>
  <alias binding="strong"><family>monospace</family>
    <prefer><family>Liberation Mono</family><family>DejaVu Sans Mono</family></prefer></alias>

  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="lcdfilter" mode="assign"><const>lcddefault</const></edit>
  </match>
</fontconfig>
)";

}  // namespace

void UIFontUseOwnFaces() {
    // Shared by all callers. Threads that arrive during the installation wait until it ends, so
    // none goes on with a half-built setup.
    static std::once_flag installed;
    std::call_once(installed, [] {
        // Starts empty, so only the rules in the text above apply. For example, a request for
        // "HelveticaNeue" has that family replaced by "Liberation Sans" before fonts are compared.
        FcConfig* config = FcConfigCreate();
        // A plain return still completes the call_once, so this failure is not retried either, and
        // it prints no message.
        if (!config) return;
        // The order matters: parsing supplies the font folders and the reject rule, building scans
        // those folders, and only then can the result become current. The && chain stops at the
        // first step that fails. FcTrue asks fontconfig to report problems in the text.
        if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontFacesConfiguration), FcTrue) &&
            FcConfigBuildFonts(config) && FcConfigSetCurrent(config)) {
            // Drops only the reference from FcConfigCreate, so the installed configuration lives
            // on.
            FcConfigDestroy(config);  // the current configuration holds its own reference
            return;
        }
        // Reached when any of the three steps fails. Text is still drawn, but family substitutions
        // and rendering then follow the machine's setup.
        std::fprintf(stderr, "The program's font configuration could not be installed; the system's is used\n");
        // Here nothing else holds the configuration, so this frees it with whatever was loaded.
        FcConfigDestroy(config);
    });
}
