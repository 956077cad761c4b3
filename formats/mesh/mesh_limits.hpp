#pragma once
// What the mesh readers share besides the builder.

namespace olv {

// The refusal of a mesh past the size limits, by either reader.
inline constexpr const char* kTooLarge = "the mesh is too large";

}  // namespace olv
