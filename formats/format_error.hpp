#pragma once
// The failure value of the document, archive and file-format readers and
// writers.
#include <cstdint>
#include <string>

namespace olv {

struct FormatError {
  enum class Kind : std::uint8_t {
    Package,  // the text is not a usable package
    Image,
    Io,
    Mesh,  // a mesh file the preview cannot show; the reader's words stand alone
    Save,  // a package that cannot be written as asked; the words stand alone
  };
  Kind kind = Kind::Package;
  std::string message;

  static FormatError package(std::string m) { return {Kind::Package, std::move(m)}; }
  static FormatError image(std::string m) { return {Kind::Image, std::move(m)}; }
  static FormatError io(std::string m) { return {Kind::Io, std::move(m)}; }
  static FormatError mesh(std::string m) { return {Kind::Mesh, std::move(m)}; }
  static FormatError save(std::string m) { return {Kind::Save, std::move(m)}; }

  // "not a Olvenic package: {}", "image: {}", "I/O: {}", or a mesh reader's
  // or a save's message as it is ("OBJ: ...", "the mesh has no triangles",
  // "Refusing to overwrite a different resource: ...").
  std::string display() const {
    switch (kind) {
      case Kind::Package: return "not a Olvenic package: " + message;
      case Kind::Image: return "image: " + message;
      case Kind::Mesh:
      case Kind::Save: return message;
      case Kind::Io: break;
    }
    return "I/O: " + message;
  }

  bool operator==(const FormatError&) const = default;
};

}  // namespace olv
