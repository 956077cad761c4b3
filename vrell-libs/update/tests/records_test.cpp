/*
 * Checks the small files that carry an update's state from one run to the next: the pending
 * download in the cache folder, and the start, done and error records in the data folder. It also
 * covers the copy staged beside a program that is to be replaced. The fixture builds these folders
 * and a dummy executable, whose modification time decides whether an error record is still
 * current. A test typically writes records, calls a function and then looks at the disk, since
 * much of the result is files made or removed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "vrell-libs/update/download.hpp"
#include "vrell-libs/update/pins.hpp"
#include "vrell-libs/update/records.hpp"

namespace vrell::update {
namespace records_test {

namespace fs = std::filesystem;

// A missing file reads as empty text and not as a failure, so a match with non-empty text also
// proves that the file exists.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Existing content is replaced, and missing folders such as data/logs are made on the way.
void write_file(const fs::path& p, std::string_view data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

class Records : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("olvenic-records-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(cache());
    fs::create_directories(data());
    saved_ = pins_seams();
    // The "running executable" is a file of the test's own.
    write_file(dir_ / "bin" / "olvenic", "program");
    // The seam is given a link because the program reads its own path from one. The time stamps
    // that the helpers below use belong to the target.
    fs::create_symlink(dir_ / "bin" / "olvenic", dir_ / "self-exe");
    pins_seams().self_exe = (dir_ / "self-exe").string();
  }
  void TearDown() override {
    pins_seams() = saved_;
    fs::remove_all(dir_);
  }
  fs::path cache() const { return dir_ / "cache"; }
  fs::path data() const { return dir_ / "data"; }
  fs::path error_file() const { return data() / "logs" / kErrorRecord; }
  // The error record written a second before the executable was.
  void age_error_record(int seconds) {
    // The time is set relative to the executable and not to the clock, so the order of the two is
    // certain; `seconds` says how much older the record becomes.
    fs::last_write_time(error_file(), fs::last_write_time(dir_ / "bin" / "olvenic") - std::chrono::seconds(seconds));
  }
  void fresh_error_record(std::string_view text) {
    write_file(error_file(), text);
    // Five seconds after the executable makes the record current, with a gap wide enough for file
    // systems with coarse time stamps.
    fs::last_write_time(error_file(), fs::last_write_time(dir_ / "bin" / "olvenic") + std::chrono::seconds(5));
  }

  fs::path dir_;
  PinsSeams saved_;
};

TEST_F(Records, RecordTextsAreBoundedAndNeverFollowLinks) {
  write_file(dir_ / "small", "a\xff" "b");
  // The invalid byte FF is replaced by U+FFFD, so what is returned can be shown as text.
  EXPECT_EQ(read_record_text(dir_ / "small"), std::optional<std::string>("a\xEF\xBF\xBD" "b"));
  std::string big(4095, 'x');
  // The two bytes stand at positions 4096 and 4097, so a cut after 4096 bytes would leave half a
  // character. That half is dropped, and 4095 bytes and the ellipsis remain.
  big += "\xC3\xA9";  // a character the cut splits
  big += std::string(900, 'y');
  write_file(dir_ / "big", big);
  EXPECT_EQ(read_record_text(dir_ / "big"), std::optional<std::string>(std::string(4095, 'x') + "…"));
  fs::create_symlink(dir_ / "small", dir_ / "link");
  // The link's target is readable, as the first check showed, so it is the link itself that is
  // refused.
  EXPECT_EQ(read_record_text(dir_ / "link"), std::nullopt);
  EXPECT_EQ(read_record_text(dir_ / "missing"), std::nullopt);
}

TEST_F(Records, ADownloadRecordRemovesAnAbandonedDownload) {
  ReleaseAsset asset;
  asset.name = "olvenic-1.5.0-linux-x86_64.tar.gz";
  asset.size = 5000;
  const fs::path downloads = cache() / "downloads";
  // `record` is the raw record text, a name and a size on lines of their own. `size` is separate
  // and only picks the name of the partial file, so the two can disagree.
  const auto old_download = [&](std::string_view record, std::uint64_t size) {
    write_file(cache() / kDownloadRecord, record);
    write_file(downloads / "old.tar.gz", "old");
    write_file(partial_download_path(downloads / "old.tar.gz", size), "part");
  };
  // The same file with another size: both the file and its partial go.
  old_download("old.tar.gz\n4000\n", 4000);
  EXPECT_TRUE(record_download(cache(), asset));
  // The recorded name isn't the asset's, so the old download counts as abandoned; the recorded
  // 4000 is what leads to its partial file.
  EXPECT_FALSE(fs::exists(downloads / "old.tar.gz"));
  EXPECT_FALSE(fs::exists(partial_download_path(downloads / "old.tar.gz", 4000)));
  EXPECT_EQ(read_file(cache() / kDownloadRecord), "olvenic-1.5.0-linux-x86_64.tar.gz\n5000\n");
  // A size of "+" alone is no size: the partial stays.
  old_download("old.tar.gz\r\n+\n", 0);
  EXPECT_TRUE(record_download(cache(), asset));
  // The record's line ended in a carriage return and a newline, and the file was still found, so
  // the return isn't taken as part of the name.
  EXPECT_FALSE(fs::exists(downloads / "old.tar.gz"));
  EXPECT_TRUE(fs::exists(partial_download_path(downloads / "old.tar.gz", 0)));
  // A name with a slash removes nothing and is overwritten.
  write_file(dir_ / "victim", "keep");
  // Joined to the downloads folder, this path would lead to dir_/victim, outside the cache.
  write_file(cache() / kDownloadRecord, "../../victim\n4\n");
  EXPECT_TRUE(record_download(cache(), asset));
  EXPECT_TRUE(fs::exists(dir_ / "victim"));
  // This very download pending: kept.
  write_file(downloads / asset.name, "partial bytes");
  // The call before left a record with this very name and the size 5000, so nothing is abandoned.
  EXPECT_TRUE(record_download(cache(), asset));
  EXPECT_TRUE(fs::exists(downloads / asset.name));
}

TEST_F(Records, AFailedInstallKeepsARecordedDownload) {
  const fs::path file = cache() / "downloads" / "a.tar.gz";
  // Only a recorded download whose install failed is kept. Otherwise the file and the record go
  // together, so that no record points at a missing file.
  const struct {
    bool recorded, succeeded, kept;
  } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
  for (const auto& c : cases) {
    write_file(file, "x");
    write_file(cache() / kDownloadRecord, "a.tar.gz\n1\n");
    discard_download(cache(), file, c.recorded, c.succeeded);
    EXPECT_EQ(fs::exists(file), c.kept);
    EXPECT_EQ(fs::exists(cache() / kDownloadRecord), c.kept);
  }
}

TEST_F(Records, StartFinishAndFailure) {
  Release release;
  release.tag_name = "v1.5.0";
  release.version = parse_version("1.5.0");
  fresh_error_record("old failure");
  write_file(data() / kDoneRecord, "1.4.0");
  // A new start clears the outcome of the update before it, or the next launch could report an old
  // failure or finish.
  record_update_start(data(), release);
  EXPECT_FALSE(fs::exists(error_file()));
  EXPECT_FALSE(fs::exists(data() / kDoneRecord));
  const std::string start = read_file(data() / kStartRecord);
  // The tag comes first and the version last. What stands between them isn't compared.
  EXPECT_TRUE(start.starts_with("v1.5.0\n")) << start;
  EXPECT_TRUE(start.ends_with("\n1.5.0\n")) << start;

  // The failure is handed back to the caller, with the removal of the start record as the side
  // effect.
  EXPECT_FALSE(drop_start_record_on_failure(data(), std::unexpected(std::string("no"))));
  EXPECT_FALSE(fs::exists(data() / kStartRecord));
  record_finished_update(data(), release_label(release));
  EXPECT_EQ(read_file(data() / kDoneRecord), "1.5.0");
  release.version.reset();
  release.tag_name = "nightly";
  // The label is the version without the tag's "v" when there is one, and the bare tag otherwise.
  EXPECT_EQ(release_label(release), "nightly");
}

TEST_F(Records, WhatTheNextStartShows) {
  // Asking also consumes the records, so each step below writes its own before it asks. The
  // running version is 1.5.0 throughout.
  const auto outcome = [&] { return startup_update_outcome(data(), "1.5.0"); };
  const auto reason = [](const std::optional<FinishedUpdate>& f) {
    const auto* failed = f ? std::get_if<FinishedUpdate::Failed>(&f->value) : nullptr;
    // "(none)" stands for no outcome as well as for a successful one, so a failed comparison
    // prints readable text.
    return failed ? failed->reason : std::string("(none)");
  };
  write_file(data() / kDoneRecord, " 1.5.0\n");
  const auto updated = outcome();
  ASSERT_TRUE(updated && std::holds_alternative<FinishedUpdate::Updated>(updated->value));
  EXPECT_EQ(to_string(std::get<FinishedUpdate::Updated>(updated->value).version), "1.5.0");
  EXPECT_FALSE(fs::exists(data() / kDoneRecord));
  // The install did not take: a record of another version is dropped.
  write_file(data() / kDoneRecord, "1.6.0");
  EXPECT_FALSE(outcome());
  EXPECT_FALSE(fs::exists(data() / kDoneRecord));

  fresh_error_record("\n  \n");
  // A record of nothing but blanks still means a failure, so a fixed sentence takes the place of
  // the reason.
  EXPECT_EQ(reason(outcome()), "no reason was recorded");
  fresh_error_record(std::string(5000, 'e'));
  // The characters are single bytes here, so the cut keeps all 4096 of them.
  EXPECT_EQ(reason(outcome()), std::string(4096, 'e') + "…");
  // A failure and a finish: the failure is shown, both are gone.
  fresh_error_record(" it broke \n");
  write_file(data() / kDoneRecord, "1.5.0");
  EXPECT_EQ(reason(outcome()), "it broke");
  EXPECT_FALSE(fs::exists(error_file()));
  EXPECT_FALSE(fs::exists(data() / kDoneRecord));
  // Written before the executable was replaced: removed unseen.
  write_file(error_file(), "stale");
  // A minute older than the executable: the failure belongs to a program that has since been
  // replaced.
  age_error_record(60);
  EXPECT_FALSE(outcome());
  EXPECT_FALSE(fs::exists(error_file()));
}

TEST_F(Records, StagedCopiesLieBesideTheirDestination) {
  write_file(dir_ / "new", "new program");
  const auto staged = stage_copy(dir_ / "new", dir_ / "bin" / "olvenic", 0755);
  ASSERT_TRUE(staged) << staged.error();
  // A rename can't cross file systems, so the copy must be in the destination's own folder to be
  // moved over it in one step.
  EXPECT_EQ(staged->parent_path(), dir_ / "bin");
  const std::string name = staged->filename().string();
  // The prefix has 8 characters and the suffix 7, which leaves 6 of the 21 for the part that
  // varies.
  EXPECT_TRUE(name.starts_with(".staged-") && name.ends_with(".update") && name.size() == 21) << name;
  EXPECT_EQ(read_file(*staged), "new program");
  struct stat st {};
  ASSERT_EQ(::stat(staged->c_str(), &st), 0);
  // The mask includes the set-id and sticky bits, and the exact match shows that the umask took
  // nothing away.
  EXPECT_EQ(st.st_mode & 07777, 0755u);

  // The root has no folder to hold a copy beside it.
  EXPECT_EQ(stage_copy(dir_ / "new", "/", 0755), std::unexpected(std::string("/ isn't in a folder")));
  const auto unreadable = stage_copy(dir_ / "missing", dir_ / "bin" / "olvenic", 0755);
  EXPECT_EQ(unreadable, std::unexpected("couldn't read " + (dir_ / "missing").string() + " (No such file or directory)"));
  // The two entries are the program and the first staged copy; a third would be a leftover of the
  // failed call.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "bin"), fs::directory_iterator()), 2);  // nothing left behind
  // The source is readable this time, so the message names the destination.
  EXPECT_EQ(stage_copy(dir_ / "new", dir_ / "nowhere" / "olvenic", 0755),
            std::unexpected("couldn't write next to " + (dir_ / "nowhere" / "olvenic").string() +
                            " (No such file or directory)"));
}

}  // namespace records_test
}  // namespace vrell::update
