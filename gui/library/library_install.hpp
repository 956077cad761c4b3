#pragma once
// Puts the Library panel into the shell's panel bodies. The selected library
// entry lives with the installed body for as long as the application does.
namespace olv::gui {

class OlvenicApp;

void install_library_panel(OlvenicApp& app);

}  // namespace olv::gui
