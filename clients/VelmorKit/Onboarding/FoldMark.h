#pragma once

#include <array>
#include <string>
#include <vector>

/// The first-run hero: the brand mark drawn as glyphs on a grid of character cells, and the pure
/// function that folds it together. Every cell starts empty, climbs a ramp of denser glyphs from a
/// moment of its own, and settles on its final glyph; after `assemblyDuration` the mark stands
/// still. The moments come from the cell's position alone, so every run looks the same.
namespace velmor::FoldMark {

enum class Tone { sage, bone, ember };
inline constexpr std::array allTones{Tone::sage, Tone::bone, Tone::ember};

/// The glyphs of one tone, one string a row, top row first.
struct Layer {
    Tone tone = Tone::sage;
    std::vector<std::string> rows;
    bool operator==(const Layer&) const = default;
};

/// In seconds.
inline constexpr double assemblyDuration = 3.2;

/// From empty to densest.
inline constexpr std::array<char, 7> ramp{' ', '.', ':', '+', '=', '#', '@'};

/// From `threshold` seconds of a cell's own time on, it climbs as far as `ramp[cap]`. "#" is never
/// a cap of its own: the climb jumps from "=" to the top.
struct PhaseStep {
    double threshold;
    int cap;
};
inline constexpr std::array<PhaseStep, 5> phaseSteps{
    {{0.0, 1}, {0.4, 2}, {0.8, 3}, {1.6, 4}, {2.2, 6}}};

/// The height and width of the grid, in cells: 43 by 64.
int rows();
int columns();

/// The final mark: sage, bone, ember, each padded with spaces to the full grid.
const std::vector<Layer>& layers();

/// A fixed value in [0, 1) for each cell, from its row and column alone.
double jitter(int row, int column);

/// What one cell shows `elapsed` seconds into the assembly. Sage and bone cells climb the ramp
/// from their own start within the first 0.8 s; ember cells land directly on their final glyph
/// between 3.0 s and the end. A final glyph outside the ramp shows only at the end.
char glyph(char final, Tone tone, int row, int column, double elapsed);

/// The three layers as they show `elapsed` seconds in, each row as wide as in `layers()`. Empty at
/// 0 s and before; `layers()` itself from the end on.
std::vector<Layer> frame(double elapsed);

} // namespace velmor::FoldMark
