#pragma once
// Preview images of a graph's image inputs: graph.input.bind attaches a
// bitmap resource of the package (an existing one, or one made from a file)
// to an input_color or input_grayscale node's identifier, graph.input.unbind
// removes the attachment. Each is one undoable edit of the active graph.
#include <expected>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

// Texts are read only as JSON strings; linear only as the JSON true.
struct InputBindArgs {
  std::optional<std::string> identifier;
  std::optional<std::string> resource;
  std::optional<std::string> path;
  bool linear = false;
};
template <>
struct JsonRecord<InputBindArgs> {
  static constexpr std::string_view name = "InputBindArgs";
  static constexpr std::string_view summary = "previews an image input with a bitmap";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("identifier", &InputBindArgs::identifier),
      arg_field<TextArg>("resource", &InputBindArgs::resource, "? (a bitmap resource of the package)"),
      arg_field<TextArg>("path", &InputBindArgs::path, "? (an image file, added as a resource)").led_by(" or "),
      arg_field<TrueFlagArg>("linear", &InputBindArgs::linear, "?: bool"),
  };
};

struct InputUnbindArgs {
  std::optional<std::string> identifier;
};
template <>
struct JsonRecord<InputUnbindArgs> {
  static constexpr std::string_view name = "InputUnbindArgs";
  static constexpr std::string_view summary = "removes the preview image of an image input; replies whether one was set";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("identifier", &InputUnbindArgs::identifier),
  };
};

// {identifier, resource? | path?, linear?} -> {"identifier", "resource"}.
std::expected<Json, EngineError> handle_graph_input_bind(Session& session, const Json& args);
// {identifier} -> whether an attachment was removed.
std::expected<Json, EngineError> handle_graph_input_unbind(Session& session, const Json& args);

}  // namespace olv
