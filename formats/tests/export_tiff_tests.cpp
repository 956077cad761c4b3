// TIFF export read back by an independent reader: Python's tifffile, which
// parses the file and inflates its strips without libtiff.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/json.hpp"
#include "formats/codecs/export_image.hpp"

namespace olv {
namespace export_tiff_tests {

// Python is sensitive to indentation, so the script's top-level lines must stay at column 0 inside
// the raw string. ravel() flattens in row, column, channel order, the same order as Image::data().
constexpr const char* kReader = R"(
import json, sys, tifffile
with tifffile.TiffFile(sys.argv[1]) as tif:
    page = tif.pages[0]
    a = page.asarray()
    print(json.dumps({"dtype": str(a.dtype), "shape": list(a.shape), "values": a.ravel().tolist(),
                      "photometric": int(page.photometric), "extrasamples": [int(e) for e in page.extrasamples]}))
)";

// What tifffile reads from the bytes.
Json read_with_tifffile(const std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  // The process id keeps test processes running side by side apart. Calls within one process reuse
  // the names, so they must not overlap.
  const std::string stem = "olvenic-tiff-" + std::to_string(::getpid());
  const std::filesystem::path file = dir / (stem + ".tif"), script = dir / (stem + ".py");
  // The temporary stream is closed at the end of the statement, which flushes the file before
  // Python opens it. The script below relies on the same.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  std::ofstream(script) << kReader;
  std::string out;
  if (std::FILE* p = ::popen(("/usr/bin/python3 " + script.string() + " " + file.string()).c_str(), "r")) {
    char buf[4096];
    // Drains the pipe to its end before pclose waits for the child; a large image prints far more
    // than one buffer.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    EXPECT_EQ(::pclose(p), 0) << "Debian's python3 with tifffile is needed (tools/packages.txt)";
  }
  std::filesystem::remove(file);
  std::filesystem::remove(script);
  auto json = parse_json(out);
  EXPECT_TRUE(json.has_value()) << out;
  // If Python fails, its output does not parse and an empty Json is returned. Callers therefore
  // assert is_object() before they dereference get().
  return json ? *json : Json();
}

// Needs an object whose "values" is an array. An entry that is not a number becomes -1, which no
// expected sample equals.
std::vector<double> values(const Json& read) {
  std::vector<double> out;
  for (const Json& v : *read.get("values")->if_array()) out.push_back(v.as_f64().value_or(-1.0));
  return out;
}

TEST(ExportTiff, EightSixteenAndFloatSamplesReadBackIndependently) {
  // Two rows of three colour pixels, values out of range included.
  const std::vector<Rgba> px = {{0.f, 0.25f, 0.5f, 1.f},    {1.f, 0.75f, -0.5f, 0.5f}, {1.5f, 0.1f, 0.2f, 0.f},
                                {0.3f, 0.6f, 0.9f, 0.75f}, {0.05f, 2.f, 0.4f, 1.f},  {0.7f, 0.8f, 0.01f, 0.2f}};
  const Image img = Image::from_pixel_fn(3, 2, true, [&](std::uint32_t x, std::uint32_t y) { return px[y * 3 + x]; });
  struct Case {
    ExportSampleBits bits;
    const char* dtype;
  };
  for (const Case c : {Case{ExportSampleBits::Eight, "uint8"}, Case{ExportSampleBits::Sixteen, "uint16"},
                       Case{ExportSampleBits::Float, "float32"}}) {
    SCOPED_TRACE(c.dtype);
    auto bytes = encode_export_image(img, ".TIF", c.bits, false);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    const Json read = read_with_tifffile(*bytes);
    ASSERT_TRUE(read.is_object());
    EXPECT_EQ(*read.get("dtype"), Json(c.dtype));
    // The shape is rows, columns, channels.
    EXPECT_EQ(json_text(*read.get("shape")), "[2,3,4]");
    EXPECT_EQ(*read.get("photometric"), Json(2));                // RGB
    EXPECT_EQ(json_text(*read.get("extrasamples")), "[2]");     // unassociated alpha
    const std::vector<double> got = values(read);
    ASSERT_EQ(got.size(), 24u);
    for (std::size_t i = 0; i < 24; ++i) {
      const float v = img.data()[i];
      // Integer depths clamp before rounding, so 1.5 becomes 255 or 65535 and -0.5 becomes 0,
      // while 0.25 gives 64 or 16384. Float keeps 1.5 and -0.5 as they are; widening a float to
      // double is exact, so equality holds there too.
      const double want = c.bits == ExportSampleBits::Eight     ? quantize_byte(v)
                          : c.bits == ExportSampleBits::Sixteen ? std::floor(std::clamp(v, 0.f, 1.f) * 65535.f + 0.5f)
                                                                : static_cast<double>(v);
      EXPECT_EQ(got[i], want) << i;
    }
  }
  // Grey stays one channel; the sRGB transfer never touches it.
  const Image grey = Image::from_pixel_fn(2, 1, false, [](std::uint32_t x, std::uint32_t) {
    return Rgba{x == 0 ? 0.25f : 3.f, 0, 0, 0};
  });
  // Passes true for the transfer: if it were applied, 0.25 would read back as about 0.537.
  auto bytes = encode_export_image(grey, "tif", ExportSampleBits::Float, true);
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  const Json read = read_with_tifffile(*bytes);
  ASSERT_TRUE(read.is_object());
  // One sample per pixel leaves no channel axis.
  EXPECT_EQ(json_text(*read.get("shape")), "[1,2]");
  EXPECT_EQ(*read.get("photometric"), Json(1));  // min is black
  EXPECT_EQ(values(read), (std::vector<double>{0.25, 3.0}));
}

TEST(ExportTiff, LargerImagesSpanSeveralStrips) {
  // A row takes 300 * 4 * 2 = 2400 bytes and the image 480000, so the reader has to join strips in
  // the right order to match.
  const Image img = Image::from_pixel_fn(300, 200, true, [](std::uint32_t x, std::uint32_t y) {
    return Rgba{x / 299.f, y / 199.f, 0.5f, 1.f};
  });
  auto bytes = encode_export_image(img, "tif", ExportSampleBits::Sixteen, false);
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  const Json read = read_with_tifffile(*bytes);
  ASSERT_TRUE(read.is_object());
  EXPECT_EQ(json_text(*read.get("shape")), "[200,300,4]");
  const std::vector<double> got = values(read);
  ASSERT_EQ(got.size(), 300u * 200 * 4);
  // 997 is one more than a multiple of 4, so successive checks move through all four channels, and
  // it is a little under a row of 1200 samples, so each row is sampled. The values lie within 0 to
  // 1 and need no clamp.
  for (std::size_t i = 0; i < got.size(); i += 997)
    EXPECT_EQ(got[i], std::floor(img.data()[i] * 65535.f + 0.5f)) << i;
}

}  // namespace export_tiff_tests
}  // namespace olv
