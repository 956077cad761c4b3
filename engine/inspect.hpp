#pragma once
// The inspect report: one JSON object that shows a client the whole session
// in one request (the open packages, the active package, one graph in depth
// with its nodes and their last cook results, the selections, the views,
// the 3D material channels, the history and the newest log messages).
//
// The report is built fresh from what the session holds: building it changes
// nothing and never cooks; image statistics come from the stored results.
// Objects are value trees, so their keys come out in byte order; 32-bit
// floats are widened to doubles and non-finite ones written as null.
//
// The builders write through the event interface of the JSON writers
// (core/json.hpp), keys in byte order at every level the report itself
// builds, so other reports can write the same objects into their own
// writers; the records nested inside (nodes' base parameters, frames, values
// ...) keep their own key order in text writers.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/json.hpp"
#include "core/vector_types.hpp"

namespace olv {

class Image;
class Session;
struct Graph;
struct GraphEvaluation;
struct NodeResult;
struct PackageDocument;

// The graph index named by the "graph" member of a session.inspect argument
// object, given its value: a non-negative number, a fraction truncated toward
// zero, values past the 64-bit range the largest index. Anything else
// (negative numbers, texts) names none, which inspects the active graph.
std::optional<std::size_t> inspect_graph_index(const Json& graph);

// The report ("documents" is Session::packages_to_json: the open packages by
// ascending document id with their folders and graphs; "cookMs" the last
// cook's time, 0 before any cook of the open packages). Without an index the
// active graph is the one shown in depth; only the active graph's nodes carry
// cook records.
Json inspect_session(const Session& session, std::optional<std::size_t> graph = std::nullopt);
template <class W>
void write_inspect_session(W& w, const Session& session, std::optional<std::size_t> graph = std::nullopt);

// The object of graph `index` of `package` (`graph`); `cooked` holds the
// cook records of its nodes, or is null (every "cooked" is then null).
template <class W>
void write_inspect_graph(W& w, std::size_t index, const GraphEvaluation* cooked, const PackageDocument& package,
                         const Graph& graph);

// The mean of each channel of a cooked image: samples summed in double
// precision in storage order, divided by the pixel count and narrowed to
// 32-bit floats; a greyscale image gives (m, m, m, 1).
Float4 image_mean(const Image& image);

// The means of several images, computed in parallel (each one as above).
std::vector<Float4> image_means(std::span<const Image* const> images);

}  // namespace olv
