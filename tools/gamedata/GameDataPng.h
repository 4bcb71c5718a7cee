// PNG encoding for texture pages that tests and the game builder put into
// game data (CGameDataWriter::AddTexturePage takes the encoded bytes).
#pragma once

#include <cstdint>
#include <vector>

// Pixels are width x height x 4 bytes, red, green, blue, alpha, rows from
// the top. Encodes them as an 8-bit RGBA PNG into `out` (replacing its
// content). False, with `out` left empty, for a size that is not positive,
// null pixels, or a failure of the encoder.
bool GameDataPng_Encode(const uint8_t* rgba, int32_t width, int32_t height, std::vector<uint8_t>* out);

// The same for pixel words 0xAABBGGRR (red in the lowest byte), the order a
// vertex colour and a read-back pixel have.
bool GameDataPng_EncodeWords(const uint32_t* pixels, int32_t width, int32_t height, std::vector<uint8_t>* out);
