#pragma once
// The small files that carry an update across the program's end, in the
// app's data and cache folders, and the staging of a new file beside the
// one it replaces.
//
//   cache/self-update-download.txt  name LF size LF       (pending download)
//   data/self-update.txt            tag LF seconds LF label LF (started)
//   data/self-update-done.txt       label, no LF          (finished)
//   data/logs/self-update-error.txt the failure as shown  (failed)
//
// Records are written whole through `write_file_durably`; write failures
// are logged as warnings (target "vrell_update::self_update") and never
// stop an update; removals ignore their errors.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vrell-libs/update/release.hpp"
#include "vrell-libs/update/updater.hpp"

namespace vrell::update {

inline constexpr std::string_view kDownloadRecord = "self-update-download.txt";
inline constexpr std::string_view kStartRecord = "self-update.txt";
inline constexpr std::string_view kDoneRecord = "self-update-done.txt";
inline constexpr std::string_view kErrorRecord = "self-update-error.txt";  // in "logs"

// None when the path is not a regular file (a link is not followed) or
// cannot be read; else its first 4,096 bytes as UTF-8 (bad sequences
// replaced), cut with "…" when the file is longer.
std::optional<std::string> read_record_text(const std::filesystem::path& path);

// Records the asset as the pending download, first removing an abandoned
// one (another name or size). False when the record could not be written.
bool record_download(const std::filesystem::path& cache, const ReleaseAsset& asset);
// After an install attempt: keeps the download and its record only when the
// record was written and the install failed (the next run reuses them).
void discard_download(const std::filesystem::path& cache, const std::filesystem::path& downloaded,
                      bool record_written, bool install_succeeded);
// The version's text form, else the tag.
std::string release_label(const Release& release);
void record_update_start(const std::filesystem::path& data, const Release& release);
std::expected<RestartAction, std::string> drop_start_record_on_failure(
    const std::filesystem::path& data, std::expected<RestartAction, std::string> result);
void record_finished_update(const std::filesystem::path& data, std::string_view label);
// Reads and removes the error record: every failure is reported once.
std::optional<std::string> take_update_error(const std::filesystem::path& data);
// The previous run's outcome: a failure (a record older than the running
// executable is dropped; blank → "no reason was recorded"), else an update
// to exactly the built-in version.
std::optional<FinishedUpdate> startup_update_outcome(const std::filesystem::path& data, std::string_view built_in);

// Copies `source` to a new ".staged-XXXXXX.update" file beside
// `destination` with the permission bits `mode`. Errors: "{dest} isn't in a
// folder", "couldn't write next to {dest} ({})", "couldn't read {source}
// ({})", or the system's text when the mode cannot be set.
std::expected<std::filesystem::path, std::string> stage_copy(const std::filesystem::path& source,
                                                             const std::filesystem::path& destination,
                                                             unsigned mode);

}  // namespace vrell::update
