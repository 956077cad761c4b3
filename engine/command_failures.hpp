#pragma once
// The failures that several command families share, each under a fixed
// command id and in fixed words, so that a failure of one kind reads the same
// whichever handler reports it. Values only: nothing here touches a session.
// (A failure whose message the handler finishes itself is
// command_error_owned(id, message), engine/command_error.hpp.)
#include <cstddef>
#include <string>
#include <string_view>

#include "core/graph.hpp"
#include "core/json_record.hpp"
#include "core/value.hpp"
#include "engine/command_error.hpp"

namespace olv {

// "`{definition}` has no parameter `{parameter}`", under `command`
// ("graph.node.add" or "graph.node.param").
CommandError no_parameter_error(std::string_view command, std::string_view definition,
                                std::string_view parameter);
// "`{parameter}` takes a {kind name}", under `command` ("graph.node.add" or
// "graph.node.param").
CommandError parameter_kind_error(std::string_view command, std::string_view parameter, ValueKind kind);
// Under "graph.node.param": "the graph has no input `{}`", "unknown node `{}`".
CommandError no_graph_input_error(std::string_view input);
CommandError unknown_node_error(std::string_view node);
// Under "graph.node.base": "invalid inheritance: {decoding error text}".
CommandError invalid_inheritance_error(std::string_view decoding_error);
// Under "graph.wire.swap": "no link at port {} of node {}".
CommandError no_link_at_port_error(std::string_view port, NodeId node);
// Under "graph.exposed.add": "unknown parameter editor".
CommandError unknown_parameter_editor_error();
// Under "graph.attributes": "`{key}` must be text".
CommandError attribute_not_text_error(std::string_view key);
// Under the running command: "no wire feeds `{port}` of node {node}".
CommandError no_wire_feeds_error(std::string_view command, std::string_view port, NodeId node);
// A record of the command's arguments that failed to decode: the reader's
// message, with " at line {} column {}" when it was read from `text` and the
// error has a place there.
CommandError decoding_error(std::string_view command, const JsonReadError& error, std::string_view text = {});
// The display text of any engine failure.
std::string engine_error_text(EngineError error);

}  // namespace olv
