// What the updater reads from the network and the environment, the first
// byte choosing the reader: GitHub's release list (with and without
// pre-releases), the checksum list, the launcher's version pins, version
// and tag texts, RFC 3339 times, the release signature check (signature,
// file name and digest on three lines), release file names, proxy addresses
// and the file URIs a file dialog answers with. A version that reads is
// written and reads back as the same version.
#include <array>
#include <string>

#include "fuzz/harness.hpp"
#include "vrell-libs/dialogs/native_dialogs.hpp"
#include "vrell-libs/update/http.hpp"
#include "vrell-libs/update/pins.hpp"
#include "vrell-libs/update/release.hpp"
#include "vrell-libs/update/rfc3339.hpp"
#include "vrell-libs/update/self_update.hpp"
#include "vrell-libs/update/version.hpp"

namespace {

using namespace vrell::update;

std::string_view line(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string_view l = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return l;
}

void versions(std::string_view text) {
  for (auto parse : {parse_semver_strict, parse_version}) {
    const auto v = parse(text);
    if (!v) continue;
    const std::string written = to_string(*v);
    const auto back = parse_semver_strict(written);
    olv::fuzz::check(back.has_value() && *back == *v, "a version does not read back", written);
    olv::fuzz::check(release_order(*back, *v) == std::strong_ordering::equal, "a version is not equal to itself");
    static_cast<void>(has_unrecognised_prerelease(*v));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text = olv::fuzz::text_of(data + 1, size - 1);
  switch (data[0] % 10) {
    case 0:
    case 1: {
      auto release = parse_release_list(text, "olvenic/olvenic", data[0] % 10 == 1);
      if (release && *release) {
        for (const ReleaseAsset& a : (*release)->assets)
          olv::fuzz::check(is_safe_file_name(a.name), "a release file's name breaks the rule", a.name);
        static const std::array<std::string_view, 1> bases{"olvenic"};
        static_cast<void>(choose_asset(**release, bases, TargetOs::Linux, TargetArch::X64, AssetKind::Tarball));
      }
      break;
    }
    case 2:
      for (const ChecksumEntry& e : parse_checksum_list(text))
        olv::fuzz::check(e.sha256.size() == 64, "a checksum is not 64 digits", e.sha256);
      break;
    case 3:
      if (auto pins = parse_version_pins(text)) {
        for (const auto& [id, value] : pins->apps) static_cast<void>(launcher_pin_for(*pins, id));
        static_cast<void>(launcher_pin_for(*pins, "olvenic"));
      }
      break;
    case 4: versions(text); break;
    case 5: static_cast<void>(parse_rfc3339(text)); break;
    case 6: {
      std::string_view rest = text;
      const std::string_view signature = line(rest), name = line(rest);
      static_cast<void>(release_signature_matches(signature, name, rest));
      break;
    }
    case 7: {
      static const std::array<std::string_view, 2> bases{"olvenic", "olvenic-cli"};
      static_cast<void>(parse_asset_name(text, bases));
      static_cast<void>(is_acceptable_tag(text));
      static_cast<void>(release_download_url("olvenic/olvenic", text, "olvenic-1.0.0-linux-x86_64.tar.gz"));
      static_cast<void>(accept_release_page_link(text, "olvenic/olvenic"));
      break;
    }
    case 8:
      if (auto proxy = parse_proxy_address(text))
        olv::fuzz::check(!proxy->host.empty(), "a proxy address reads without a host", text);
      break;
    default: static_cast<void>(vrell::path_from_file_uri(text)); break;
  }
  return 0;
}
