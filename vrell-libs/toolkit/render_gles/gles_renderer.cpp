/*
 * Joins the meshes of a frame into one vertex and one index buffer and replays them as scissored,
 * blended draws into whatever framebuffer is bound. `create` builds the program, the vertex layout
 * and two one-texel fallback textures, and hands them over in an `Impl` that owns the GL names.
 * Texture changes have to reach `update_textures` before the `paint` that uses them, because ids
 * are turned into GL names while drawing. `paint` clears first, then uploads, then merges
 * neighbouring primitives into runs. Pixel boxes are kept top-down throughout and flipped where
 * they meet GL, whose rows count from the bottom.
 */
#include "vrell-libs/toolkit/render_gles/gles_renderer.hpp"

#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <map>
#include <span>
#include <vector>

namespace vrell::tk {
namespace {

// Positions arrive in points with y downwards, and the second term flips y for GL. With a screen
// of 96 x 64 points, (48, 16) becomes (0, 0.5). The text starts right after the parenthesis
// because `#version` has to be on the first line.
constexpr const char* kVertexShader = R"(#version 300 es
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen_size;
out vec2 v_uv;
out vec4 v_color;
void main() {
  gl_Position = vec4(2.0 * a_pos.x / u_screen_size.x - 1.0, 1.0 - 2.0 * a_pos.y / u_screen_size.y, 0.0, 1.0);
  v_uv = a_uv;
  v_color = a_color;
}
)";

// Both factors are premultiplied, so their plain product is too. A white texel leaves the vertex
// colour as it is and a transparent one gives zero in all four channels, which is what the two
// fallback textures rely on.
constexpr const char* kFragmentShader = R"(#version 300 es
precision mediump float;
uniform sampler2D u_texture;
in vec2 v_uv;
in vec4 v_color;
out vec4 frag_color;
void main() {
  frag_color = v_color * texture(u_texture, v_uv);
}
)";

// The caller owns the returned shader and must delete it. On failure it is deleted here, after its
// log has been read.
std::expected<GLuint, std::string> compile(GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  if (shader == 0) return std::unexpected("could not create a shader (is a GLES 3 context current?)");
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // Zeroed so that it is a terminated string even if the driver writes nothing; a longer log is
    // cut off.
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    glDeleteShader(shader);
    return std::unexpected(std::string("shader did not compile: ") + log);
  }
  return shader;
}

// Clamp leaves the switch and takes the last return, as would a value outside the enumerators.
GLint gl_wrap(TextureWrap w) {
  switch (w) {
    case TextureWrap::Repeat: return GL_REPEAT;
    case TextureWrap::MirroredRepeat: return GL_MIRRORED_REPEAT;
    case TextureWrap::Clamp: break;
  }
  return GL_CLAMP_TO_EDGE;
}

// Acts on the texture bound at the time, so callers bind first.
void apply_options(TextureOptions o) {
  const bool nearest_min = o.minification == TextureFilter::Nearest;
  // A mipmap filter on a texture that has level 0 alone would leave it incomplete, so these modes
  // are chosen only when `mipmaps` is set. Magnification has no such modes.
  const GLint min = !o.mipmaps ? (nearest_min ? GL_NEAREST : GL_LINEAR)
                               : (nearest_min ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                  o.magnification == TextureFilter::Nearest ? GL_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, gl_wrap(o.wrap));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, gl_wrap(o.wrap));
}

// Name 0 means not generated yet, which `upload` tests. The size is kept for the bounds check of
// patches. There is no destructor, so the GL texture must be deleted before its map entry is
// erased.
struct GlTexture {
  GLuint name = 0;
  std::uint32_t width = 0, height = 0;
};

using Key = std::pair<TextureSpace, std::uint64_t>;

// The font atlas is per space; every other texture is in the shared space 0.
Key key_of(TextureSpace space, TextureId id) {
  // Id 5 asked for in space 3 gives {0, 5}, while the font atlas in space 3 keeps the 3.
  return {id == TextureManager::kFontAtlas ? space : 0u, id.value};
}

bool fits(const ImageData& image, std::uint32_t max_side) {
  // The width is widened before multiplying so that the product is not formed in 32 bits. A 2 x 2
  // image holding one pixel fails, as 1 is not 4.
  return image.width > 0 && image.height > 0 && image.width <= max_side && image.height <= max_side &&
         image.pixels.size() == static_cast<std::size_t>(image.width) * image.height;
}

// Whole pixels, top-down, max exclusive.
struct PixelBox {
  GLint x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const PixelBox&) const = default;
  // Inverted boxes count as empty too, so `meet` needs no case for boxes that do not touch: x
  // ranges 0..10 and 20..30 meet as 20..10.
  bool empty() const { return !(x0 < x1 && y0 < y1); }
  PixelBox meet(const PixelBox& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
};

}  // namespace

// Members start at zero so that a partly built `Impl` can be destroyed when `create` gives up
// midway.
struct GlesRenderer::Impl {
  GLuint program = 0;
  GLint u_screen_size = -1;
  GLint u_texture = -1;
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLuint empty_texture = 0;  // transparent, for freed or unknown ids
  std::uint32_t max_side = 0;
  std::map<Key, GlTexture> textures;
  GLuint white = 0;  // the font atlas of a space that has none yet
  // Bytes of storage the vertex and index buffers have.
  std::size_t vbo_capacity = 0, ibo_capacity = 0;
  // The areas the current `paint` paints (kept for their memory).
  std::vector<PixelBox> areas;

  ~Impl() {
    // The context must still be current here, since these are GL calls.
    for (auto& [id, t] : textures) glDeleteTextures(1, &t.name);
    if (empty_texture) glDeleteTextures(1, &empty_texture);
    if (white) glDeleteTextures(1, &white);
    if (ibo) glDeleteBuffers(1, &ibo);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (vao) glDeleteVertexArrays(1, &vao);
    if (program) glDeleteProgram(program);
  }

  void upload(GlTexture& t, const ImageData& image, TextureOptions options) {
    // An existing name is reused, so replacing a texture keeps its GL name while its size and
    // texels are specified anew.
    if (t.name == 0) glGenTextures(1, &t.name);
    glBindTexture(GL_TEXTURE_2D, t.name);
    // Rows of four-byte texels are multiples of 4 long, so no padding is assumed between them.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // No pixels: storage only, for patches to fill.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.empty() ? nullptr : image.pixels.data());
    t.width = image.width;
    t.height = image.height;
    apply_options(options);
    if (options.mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
  }

  // Grows the bound buffer's storage to hold `bytes` (by half again, so
  // that a growing scene does not reallocate every frame).
  static void reserve(GLenum target, std::size_t& capacity, std::size_t bytes) {
    // `capacity` must belong to the buffer bound to `target`. From 1000 bytes, a need of 1200
    // allocates 1500 and a need of 4000 allocates 4000. The old contents are lost, which does no
    // harm as the caller rewrites what it draws.
    if (bytes <= capacity) return;
    capacity = std::max(bytes, capacity + capacity / 2);
    glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
  }

  // Writes every primitive's vertices, and its indices rebased onto them,
  // into the bound buffers; false when the driver gave no mapping.
  bool upload_meshes(std::span<const ClippedPrimitive> prims, std::size_t nv, std::size_t ni, bool short_indices) {
    // `nv` and `ni` must be the sums over `prims`, as `paint` computes them, because the loop
    // below writes without checking. Both buffers must be bound, with the vertex array that holds
    // the index binding.
    const std::size_t vbytes = nv * sizeof(Vertex);
    const std::size_t ibytes = ni * (short_indices ? sizeof(std::uint16_t) : sizeof(std::uint32_t));
    reserve(GL_ARRAY_BUFFER, vbo_capacity, vbytes);
    reserve(GL_ELEMENT_ARRAY_BUFFER, ibo_capacity, ibytes);
    // The whole of the last frame's contents is dropped: the driver need
    // not keep it nor wait for draws that read it.
    constexpr GLbitfield kAccess = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
    auto* v = static_cast<Vertex*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vbytes), kAccess));
    if (!v) return false;
    void* i = glMapBufferRange(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ibytes), kAccess);
    if (!i) {
      // A buffer left mapped could be neither drawn from nor mapped again next frame.
      glUnmapBuffer(GL_ARRAY_BUFFER);
      return false;
    }
    // Two views of the same mapping; the loop advances the one that `short_indices` picks.
    auto* i16 = static_cast<std::uint16_t*>(i);
    auto* i32 = static_cast<std::uint32_t*>(i);
    // Number of vertices written so far. If the first mesh has 4 vertices, indices 0, 1, 2 of the
    // second are stored as 4, 5, 6.
    std::uint32_t base = 0;
    for (const ClippedPrimitive& p : prims) {
      const std::vector<Vertex>& pv = p.mesh.vertices;
      if (!pv.empty()) std::memcpy(v + base, pv.data(), pv.size() * sizeof(Vertex));
      if (short_indices) {
        for (std::uint32_t k : p.mesh.indices) *i16++ = static_cast<std::uint16_t>(k + base);
      } else {
        for (std::uint32_t k : p.mesh.indices) *i32++ = k + base;
      }
      base += static_cast<std::uint32_t>(pv.size());
    }
    // Unmapping reports false when the contents were lost meanwhile. The results are combined
    // afterwards so that a failure of the first does not skip unmapping the second.
    const bool ok_v = glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
    const bool ok_i = glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER) == GL_TRUE;
    return ok_v && ok_i;
  }

  GLuint lookup(TextureSpace space, TextureId id) const {
    // A missing entry still yields a texture to bind, so drawing needs no error path for it.
    auto it = textures.find(key_of(space, id));
    if (it != textures.end()) return it->second.name;
    return id == TextureManager::kFontAtlas ? white : empty_texture;
  }
};

GlesRenderer::GlesRenderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where `Impl` is complete, because the `unique_ptr` has to delete it.
GlesRenderer::~GlesRenderer() = default;

std::expected<std::unique_ptr<GlesRenderer>, std::string> GlesRenderer::create() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!version) return std::unexpected("no OpenGL ES context is current");
  int major = 0;
  // A string such as "OpenGL ES 3.2" gives 3; a desktop GL string does not match the prefix and is
  // refused.
  if (std::sscanf(version, "OpenGL ES %d", &major) != 1 || major < 3)
    return std::unexpected(std::string("OpenGL ES 3 is needed, the driver offers ") + version);
  auto impl = std::make_unique<Impl>();
  auto vs = compile(GL_VERTEX_SHADER, kVertexShader);
  if (!vs) return std::unexpected(vs.error());
  auto fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
  if (!fs) {
    // Shader names are not held by `impl`, so this early return has to delete the first one by
    // hand.
    glDeleteShader(*vs);
    return std::unexpected(fs.error());
  }
  impl->program = glCreateProgram();
  glAttachShader(impl->program, *vs);
  glAttachShader(impl->program, *fs);
  glLinkProgram(impl->program);
  // An attached shader is merely marked for deletion and goes when the program does, so this can
  // precede the link check and cover both outcomes.
  glDeleteShader(*vs);
  glDeleteShader(*fs);
  GLint linked = 0;
  glGetProgramiv(impl->program, GL_LINK_STATUS, &linked);
  if (!linked) return std::unexpected("the drawing program did not link");
  impl->u_screen_size = glGetUniformLocation(impl->program, "u_screen_size");
  impl->u_texture = glGetUniformLocation(impl->program, "u_texture");

  glGenVertexArrays(1, &impl->vao);
  glGenBuffers(1, &impl->vbo);
  glGenBuffers(1, &impl->ibo);
  // While the vertex array is bound it records the index buffer and, for each attribute, the
  // vertex buffer bound at the pointer call. The buffers must therefore be bound before the
  // pointers are set. Locations 0, 1 and 2 match the layout in `kVertexShader`.
  glBindVertexArray(impl->vao);
  glBindBuffer(GL_ARRAY_BUFFER, impl->vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl->ibo);
  constexpr GLsizei stride = sizeof(Vertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glEnableVertexAttribArray(2);
  // Normalised: colour bytes 0..255 reach the shader as 0..1.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Vertex, color)));
  glBindVertexArray(0);

  GLint max_side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
  // At least 1, so that the cast to unsigned cannot turn a negative value into a huge limit.
  impl->max_side = static_cast<std::uint32_t>(std::max(max_side, 1));

  const auto one_texel = [](GLuint& name, Color32 c) {
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &c);
    apply_options(TextureOptions::nearest_repeat());
  };
  one_texel(impl->empty_texture, Color32{});
  one_texel(impl->white, Color32::white());
  // GL holds an error until it is asked for, so one check covers the calls above.
  if (glGetError() != GL_NO_ERROR) return std::unexpected("the renderer's GL objects could not be created");
  // The constructor is private, so `make_unique` could not call it.
  return std::unique_ptr<GlesRenderer>(new GlesRenderer(std::move(impl)));
}

void GlesRenderer::update_textures(TextureSpace space, const TexturesDelta& delta) {
  Impl& s = *impl_;
  for (const TextureUpload& u : delta.set) {
    // `fits` would refuse an image without pixels, so a whole upload that asks for storage alone
    // is recognised first. A patch without pixels is still refused.
    const bool storage_only = !u.offset && u.image.pixels.empty() && u.image.width > 0 && u.image.height > 0 &&
                              u.image.width <= s.max_side && u.image.height <= s.max_side;
    if (!storage_only && !fits(u.image, s.max_side)) continue;
    if (!u.offset) {
      // A new id gets an entry with name 0 here, which `upload` then fills.
      s.upload(s.textures[key_of(space, u.id)], u.image, u.options);
      continue;
    }
    // A patch of a texture there is, inside it.
    auto it = s.textures.find(key_of(space, u.id));
    if (it == s.textures.end()) continue;
    const auto [x, y] = *u.offset;
    // Written with subtractions so that offset plus size cannot wrap; testing the offset first
    // keeps the subtractions from wrapping as well. In a texture 4 wide, a patch 2 wide at x = 3
    // is skipped, since 2 > 1.
    if (x > it->second.width || y > it->second.height || u.image.width > it->second.width - x ||
        u.image.height > it->second.height - y)
      continue;
    glBindTexture(GL_TEXTURE_2D, it->second.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(u.image.width),
                    static_cast<GLsizei>(u.image.height), GL_RGBA, GL_UNSIGNED_BYTE, u.image.pixels.data());
  }
  // Coming after the uploads, a free wins when one delta both sets and frees an id.
  for (TextureId id : delta.free) {
    auto it = s.textures.find(key_of(space, id));
    if (it == s.textures.end()) continue;
    glDeleteTextures(1, &it->second.name);
    s.textures.erase(it);
  }
}

void GlesRenderer::drop_space(TextureSpace space) {
  Impl& s = *impl_;
  // Once the entry is gone, `lookup` answers `white` for this space until another atlas is
  // uploaded.
  auto it = s.textures.find({space, TextureManager::kFontAtlas.value});
  if (it == s.textures.end()) return;
  glDeleteTextures(1, &it->second.name);
  s.textures.erase(it);
}

void GlesRenderer::paint(TextureSpace space, std::span<const ClippedPrimitive> prims, RenderTarget target,
                         std::array<float, 4> clear, std::span<const Rect> only) {
  Impl& s = *impl_;
  const GLsizei w = static_cast<GLsizei>(target.width_px), h = static_cast<GLsizei>(target.height_px);
  // Zero, negative and NaN scales become 1, as the scale is also a divisor below.
  const float ppp = target.pixels_per_point > 0.f ? target.pixels_per_point : 1.f;
  glViewport(0, 0, w, h);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  // The areas painted: every pixel a given rectangle touches.
  std::vector<PixelBox>& areas = s.areas;
  areas.clear();
  if (only.empty()) {
    areas.push_back({0, 0, w, h});
    // Clearing obeys the scissor test, so it must be off to reach the whole target.
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
  } else {
    glEnable(GL_SCISSOR_TEST);
    for (const Rect& r : only) {
      // Rounds outwards: at 1.5 pixels per point, 10.2 to 20.1 covers pixels 15 to 31. Limiting
      // happens in double, before the cast, so that huge coordinates do not overflow; NaN gives 0.
      const auto px = [&](float v, bool up, GLint limit) {
        const double d = up ? std::ceil(static_cast<double>(v) * ppp) : std::floor(static_cast<double>(v) * ppp);
        return d >= 0.0 ? static_cast<GLint>(std::min(d, static_cast<double>(limit))) : GLint{0};
      };
      const PixelBox a{px(r.min.x, false, w), px(r.min.y, false, h), px(r.max.x, true, w), px(r.max.y, true, h)};
      if (a.empty()) continue;
      areas.push_back(a);
      // The scissor's origin is the bottom left: with a height of 64, rows 10 to 20 start at 44.
      glScissor(a.x0, h - a.y1, a.x1 - a.x0, a.y1 - a.y0);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
  }
  // Comes after the clearing, so a frame without meshes is still cleared.
  if (w <= 0 || h <= 0 || areas.empty()) return;

  std::size_t nv = 0, ni = 0;
  for (const ClippedPrimitive& p : prims) {
    nv += p.mesh.vertices.size();
    ni += p.mesh.indices.size();
  }
  if (ni == 0) return;

  glUseProgram(s.program);
  // In points, like the vertices: 96 pixels at 2 pixels per point are 48.
  glUniform2f(s.u_screen_size, static_cast<float>(w) / ppp, static_cast<float>(h) / ppp);
  glUniform1i(s.u_texture, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(s.vao);
  // One upload of all meshes, written straight into the buffers' storage,
  // which is kept from frame to frame (allocating it anew each frame cost
  // the driver an allocation and a clearing of megabytes). Indices are
  // rebased onto the joined vertices, 16 bits wide when they fit.
  const bool short_indices = nv <= 0x10000;
  // The limit takes in 0x10000 vertices because their highest index is 0xFFFF.
  const std::size_t index_size = short_indices ? sizeof(std::uint16_t) : sizeof(std::uint32_t);
  // The vertex array does not remember this binding, and `upload_meshes` maps whatever is bound
  // here.
  glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ibo);
  if (!s.upload_meshes(prims, nv, ni, short_indices)) return;
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // The source is already multiplied by its alpha, hence the factor one. Half-transparent red
  // (0.5, 0, 0, 0.5) over white gives (1, 0.5, 0.5, 1).
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_SCISSOR_TEST);

  // Neighbouring primitives with the same texture and the same scissor in
  // whole pixels are one draw; the scissor and texture are set only when
  // they change. A painted area is drawn by every primitive again, each
  // within its clip and the area.
  PixelBox set_scissor{0, 0, -1, -1};
  GLuint bound = 0;
  bool any_bound = false;
  PixelBox run_scissor;
  GLuint run_texture = 0;
  std::size_t run_first = 0, run_count = 0;
  const GLenum index_type = short_indices ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
  // Draws the pending run and empties it; with nothing pending it does nothing, so it may be
  // called freely. As an index buffer is bound, the pointer argument is a byte offset: a run
  // starting at index 6 with 16-bit indices passes 12.
  const auto flush = [&] {
    if (run_count == 0) return;
    if (!(run_scissor == set_scissor)) {
      glScissor(run_scissor.x0, h - run_scissor.y1, run_scissor.x1 - run_scissor.x0, run_scissor.y1 - run_scissor.y0);
      set_scissor = run_scissor;
    }
    if (!any_bound || run_texture != bound) {
      glBindTexture(GL_TEXTURE_2D, run_texture);
      bound = run_texture;
      any_bound = true;
    }
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run_count), index_type,
                   reinterpret_cast<void*>(run_first * index_size));
    run_count = 0;
  };
  for (const PixelBox& area : areas) {
    // Position in the joined index buffer, so `prims` must be walked in the order `upload_meshes`
    // wrote them. It advances before any `continue`, as skipped primitives occupy their place too.
    std::size_t first = 0;
    for (const ClippedPrimitive& p : prims) {
      const std::size_t count = p.mesh.indices.size();
      const std::size_t offset = first;
      first += count;
      if (count == 0) continue;
      // Scissor in whole pixels, as the reference rasteriser rounds it.
      const double x0 = std::max(0.0, std::round(static_cast<double>(p.clip.min.x) * ppp));
      const double y0 = std::max(0.0, std::round(static_cast<double>(p.clip.min.y) * ppp));
      const double x1 = std::min<double>(w, std::round(static_cast<double>(p.clip.max.x) * ppp));
      const double y1 = std::min<double>(h, std::round(static_cast<double>(p.clip.max.y) * ppp));
      const PixelBox sc = x0 < x1 && y0 < y1 ? PixelBox{static_cast<GLint>(x0), static_cast<GLint>(y0),
                                                        static_cast<GLint>(x1), static_cast<GLint>(y1)}
                                                   .meet(area)
                                             : PixelBox{};
      if (sc.empty()) {
        flush();
        continue;
      }
      const GLuint tex = s.lookup(space, p.mesh.texture);
      // Runs grow only over adjoining indices, which keeps the painting order: a run of 6 from
      // index 0 accepts a primitive at offset 6.
      if (run_count > 0 && sc == run_scissor && tex == run_texture && run_first + run_count == offset) {
        run_count += count;
        continue;
      }
      flush();
      run_scissor = sc;
      run_texture = tex;
      run_first = offset;
      run_count = count;
    }
    // The last run of an area has no successor to flush it, and the next area starts again at
    // index 0.
    flush();
  }
  // Left on, the scissor would cut later clears, and a bound vertex array would record index
  // buffer bindings made elsewhere.
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
}

bool GlesRenderer::keep_window_pictures() {
  // Concerns the surface current on this thread, so the window's surface must be made current
  // first.
  const EGLDisplay display = eglGetCurrentDisplay();
  const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
  if (display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE) return false;
  // Only a configuration that offers it may be asked (asking another one
  // is an error).
  EGLint config_id = 0, found = 0, types = 0;
  EGLConfig config = nullptr;
  if (eglQuerySurface(display, surface, EGL_CONFIG_ID, &config_id) != EGL_TRUE) return false;
  // Given a config id, EGL ignores the other attributes, so at most one match comes back.
  const EGLint wanted[] = {EGL_CONFIG_ID, config_id, EGL_NONE};
  if (eglChooseConfig(display, wanted, &config, 1, &found) != EGL_TRUE || found != 1) return false;
  if (eglGetConfigAttrib(display, config, EGL_SURFACE_TYPE, &types) != EGL_TRUE ||
      (types & EGL_SWAP_BEHAVIOR_PRESERVED_BIT) == 0)
    return false;
  if (eglSurfaceAttrib(display, surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED) != EGL_TRUE) return false;
  // Reads the setting back, so true is returned only when the surface reports it.
  EGLint behaviour = 0;
  return eglQuerySurface(display, surface, EGL_SWAP_BEHAVIOR, &behaviour) == EGL_TRUE &&
         behaviour == EGL_BUFFER_PRESERVED;
}

ImageData GlesRenderer::read_pixels(std::uint32_t width_px, std::uint32_t height_px) const {
  ImageData img{width_px, height_px, PixelVector(static_cast<std::size_t>(width_px) * height_px, Color32{})};
  // A zero width or height leaves no pixels to read and returns the size as given.
  if (img.pixels.empty()) return img;
  // Rows are stored without padding, which the row swaps below count on. They work from the
  // outside in: of 5 rows, 0 and 4 then 1 and 3 change places and row 2 stays.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, static_cast<GLsizei>(width_px), static_cast<GLsizei>(height_px), GL_RGBA, GL_UNSIGNED_BYTE,
               img.pixels.data());
  // GL rows run from the bottom.
  for (std::uint32_t y = 0; y < height_px / 2; ++y)
    std::swap_ranges(img.pixels.begin() + static_cast<std::ptrdiff_t>(y) * width_px,
                     img.pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * width_px,
                     img.pixels.begin() + static_cast<std::ptrdiff_t>(height_px - 1 - y) * width_px);
  return img;
}

std::uint32_t GlesRenderer::max_texture_side() const { return impl_->max_side; }

}  // namespace vrell::tk
