/*
 * Builds the light that surrounds a scene from a few built-in presets and looks it up by
 * direction. A preset becomes an equirectangular map of RGB floats; from that map come a series of
 * ever blurrier maps for reflections and nine spherical-harmonic coefficients for diffuse light,
 * held together in one EnvironmentLighting. Finished lighting is kept per known id and shared
 * between callers, and the sampling functions only read it. Directions are unit vectors with y up.
 * texel_direction and direction_to_uv must stay inverses of each other, or lookups would no longer
 * match the maps.
 */
#include "render/environment.hpp"

#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <map>
#include <mutex>
#include <numbers>

#include "core/numeric.hpp"
#include "core/parallel.hpp"

namespace olv {
namespace {

constexpr float kDegrees = 180.0f / kPi;

// A soft-edged rectangle of light, in degrees. Azimuth runs from +x towards +z and elevation up
// from the horizon, as radiance derives them from a direction.
struct Panel {
  float azimuth, elevation, half_azimuth, half_elevation;
  Vec3 intensity;
};

// The panels pointer does not own its array; it refers to the constant tables below, and is null
// when panel_count is 0.
struct Preset {
  std::string_view name;
  Vec3 horizon, zenith, nadir;
  const Panel* panels;
  std::size_t panel_count;
  bool sun;
};

constexpr Panel kStudioSoftPanels[] = {
    {40, 35, 28, 20, {5.5f, 5.2f, 4.8f}},
    {-125, 20, 35, 22, {1.1f, 1.25f, 1.5f}},
    {175, 55, 8, 25, {3, 3, 3}},
};
constexpr Panel kNightPanels[] = {
    {20, 15, 10, 10, {0.4f, 1.6f, 4.0f}},
    {-110, 10, 12, 8, {4.0f, 0.8f, 1.6f}},
};
constexpr Panel kOvercastPanels[] = {{60, 55, 40, 25, {0.6f, 0.6f, 0.6f}}};
constexpr Panel kWarehousePanels[] = {
    {-150, 50, 6, 3, {9, 8.5f, 7.5f}}, {-90, 50, 6, 3, {9, 8.5f, 7.5f}}, {-30, 50, 6, 3, {9, 8.5f, 7.5f}},
    {30, 50, 6, 3, {9, 8.5f, 7.5f}},   {90, 50, 6, 3, {9, 8.5f, 7.5f}},  {150, 50, 6, 3, {9, 8.5f, 7.5f}},
    {90, 5, 30, 12, {1.6f, 1.8f, 2.2f}},
};
constexpr Panel kContrastPanels[] = {
    {35, 30, 22, 18, {14, 13.2f, 12}},
    {-150, 40, 6, 30, {4, 4.4f, 5}},
};

// Takes the panel count from the array type, so that it cannot drift from the table. A preset
// without panels has to be written out, since no array can have length zero.
template <std::size_t N>
constexpr Preset preset(std::string_view name, Vec3 horizon, Vec3 zenith, Vec3 nadir, const Panel (&panels)[N]) {
  return {name, horizon, zenith, nadir, panels, N, false};
}

// Kept outside kPresets because it is the fallback: find_preset returns it for every name the
// table lacks.
constexpr Preset kStudioSoft = preset("Studio Soft", {0.32f, 0.32f, 0.33f}, {0.5f, 0.52f, 0.56f},
                                      {0.08f, 0.075f, 0.07f}, kStudioSoftPanels);
constexpr Preset kPresets[] = {
    preset("Night", {0.03f, 0.03f, 0.06f}, {0.01f, 0.015f, 0.04f}, {0.005f, 0.005f, 0.005f}, kNightPanels),
    {"Sunset", {1.4f, 0.65f, 0.3f}, {0.15f, 0.25f, 0.55f}, {0.08f, 0.06f, 0.05f}, nullptr, 0, true},
    preset("Overcast", {0.95f, 0.95f, 0.95f}, {1.2f, 1.25f, 1.35f}, {0.18f, 0.2f, 0.15f}, kOvercastPanels),
    preset("Warehouse", {0.18f, 0.18f, 0.18f}, {0.25f, 0.25f, 0.25f}, {0.06f, 0.06f, 0.06f}, kWarehousePanels),
    preset("Studio Contrast", {0.03f, 0.03f, 0.03f}, {0.04f, 0.04f, 0.04f}, {0.01f, 0.01f, 0.01f},
           kContrastPanels),
};

const Preset& find_preset(std::string_view name) noexcept {
  for (const Preset& p : kPresets)
    if (p.name == name) return p;
  return kStudioSoft;
}

// The names returned here must match those in kPresets letter for letter; a mismatch would raise
// no error but silently give Studio Soft.
std::string_view preset_name_of_id(std::string_view id) noexcept {
  if (id == "night") return "Night";
  if (id == "sunset") return "Sunset";
  if (id == "overcast") return "Overcast";
  if (id == "contrast") return "Studio Contrast";
  if (id == "warehouse") return "Warehouse";
  return "Studio Soft";
}

// Full strength up to 0.8 of the half-width, none from 1.2 on.
float falloff(float distance, float half_width) noexcept {
  // A smoothstep that passes one half exactly at the half-width. For a half-width of 20 the
  // strength is 1 up to 16, 0.5 at 20 and 0 from 24 on.
  const float s = std::clamp((distance / half_width - 0.8f) / 0.4f, 0.0f, 1.0f);
  return 1.0f - s * s * (3.0f - 2.0f * s);
}

Vec3 radiance(const Preset& p, Vec3 d) noexcept {
  Vec3 c;
  if (d.y >= 0) {
    // Both branches give the pure horizon colour at y = 0, so the halves meet without a seam. The
    // smaller exponent below makes the nadir colour take over faster: at y = -0.0625 it already
    // has half the weight.
    const float t = std::pow(d.y, 0.6f);
    c = p.zenith * t + p.horizon * (1.0f - t);
  } else {
    const float t = std::pow(-d.y, 0.25f);
    c = p.nadir * t + p.horizon * (1.0f - t);
  }
  if (p.panel_count > 0) {
    const float el = std::asin(std::clamp(d.y, -1.0f, 1.0f)) * kDegrees;
    const float az = std::atan2(d.z, d.x) * kDegrees;
    for (std::size_t i = 0; i < p.panel_count; ++i) {
      const Panel& panel = p.panels[i];
      // The shortest way round the circle, so that panels may straddle ±180 degrees. Azimuth -170
      // against a panel at 175 gives 195, and 195 - 180 is 15 degrees apart.
      float m = std::fmod(az - panel.azimuth + 540.0f, 360.0f);
      if (m < 0) m += 360.0f;
      const float daz = std::fabs(m - 180.0f);
      const float del = std::fabs(el - panel.elevation);
      c += panel.intensity * (falloff(daz, panel.half_azimuth) * falloff(del, panel.half_elevation));
    }
  }
  if (p.sun) {
    constexpr Vec3 sun{0.7257334f, 0.09410831f, 0.6815091f};
    // The thresholds are cosines: the disc has full strength within about 1.4 degrees of its
    // centre and fades out at about 3.1 degrees. The peak adds 120 to red, far above every panel.
    const float s = std::clamp((dot(d, sun) - 0.9985f) / 0.0012f, 0.0f, 1.0f);
    const float k = s * s * (3.0f - 2.0f * s) * 120.0f;
    c += Vec3{k, 0.6f * k, 0.3f * k};
  }
  return c;
}

// Direction of the centre of pixel (column, row) of a width × height map.
Vec3 texel_direction(std::uint32_t column, std::uint32_t row, std::uint32_t width, std::uint32_t height) noexcept {
  // Row 0 lies next to +y and column 0 next to +x. The half-pixel offset keeps every centre off
  // the poles.
  const float theta = kPi * (static_cast<float>(row) + 0.5f) / static_cast<float>(height);
  const float phi = 2.0f * kPi * (static_cast<float>(column) + 0.5f) / static_cast<float>(width);
  const float st = std::sin(theta);
  return {st * std::cos(phi), std::cos(theta), st * std::sin(phi)};
}

EnvironmentMap blank_map(std::uint32_t width, std::uint32_t height) {
  EnvironmentMap map;
  map.width = width;
  map.height = height;
  // Three floats per pixel, row by row. The widening to size_t comes first so that the product is
  // not formed in 32 bits.
  map.pixels.assign(std::size_t{width} * height * 3, 0.0f);
  return map;
}

// Fills every pixel from its direction, one row per work item.
template <class Fn>
void fill_rows(EnvironmentMap& map, Fn&& fn) {
  // Each work item writes only its own row, so no lock is needed. fn runs on several threads at
  // once and must not change shared state.
  par::for_each_index(map.height, [&](std::size_t r) {
    const auto row = static_cast<std::uint32_t>(r);
    float* out = map.pixels.data() + 3 * std::size_t{map.width} * row;
    for (std::uint32_t c = 0; c < map.width; ++c, out += 3) {
      const Vec3 v = fn(c, row);
      out[0] = v.x;
      out[1] = v.y;
      out[2] = v.z;
    }
  });
}


// One reflection direction, prepared once per level and reused for every pixel. The weight is the
// cosine between normal and reflected light, and chain is the index of the reduced map to read.
struct SpecularSample {
  Vec3 half;  // tangent space
  float weight;
  std::uint32_t chain;
};

// The real spherical-harmonic basis of bands 0..2 at a unit direction.
std::array<float, 9> sh_basis(Vec3 d) noexcept {
  // The order is shared by compute_irradiance, its band factors and evaluate_irradiance: entry 0
  // is band 0, entries 1 to 3 are band 1, entries 4 to 8 are band 2.
  return {0.282095f,
          0.488603f * d.y,
          0.488603f * d.z,
          0.488603f * d.x,
          1.092548f * d.x * d.y,
          1.092548f * d.y * d.z,
          0.315392f * (3.0f * d.z * d.z - 1.0f),
          1.092548f * d.x * d.z,
          0.546274f * (d.x * d.x - d.y * d.y)};
}

}  // namespace

EnvironmentMap generate_environment_map(std::string_view preset, std::uint32_t width) {
  const Preset& p = find_preset(preset);
  // Clamped before the height is derived, so the map is at least 16 by 8 and at most 4096 by 2048.
  width = std::clamp<std::uint32_t>(width, 16, 4096);
  EnvironmentMap map = blank_map(width, width / 2);
  fill_rows(map, [&](std::uint32_t c, std::uint32_t r) {
    return radiance(p, texel_direction(c, r, map.width, map.height));
  });
  return map;
}

EnvironmentMap downsample_environment_map(const EnvironmentMap& src) {
  EnvironmentMap map = blank_map(std::max(src.width / 2, 1u), std::max(src.height / 2, 1u));
  fill_rows(map, [&](std::uint32_t c, std::uint32_t r) {
    // The wrap and the row clamp matter when a side is only one pixel long: the same texel is then
    // read twice and the average stays right. With an odd width such as 5, columns 0 to 3 are used
    // and the last is left out.
    const std::uint32_t c0 = (2 * c) % src.width, c1 = (2 * c + 1) % src.width;
    const std::uint32_t r0 = std::min(2 * r, src.height - 1), r1 = std::min(2 * r + 1, src.height - 1);
    const float* a = src.texel(c0, r0);
    const float* b = src.texel(c1, r0);
    const float* e = src.texel(c0, r1);
    const float* f = src.texel(c1, r1);
    return Vec3{(a[0] + b[0] + e[0] + f[0]) * 0.25f, (a[1] + b[1] + e[1] + f[1]) * 0.25f,
                (a[2] + b[2] + e[2] + f[2]) * 0.25f};
  });
  return map;
}

// Level 0 is the map itself and level k is blurred for roughness k / (n - 1), a spacing
// sample_specular relies on. The view direction is taken to equal the normal, so that a level
// depends on one direction only.
std::vector<EnvironmentMap> prefilter_specular(const EnvironmentMap& map, std::uint32_t level_count) {
  const std::uint32_t n = std::clamp<std::uint32_t>(level_count, 1, 8);
  std::vector<EnvironmentMap> levels;
  levels.reserve(n);
  levels.push_back(map);
  if (n == 1) return levels;

  // Bright texels are limited in the chain the samples read, so that a
  // small hot spot spreads into a glow instead of speckles.
  std::vector<EnvironmentMap> chain;
  chain.push_back(map);
  // Only the chain is limited; level 0 was copied before and keeps its full brightness.
  for (float& v : chain.back().pixels) v = fmin_num(v, 64.0f);
  while (chain.back().width >= 9) chain.push_back(downsample_environment_map(chain.back()));

  // The mean solid angle of a texel; the shrinking of texels towards the poles is ignored.
  const float texel_solid_angle = 4.0f * kPi / (static_cast<float>(map.width) * static_cast<float>(map.height));
  std::vector<SpecularSample> samples;
  samples.reserve(128);
  for (std::uint32_t k = 1; k < n; ++k) {
    // n is at least 2 here, because a single level has already returned.
    const float roughness = static_cast<float>(k) / static_cast<float>(n - 1);
    const float alpha = std::max(roughness * roughness, 0.001f);
    const float a2 = alpha * alpha;
    // Used for its size only. Colours come from the chain, so blur does not add up from level to
    // level.
    const EnvironmentMap& prev = levels.back();
    std::uint32_t w = prev.width / 2, h = prev.height / 2;
    if (w < 5) w = 4;
    if (h < 3) h = 2;

    samples.clear();
    float total = 0;
    for (std::uint32_t i = 0; i < 128; ++i) {
      // Mirroring the bits of i spreads the samples evenly over 0..1: i = 1, 2, 3 give 0.5, 0.25,
      // 0.75. Together with the evenly spaced phi this covers the lobe without random noise.
      const float xi = static_cast<float>(reverse_bits(i)) * 0x1p-32f;
      const float phi = 2.0f * kPi * static_cast<float>(i) / 128.0f;
      // Cosine of the half vector's angle, drawn from the GGX distribution: xi = 0 gives 1, the
      // normal itself, and a larger alpha tilts the others further away.
      const float hc = std::sqrt(std::max(0.0f, (1.0f - xi) / (xi * (a2 - 1.0f) + 1.0f)));
      const float l = 2.0f * hc * hc - 1.0f;
      // Light from below the surface is dropped. At roughness 1 this removes every sample with xi
      // of 0.5 or more.
      if (!(l > 0)) continue;
      const float hs = std::sqrt(std::max(0.0f, 1.0f - hc * hc));
      const float q = (a2 - 1.0f) * hc * hc + 1.0f;
      const float d = a2 / std::max(kPi * q * q, 1e-8f);
      // With view and normal equal, the density of the reflected direction is d / 4; its inverse
      // over 128 samples is the solid angle one sample stands for.
      const float sample_solid_angle = 1.0f / (128.0f * d * 0.25f + 1e-6f);
      // Each chain step holds a quarter of the texels, hence half of log2, and the added 1 picks a
      // step blurrier. A sample that covers 16 texels gives 0.5 * 4 + 1 = 3.
      const float pick = std::clamp(0.5f * std::log2(sample_solid_angle / texel_solid_angle) + 1.0f, 0.0f,
                                    static_cast<float>(chain.size() - 1));
      samples.push_back({{hs * std::cos(phi), hs * std::sin(phi), hc}, l, saturating_round<std::uint32_t>(pick)});
      total += l;
    }
    const float norm = std::max(total, 1e-6f);

    EnvironmentMap level = blank_map(w, h);
    fill_rows(level, [&](std::uint32_t c, std::uint32_t r) {
      const Vec3 nrm = texel_direction(c, r, w, h);
      // Near the poles the cross product with the y axis would shrink to nothing, so the x axis
      // takes its place.
      const Vec3 up = std::fabs(nrm.y) >= 0.999f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
      const Vec3 t = normalize_or(cross(up, nrm), {});
      const Vec3 b = cross(nrm, t);
      Vec3 sum;
      for (const SpecularSample& s : samples) {
        const Vec3 half = t * s.half.x + b * s.half.y + nrm * s.half.z;
        // The normal mirrored about the half vector; half.z is the cosine between the two.
        const Vec3 l = half * (2.0f * s.half.z) - nrm;
        sum += sample_environment(chain[s.chain], l) * s.weight;
      }
      // Dividing by the sum of weights keeps a uniform environment at its own brightness.
      return sum / norm;
    });
    levels.push_back(std::move(level));
  }
  return levels;
}

// Projects the map onto nine coefficients that already include the cosine lobe. An empty map gives
// zeros.
std::array<Vec3, 9> compute_irradiance(const EnvironmentMap& source) {
  std::array<Vec3, 9> out{};
  if (source.pixels.empty()) return out;
  EnvironmentMap reduced;
  const EnvironmentMap* map = &source;
  while (map->width > 128) {
    // The new map is complete before it replaces reduced, so map may already point at reduced.
    reduced = downsample_environment_map(*map);
    map = &reduced;
  }
  // Row sums in parallel, added up in row order afterwards.
  using RowSums = std::array<std::array<double, 3>, 9>;
  const std::uint32_t w = map->width, h = map->height;
  const std::vector<RowSums> rows = par::collect<RowSums>(h, [&](std::size_t r) {
    RowSums sums{};
    const auto row = static_cast<std::uint32_t>(r);
    const float theta = kPi * (static_cast<float>(row) + 0.5f) / static_cast<float>(h);
    // Rows near the poles cover less of the sphere; the sine gives their texels the smaller share.
    const float solid_angle = std::sin(theta) * (kPi / static_cast<float>(h)) * (2.0f * kPi / static_cast<float>(w));
    for (std::uint32_t c = 0; c < w; ++c) {
      const std::array<float, 9> basis = sh_basis(texel_direction(c, row, w, h));
      const float* p = map->texel(c, row);
      for (int k = 0; k < 9; ++k)
        for (int ch = 0; ch < 3; ++ch) sums[k][ch] += double{p[ch] * solid_angle * basis[k]};
    }
    return sums;
  });
  constexpr double band[9] = {1.0, 2.0 / 3, 2.0 / 3, 2.0 / 3, 0.25, 0.25, 0.25, 0.25, 0.25};
  // Adding in a fixed row order keeps the result independent of how the threads were scheduled.
  for (int k = 0; k < 9; ++k) {
    double total[3] = {0, 0, 0};
    for (const RowSums& s : rows)
      for (int ch = 0; ch < 3; ++ch) total[ch] += s[k][ch];
    // Band factor (π, 2π/3, π/4) divided by π.
    out[k] = {narrow_to_f32(total[0] * band[k]), narrow_to_f32(total[1] * band[k]),
              narrow_to_f32(total[2] * band[k])};
  }
  return out;
}

namespace {

// Equirectangular coordinates (0..1) of a unit direction.
Vec2 direction_to_uv(Vec3 d) noexcept {
  float u = std::fmod(std::atan2(d.z, d.x) / (2.0f * kPi), 1.0f);
  // atan2 gives -0.5..0.5 after the division; the negative half moves up to 0.5..1.
  if (u < 0) u += 1.0f;
  return {u, std::acos(std::clamp(d.y, -1.0f, 1.0f)) / kPi};
}

// Bilinear lookup that wraps around horizontally and stops at the poles. At u = 0 on a 256 wide
// map x is -0.5, so columns 255 and 0 are mixed half and half and no seam shows.
Vec3 sample_at(const EnvironmentMap& map, Vec2 uv) noexcept {
  const float x = uv.x * static_cast<float>(map.width) - 0.5f;
  const float y = uv.y * static_cast<float>(map.height) - 0.5f;
  const float fx0 = std::floor(x), fy0 = std::floor(y);
  const float fx = x - fx0, fy = y - fy0;
  const auto x0 = saturating_cast<std::int64_t>(fx0), y0 = saturating_cast<std::int64_t>(fy0);
  const std::int64_t w = map.width, hmax = std::int64_t{map.height} - 1;
  auto wrap = [&](std::int64_t c) {
    // The remainder keeps the sign of c, so column -1 gives -1 and needs w added.
    const std::int64_t m = c % w;
    return static_cast<std::uint32_t>(m < 0 ? m + w : m);
  };
  auto clamp_row = [&](std::int64_t r) { return static_cast<std::uint32_t>(std::clamp<std::int64_t>(r, 0, hmax)); };
  const std::uint32_t c0 = wrap(x0), c1 = wrap(x0 + 1), r0 = clamp_row(y0), r1 = clamp_row(y0 + 1);
  const float* a = map.texel(c0, r0);
  const float* b = map.texel(c1, r0);
  const float* e = map.texel(c0, r1);
  const float* f = map.texel(c1, r1);
  float out[3];
  for (int ch = 0; ch < 3; ++ch) {
    const float top = a[ch] * (1.0f - fx) + b[ch] * fx;
    const float bottom = e[ch] * (1.0f - fx) + f[ch] * fx;
    out[ch] = top * (1.0f - fy) + bottom * fy;
  }
  return {out[0], out[1], out[2]};
}

}  // namespace

Vec3 sample_environment(const EnvironmentMap& map, Vec3 d) noexcept { return sample_at(map, direction_to_uv(d)); }

Vec3 sample_specular(const std::vector<EnvironmentMap>& levels, Vec3 direction, float roughness) noexcept {
  if (levels.empty()) return {};
  const std::size_t n = levels.size();
  // Turns roughness back into the level spacing of prefilter_specular. With six levels, 0.5 gives
  // 2.5, an even mix of levels 2 and 3; 1.0 lands on the last level and needs no second lookup.
  const float f = static_cast<float>(n - 1) * fclamp_num(roughness, 0.0f, 1.0f);
  const std::size_t i0 = std::min(static_cast<std::size_t>(f), n - 1);
  const std::size_t i1 = std::min(i0 + 1, n - 1);
  const float t = f - static_cast<float>(i0);
  const Vec2 uv = direction_to_uv(direction);  // shared by both levels
  const Vec3 a = sample_at(levels[i0], uv);
  if (i1 == i0 || t == 0.0f) return a;
  const Vec3 b = sample_at(levels[i1], uv);
  return a * (1.0f - t) + b * t;
}

// Returns irradiance divided by π: a uniform environment of radiance 1 gives about 1. Nine terms
// can swing below zero opposite a strong light, so negative results are cut to 0.
Vec3 evaluate_irradiance(const EnvironmentLighting& lighting, Vec3 n) noexcept {
  const std::array<float, 9> basis = sh_basis(n);
  Vec3 sum;
  for (int k = 0; k < 9; ++k) sum += lighting.irradiance[k] * basis[k];
  return {fmax_num(sum.x, 0.0f), fmax_num(sum.y, 0.0f), fmax_num(sum.z, 0.0f)};
}

std::shared_ptr<const EnvironmentLighting> build_environment_lighting(std::string_view id) {
  auto lighting = std::make_shared<EnvironmentLighting>();
  // Keeps the id as requested, even when it is unknown and the map is Studio Soft.
  lighting->id = std::string(id);
  const EnvironmentMap map = generate_environment_map(preset_name_of_id(id), 256);
  lighting->specular_levels = prefilter_specular(map, 6);
  lighting->irradiance = compute_irradiance(map);
  return lighting;
}

// Returns one shared object per known id, built by the first caller while others asking for that
// id wait on its future. An unknown id is built afresh on each call and not stored.
std::shared_ptr<const EnvironmentLighting> shared_environment_lighting(std::string_view id) {
  using Built = std::shared_ptr<const EnvironmentLighting>;
  // Entries only for the ids the presets name, so that they stay as few.
  if (id != "studio" && preset_name_of_id(id) == "Studio Soft") return build_environment_lighting(id);
  struct Store {
    std::mutex mutex;
    std::map<std::string, std::shared_future<Built>, std::less<>> by_id;
  };
  static Store store;
  std::promise<Built> promise;
  std::shared_future<Built> ready;
  bool builds = false;
  {
    // The lock covers only the lookup and the insertion. The build runs outside it, so requests
    // for other ids are not held up.
    const std::lock_guard lock(store.mutex);
    if (const auto it = store.by_id.find(id); it != store.by_id.end()) {
      ready = it->second;
    } else {
      ready = promise.get_future().share();
      store.by_id.emplace(std::string(id), ready);
      builds = true;
    }
  }
  if (builds) {
    try {
      // Isolated: while its rows run on the pool, this thread must not take
      // up other work that could wait for this very entry.
      Built lighting;
      tbb::this_task_arena::isolate([&] { lighting = build_environment_lighting(id); });
      promise.set_value(std::move(lighting));
    } catch (...) {
      // The waiting callers get the failure; the next one builds again.
      {
        // The entry must go before the exception is published: a caller that sees the failure and
        // tries again then finds no failed future.
        const std::lock_guard lock(store.mutex);
        store.by_id.erase(store.by_id.find(id));
      }
      promise.set_exception(std::current_exception());
    }
  }
  // Rethrows the build's exception in the building caller as well as in the waiting ones.
  return ready.get();
}

}  // namespace olv
