#pragma once
// The shell's side of the self-updater: the product's identity record, the
// translate-and-fill text function, the frame update's update step and the
// update windows of the dialog step.
#include <span>
#include <string>
#include <string_view>

#include "vrell-libs/update/identity.hpp"
#include "vrell-libs/update/text.hpp"

namespace vrell::tk {
class Context;
}

namespace olv::gui {

class OlvenicApp;

// "olvenic", "Olvenic", "orrisk/olvenic", developer "Tamsel", accent
// (23, 138, 156); `icon` is the encoded 128 x 128 product icon (none: the
// letter instead).
vrell::update::AppIdentity olvenic_update_identity(std::span<const std::uint8_t> icon = {});

// The template's translation in the interface language (the template
// itself when the table has none), filled with the pairs.
std::string update_text_fn(std::string_view templ, const vrell::update::TextPairs& pairs);

// Frame update step: hands the updater a repaint handle, turns a pending
// request into a user's check (or runs the start-up step while the switch
// is on), and polls the jobs.
void update_step(OlvenicApp& app, vrell::tk::Context& ctx);

// Dialog step: the offer window (and what its answer asks of the shell),
// then the status window while no offer exists.
void draw_update_windows(OlvenicApp& app, vrell::tk::Context& ctx);

// Installs the Help action's request and the dialog step's hook.
void install_updater_hooks(OlvenicApp& app);

}  // namespace olv::gui
