// The grid of cells as a PNG picture, for a rescue on a machine without a desktop: rows of square
// cells in the colours of StateColour, with a legend strip below them holding one swatch per
// state in the order of CellState.
#ifndef VORN_MAP_PICTURE_H
#define VORN_MAP_PICTURE_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "MapCells.h"

namespace vorn::mapcells {

// Cells of a picture: PICTURE_COLUMNS a row, PICTURE_CELLS in all (fewer for a smaller file).
constexpr std::size_t PICTURE_COLUMNS = 64;
constexpr std::size_t PICTURE_CELLS = 64 * 32;
// A cell's side in pixels, a pixel of white between cells included.
constexpr std::uint32_t PICTURE_CELL_SIDE = 10;

// An 8-bit RGB raster, rows top to bottom.
struct Raster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb; // width * height * 3 bytes
};

// The picture of `cells`.
Raster DrawPicture(std::span<const CellState> cells);

// The PNG file of `raster` (8-bit RGB, stored deflate blocks: no compression library).
std::vector<std::uint8_t> EncodePng(const Raster& raster);

// Writes `bytes` to `path` atomically: a new file beside it, written, flushed to the medium,
// renamed over `path`, and the folder flushed. A file replaced keeps its permissions, none wider
// than the new file's default. Returns false with the reason, in English, in `error`; `path` is
// then as it was.
bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string& error);

} // namespace vorn::mapcells

#endif
