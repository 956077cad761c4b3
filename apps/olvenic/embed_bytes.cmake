# Writes OUTPUT, a C++ file defining olv::gui::FUNCTION() (by default
# app_icon_png), from the bytes of INPUT.
if(NOT FUNCTION)
  set(FUNCTION app_icon_png)
endif()
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}.\n#include <cstdint>\n#include <span>\n\nnamespace olv::gui {\n\nnamespace {\nconst std::uint8_t kBytes[] = {\n${bytes}};\n}  // namespace\n\nstd::span<const std::uint8_t> ${FUNCTION}() { return kBytes; }\n\n}  // namespace olv::gui\n")
