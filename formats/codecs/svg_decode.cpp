// SVG resources: checked and filtered as XML here, then rendered from memory
// with no base location, so that nothing outside the bytes is ever opened.
#include "formats/codecs/svg_decode.hpp"

#include <cmath>
#include <cstring>
#include <string>
#include <optional>
#include <memory>
#include <string_view>
#include <vector>

#include <cairo.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>
#include <pugixml.hpp>

#include "core/text.hpp"
#include "formats/codecs/svg_raster.hpp"

namespace olv::codecs {

namespace {

// Checked on the outer bytes before any parsing. An embedded drawing needs no check of its own,
// since decoding its URL never yields more bytes than the URL has.
constexpr std::size_t kMaxSvgBytes = 16u * 1024u * 1024u;
constexpr std::size_t kMaxSvgElements = 1000000;
// Elements nest at most this deep, the root element being the first level.
// Deeper documents are refused before anything walks their tree recursively,
// as the filter below, the XML tree's release of a removed subtree and the
// renderer do.
constexpr std::size_t kMaxSvgDepth = 128;
// The outer drawing is depth 0. Images met at depths 0 to 7 are opened, their contents being
// depths 1 to 8; at depth 8 every image is dropped, which ends the recursion.
constexpr int kMaxNestedDrawings = 8;
constexpr std::string_view kSvgDataPrefix = "data:image/svg+xml";

// Cuts off a namespace prefix, so "svg:image" gives "image". The prefix is not resolved to its
// namespace. The result points into `name`.
std::string_view local_name(const char* name) {
  std::string_view n(name);
  const std::size_t colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Folds only `text` to lower case, so `prefix` must already be lower-case or it can never match.
bool ascii_iequal_prefix(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// ------------------------------------------------------------ data URLs

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  // Both the standard and the URL-safe alphabet are accepted, even mixed in one text.
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

// Shifts six bits per digit into `acc` and emits a byte whenever eight are pending. "TQ==" gives
// the values 19 and 16, so acc = 1232 with 12 bits; 1232 >> 4 = 77, which is "M".
std::optional<std::string> base64_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size() / 4 * 3);
  std::uint32_t acc = 0;
  int bits = 0;
  for (const char c : in) {
    // Padding and white space are skipped wherever they stand, so a URL wrapped over several lines
    // still decodes.
    if (c == '=' || c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    const int v = base64_value(c);
    if (v < 0) return std::nullopt;
    // Old bits fall off the top of `acc` harmlessly: at most 12 bits are pending at any time.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xffu));
    }
  }
  // Two, four or six bits left over are dropped, not reported as an error.
  return out;
}

std::string base64_encode(std::string_view in) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size rather than i < size - 2, which would wrap around for inputs shorter
  // than two bytes.
  for (; i + 2 < in.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t(std::uint8_t(in[i])) << 16) | (std::uint32_t(std::uint8_t(in[i + 1])) << 8) |
                            std::uint8_t(in[i + 2]);
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
  }
  // One byte left over makes two digits and "==", two bytes make three digits and "=". With
  // nothing left neither branch runs, so empty input gives empty output.
  if (i + 1 == in.size()) {
    const std::uint32_t v = std::uint32_t(std::uint8_t(in[i])) << 16;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    const std::uint32_t v = (std::uint32_t(std::uint8_t(in[i])) << 16) | (std::uint32_t(std::uint8_t(in[i + 1])) << 8);
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
  }
  return out;
}

// "%3C" becomes "<"; a "+" stays a plus. One malformed escape rejects the whole text.
std::optional<std::string> percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out.push_back(in[i]);
      continue;
    }
    // Both hex digits must lie inside the text, so a "%4" at the end is refused before it is read.
    if (i + 2 >= in.size()) return std::nullopt;
    const int hi = hex_digit_value(in[i + 1]), lo = hex_digit_value(in[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

// The drawing held by a "data:image/svg+xml[;...][;base64],..." URL.
std::optional<std::string> svg_data_url_payload(std::string_view url) {
  // Only the first comma separates header from payload; later ones, common in path data, belong to
  // the drawing.
  const std::size_t comma = url.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view header = url.substr(0, comma), payload = url.substr(comma + 1);
  // Base64 counts only as the last header parameter, in any letter case; otherwise the payload is
  // taken as percent-encoded.
  const bool base64 = header.size() >= 7 && ascii_iequal_prefix(header.substr(header.size() - 7), ";base64");
  return base64 ? base64_decode(payload) : percent_decode(payload);
}

// ------------------------------------------------------------ filtering

std::string_view trim_ascii(std::string_view s) {
  // Trims the front only, which is all the prefix test on the URL needs.
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  return s;
}

// Comparing local names finds both "href" and "xlink:href". The result is an empty attribute when
// the element has neither.
pugi::xml_attribute href_of(const pugi::xml_node& node) {
  for (pugi::xml_attribute a : node.attributes())
    if (local_name(a.name()) == "href") return a;
  return {};
}

// Whether no element of the document lies deeper than kMaxSvgDepth, found
// without recursion.
bool within_depth_limit(const pugi::xml_document& doc) {
  // Number of ancestors between `node` and the document, so the root element has level 0 and is
  // tested as depth 1. An element at level 128 is refused; text or comments at that level are not.
  std::size_t level = 0;
  pugi::xml_node node = doc.first_child();
  while (node) {
    if (node.type() == pugi::node_element && level + 1 > kMaxSvgDepth) return false;
    if (node.first_child()) {
      node = node.first_child();
      ++level;
      continue;
    }
    // With no child to enter, climb to the nearest ancestor that has a next sibling. The document
    // test comes before the decrement, so `level` cannot wrap below zero.
    while (node && !node.next_sibling()) {
      node = node.parent();
      if (node == doc) return true;
      --level;
    }
    if (node) node = node.next_sibling();
  }
  return true;
}

// Declared ahead because it and filter_node call each other: an embedded drawing is filtered as a
// document of its own, one depth further in.
std::optional<std::string> filter_svg_text(std::string_view text, int depth);

// Drops text and every image that is not an embedded SVG drawing (whose own
// contents are filtered the same way); counts the elements kept. Recurses
// once per element level: only documents within kMaxSvgDepth come here.
void filter_node(pugi::xml_node node, int depth, std::size_t& elements) {
  for (pugi::xml_node child = node.first_child(); child;) {
    // Fetched before the child may be removed, as a removed node can no longer be asked for its
    // sibling.
    pugi::xml_node next = child.next_sibling();
    // Other nodes, such as the character data inside a style element, stay untouched.
    if (child.type() == pugi::node_element) {
      const std::string_view name = local_name(child.name());
      bool keep = name != "text";
      if (keep && (name == "image" || name == "feImage")) {
        keep = false;
        pugi::xml_attribute href = href_of(child);
        // A missing href becomes an empty URL, which fails the prefix test, so the image is
        // dropped.
        const std::string_view url = trim_ascii(href ? href.value() : "");
        if (depth < kMaxNestedDrawings && ascii_iequal_prefix(url, kSvgDataPrefix)) {
          if (auto inner = svg_data_url_payload(url)) {
            if (auto cleaned = filter_svg_text(*inner, depth + 1)) {
              // The filtered copy replaces the original payload and is always base64, whichever
              // encoding came in. `url` points into the old value and must not be used after this.
              href.set_value(("data:image/svg+xml;base64," + base64_encode(*cleaned)).c_str());
              keep = true;
            }
          }
        }
      }
      if (!keep) {
        // Takes the whole subtree with it, so nothing below a dropped element is visited or
        // counted.
        node.remove_child(child);
      } else {
        ++elements;
        filter_node(child, depth, elements);
      }
    }
    child = next;
  }
}

// Collects what pugixml saves; write may be called many times for one document, hence the append.
struct StringWriter final : pugi::xml_writer {
  std::string out;
  void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// A nested drawing, filtered; nothing when it is not a well-formed SVG or
// nests deeper than the limit.
std::optional<std::string> filter_svg_text(std::string_view text, int depth) {
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8)) return std::nullopt;
  // Must come before filter_node, which recurses once per level.
  if (!within_depth_limit(doc)) return std::nullopt;
  std::size_t elements = 0;
  filter_node(doc, depth, elements);
  StringWriter w;
  doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  // `out` is a member, so without the explicit move the text would be copied.
  return std::move(w.out);
}

// ------------------------------------------------------------ rendering

struct GObjectUnref {
  void operator()(void* p) const { g_object_unref(p); }
};
struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct ErrorFree {
  // Passed by address to the GLib-style calls, which expect it to be null on entry. decode_svg
  // returns after the first failure, so one object serves them all.
  GError* e = nullptr;
  ~ErrorFree() {
    if (e != nullptr) g_error_free(e);
  }
};

// Rounds half away from zero; negatives and NaN give 0, then at least 1.
double pixel_side(double v) {
  // 2.5 gives 3 and 0.2 gives 1. NaN fails the comparison and gives 1; infinity passes through and
  // is caught by the caller's size limit.
  const double r = std::round(v);
  return r >= 1.0 ? r : 1.0;
}

}  // namespace

// Works in stages, each returning its own error: check, parse, filter, write back, load into
// librsvg, find the size, draw with cairo, reorder the bytes and convert. The filter must precede
// the renderer, which only sees the text written back.
std::expected<Image, std::string> decode_svg(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxSvgBytes) return std::unexpected(std::string("SVG exceeds the 16 MiB limit"));
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!is_valid_utf8(text)) return std::unexpected(std::string("provided data has not an UTF-8 encoding"));

  // The XML is read once here (no DTD, so no entity is ever expanded),
  // filtered, and written back for the renderer.
  pugi::xml_document doc;
  // Naming the encoding stops pugixml from guessing one; the bytes were checked as UTF-8 just
  // above.
  const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed)
    return std::unexpected(
        std::string("SVG data parsing failed cause ") + parsed.description() + " at byte " + std::to_string(parsed.offset));
  const pugi::xml_node root = doc.document_element();
  if (!root || local_name(root.name()) != "svg")
    return std::unexpected(std::string("SVG data parsing failed cause the root element is not svg"));
  if (!within_depth_limit(doc))
    return std::unexpected("SVG exceeds the " + std::to_string(kMaxSvgDepth) + "-level nesting limit");
  std::size_t elements = 0;
  filter_node(doc, 0, elements);
  // Counted after filtering, so dropped text and images do not use up the limit.
  if (elements > kMaxSvgElements)
    return std::unexpected(std::string("the maximum number of SVG elements has been reached"));
  StringWriter cleaned;
  doc.save(cleaned, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);

  ErrorFree error;
  // The stream reads straight from `cleaned.out` without copying it, so that string must stay
  // unchanged and outlive the stream; the order of declaration ensures the latter.
  std::unique_ptr<GInputStream, GObjectUnref> stream(
      g_memory_input_stream_new_from_data(cleaned.out.data(), static_cast<gssize>(cleaned.out.size()), nullptr));
  std::unique_ptr<RsvgHandle, GObjectUnref> handle(
      rsvg_handle_new_from_stream_sync(stream.get(), nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &error.e));
  if (!handle)
    return std::unexpected(std::string("SVG data parsing failed cause ") +
                           (error.e != nullptr ? error.e->message : "the drawing could not be loaded"));
  // Sets how physical units convert, so a width of 1in becomes 96 pixels. It has to precede the
  // size query.
  rsvg_handle_set_dpi(handle.get(), 96.0);

  double width = 0, height = 0;
  // Fails when the size cannot be given in pixels, as with percentages. The viewBox then supplies
  // it: "0 0 24 16" gives 24 by 16 pixels. A drawing with neither is refused.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height)) {
    gboolean has_w = FALSE, has_h = FALSE, has_box = FALSE;
    RsvgLength lw{}, lh{};
    RsvgRectangle box{};
    rsvg_handle_get_intrinsic_dimensions(handle.get(), &has_w, &lw, &has_h, &lh, &has_box, &box);
    if (!has_box) return std::unexpected(std::string("SVG has an invalid size"));
    width = box.width;
    height = box.height;
  }
  const double side_w = pixel_side(width), side_h = pixel_side(height);
  // Compared as doubles, because converting a huge or infinite value to an integer first would be
  // undefined.
  if (side_w > kMaxImageSide || side_h > kMaxImageSide)
    return std::unexpected("SVG exceeds " + std::to_string(kMaxImageSide) + " pixels");
  const auto w = static_cast<std::uint32_t>(side_w), h = static_cast<std::uint32_t>(side_h);

  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, static_cast<int>(w));
  // The buffer below is allocated and later walked as tightly packed four-byte pixels, so a stride
  // with padding cannot be used.
  if (stride != static_cast<int>(w) * 4) return std::unexpected(std::string("SVG decoder failed"));
  // All zeros is the transparent canvas the drawing is painted on.
  std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4, 0);
  {
    // Cairo draws into `pixels` without owning it. The inner block destroys context and surface
    // before the bytes are reordered in place.
    std::unique_ptr<cairo_surface_t, SurfaceFree> surface(cairo_image_surface_create_for_data(
        pixels.data(), CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h), stride));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
      return std::unexpected(std::string("SVG decoder failed"));
    std::unique_ptr<cairo_t, CairoFree> cr(cairo_create(surface.get()));
    // The viewport is the drawing's own size: one unit per pixel.
    const RsvgRectangle viewport{0.0, 0.0, std::isfinite(width) && width > 0 ? width : 0.0,
                                 std::isfinite(height) && height > 0 ? height : 0.0};
    // The viewport keeps the unrounded size: a drawing 10.4 units wide is drawn unscaled on 10
    // pixels, its last 0.4 cut off, rather than squeezed to fit.
    if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error.e))
      return std::unexpected(std::string("SVG decoder failed"));
    // Cairo requires a flush before its pixel memory is read directly.
    cairo_surface_flush(surface.get());
  }
  // Cairo's pixels are native-endian 0xAARRGGBB words; reorder to R, G, B, A bytes.
  par::for_each_index(h, [&](std::size_t y) {
    // Each call touches only its own row, so rows can be handled in any order.
    std::uint8_t* row = pixels.data() + y * std::size_t{w} * 4;
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint32_t v;
      // The word is copied out before its four bytes are overwritten. For example 0x80402010
      // becomes the bytes 40 20 10 80.
      std::memcpy(&v, row + 4 * std::size_t{x}, 4);
      row[4 * x] = static_cast<std::uint8_t>(v >> 16);
      row[4 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      row[4 * x + 2] = static_cast<std::uint8_t>(v);
      row[4 * x + 3] = static_cast<std::uint8_t>(v >> 24);
    }
  });
  // The colours are still premultiplied here; this call undoes that and decodes them.
  return svg_raster_to_image(w, h, pixels);
}

}  // namespace olv::codecs
