/*
 * Replaces installed files by those of a release archive, working through a list of source and
 * destination pairs. install_release_archive scans and unpacks, then hands the staging folder to
 * place_release, which brings a flat release into prefix form, collects the pairs and passes them
 * to replace_files. The main program must be the last pair, since its mode and its place in the
 * renames rest on that. Errors travel up as text in std::expected, and the first one ends the
 * installation after clean-up.
 */
#include "vrell-libs/update/archive_install.hpp"

#include <sys/stat.h>

#include <array>
#include <optional>
#include <vector>

#include "vrell-libs/update/install_kind.hpp"
#include "vrell-libs/update/records.hpp"
#include "vrell-libs/update/unpack.hpp"

namespace vrell::update {

namespace fs = std::filesystem;

namespace {

// The order of a list of these matters: replace_files stages and renames in list order and treats
// the last one as the main program.
struct FilePair {
  fs::path source;       // in the staging folder
  fs::path destination;  // in the installation
};

// lstat describes a symbolic link itself, not its target. An empty result stands for any failure,
// not only for a missing entry.
std::optional<struct stat> own_status(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
  return st;
}

bool own_regular_file(const fs::path& p) {
  const auto st = own_status(p);
  return st && S_ISREG(st->st_mode);
}

bool own_folder(const fs::path& p) {
  const auto st = own_status(p);
  return st && S_ISDIR(st->st_mode);
}

// Unlike own_regular_file, this follows symbolic links, so a link to a regular file counts.
bool regular_file(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string in_parens(const std::string& text, const std::error_code& ec) { return text + " (" + ec.message() + ")"; }

// Used for clean-up after a failure, where a second error must not replace the one being reported.
void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// Whether `path` lies below `base` (both in the same, unresolved form).
bool lies_under(const fs::path& path, const fs::path& base) {
  // Purely lexical: nothing is looked up on disk. Below /s/tree, /s/tree/bin gives "bin" and
  // passes; /s/tree itself gives "." and /s/other gives "../other", and both are refused.
  const fs::path rel = path.lexically_normal().lexically_relative(base.lexically_normal());
  return !rel.empty() && *rel.begin() != ".." && *rel.begin() != ".";
}

// The release's companion programs that the installation already has.
std::expected<void, std::string> add_companions(const fs::path& bin, const fs::path& exe_folder,
                                                std::string_view app_id, std::vector<FilePair>& pairs) {
  std::error_code ec;
  fs::directory_iterator it(bin, ec);
  if (ec) return std::unexpected("couldn't read the release's programs (" + ec.message() + ")");
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(in_parens("couldn't read " + bin.string(), ec));
    const fs::path source = it->path();
    const std::string name = source.filename().string();
    // The main program is left out here because place_release adds it last. Links and folders in
    // the release's bin are skipped.
    if (name == app_id || !own_regular_file(source)) continue;
    const fs::path destination = exe_folder / name;
    if (regular_file(destination)) pairs.push_back({source, destination});
  }
  // A failed increment(ec) turns the iterator into the end iterator, so the loop just stops;
  // without this test a partly read folder would pass as complete.
  if (ec) return std::unexpected(in_parens("couldn't read " + bin.string(), ec));
  return {};
}

// Every regular file under the release's "share", for the installed prefix.
std::expected<void, std::string> add_shared_files(const fs::path& release_prefix, const fs::path& installed_prefix,
                                                  std::vector<FilePair>& pairs) {
  const fs::path share = release_prefix / "share";
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(share, ec);
  // A missing folder can set ec as well, so not_found is tested first: a release without shared
  // files is no error.
  if (st.type() == fs::file_type::not_found) return {};
  if (ec) return std::unexpected(in_parens("couldn't read " + share.string(), ec));
  if (st.type() != fs::file_type::directory) return std::unexpected(share.string() + " isn't a folder");
  std::vector<fs::path> files;
  // The folders still to be read are kept on an explicit stack. Symbolic links are neither listed
  // nor entered, so the walk can't leave the folder through one or go round in a loop.
  std::vector<fs::path> stack{share};
  while (!stack.empty()) {
    const fs::path folder = std::move(stack.back());
    stack.pop_back();
    fs::directory_iterator it(folder, ec);
    if (ec) return std::unexpected(in_parens("couldn't read " + folder.string(), ec));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) return std::unexpected(in_parens("couldn't read " + folder.string(), ec));
      const fs::file_status s = it->symlink_status(ec);
      if (ec) return std::unexpected(in_parens("couldn't read " + it->path().string(), ec));
      if (s.type() == fs::file_type::regular) files.push_back(it->path());
      else if (s.type() == fs::file_type::directory) stack.push_back(it->path());
    }
    if (ec) return std::unexpected(in_parens("couldn't read " + folder.string(), ec));
  }
  for (const fs::path& f : files) {
    if (!lies_under(f, release_prefix)) return std::unexpected(std::string("staged file escapes the release"));
    pairs.push_back({f, installed_prefix / f.lexically_normal().lexically_relative(release_prefix.lexically_normal())});
  }
  return {};
}

// Keeps at most rwxr-xr-x: 0666 becomes 0644, 0775 becomes 0755, and set-user-ID bits are dropped.
unsigned install_mode(const fs::path& source) {
  const auto st = own_status(source);
  if (!st) return 0644;
  return static_cast<unsigned>(st->st_mode) & 0755u;
}

// The three passes over the pairs.
std::expected<void, std::string> replace_files(const std::vector<FilePair>& pairs) {
  // A file can't be renamed over a folder, so this is found out before anything is staged. A link
  // to a folder passes, since the rename replaces the link itself.
  for (const FilePair& p : pairs)
    if (own_folder(p.destination)) return std::unexpected("couldn't replace " + p.destination.string() + " (it's a folder)");

  // Runs parallel to pairs: staged[i] is the copy for pairs[i].destination, and the commit pass
  // depends on the equal indices.
  std::vector<fs::path> staged;
  const auto unstage_from = [&](std::size_t first) {
    for (std::size_t i = first; i < staged.size(); ++i) remove_quietly(staged[i]);
  };
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const FilePair& p = pairs[i];
    const bool main_program = i + 1 == pairs.size();
    const fs::path parent = p.destination.parent_path();
    if (!p.destination.has_filename() || parent.empty()) {
      unstage_from(0);
      return std::unexpected(p.destination.string() + " isn't in a folder");
    }
    if (archive_install_seams().step) archive_install_seams().step("stage", i);
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) {
      unstage_from(0);
      return std::unexpected(in_parens("couldn't create " + parent.string(), ec));
    }
    // The main program gets 0755 whatever mode the archive gave it, so that it can be started.
    auto copy = stage_copy(p.source, p.destination, main_program ? 0755u : install_mode(p.source));
    if (!copy) {
      unstage_from(0);
      return std::unexpected(copy.error());
    }
    staged.push_back(std::move(*copy));
  }

  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (archive_install_seams().step) archive_install_seams().step("commit", i);
    std::error_code ec;
    fs::rename(staged[i], pairs[i].destination, ec);
    if (ec) {
      // Copies before i have already been renamed and those files stay new; only the rest are
      // removed. With three pairs and a failure at 1, pair 0 is replaced and copies 1 and 2 are
      // deleted.
      unstage_from(i);
      return std::unexpected(in_parens("couldn't replace " + pairs[i].destination.string(), ec));
    }
  }
  return {};
}

std::expected<void, std::string> place_release(std::string_view app_id, const fs::path& staging,
                                               const fs::path& executable) {
  const auto root = find_release_root(staging);
  if (!root) return std::unexpected(root.error());
  const std::string id(app_id);
  fs::path prefix = *root;
  // A release that already has bin/<id> is used as it stands; otherwise it is taken to be flat and
  // moved into the tree.
  if (!regular_file(*root / "bin" / id)) {
    auto tree = normalise_release_layout(*root, staging, app_id);
    if (!tree) return std::unexpected(tree.error());
    prefix = std::move(*tree);
  }
  const fs::path bin = prefix / "bin";
  const fs::path main_program = bin / id;
  if (!own_regular_file(main_program)) return std::unexpected("release archive did not contain binary for " + id);
  // The test before this one looks through a linked bin, because lstat doesn't follow only the
  // last part of a path. So bin itself must be checked too.
  if (!own_folder(bin)) return std::unexpected(bin.string() + " isn't a folder");
  const fs::path exe_folder = executable.parent_path();
  if (exe_folder.empty() || !executable.has_filename()) return std::unexpected(std::string("executable isn't in a folder"));

  std::vector<FilePair> pairs;
  if (auto c = add_companions(bin, exe_folder, app_id, pairs); !c) return c;
  if (const auto installed = install_prefix_of(app_id, exe_folder))
    if (auto s = add_shared_files(prefix, *installed, pairs); !s) return s;
  // Has to stay the last push: if a companion or shared file can't be renamed, the old main
  // program is still in place.
  pairs.push_back({main_program, executable});
  return replace_files(pairs);
}

}  // namespace

// One instance for the whole process, so a step set by a test stays set until it is cleared.
ArchiveInstallSeams& archive_install_seams() {
  static ArchiveInstallSeams seams;
  return seams;
}

std::expected<fs::path, std::string> normalise_release_layout(const fs::path& release_root, const fs::path& staging,
                                                              std::string_view app_id) {
  const fs::path tree = staging / "tree";
  std::error_code ec;
  // Whatever an earlier run left under this name goes: a folder with its contents, anything else,
  // a link included, as one entry.
  const fs::file_status there = fs::symlink_status(tree, ec);
  if (there.type() == fs::file_type::directory) fs::remove_all(tree, ec);
  else if (there.type() != fs::file_type::not_found) fs::remove(tree, ec);
  // The probe leaves an error in ec when nothing was there, which is the usual case and no
  // failure.
  ec.clear();
  fs::create_directories(tree, ec);
  if (ec) return std::unexpected(ec.message());

  const std::string id(app_id);
  const std::string desktop_id = flatpak_app_id(app_id);
  const std::array<std::pair<std::string, fs::path>, 4> moves{{
      {id, fs::path("bin") / id},
      {id + "-cli", fs::path("bin") / (id + "-cli")},
      {desktop_id + ".desktop", fs::path("share/applications") / (desktop_id + ".desktop")},
      {desktop_id + ".png", fs::path("share/pixmaps") / (desktop_id + ".png")},
  }};
  for (const auto& [name, rel] : moves) {
    const fs::path source = release_root / name;
    // Files the release lacks are skipped; only the main program is required, by the check after
    // the loop.
    if (!own_regular_file(source)) continue;
    const fs::path destination = tree / rel;
    const fs::path parent = destination.parent_path();
    // The names come from the app id, so an id with ".." in it could lead out of the tree.
    if (!lies_under(parent, tree)) return std::unexpected(std::string("destination escapes staging tree"));
    fs::path step = tree;
    // Walks down from the tree part by part, since create_directories would accept a link to a
    // folder as an existing parent. Parts that don't exist yet pass.
    for (const fs::path& part : parent.lexically_normal().lexically_relative(tree.lexically_normal())) {
      step /= part;
      const auto st = own_status(step);
      if (st && S_ISLNK(st->st_mode)) return std::unexpected(std::string("destination parent directory is a symlink"));
    }
    fs::create_directories(parent, ec);
    if (ec) return std::unexpected(ec.message());
    // Moves the file rather than copying it, so release_root is changed and must be on the same
    // file system as staging.
    fs::rename(source, destination, ec);
    if (ec) return std::unexpected(ec.message());
  }
  if (!regular_file(tree / "bin" / id)) return std::unexpected(std::string("the download doesn't contain the app"));
  return tree;
}

std::expected<void, std::string> install_release_archive(std::string_view app_id, const fs::path& cache,
                                                         const fs::path& archive, const fs::path& executable) {
  const fs::path staging = staging_folder_path(cache, app_id);
  // The header scan writes nothing: an archive it rejects never reaches
  // the disk.
  std::expected<void, std::string> result = scan_archive_headers(archive);
  if (result) result = unpack_archive(archive, staging);
  if (result) result = place_release(app_id, staging, executable);
  // Runs after success and failure alike, and only after place_release, whose sources lie in this
  // folder.
  remove_staging_folder(staging);
  return result;
}

}  // namespace vrell::update
