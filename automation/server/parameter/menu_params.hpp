#pragma once
// A menu item of the running application.
#include "automation/server/parameter/tool_params.hpp"

namespace olv {

struct MenuParams {
  std::string id;
};

template <>
struct JsonRecord<MenuParams> {
  static constexpr std::string_view name = "MenuParams";
  static constexpr auto fields = std::tuple{
      param_field("id", &MenuParams::id, "Menu item id from the app's `ui.menu.list`, e.g. `file.save`, `ui.newGraph`, `ui.view.library`"),
  };
};

// Compiled once, in automation/server/parameter/tool_params.cpp.
OLV_JSON_RECORD_CODEC(extern template, MenuParams);

}  // namespace olv
