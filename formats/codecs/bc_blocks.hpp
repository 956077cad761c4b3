#pragma once
// Decoders of the 4 × 4 block-compressed texture formats BC1 to BC7. Each
// fills the 16 pixels of one block in row order, four values per pixel.
#include <cstdint>

namespace olv::codecs {

// 8-byte colour block; `punch_through` allows the three-colour mode with a
// transparent fourth entry (BC1 only; BC2 and BC3 always use four colours).
void decode_bc1_block(const std::uint8_t* block, std::uint8_t* rgba, bool punch_through = true);
// 16 bytes: explicit 4-bit alpha, then a colour block.
void decode_bc2_block(const std::uint8_t* block, std::uint8_t* rgba);
// 16 bytes: interpolated alpha, then a colour block.
void decode_bc3_block(const std::uint8_t* block, std::uint8_t* rgba);
// 8 bytes of one channel: the 8 values of the palette in `values`, then the
// 16 indices looked up into `out` (stride 4).
void decode_bc4_block(const std::uint8_t* block, bool is_signed, float* out);
// Sixteen BC6H texels as half-float bit patterns (R, G, B per pixel).
void decode_bc6h_block(const std::uint8_t* block, bool is_signed, std::uint16_t* rgb);
// 16 bytes of BC7; an invalid mode gives transparent black.
void decode_bc7_block(const std::uint8_t* block, std::uint8_t* rgba);

}  // namespace olv::codecs
