// The Export window's body, its forms and its openers, on the application.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/graph_templates.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/export/bitmap_export_form.hpp"
#include "gui/export/export_window.hpp"
#include "gui/export/material_export_form.hpp"
#include "gui/export/output_selection.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/style/theme.hpp"
#include "gui/testing/app_harness.hpp"

namespace olv::gui {
namespace export_window_test {

namespace fs = std::filesystem;
namespace tk = vrell::tk;
using testing::AppHarness;

// The function graph sits between the two others, so the graphs that can be exported have the
// indices 0 and 2. Code that counted listed graphs instead of using document indices would pick
// the wrong one.
PackageDocument wall_package() {
  PackageDocument doc("p");
  doc.graphs.push_back(*build_template_graph("pbr", "Wall", 4));
  Graph fn("fn");
  fn.function = FunctionGraph{};
  doc.graphs.push_back(std::move(fn));
  doc.graphs.push_back(*build_template_graph("pbr", "Floor", 4));
  return doc;
}

// The same with two outputs a graph (basecolor, normal).
PackageDocument two_output_package() {
  PackageDocument doc = wall_package();
  // Index 1 is left out because it is the function graph.
  for (const std::size_t i : {0, 2})
    erase_if(doc.graphs[i].nodes, [](const Node& n) {
      if (n.def != "output") return false;
      // at() throws if the parameter is missing, so every output node in these templates must have
      // an identifier.
      const Value& id = n.params.at("identifier");
      return id != Value::of_text("basecolor") && id != Value::of_text("normal");
    });
  return doc;
}

// The application with the given package loaded, driven by actions and pointer input. Widgets are
// found by role and label in the tree of the last frame.
struct Window {
  std::unique_ptr<AppHarness> h;
  explicit Window(PackageDocument doc = wall_package()) {
    h = std::make_unique<AppHarness>(Session(std::move(doc), std::make_shared<SbsLibrary>()), UiState{});
  }
  OlvenicApp& app() { return h->app(); }
  UiState& ui() { return app().ui_state; }
  void step(int n = 1) { h->run(n); }
  void open(std::string_view action) {
    run_ui_action(app().shell, h->ctx(), action);
    // The second frame lets the window's widgets appear before a test looks for them.
    step(2);
  }
  // The pointer leads into the tree of the last frame, so it should be used before the next step.
  // Null if no widget matches.
  const tk::AccessNode* node(tk::AccessRole role, std::string_view label) {
    for (const tk::AccessNode& n : h->toolkit().access().nodes)
      if (n.role == role && n.label == label) return &n;
    return nullptr;
  }
  void click_at(tk::Vec2 p) {
    // Move, press and release each get a frame of their own, so the widget meets them one after
    // the other as it would with a real pointer.
    h->toolkit().move(p);
    step();
    h->toolkit().press(p);
    step();
    h->toolkit().release(p);
    step(2);  // drawn once more with what the click changed
  }
  bool click(tk::AccessRole role, std::string_view label) {
    const tk::AccessNode* n = node(role, label);
    if (n == nullptr) {
      ADD_FAILURE() << "no widget labelled " << label;
      return false;
    }
    // The centre is computed before click_at runs any frame, so the node pointer is not needed
    // afterwards.
    click_at(n->rect.center());
    return true;
  }
  // Opens the combo `combo` and picks its entry `entry`.
  bool choose(std::string_view combo, std::string_view entry) {
    // The entry exists only while the popup is open. The && makes sure it is looked up after the
    // click on the combo, and not at all if that failed.
    return click(tk::AccessRole::ComboBox, combo) && click(tk::AccessRole::ListItem, entry);
  }
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (const Toast& t : app().messages.toasts) out.push_back(t.text);
    return out;
  }
};

TEST(BitmapExportForm, PreviewNamesTheFirstIncludedOutput) {
  Graph g = *build_template_graph("pbr", "Wall", 4);
  ExportSettings s;
  EXPECT_EQ(bitmap_export_preview(s, &g), "Wall_basecolor.png");
  s.format = "PNG";
  // The extension is the stored format as it stands, capitals included.
  EXPECT_EQ(bitmap_export_preview(s, &g), "Wall_basecolor.PNG");
  s.format = "png";
  // With basecolor skipped, normal becomes the first included output, and $(usage) gives its usage
  // name.
  s.skipped_outputs.insert("Wall/basecolor");
  s.pattern = "$(graph)_$(usage)";
  EXPECT_EQ(bitmap_export_preview(s, &g), "Wall_normal.png");
  set_graph_outputs_selected(s, g, false);
  // No included output, or no graph, gives an empty preview and not a name with gaps.
  EXPECT_EQ(bitmap_export_preview(s, &g), "");
  EXPECT_EQ(bitmap_export_preview(s, nullptr), "");
  // An output node without a usage parameter: a base colour, as Properties shows it.
  Graph bare("Wall");
  (void)bare.add_node("output", {0.f, 0.f});
  // The usage text is spelled baseColor, unlike the identifier basecolor, so the result shows that
  // it came from the usage.
  EXPECT_EQ(bitmap_export_preview(ExportSettings{.pattern = "$(graph)_$(usage)"}, &bare), "Wall_baseColor.png");
}

TEST(BitmapExportForm, ClosedTextsWidthsAndChoices) {
  Window w;
  w.open("ui.export");
  // The form edits a working copy of the settings. Writing to it directly and then stepping stands
  // in for values stored earlier that the combos do not offer.
  ExportSettings& copy = *w.app().shell.export_working_copy;
  copy.format = "PNG";
  copy.depth = 24;
  w.step();
  const tk::AccessNode* format = w.node(tk::AccessRole::ComboBox, "Format");
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->value, "PNG");
  // A depth of 24 is not among the choices, so the combo falls back to the text for the output's
  // own format.
  EXPECT_EQ(w.node(tk::AccessRole::ComboBox, "Bit depth")->value, "Output's format");
  bool preview = false;
  // The preview is looked for by its value among all nodes, whatever its role or label.
  for (const tk::AccessNode& n : w.h->toolkit().access().nodes) preview |= n.value == "Wall_basecolor.PNG";
  EXPECT_TRUE(preview);
  // Nothing selected in either popup; choosing replaces the stored value.
  ASSERT_TRUE(w.click(tk::AccessRole::ComboBox, "Format"));
  // "PNG" does not match the list's "png", so no entry may be marked as the current one.
  int selected = 0;
  for (const tk::AccessNode& n : w.h->toolkit().access().nodes)
    if (n.role == tk::AccessRole::ListItem && n.selected.value_or(false)) ++selected;
  EXPECT_EQ(selected, 0);
  ASSERT_NE(w.node(tk::AccessRole::ListItem, "DirectDraw Surface (*.dds) - not available yet"), nullptr);
  ASSERT_TRUE(w.click(tk::AccessRole::ListItem, "OpenEXR (*.exr)"));
  EXPECT_EQ(w.app().shell.export_working_copy->format, "exr");
  ASSERT_TRUE(w.choose("Bit depth", "16 bits"));
  EXPECT_EQ(w.app().shell.export_working_copy->depth, 16u);
  EXPECT_EQ(w.ui().export_settings.depth, 0u);  // the working copy only

  // A narrow form: combos 120 points, text fields 86.
  ExportSettings s;
  const Graph& g = w.app().session.package.document.graphs[0];
  // This step draws the form alone, 150 points wide, in place of the application. The lookups
  // below therefore find these widgets and not the window's.
  w.h->toolkit().step([&](tk::Context& ctx) {
    tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("narrow"), tk::Rect::from_min_size({0, 0}, {150, 400}));
    bitmap_export_form(w.app(), ui, s, &g);
  });
  EXPECT_FLOAT_EQ(w.node(tk::AccessRole::ComboBox, "Format")->rect.width(), 120.f);
  EXPECT_FLOAT_EQ(w.node(tk::AccessRole::TextInput, "Destination")->rect.width(), 86.f);
  EXPECT_FLOAT_EQ(w.node(tk::AccessRole::TextInput, "Pattern")->rect.width(), 86.f);
}

TEST(ExportWindowBody, OpenersChooseTheTabAndCloseLosesEdits) {
  Window w;
  // Starts on another tab, so that the check below proves the action switched it.
  w.ui().export_tab = ExportTab::Batch;
  w.open("ui.export");
  EXPECT_EQ(w.ui().export_tab, ExportTab::FromGraph);
  ASSERT_NE(w.node(tk::AccessRole::Button, "Export outputs"), nullptr);
  // An edit that exists only in the working copy. Close drops it, and the stored settings keep
  // their pattern.
  w.app().shell.export_working_copy->pattern = "$(identifier)";
  w.step();
  ASSERT_TRUE(w.click(tk::AccessRole::Button, "Close"));
  EXPECT_FALSE(w.ui().windows.export_window);
  EXPECT_EQ(w.ui().export_settings.pattern, "$(graph)_$(identifier)");

  w.open("file.exportMaterial");
  EXPECT_EQ(w.ui().export_tab, ExportTab::Olvmat);
  // Opening again starts from the stored settings, so the dropped edit does not come back.
  EXPECT_EQ(w.app().shell.export_working_copy->pattern, "$(graph)_$(identifier)");
  // The material tabs: the action saves, then says it cannot export yet.
  ASSERT_EQ(w.node(tk::AccessRole::ComboBox, "Textures")->value, "Automatic (16 bits for normal and height)");
  EXPECT_EQ(w.node(tk::AccessRole::ComboBox, "Normal orientation")->value, "OpenGL (Y+)");
  EXPECT_EQ(w.node(tk::AccessRole::ComboBox, "Exposed parameters")->value, "Keep supported controls");
  EXPECT_EQ(w.node(tk::AccessRole::ComboBox, "Resolution")->value, "Graph's size");
  ASSERT_TRUE(w.choose("Normal orientation", "DirectX (Y-)"));
  EXPECT_EQ(w.app().shell.export_working_copy->material.normal_orientation, NormalOrientation::DirectX);
  const tk::AccessNode* action = w.node(tk::AccessRole::Button, "Export");
  ASSERT_NE(action, nullptr);
  ASSERT_TRUE(w.click(tk::AccessRole::Button, "Export"));
  // The stored settings now hold the choice, although the export itself was refused: the working
  // copy is saved first.
  EXPECT_EQ(w.ui().export_settings.material.normal_orientation, NormalOrientation::DirectX);
  EXPECT_EQ(w.toasts(), std::vector<std::string>{".olvmat export isn't available yet (#190)"});
  // A refusal leaves the window open, unlike a finished export.
  EXPECT_TRUE(w.ui().windows.export_window);
  // The proposed name is built from the first graph's name.
  EXPECT_EQ(olvmat_proposed_name(w.app()), "Wall.olvmat");
}

// What the Export window paints on top of its own frame: the frame's fill,
// and the colours of the fills and texts inside it that follow it in the
// frame's shapes.
struct WindowPaint {
  std::optional<tk::Color32> frame_fill;
  std::vector<tk::Color32> fills, texts;
};

// Finds the window's frame among the painted shapes and collects the colours painted after it.
// Without a window or a frame the result stays empty, which callers have to check before they
// judge the colours.
WindowPaint export_window_paint(Window& w) {
  WindowPaint out;
  const tk::AccessNode* window = w.node(tk::AccessRole::Window, "Export");
  if (window == nullptr) return out;
  const std::vector<tk::ClippedShape>& shapes = w.h->toolkit().output().shapes;
  // Set to the end, so that the second loop collects nothing when no frame is found.
  std::size_t first = shapes.size();
  // There is no early exit: if several rectangles match, the last one painted counts. A match is
  // opaque, has no blur and covers exactly the window's rectangle, which rules out a soft shadow.
  for (std::size_t i = 0; i < shapes.size(); ++i)
    if (const auto* r = std::get_if<tk::RectShape>(&shapes[i].shape);
        r != nullptr && r->blur == 0.f && r->rect == window->rect && r->fill.a == 255) {
      out.frame_fill = r->fill;
      first = i + 1;
    }
  for (std::size_t i = first; i < shapes.size(); ++i) {
    // Shapes that reach beyond the window are left out, as they may belong to something else on
    // the screen.
    if (!window->rect.contains_rect(tk::visual_bounds(shapes[i].shape))) continue;
    if (const auto* r = std::get_if<tk::RectShape>(&shapes[i].shape); r != nullptr && r->fill.a > 0)
      out.fills.push_back(r->fill);
    if (const auto* t = std::get_if<tk::TextShape>(&shapes[i].shape))
      out.texts.push_back(t->override_color.a > 0 ? t->override_color : t->galley->job.color);
  }
  return out;
}

// The Rec. 709 weights add up to 1, so the result keeps the channels' range of 0 to 255: white
// gives 255, and 128 is the middle used as the limit between dark and light.
float luminance(tk::Color32 c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// With a light palette, chosen before the window opens or while it is
// open, the window is drawn in it on every tab: its frame in the surface
// colour, its fills light but for the accent button, and every text dark
// but for the accent button's label.
TEST(ExportWindowBody, FollowsALightThemeChosenBeforeOrWhileItIsOpen) {
  struct Case {
    Brightness brightness;
    bool while_open;
    std::string_view action;
  };
  for (const Case& c : {Case{Brightness::Light, false, "ui.export"}, Case{Brightness::Light, true, "ui.export"},
                        Case{Brightness::MediumLight, false, "file.exportMaterial"},
                        Case{Brightness::Light, true, "file.exportMaterial"}}) {
    SCOPED_TRACE(std::string(c.action) + (c.while_open ? " changed while open" : " set before opening") +
                 " brightness " + std::to_string(static_cast<int>(c.brightness)));
    Window w;
    if (!c.while_open) {
      w.ui().prefs.brightness = c.brightness;
      // Lets a frame pass with the new brightness before the window opens.
      w.step();
    }
    w.open(c.action);
    if (c.while_open) {
      ASSERT_EQ(export_window_paint(w).frame_fill, theme_colors(w.h->ctx()).colors[slot::surface]);
      // The window has to start dark, or the change to a light palette would prove nothing. The
      // dereference is sound because the check above fails on an empty fill.
      ASSERT_LT(luminance(*export_window_paint(w).frame_fill), 128.f) << "the window did not start dark";
      w.ui().prefs.brightness = c.brightness;
      w.step(2);
    }
    // The expected palette is built separately from the one in the context, and the two are
    // compared before any painted colour is.
    const ThemeColors palette = build_theme_colors(c.brightness, w.ui().prefs.accent);
    ASSERT_EQ(theme_colors(w.h->ctx()), palette);
    const WindowPaint paint = export_window_paint(w);
    ASSERT_TRUE(paint.frame_fill);
    EXPECT_EQ(*paint.frame_fill, palette.colors[slot::surface]);
    // Without this check a window that painted no text would pass the counts below.
    ASSERT_FALSE(paint.texts.empty());
    // Accent fills may be dark in a light palette, so these three colours are exempt from the
    // count.
    const std::array accents{palette.colors[slot::accent], palette.colors[slot::accent_strong],
                             palette.colors[slot::accent_mid]};
    std::size_t dark_fills = 0, light_texts = 0;
    for (const tk::Color32 f : paint.fills)
      if (luminance(f) < 128.f && std::find(accents.begin(), accents.end(), f) == accents.end()) ++dark_fills;
    for (const tk::Color32 t : paint.texts)
      if (luminance(t) >= 128.f) ++light_texts;
    EXPECT_EQ(dark_fills, 0u);
    // The accent button's label is the one light text.
    EXPECT_LE(light_texts, 1u) << "of " << paint.texts.size() << " texts";
  }
}

// Checks the rule that ties the two sizes together with plain numbers first, then through the
// combos of the Batch tab.
TEST(ExportWindowBody, BatchSizesFollowTheLinkRule) {
  using P = std::pair<std::uint32_t, std::uint32_t>;
  // The sizes before the choice, the pair the combos now show, whether the link is on, and the
  // pair expected as a result.
  struct Case {
    P before, chosen;
    bool linked;
    P want;
  };
  // Linked, a changed width takes the height along: 2048x2048 with width 1024 gives 1024x1024.
  // Unlinked, the sides may differ, but 0 is never mixed with a number: choosing width 0 gives
  // 0x0, and choosing height 4096 from 0x0 gives 4096x4096. An unchanged pair such as 512x256
  // stays as it is even when linked.
  const Case cases[] = {
      {{2048, 2048}, {1024, 2048}, true, {1024, 1024}},
      {{1024, 1024}, {1024, 512}, false, {1024, 512}},
      {{1024, 512}, {0, 512}, false, {0, 0}},
      {{0, 0}, {0, 4096}, false, {4096, 4096}},
      {{512, 256}, {512, 256}, true, {512, 256}},
      {{512, 256}, {1024, 0}, false, {1024, 1024}},  // a changed width wins
  };
  for (const Case& c : cases)
    EXPECT_EQ(batch_size_link(c.before, c.chosen, c.linked), c.want) << c.chosen.first << "x" << c.chosen.second;

  // Two outputs a graph: the size row fits in the window without scrolling.
  Window w(two_output_package());
  w.ui().export_tab = ExportTab::Batch;
  // The window is opened through its flag because the ui.export action would switch the tab away
  // from Batch.
  w.ui().windows.export_window = true;
  w.step(2);
  ASSERT_NE(w.node(tk::AccessRole::Button, "Start export"), nullptr);
  ASSERT_TRUE(w.choose("Output width", "1024"));
  // A reference into the working copy, so the later checks see the new sizes without fetching it
  // again.
  const BatchExportSettings& b = w.app().shell.export_working_copy->batch;
  // Only the width was chosen; the link is on at first and sets the height to match.
  EXPECT_EQ(std::pair(b.width, b.height), P(1024, 1024));
  // Turns the link off, so the height chosen next leaves the width at 1024.
  ASSERT_TRUE(w.click(tk::AccessRole::Button, "Link width and height"));
  ASSERT_TRUE(w.choose("Output height", "512"));
  EXPECT_EQ(std::pair(b.width, b.height), P(1024, 512));
  // The batch lists every graph but the function graph.
  EXPECT_EQ(export_listed_graphs(w.app().session, ExportTab::Batch), (std::vector<std::size_t>{0, 2}));
  ASSERT_NE(w.node(tk::AccessRole::CheckBox, "Floor"), nullptr);
  ASSERT_TRUE(w.click(tk::AccessRole::Button, "None"));
  // Two listed graphs with two outputs each make four skipped keys; the function graph adds none.
  EXPECT_EQ(w.app().shell.export_working_copy->skipped_outputs.size(), 4u);
  EXPECT_EQ(w.node(tk::AccessRole::CheckBox, "Wall")->toggled, tk::Toggled::False);
  // Wall now has one of its two outputs included, which its box has to show as mixed.
  w.app().shell.export_working_copy->skipped_outputs.erase("Wall/basecolor");
  w.step();
  EXPECT_EQ(w.node(tk::AccessRole::CheckBox, "Wall")->toggled, tk::Toggled::Mixed);
}

TEST(ExportWindowBody, ExportsFromTheGraphOrStaysOpenWithTheRefusal) {
  Window w;
  const fs::path dir = fs::temp_directory_path() / ("olvenic-export-window-" + std::to_string(::getpid()));
  // The folder must not exist beforehand, since its absence after the refusal is checked below.
  fs::remove_all(dir);
  w.open("ui.export");
  w.app().shell.export_working_copy->format = "dds";
  w.app().shell.export_working_copy->destination = dir.string();
  w.step();
  ASSERT_TRUE(w.click(tk::AccessRole::Button, "Export outputs"));
  EXPECT_TRUE(w.ui().windows.export_window);
  EXPECT_EQ(w.toasts(), std::vector<std::string>{"DirectDraw Surface (*.dds) export isn't available yet"});
  EXPECT_FALSE(fs::exists(dir));

  // Goes on in the window that the refusal left open, with only the format changed.
  w.app().shell.export_working_copy->format = "png";
  w.step();
  ASSERT_TRUE(w.click(tk::AccessRole::Button, "Export outputs"));
  // A finished export closes the window, and the destination typed into the working copy ends up
  // in the stored settings.
  EXPECT_FALSE(w.ui().windows.export_window);
  EXPECT_EQ(w.toasts().back(), "Exported 6 files");
  EXPECT_EQ(w.ui().export_settings.destination, dir.string());
  EXPECT_TRUE(fs::is_regular_file(dir / "Wall_basecolor.png"));
  fs::remove_all(dir);
}

TEST(ExportWindowBody, ColourSpacesStayEnglishAndAChoiceIsStored) {
  Window w;
  // Set before the window opens, so that all its texts are drawn in Arabic from the first frame.
  set_interface_language("ar");
  w.open("ui.export");
  const tk::AccessNode* combo = nullptr;
  for (const tk::AccessNode& n : w.h->toolkit().access().nodes)
    if (n.role == tk::AccessRole::ComboBox && n.label.starts_with("basecolor ")) combo = &n;
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->value, "sRGB");
  // Copied, because the node belongs to a tree that the clicks below replace.
  const std::string label = combo->label;
  w.click_at(combo->rect.center());
  for (const char* entry : {"sRGB", "Linear", "Raw"}) EXPECT_NE(w.node(tk::AccessRole::ListItem, entry), nullptr) << entry;
  ASSERT_TRUE(w.click(tk::AccessRole::ListItem, "Linear"));
  // Compared while Arabic is still set, since tr() answers in the current language.
  EXPECT_EQ(label, "basecolor " + std::string(tr("color space")));
  // The language is shared by the whole process, so it is put back for the tests that run after
  // this one.
  set_arabic_active(false);
  set_interface_language("en");
  // The choice made under Arabic is stored as the enum value under the usual graph and identifier
  // key, with no translated text in it.
  EXPECT_EQ(w.app().shell.export_working_copy->color_spaces.at("Wall/basecolor"), ColorSpace::Linear);
}

}  // namespace export_window_test
}  // namespace olv::gui
