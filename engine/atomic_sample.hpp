#pragma once
// The built-in demonstration package: one small graph that uses a graph
// input, a value processor and a pixel processor driven by function graphs,
// an FX-map with its own pattern, a blend, a blur and two outputs. Built in
// memory; nothing is read from disk.
#include <expected>
#include <functional>

#include "core/package.hpp"
#include "engine/command_error.hpp"
#include "engine/session.hpp"

namespace olv {

// The package "Atomic sample" holding the graph "Atomic_sample" (256 x 256).
std::expected<PackageDocument, EngineError> build_atomic_sample_graph();
// The same sample with its value node's identifier exposed as the graph
// input "brightness" (default 0.35, the node's own): the headless backend's
// sample, so that `--set brightness=...` has an input to set.
std::expected<PackageDocument, EngineError> build_atomic_sample_with_input();

// A session on the sample with the process's library. When the sample cannot
// be built, the start-up session instead ("Untitled package" with the empty
// graph "New_graph"), its log ending in "Could not create the atomic sample:
// {error}". Never fails.
Session open_sample_session();
// The same with another builder in place of the sample's.
Session open_sample_session(const std::function<std::expected<PackageDocument, EngineError>()>& build);

}  // namespace olv
