#pragma once
// The two update windows, modal cards drawn once per frame on the GUI
// thread with the look of the dialog frame. Neither changes the `Updater`;
// the caller acts on the answer.
//
// The status window shows `Updater::status` while no offer exists: a check
// in progress or its outcome, an installation in progress or finished, the
// launcher's version choice, or the previous run's self-update. Its backdrop
// (none for `Updated`), Escape, the close cross and "OK" close it; "Check
// Again" follows a failure; "Restart to Update" an installed update.
//
// The offer window shows an `UpdateOffer`: "v{from} to {to}", the notice,
// the offer sentence or the installation's spinner, the "What's new" link
// to the release page, and "Update and Restart" (or "Restart to Update",
// or "Download" when the copy cannot update itself) with "Later", or only
// "Dismiss" while installing. A click on its backdrop does nothing.
#include <cstdint>
#include <string_view>

#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/update/identity.hpp"
#include "vrell-libs/update/text.hpp"
#include "vrell-libs/update/updater.hpp"

namespace vrell::update {

enum class StatusWindowAnswer : std::uint8_t { None, Close, CheckAgain, RestartToUpdate };

// Draws nothing and answers `None` for `Idle`. `version` is the program's
// built-in version text.
StatusWindowAnswer update_status_window(const AppIdentity& identity, std::string_view version,
                                        const UpdateTextFn& text_fn, tk::Context& ctx, const UpdateStatus& status);

enum class OfferWindowAnswer : std::uint8_t { None, Update, Download, Close };

// `Close` at once, drawing nothing, when the offer's `open` is clear; clears
// it when answering `Close`.
OfferWindowAnswer update_offer_window(UpdateOffer& offer, tk::Context& ctx);

}  // namespace vrell::update
