#pragma once
// An image to embed as a bitmap resource.
#include "automation/server/parameter/tool_params.hpp"

namespace olv {

struct BitmapParams {
  std::string path;
  std::optional<std::string> name;
};

template <>
struct JsonRecord<BitmapParams> {
  static constexpr std::string_view name = "BitmapParams";
  static constexpr auto fields = std::tuple{
      param_field("path", &BitmapParams::path, "Image file relative to the read root (png, jpg, tga, tif, bmp, webp, exr, hdr)"),
      param_field("name", &BitmapParams::name, "Resource name (default: the file name)"),
  };
};

// Compiled once, in automation/server/parameter/tool_params.cpp.
OLV_JSON_RECORD_CODEC(extern template, BitmapParams);

}  // namespace olv
