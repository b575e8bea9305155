// A small PNG writer for 8-bit palettised images (test and benchmark aid).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The PNG file bytes of a width x height image of palette indices (row by
// row) with a 256-entry RGB palette; empty for a bad size or a null pointer.
std::vector<uint8_t> EncodeIndexedPng(int32_t width, int32_t height, const uint8_t* indices,
                                      const uint8_t* paletteRgb);
// Writes the same to `path`; false when it could not be written.
bool WriteIndexedPng(const std::string& path, int32_t width, int32_t height, const uint8_t* indices,
                     const uint8_t* paletteRgb);
