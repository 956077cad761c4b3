/*
 * Maps the GUI state's records to named fields and checks values on their way in. A JsonRecord
 * pairs field names with members and, where the plain codec is not enough, names another: read and
 * write serve JSON, read_text and write_text the settings text. Codecs refuse or replace a value
 * that breaks a member's bound, while preference ranges are left to the checks in ui_state.cpp
 * that run after a read. Field names are part of the stored text, so a renamed field no longer
 * matches texts already written. The nested records join up in UiState, whose table covers the
 * whole stored state.
 */
#pragma once
// Field tables of the GUI state records: one declaration serves the
// settings-store text (core/settings_record.hpp) and the JSON view
// (core/json_record.hpp), both ways.
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include <tuple>

#include "core/json_record.hpp"
#include "core/settings_record.hpp"
#include "gui/state/ui_state.hpp"

namespace olv {

// Names stand in the order of the enumerators: "mediumLight" is at 1, the value of
// Brightness::MediumLight. The last one is also what brightness_from_name returns for a name it
// does not know.
template <>
struct JsonEnumNames<gui::Brightness> {
  static constexpr std::string_view name = "Brightness";
  static constexpr std::array<std::string_view, 4> names{"dark", "mediumLight", "light", "mediumDark"};
};
// accent_from_name turns a position in this table straight into an Accent, so a new accent needs
// its name at the matching position. It has to go before "cyan": the last name is never compared,
// only fallen back to.
template <>
struct JsonEnumNames<gui::Accent> {
  static constexpr std::string_view name = "Accent";
  static constexpr std::array<std::string_view, 8> names{"copper", "coral", "blue",  "violet",
                                                         "green",  "amber", "pink",  "cyan"};
};
template <>
struct JsonEnumNames<gui::GraphKind> {
  static constexpr std::string_view name = "GraphKind";
  static constexpr std::array<std::string_view, 2> names{"material", "function"};
};
template <>
struct JsonEnumNames<gui::ExportTab> {
  static constexpr std::string_view name = "ExportTab";
  static constexpr std::array<std::string_view, 4> names{"fromGraph", "batch", "materialX", "olvmat"};
};
// Srgb and raw are also the fallbacks of export_color_space; linear comes only from a stored
// choice.
template <>
struct JsonEnumNames<gui::ColorSpace> {
  static constexpr std::string_view name = "ColorSpace";
  static constexpr std::array<std::string_view, 3> names{"srgb", "linear", "raw"};
};
template <>
struct JsonEnumNames<gui::TextureDepth> {
  static constexpr std::string_view name = "TextureDepth";
  static constexpr std::array<std::string_view, 3> names{"automatic", "eight", "sixteen"};
};
template <>
struct JsonEnumNames<gui::NormalOrientation> {
  static constexpr std::string_view name = "NormalOrientation";
  static constexpr std::array<std::string_view, 2> names{"openGl", "directX"};
};
template <>
struct JsonEnumNames<gui::ExposedControls> {
  static constexpr std::string_view name = "ExposedControls";
  static constexpr std::array<std::string_view, 2> names{"keepSupported", "bakeAll"};
};

namespace gui {

// Field codecs of the GUI state's own forms.

// Brightness and Accent: any other name reads as the last variant. JSON: a
// string or a one-member object whose value is null; text: a variant name.
template <class E, E (*FromName)(std::string_view) noexcept>
struct FallbackEnumCodec {
  // Both JSON forms give the same result: for Brightness, "dark" and {"dark": null} read as Dark,
  // while an unlisted name such as "sepia" reads as MediumDark without an error. Only the shape of
  // the value can fail.
  static JsonStatus read(JsonIn in, E& out) {
    if (in.type() == JsonType::String) {
      out = FromName(in.string_value());
      return {};
    }
    if (in.type() == JsonType::Object) {
      // The size test has to come first, since begin() is dereferenced next and an empty object
      // has no first entry.
      if (in.size() != 1) return std::unexpected(json_invalid_value(in, "map with a single key"));
      const JsonIn::Entry e = *in.entries().begin();
      if (!e.value.is_null()) return std::unexpected(json_invalid_type(e.value, "unit"));
      out = FromName(e.key);
      return {};
    }
    return std::unexpected(json_invalid_type(in, "string or map"));
  }
  template <class W>
  static void write(W& w, E v) {
    JsonCodec<E>::write(w, v);
  }
  static SettingsStatus read_text(SettingsTextReader& r, E& out) {
    std::string name;
    auto st = r.read_identifier(name);
    // An unknown name is no error here, but a failed identifier read is, and then `out` keeps its
    // value.
    if (st) out = FromName(name);
    return st;
  }
  static void write_text(SettingsTextWriter& w, E v) { SettingsCodec<E>::write(w, v); }
};
using BrightnessCodec = FallbackEnumCodec<Brightness, &brightness_from_name>;
using AccentCodec = FallbackEnumCodec<Accent, &accent_from_name>;

// Floats of the JSON view: null (the view's form of a non-finite value)
// reads as the member's default, so a state holding one still patches.
struct ViewF32Codec {
  static JsonStatus read(JsonIn in, float& out) {
    // Succeeds without touching `out`: the value already there stays, which is the default in a
    // newly built record.
    if (in.is_null()) return {};
    return JsonCodec<float>::read(in, out);
  }
  template <class W>
  static void write(W& w, float v) {
    w.f32(v);
  }
};
// A float that must lie in the 32-bit range: a number beyond it (1e39) is
// refused in both forms ("invalid value: ..., expected a number within the
// range of a 32-bit float") instead of kept, and saved, as infinity.
struct FiniteF32Codec {
  static constexpr std::string_view expected = "a number within the range of a 32-bit float";
  static JsonStatus read(JsonIn in, float& out) {
    // Null stands for a value that was not finite when written: the default stays.
    if (in.is_null()) return {};
    // Read into a local first, so that a refused number leaves `out` as it was.
    float v = 0;
    if (auto st = JsonCodec<float>::read(in, v); !st) return st;
    // 1e39 lies beyond the largest 32-bit float, about 3.4e38, so it arrives as infinity and is
    // stopped here.
    if (!std::isfinite(v)) return std::unexpected(json_invalid_value(in, expected));
    out = v;
    return {};
  }
  template <class W>
  static void write(W& w, float v) {
    w.f32(v);
  }
  static SettingsStatus read_text(SettingsTextReader& r, float& out) {
    float v = 0;
    if (auto st = SettingsCodec<float>::read(r, v); !st) return st;
    // Unlike the JSON form, this one has no null case: NaN and both infinities are refused, and
    // the message names which of the three it was.
    if (!std::isfinite(v))
      return r.error(std::string("invalid value: ") + (std::isnan(v) ? "NaN" : v > 0 ? "inf" : "-inf") + ", expected " +
                     std::string(expected));
    out = v;
    return {};
  }
  static void write_text(SettingsTextWriter& w, float v) { w.f32(v); }
};
struct ViewF32PairCodec {
  static JsonStatus read(JsonIn in, std::array<float, 2>& out);
  template <class W>
  static void write(W& w, const std::array<float, 2>& v) {
    JsonCodec<std::array<float, 2>>::write(w, v);
  }
};

// Members of bounded size, in both forms: a longer text, a longer list or a
// size that is not a power of two in range fails to read ("invalid length
// {n}, expected a text of at most {max} bytes", "... at most {max}
// entries", "invalid value: ..., expected a power of two from {lo} to
// {hi}"), so `ui.set` refuses it and the settings text resets it.
std::string bounded_text_expected(std::size_t max_bytes);
std::string bounded_list_expected(std::size_t max_items);
std::string power_of_two_expected(std::uint32_t lo, std::uint32_t hi);

template <std::size_t MaxBytes>
struct BoundedTextCodec {
  // A value that is not a string skips the size test and is left to the plain codec. The bound
  // counts bytes, not characters, and includes MaxBytes itself: with 4096, a text of 4096 bytes
  // passes and one of 4097 is refused.
  static JsonStatus read(JsonIn in, std::string& out) {
    // Measured before anything is copied.
    if (in.type() == JsonType::String && in.string_value().size() > MaxBytes)
      return std::unexpected(json_invalid_length(in.string_value().size(), bounded_text_expected(MaxBytes), in));
    return JsonCodec<std::string>::read(in, out);
  }
  template <class W>
  static void write(W& w, const std::string& v) {
    JsonCodec<std::string>::write(w, v);
  }
  static SettingsStatus read_text(SettingsTextReader& r, std::string& out) {
    if (auto st = r.read_text(out); !st) return st;
    if (out.size() <= MaxBytes) return {};
    // The length is taken before clear() because the message quotes it; clearing keeps the refused
    // text out of the record.
    const std::size_t n = out.size();
    out.clear();
    return r.error("invalid length " + std::to_string(n) + ", expected " + bounded_text_expected(MaxBytes));
  }
  // Writing does not test the bound, so code that fills such a member has to keep to it, as
  // remember_recent does for paths; a longer text would be written and then refused on the next
  // read.
  static void write_text(SettingsTextWriter& w, const std::string& v) { w.text(v); }
};

// A list (vector or set) of at most MaxItems elements, each read and written
// by `Element`.
template <class List, std::size_t MaxItems, class Element = JsonCodec<typename List::value_type>>
struct BoundedListCodec {
  using T = typename List::value_type;
  // JSON gives the size up front, so an overlong list is refused before `out` is cleared. A list
  // that passes replaces the old one instead of adding to it.
  static JsonStatus read(JsonIn in, List& out) {
    if (in.type() != JsonType::Array) return std::unexpected(json_invalid_type(in, "a sequence"));
    if (in.size() > MaxItems) return std::unexpected(json_invalid_length(in.size(), bounded_list_expected(MaxItems), in));
    out.clear();
    for (JsonIn e : in.elements()) {
      // A new item for each element, so a value that one entry leaves unset does not carry over
      // from the entry before.
      T item{};
      if (auto st = Element::read(e, item); !st) return st;
      // Inserting at end() suits both kinds of list: a vector appends, while a set takes end() as
      // a hint, sorts the item in and drops a duplicate.
      out.insert(out.end(), std::move(item));
    }
    return {};
  }
  template <class W>
  static void write(W& w, const List& v) {
    w.begin_array();
    for (const T& item : v) Element::write(w, item);
    w.end_array();
  }
  static SettingsStatus read_text(SettingsTextReader& r, List& out) {
    if (auto st = r.begin_list(); !st) return st;
    out.clear();
    std::size_t count = 0;
    while (true) {
      auto more = r.next_element();
      // next_element has three outcomes: an error, false at the end of the list, or true when an
      // item follows.
      if (!more) return std::unexpected(more.error());
      if (!*more) return {};
      // The text gives no count in advance, so entries are counted before they are read: with a
      // limit of 12 the thirteenth stops the read. Duplicates count too, even where a set would
      // hold them once.
      if (++count > MaxItems) {
        out.clear();
        return r.error("more than " + std::to_string(MaxItems) + " entries, expected " + bounded_list_expected(MaxItems));
      }
      T item{};
      SettingsStatus st;
      // An Element with its own text reader is used so that its bound holds for the items, as with
      // StateTextCodec; one without it falls back to SettingsCodec<T>. write_text makes the same
      // choice, so both directions agree on the form.
      if constexpr (requires { Element::read_text(r, item); }) st = Element::read_text(r, item);
      else st = SettingsCodec<T>::read(r, item);
      if (!st) return st;
      out.insert(out.end(), std::move(item));
    }
  }
  static void write_text(SettingsTextWriter& w, const List& v) {
    w.begin_list();
    for (const T& item : v) {
      if constexpr (requires { Element::write_text(w, item); }) Element::write_text(w, item);
      else SettingsCodec<T>::write(w, item);
    }
    w.end_list();
  }
};

template <std::uint32_t Lo, std::uint32_t Hi>
struct PowerOfTwoCodec {
  // A power of two has a single bit set, so v & (v - 1) clears it to zero: 1024 & 1023 is 0, while
  // 48 & 47 is 32. Zero would pass that test as well and is kept out by Lo, which must therefore
  // be at least 1.
  static bool fits(std::uint32_t v) { return v >= Lo && v <= Hi && (v & (v - 1)) == 0; }
  static JsonStatus read(JsonIn in, std::uint32_t& out) {
    std::uint32_t v = 0;
    if (auto st = JsonCodec<std::uint32_t>::read(in, v); !st) return st;
    // With bounds of 16 and 8192, 1000 is in range but no power of two; it is refused instead of
    // rounded, and `out` keeps its earlier value.
    if (!fits(v)) return std::unexpected(json_invalid_value(in, power_of_two_expected(Lo, Hi)));
    out = v;
    return {};
  }
  template <class W>
  static void write(W& w, std::uint32_t v) {
    w.u64(v);
  }
  static SettingsStatus read_text(SettingsTextReader& r, std::uint32_t& out) {
    std::uint32_t v = 0;
    if (auto st = SettingsCodec<std::uint32_t>::read(r, v); !st) return st;
    if (!fits(v)) return r.error("invalid value: " + std::to_string(v) + ", expected " + power_of_two_expected(Lo, Hi));
    out = v;
    return {};
  }
  static void write_text(SettingsTextWriter& w, std::uint32_t v) { w.u64(v); }
};

using StateTextCodec = BoundedTextCodec<kMaxStateTextBytes>;
using StatePathCodec = BoundedTextCodec<kMaxStatePathBytes>;

// The docking workspace: written by the docking model's writers, read back
// through a value tree by `read_workspace`, which never fails.
struct DockCodec {
  static JsonStatus read(JsonIn in, vrell::WorkspaceState& out);
  static void write(JsonTreeWriter& w, const vrell::WorkspaceState& v);
  static SettingsStatus read_text(SettingsTextReader& r, vrell::WorkspaceState& out);
  static void write_text(SettingsTextWriter& w, const vrell::WorkspaceState& v);
};

}  // namespace gui

template <>
struct JsonRecord<gui::HistoryPrefs> {
  static constexpr std::string_view name = "HistoryPrefs";
  static constexpr auto fields = std::tuple{json_field("undoLimit", &gui::HistoryPrefs::undo_limit).defaulted()};
};

template <>
struct JsonRecord<gui::CameraPrefs> {
  using R = gui::CameraPrefs;
  static constexpr std::string_view name = "CameraPrefs";
  // Null leaves either float unchanged. Their limits are not tested here but in
  // prefs_out_of_range, under "camera.panLimit" and "camera.panSpeed".
  static constexpr auto fields = std::tuple{
      json_field<gui::ViewF32Codec>("panLimit", &R::pan_limit).defaulted(),
      json_field<gui::ViewF32Codec>("panSpeed", &R::pan_speed).defaulted(),
  };
};

template <>
struct JsonRecord<gui::Prefs> {
  using R = gui::Prefs;
  static constexpr std::string_view name = "Prefs";
  // The numbers and the language use codecs without range tests, so a uiScale of 9 reads without
  // an error; read_stored_ui_state then has reset_out_of_range_prefs bring it back to 1. The
  // reasons given by prefs_out_of_range spell these field names out again, so a renamed field must
  // change there too.
  static constexpr auto fields = std::tuple{
      json_field("language", &R::language).defaulted(),
      json_field<gui::BrightnessCodec>("brightness", &R::brightness).defaulted(),
      json_field<gui::AccentCodec>("accent", &R::accent).defaulted(),
      json_field<gui::ViewF32Codec>("uiScale", &R::ui_scale).defaulted(),
      json_field("previewSize", &R::preview_size).defaulted(),
      json_field("autosaveMinutes", &R::autosave_minutes).defaulted(),
      json_field("history", &R::history).defaulted(),
      json_field("thumbnails", &R::thumbnails).defaulted(),
      json_field("snapToGrid", &R::snap_to_grid).defaulted(),
      json_field("libraryList", &R::library_list).defaulted(),
      json_field("showHome", &R::show_home).defaulted(),
      json_field("camera", &R::camera).defaulted(),
  };
};

template <>
struct JsonTagged<gui::Guarded> {
  static constexpr std::string_view name = "Guarded";
  static constexpr std::string_view tag = "kind";
  // Names follow the order of the alternatives in Guarded::action: index 2, "openPath", stands for
  // Guarded::OpenPath. A new alternative needs its name at the same position.
  static constexpr std::array<std::string_view, 5> names{"package", "menu", "openPath", "loadBytes", "quit"};
  static constexpr auto variant = &gui::Guarded::action;
};
template <>
struct JsonRecord<gui::Guarded::Package> {
  using R = gui::Guarded::Package;
  static constexpr std::string_view name = "Guarded::Package";
  static constexpr auto fields = std::tuple{json_field("document", &R::document), json_field("reload", &R::reload)};
};
template <>
struct JsonRecord<gui::Guarded::Menu> {
  static constexpr std::string_view name = "Guarded::Menu";
  static constexpr auto fields = std::tuple{json_field("id", &gui::Guarded::Menu::id)};
};
template <>
struct JsonRecord<gui::Guarded::OpenPath> {
  static constexpr std::string_view name = "Guarded::OpenPath";
  static constexpr auto fields = std::tuple{json_field("path", &gui::Guarded::OpenPath::path)};
};
template <>
struct JsonRecord<gui::Guarded::LoadBytes> {
  static constexpr std::string_view name = "Guarded::LoadBytes";
  static constexpr auto fields = std::tuple{json_field("name", &gui::Guarded::LoadBytes::name)};
};
template <>
struct JsonRecord<gui::Guarded::Quit> {
  static constexpr std::string_view name = "Guarded::Quit";
  // Quit has no members, so the "quit" tag is all there is to say.
  static constexpr auto fields = std::tuple{};
};

template <>
struct JsonRecord<gui::Windows> {
  using R = gui::Windows;
  static constexpr std::string_view name = "Windows";
  // "unsaved" goes out but is not taken in, so reading a stored text does not bring back a held
  // action. The member behind "export" is export_window because export is a C++ keyword.
  static constexpr auto fields = std::tuple{
      json_field("newGraph", &R::new_graph).defaulted(),
      json_field("export", &R::export_window).defaulted(),
      json_field("about", &R::about).defaulted(),
      json_field("preferences", &R::preferences).defaulted(),
      json_field("shortcuts", &R::shortcuts).defaulted(),
      json_field("home", &R::home).defaulted(),
      json_field("unsaved", &R::unsaved).write_only(),
  };
};

template <>
struct JsonRecord<gui::GraphCamera> {
  using R = gui::GraphCamera;
  static constexpr std::string_view name = "GraphCamera";
  // Neither field is marked defaulted(), unlike those of CameraGraph. Null is still accepted and
  // leaves a new record's pan at -60 or its zoom at 0.8.
  static constexpr auto fields = std::tuple{
      json_field<gui::ViewF32PairCodec>("pan", &R::pan),
      json_field<gui::ViewF32Codec>("zoom", &R::zoom),
  };
};

template <>
struct JsonRecord<gui::CameraGraph> {
  using R = gui::CameraGraph;
  static constexpr std::string_view name = "CameraGraph";
  static constexpr auto fields = std::tuple{
      json_field<gui::StatePathCodec>("path", &R::path).defaulted(),
      json_field<gui::StateTextCodec>("graph", &R::graph).defaulted(),
  };
};

template <>
struct JsonRecord<gui::ImageCamera> {
  using R = gui::ImageCamera;
  static constexpr std::string_view name = "ImageCamera";
  static constexpr auto fields = std::tuple{
      json_field<gui::ViewF32Codec>("zoom", &R::zoom),
      json_field<gui::ViewF32PairCodec>("offset", &R::offset),
      json_field("fit", &R::fit),
  };
};

template <>
struct JsonRecord<gui::BatchExportSettings> {
  using R = gui::BatchExportSettings;
  static constexpr std::string_view name = "BatchExportSettings";
  static constexpr auto fields = std::tuple{
      json_field("width", &R::width).defaulted(),
      json_field("height", &R::height).defaulted(),
      json_field("linked", &R::linked).defaulted(),
  };
};

template <>
struct JsonRecord<gui::MaterialExportSettings> {
  using R = gui::MaterialExportSettings;
  static constexpr std::string_view name = "MaterialExportSettings";
  // The two paths are held to kMaxStatePathBytes. displacementScale takes FiniteF32Codec, so a
  // number too large for a float is an error and is not kept as infinity.
  static constexpr auto fields = std::tuple{
      json_field<gui::StatePathCodec>("folder", &R::folder).defaulted(),
      json_field<gui::StatePathCodec>("archive", &R::archive).defaulted(),
      json_field("size", &R::size).defaulted(),
      json_field("textureDepth", &R::texture_depth).defaulted(),
      json_field("normalOrientation", &R::normal_orientation).defaulted(),
      json_field<gui::FiniteF32Codec>("displacementScale", &R::displacement_scale).defaulted(),
      json_field("includePreview", &R::include_preview).defaulted(),
      json_field("controls", &R::controls).defaulted(),
  };
};

template <>
struct JsonRecord<gui::ExportSettings> {
  using R = gui::ExportSettings;
  static constexpr std::string_view name = "ExportSettings";
  // skippedOutputs and colorSpaces hold keys in the form export_output_key builds, such as
  // "wood/output". Both store exceptions only: an output in neither is exported, in the colour
  // space its usage gives.
  static constexpr auto fields = std::tuple{
      json_field<gui::StatePathCodec>("destination", &R::destination).defaulted(),
      json_field<gui::StateTextCodec>("format", &R::format).defaulted(),
      json_field<gui::StateTextCodec>("pattern", &R::pattern).defaulted(),
      json_field("depth", &R::depth).defaulted(),
      json_field("skippedOutputs", &R::skipped_outputs).defaulted(),
      json_field("colorSpaces", &R::color_spaces).defaulted(),
      json_field("automatic", &R::automatic).defaulted(),
      json_field("batch", &R::batch).defaulted(),
      json_field("material", &R::material).defaulted(),
  };
};

template <>
struct JsonRecord<gui::PackageView> {
  using R = gui::PackageView;
  static constexpr std::string_view name = "PackageView";
  // Read as an item of packageViews, where an entry starts as a fresh PackageView, so a null
  // angle, distance or target reads as 0.
  static constexpr auto fields = std::tuple{
      json_field<gui::StatePathCodec>("path", &R::path).defaulted(),
      json_field<gui::StateTextCodec>("graph", &R::graph).defaulted(),
      json_field("graphIndex", &R::graph_index).defaulted(),
      json_field("scene", &R::scene).defaulted(),
      json_field<gui::ViewF32Codec>("yaw", &R::yaw).defaulted(),
      json_field<gui::ViewF32Codec>("pitch", &R::pitch).defaulted(),
      json_field<gui::ViewF32Codec>("distance", &R::distance).defaulted(),
      json_field<gui::ViewF32Codec>("targetX", &R::target_x).defaulted(),
      json_field<gui::ViewF32Codec>("targetY", &R::target_y).defaulted(),
      json_field<gui::ViewF32Codec>("targetZ", &R::target_z).defaulted(),
  };
};

template <>
struct JsonRecord<gui::UiState> {
  using R = gui::UiState;
  static constexpr std::string_view name = "UiState";
  // `transient` is absent from the table, so it is neither stored nor read. cameraGraph is left
  // out while its path is empty, which also drops a graph name without a path, and packageViews is
  // left out while it is empty. The bounds of recent and libraryFavorites are the ones
  // remember_recent and toggle_favorite keep to, so lists edited through them can be read back; a
  // limit changed on one side only would break that.
  static constexpr auto fields = std::tuple{
      json_field<gui::DockCodec>("dock", &R::dock).defaulted(),
      json_field("prefs", &R::prefs).defaulted(),
      json_field("windows", &R::windows).defaulted(),
      json_field("graphCamera", &R::graph_camera).defaulted(),
      json_field("cameraGraph", &R::camera_graph)
          .defaulted()
          .omit_if([](const gui::CameraGraph& g) { return g.path.empty(); }),
      json_field("imageCamera", &R::image_camera).defaulted(),
      json_field<gui::StateTextCodec>("libraryCategory", &R::library_category).defaulted(),
      json_field<gui::StateTextCodec>("librarySearch", &R::library_search).defaulted(),
      json_field<gui::BoundedListCodec<std::vector<std::string>, gui::kMaxFavorites, gui::StateTextCodec>>(
          "libraryFavorites", &R::library_favorites)
          .defaulted(),
      json_field<gui::BoundedListCodec<std::set<std::string>, gui::kMaxExpandedEntries, gui::StateTextCodec>>(
          "libraryExpanded", &R::library_expanded)
          .defaulted(),
      json_field("libraryShowMissing", &R::library_show_missing).defaulted(),
      json_field("libraryShowOther", &R::library_show_other).defaulted(),
      json_field<gui::BoundedListCodec<std::vector<std::string>, gui::kMaxRecent, gui::StatePathCodec>>("recent",
                                                                                                       &R::recent)
          .defaulted(),
      json_field<gui::BoundedListCodec<std::vector<gui::PackageView>, gui::kMaxPackageViews>>("packageViews",
                                                                                              &R::package_views)
          .defaulted()
          .omit_empty(),
      json_field("newGraphKind", &R::new_graph_kind).defaulted(),
      json_field<gui::StateTextCodec>("newGraphTemplate", &R::new_graph_template).defaulted(),
      json_field<gui::StateTextCodec>("newGraphName", &R::new_graph_name).defaulted(),
      json_field<gui::PowerOfTwoCodec<gui::kMinNewGraphSize, gui::kMaxNewGraphSize>>("newGraphSize",
                                                                                    &R::new_graph_size)
          .defaulted(),
      json_field("export", &R::export_settings).defaulted(),
      json_field("exportTab", &R::export_tab).defaulted(),
  };
};

}  // namespace olv
