#pragma once
// Moving between open packages and closing them: package.activate,
// package.close and package.closeAll. Closing a package whose unsaved edits
// are discarded reads its file again for the packages that use it.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "engine/command_error.hpp"
#include "engine/command_args.hpp"

namespace olv {

class Session;

// package.activate: the open package to make active (a whole number).
struct PackageActivateArgs {
  std::optional<std::uint64_t> document;
};
template <>
struct JsonRecord<PackageActivateArgs> {
  static constexpr std::string_view name = "PackageActivateArgs";
  static constexpr std::string_view summary = "makes an open package the active one";
  static constexpr auto fields = std::tuple{
      arg_field<WholeCountArg>("document", &PackageActivateArgs::document),
  };
};

// package.close: the package (default the active one) and whether its
// unsaved edits may go (only the JSON value true allows it).
struct PackageCloseArgs {
  std::optional<std::uint64_t> document;
  bool discard = false;
};
template <>
struct JsonRecord<PackageCloseArgs> {
  static constexpr std::string_view name = "PackageCloseArgs";
  static constexpr std::string_view summary = "closes a package; modified packages require explicit discard";
  static constexpr auto fields = std::tuple{
      arg_field<WholeCountArg>("document", &PackageCloseArgs::document, "?"),
      arg_field<TrueFlagArg>("discard", &PackageCloseArgs::discard, "?: bool"),
  };
};

// package.closeAll.
struct PackageCloseAllArgs {
  bool discard = false;
};
template <>
struct JsonRecord<PackageCloseAllArgs> {
  static constexpr std::string_view name = "PackageCloseAllArgs";
  static constexpr std::string_view summary = "closes every open package";
  static constexpr auto fields = std::tuple{
      arg_field<TrueFlagArg>("discard", &PackageCloseAllArgs::discard, "?: bool"),
  };
};

// Drops the file `path` from the loaded packages and loads the open
// packages' dependencies again, so that packages using it see the file
// instead of the edits that were discarded. Problems are logged as warnings.
void reload_dependency(Session& session, const std::string& path);

// {document} -> {"document": id}.
std::expected<Json, EngineError> handle_package_activate(Session& session, const Json& args);
// {document?, discard?} -> null.
std::expected<Json, EngineError> handle_package_close(Session& session, const Json& args);
// {discard?} -> null.
std::expected<Json, EngineError> handle_package_close_all(Session& session, const Json& args);

}  // namespace olv
