/*
 * Draws the editable base settings of a graph or of a node and turns each edit into a command.
 * Graph edits go to a pending list, while node edits are dispatched during the draw. Sizes are
 * handled as exponents of two throughout: the rows drag an exponent, the field forms print it as
 * pixels or a factor, and typed numbers are converted back. The other node values pass through a
 * cached record per kind into the shared value editor, and the last evaluation result supplies
 * what a relative mode resolved to.
 */
#include "gui/property/node_base.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "core/numeric.hpp"
#include "eval/evaluator.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/property/control_row_host.hpp"
#include "gui/property/inheritance.hpp"
#include "gui/property/parameter_source.hpp"
#include "gui/property/parameter_value.hpp"
#include "gui/property/property_rows.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/combo_row.hpp"
#include "gui/widgets/widgets.hpp"
#include "nodes/parameters.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace node_base_detail {

constexpr std::string_view kNewSeedGlyph = "\xEE\x90\xA2";  // U+E422
constexpr std::string_view kLinkGlyph = "\xEE\x8B\xA2";     // U+E2E2

std::string pixels_label(std::string_view name, std::uint32_t exponent) {
  std::string s(tr(name));
  // The cap at 63 keeps the shift defined for an oversized exponent. An exponent of 8 gives "256
  // px", and 0 gives "1 px".
  s.append("  ").append(std::to_string(1ull << std::min<std::uint32_t>(exponent, 63))).append(" px");
  return s;
}

std::string_view graph_format_label(OutputFormat f) {
  switch (f) {
    case OutputFormat::Inherit: return "Relative to input";
    case OutputFormat::U8: return "8 bits per channel";
    case OutputFormat::U16: return "16 bits per channel";
    case OutputFormat::F16: return "16 bits per channel float (HDR)";
    case OutputFormat::F32: return "32 bits per channel float (HDR)";
  }
  return "";
}

void run_base_value(AppShell& app, NodeId node, std::string_view key, Json value) {
  JsonObject args;
  args.insert_or_assign("id", Json(static_cast<std::uint64_t>(node)));
  args.insert_or_assign("param", Json(key));
  args.insert_or_assign("value", std::move(value));
  run_document_command(app, "graph.node.base", Json(std::move(args)));
}

ValueKind base_value_kind(BaseParameter kind) {
  switch (kind.key) {
    case BaseParameter::OutputSize: return ValueKind::Int2;
    case BaseParameter::PixelSize: return ValueKind::Float2;
    default: return ValueKind::Int;
  }
}

bool relative(Inheritance m) { return m != Inheritance::Absolute; }

// The size rows' value fields show what their labels say: the pixel count
// of an absolute size, the factor of a relative one. Typing a number picks
// the nearest power of two.
std::optional<float> read_size_exponent(std::string_view text) {
  const std::optional<std::int32_t> e = typed_size_exponent(text);
  if (!e) return std::nullopt;
  return static_cast<float>(*e);
}
// Both forms work on the exponent and not on the size: a drag at 8.4 rounds to 8 and shows 256,
// and typing 256 yields 8.
const ValueFieldForm kPixelsField{
    [](float e, unsigned) { return size_pixels_text(saturating_round<std::int32_t>(e)); }, read_size_exponent};
const ValueFieldForm kFactorField{
    [](float e, unsigned) { return size_factor_text(saturating_round<std::int32_t>(e)); }, read_size_exponent};

// The link flag of a pair of size rows, kept per scope; without a stored
// flag, a square size is linked.
bool size_link_checkbox(tk::Ui& ui, bool square) {
  tk::Context& ctx = ui.ctx();
  const tk::Id link_id = ui.make_id("link-size");
  // A stored flag wins over the shape. Until the box is clicked nothing is stored, so the default
  // is worked out again on each draw and follows the current size.
  bool link = ctx.data().get<bool>(link_id) != nullptr ? *ctx.data().get<bool>(link_id) : square;
  if (tk::checkbox(ui, link, tr("Link width and height")).changed) ctx.data().insert(link_id, link);
  return link;
}

void output_size_editor(tk::Ui& ui, const Node& node, AppShell& app) {
  // Taken by copy, so both rows work from the size as it was at the start, even if the first row's
  // command changes the node.
  const Int2 size = node.base.size;
  const bool link = size_link_checkbox(ui, size[0] == size[1]);
  const bool absolute = node.base.sizeMode == SizeMode::Absolute;
  const float lo = absolute ? 4.f : -12.f, hi = absolute ? 13.f : 12.f;
  static constexpr std::array<std::string_view, 2> names{"Width", "Height"};
  for (int d = 0; d < 2; ++d) {
    float e = static_cast<float>(size[d]);
    const std::string label = size_exponent_label(tr(names[d]), size[d], absolute);
    if (!drag_value_row(ui, label, e, 0, lo, hi, nullptr, absolute ? kPixelsField : kFactorField).changed) continue;
    const std::int32_t v = saturating_round<std::int32_t>(e);
    // From {8, 8}, moving the width to 9 sends [9, 9] when linked and [9, 8] when not. Both
    // numbers are sent either way, since the value is the whole pair.
    Int2 next = size;
    if (link) next = {v, v};
    else next[d] = v;
    JsonArray pair;
    pair.push_back(Json(static_cast<long long>(next[0])));
    pair.push_back(Json(static_cast<long long>(next[1])));
    run_base_value(app, node.id, "outputsize", Json(std::move(pair)));
  }
}

}  // namespace node_base_detail

std::string size_exponent_label(std::string_view name, std::int32_t exponent, bool absolute) {
  std::string s(name);
  s.append(": ");
  if (absolute) return s.append(size_pixels_text(exponent)).append(" px");
  return s.append("\xC3\x97").append(size_factor_text(exponent));  // ×
}

// The clamp also bounds the shift, which is undefined for a negative count. An exponent of 2 gives
// "16".
std::string size_pixels_text(std::int32_t exponent) { return std::to_string(1u << std::clamp(exponent, 4, 13)); }

std::string size_factor_text(std::int32_t exponent) {
  const int c = std::clamp(exponent, -12, 12);
  if (c >= 0) return std::to_string(1u << c);
  // 2^-n has exactly n decimals.
  char buf[32];
  // An exponent of -2 prints 0.25 with two decimals, and the smallest, -12, prints 0.000244140625,
  // which fits the buffer.
  std::snprintf(buf, sizeof buf, "%.*f", -c, std::ldexp(1.0, c));
  return buf;
}

std::optional<std::int32_t> typed_size_exponent(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  for (std::string_view sign : {std::string_view("\xC3\x97"), std::string_view("x")})
    if (text.starts_with(sign)) text.remove_prefix(sign.size());
  const std::optional<float> typed = parse_typed_value(text);
  // Written as a negated comparison so that NaN is refused along with zero and negatives; the
  // logarithm below needs a positive number.
  if (!typed || !(*typed > 0.f)) return std::nullopt;
  // Rounding happens on the logarithm, so nearest means nearest in ratio: 300 gives 8.23 and so 8,
  // while 363 gives 8.504 and so 9, although 256 is closer to it by difference.
  const double e = std::round(std::log2(static_cast<double>(*typed)));
  // The clamp comes before the cast because an infinite input has an infinite logarithm, which an
  // integer cannot hold.
  return static_cast<std::int32_t>(std::clamp(e, -64.0, 64.0));
}

std::uint32_t new_random_seed(NodeId node, double elapsed_ms) {
  std::uint64_t t = 0;
  // Zero, negative and NaN times leave `t` at 0, so the seed then depends on the node alone.
  if (elapsed_ms > 0.0) t = saturating_cast<std::uint64_t>(elapsed_ms);
  const std::uint64_t x = t ^ node;
  // The 64-bit product wraps, and the remainder is 0 to 999, inside the graph seed row's 0 to
  // 1000. With a time of 0 and node 1 the product is 2654435761, giving 761. The same node in the
  // same millisecond gets the same seed.
  return static_cast<std::uint32_t>((x * 0x9E3779B1ull) % 1000ull);
}

std::int32_t node_format_option(OutputFormat format) {
  switch (format) {
    case OutputFormat::U8: return 0;
    case OutputFormat::F16: return 2;
    case OutputFormat::F32: return 3;
    default: return 1;  // inherit and u16
  }
}

void graph_settings_rows(const Graph& graph, tk::Ui& ui, PendingGraphCommands& pending) {
  using namespace node_base_detail;
  ui.add_space(3.f);
  // Negative exponents become 0 before the unsigned cast, which would otherwise turn them into
  // huge values.
  const std::uint32_t w0 = static_cast<std::uint32_t>(std::max(graph.size[0], 0));
  const std::uint32_t h0 = static_cast<std::uint32_t>(std::max(graph.size[1], 0));
  const bool link = size_link_checkbox(ui, w0 == h0);
  auto size_row = [&](std::string_view name, std::uint32_t current, bool width) {
    float e = static_cast<float>(current);
    if (!drag_value_row(ui, pixels_label(name, current), e, 0, 4.f, 13.f, nullptr, kPixelsField).changed) return;
    const std::uint32_t v = saturating_round<std::uint32_t>(e);
    JsonArray log2;
    // With 8 by 9 stored, a width moved to 10 queues [10, 9] unlinked and [10, 10] linked; a
    // height moved to 10 queues [8, 10] or [10, 10].
    log2.push_back(Json(static_cast<unsigned long long>(width || link ? v : w0)));
    log2.push_back(Json(static_cast<unsigned long long>(width && !link ? h0 : v)));
    JsonObject args;
    args.insert_or_assign("log2", Json(std::move(log2)));
    queue_graph_command(pending, "graph.size", Json(std::move(args)));
  };
  size_row("Width", w0, true);
  size_row("Height", h0, false);
  ui.horizontal([&](tk::Ui& row) {
    labelled_combo_row(row, tr("Output format"), tr(graph_format_label(graph.format)),
                       [&](tk::Ui& list) { graph_format_list(list, graph.format, pending); });
  });
  float seed = static_cast<float>(graph.seed);
  if (drag_value_row(ui, tr("Random seed"), seed, 0, 0.f, 1000.f, nullptr).changed) {
    JsonObject args;
    args.insert_or_assign("seed", Json(static_cast<long long>(saturating_round<std::int64_t>(seed))));
    queue_graph_command(pending, "graph.seed", Json(std::move(args)));
  }
  ui.add_space(6.f);
}

void node_base_parameters(AppShell& app, const Node& node, tk::Ui& ui) {
  using namespace node_base_detail;
  const ThemeColors theme = theme_colors(ui.ctx());
  ui.add_space(3.f);
  for (std::uint8_t k = 0; k < base_parameter_count; ++k) {
    // The loop number is cast straight to a key, so the keys must run from 0 without gaps; their
    // order is the order of the rows.
    const BaseParameter kind(static_cast<BaseParameter::Key>(k));
    const ParameterSource source = base_parameter_source(app, node, kind);
    // Node id and key together name the scope, so widget state is not carried over to another node
    // or row.
    ui.with_id(static_cast<std::uint64_t>(node.id), [&](tk::Ui& u) {
      u.with_id(kind.key_text(), [&](tk::Ui& scoped) {
        ControlRowParameter row{.node = node,
                                .id = kind.key_text(),
                                .label = kind.label(),
                                .value_kind = base_value_kind(kind),
                                .value = nullptr,
                                .base_kind = k,
                                .host = RowHost::Base};
        parameter_control_row(app, scoped, row, source);
        if (source.linked_input) {
          std::string link(kLinkGlyph);
          link.append(" ").append(*source.linked_input);
          tk::label(scoped, link, tk::TextStyle::body(), theme.colors[slot::accent]);
        }
        scoped.with_id("value", [&](tk::Ui& editor) {
          base_parameter_value_editor(editor, kind, node, app, node.base.functions.contains(kind));
        });
      });
    });
    ui.add_space(4.f);
  }
  ui.add_space(6.f);
}

namespace node_base_detail {

// The record a base parameter's value is edited through, made once per
// kind and again only when the language changes its label, so that a frame
// of the properties copies no option lists.
const ExposedParameter& base_value_record(BaseParameter kind) {
  static thread_local std::array<std::optional<ExposedParameter>, base_parameter_count> kept;
  std::optional<ExposedParameter>& record = kept[kind.key];
  const bool seed = kind.key == BaseParameter::RandomSeed;
  // The seed takes its label from the definition, so its record stands once made; the others are
  // rebuilt when the translated "Value" differs from the label they hold.
  if (record && (seed || record->label == tr("Value"))) return *record;
  const ParameterInfo def = base_parameter_definition(kind);
  // Calling `emplace` on a filled record replaces it with a fresh one, so no field of the old
  // record survives.
  record.emplace();
  record->id = std::string(kind.key_text());
  record->label = seed ? def.label : std::string(tr("Value"));
  record->default_value = def.default_value;
  record->min = def.min;
  record->max = def.max;
  record->options = def.options;
  return *record;
}

// The new-seed button's caption, kept as long as its translation.
const std::string& new_seed_caption() {
  static thread_local std::string caption, made_of;
  const std::string_view text = tr("New random seed");
  if (caption.empty() || made_of != text) {
    made_of = std::string(text);
    caption = std::string(kNewSeedGlyph);
    caption.append("  ").append(text);
  }
  return caption;
}

}  // namespace node_base_detail

void base_parameter_value_editor(tk::Ui& ui, BaseParameter kind, const Node& node, AppShell& app,
                                 bool has_function) {
  using namespace node_base_detail;
  if (has_function) return;
  if (kind.key == BaseParameter::OutputSize) {
    output_size_editor(ui, node, app);
    return;
  }
  const BaseParameters& b = node.base;
  const NodeResult* cooked = latest_node_result(app, node.id);
  // Pixel size and seed keep this start value, so their editors stay enabled whatever their own
  // inheritance mode is.
  Inheritance mode = Inheritance::Absolute;
  std::int32_t index = 0;
  Value current;
  switch (kind.key) {
    case BaseParameter::Format: mode = current_inheritance(b, kind); break;
    case BaseParameter::PixelRatio: mode = b.pixelRatioMode; break;
    case BaseParameter::Tiling: mode = b.tilingMode; break;
    default: break;
  }
  const bool enabled = !relative(mode);
  switch (kind.key) {
    case BaseParameter::Format:
      // While greyed, the format of the last result is shown; without a result the stored one
      // stands in. Pixel ratio and tiling follow the same rule.
      index = node_format_option(!enabled && cooked ? cooked->settings.format : b.format);
      break;
    case BaseParameter::PixelRatio:
      index = !enabled && cooked ? static_cast<std::int32_t>(cooked->settings.pixelRatio) : b.pixelRatio;
      break;
    case BaseParameter::Tiling: {
      const std::array<bool, 2> t = !enabled && cooked ? cooked->settings.tiling : b.tiling;
      // The two flags pack into one option index: {true, false} is 1, {false, true} is 2 and both
      // set are 3.
      index = (t[0] ? 1 : 0) + (t[1] ? 2 : 0);
      break;
    }
    case BaseParameter::PixelSize: current = Value::of_float2(b.pixelSize); break;
    case BaseParameter::RandomSeed: current = Value::of_int(b.seed); break;
    default: break;
  }
  const ExposedParameter& record = base_value_record(kind);
  // A kind whose record has options is edited as an enum by index; the floor at 0 keeps a negative
  // index from wrapping in the unsigned cast. Without options, `current` stays as the switch left
  // it.
  if (!record.options.empty()) current = Value::of_enum(static_cast<std::uint32_t>(std::max(index, 0)));
  std::optional<Json> edited;
  const tk::Rect shown = ui.vertical([&](tk::Ui& u) {
    edited = u.add_enabled(enabled, [&](tk::Ui& e) { return edit_parameter_value(e, record, current); });
    return u.min_rect();
  });
  if (edited && enabled) run_base_value(app, node.id, kind.key_text(), std::move(*edited));
  // A greyed value says why it cannot be chosen and where to change that;
  // the text is only made when its tooltip shows.
  if (!enabled) {
    // A hover area of its own covers the greyed editor, because the value editor hands back an
    // edit and no response to attach the tooltip to.
    const tk::Response why = ui.interact(shown, ui.make_id("inherited"), tk::Sense::hover());
    if (why.hovered && ui.ctx().tooltip_due(why))
      tk::on_hover_text(ui, why,
                        tr_args("Inherited ({mode}). Choose Absolute in the inheritance menu to set it here.",
                                {{"mode", tr(inheritance_choice(mode).label)}}));
  }

  if (kind.key == BaseParameter::RandomSeed) {
    if (tk::button(ui, new_seed_caption()).primary_clicked())
      run_base_value(app, node.id, "randomseed",
                     Json(static_cast<unsigned long long>(new_random_seed(node.id, evaluation_clock_ms()))));
  }
}

}  // namespace olv::gui
