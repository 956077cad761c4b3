/*
 * Builds failures with fixed wording from the names and ids a handler passes in. Each function
 * finishes its message and hands it to the command_error helpers; the command id is either fixed
 * here or given by the caller when several commands share the failure.
 */
#include "engine/command_failures.hpp"

#include <string>

namespace olv {

CommandError no_parameter_error(std::string_view command, std::string_view definition,
                                std::string_view parameter) {
  return command_error_owned(command, "`" + std::string(definition) + "` has no parameter `" + std::string(parameter) + "`");
}

// The kind's name comes from kind_name, so the message follows the parameter's kind and not the
// value that was refused.
CommandError parameter_kind_error(std::string_view command, std::string_view parameter, ValueKind kind) {
  return command_error_owned(command, "`" + std::string(parameter) + "` takes a " + std::string(kind_name(kind)));
}

CommandError no_graph_input_error(std::string_view input) {
  return command_error_owned("graph.node.param", "the graph has no input `" + std::string(input) + "`");
}

CommandError unknown_node_error(std::string_view node) {
  return command_error_owned("graph.node.param", "unknown node `" + std::string(node) + "`");
}

CommandError invalid_inheritance_error(std::string_view decoding_error) {
  return command_error_owned("graph.node.base", "invalid inheritance: " + std::string(decoding_error));
}

CommandError no_link_at_port_error(std::string_view port, NodeId node) {
  return command_error_owned("graph.wire.swap", "no link at port " + std::string(port) + " of node " + std::to_string(node));
}

CommandError unknown_parameter_editor_error() {
  return command_error("graph.exposed.add", "unknown parameter editor");
}

CommandError attribute_not_text_error(std::string_view key) {
  return command_error_owned("graph.attributes", "`" + std::string(key) + "` must be text");
}

// The port is quoted as a name here, while no_link_at_port_error writes it bare.
CommandError no_wire_feeds_error(std::string_view command, std::string_view port, NodeId node) {
  return command_error_owned(command, "no wire feeds `" + std::string(port) + "` of node " + std::to_string(node));
}

CommandError decoding_error(std::string_view command, const JsonReadError& error, std::string_view text) {
  // Without the source text a line and column can't be worked out, so the reader's message stands
  // alone.
  if (text.empty()) return command_error(command, error.message);
  return command_error_owned(command, json_error_text(error, text));
}

std::string engine_error_text(EngineError error) { return error.text(); }

}  // namespace olv
