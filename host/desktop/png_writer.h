#pragma once

#include <cstdint>
#include <string>

namespace host {

// Writes an 8-bit RGB PNG; returns false and sets `error` when the file cannot be written.
bool write_png_rgb(const std::string& path, const std::uint8_t* rgb, int width, int height,
                   std::string& error);

}  // namespace host
