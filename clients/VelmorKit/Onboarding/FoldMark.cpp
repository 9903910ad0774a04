#include "VelmorKit/Onboarding/FoldMark.h"

#include <algorithm>
#include <cstdint>

namespace velmor::FoldMark {
namespace {

// The brand mark, one table a tone: a ribbon folded into a V, its near arm lit (bone), its far
// arm in shade (sage) under a lit rim, and an ember above the fold. A space is an empty cell;
// rows end where their last glyph does.

const std::vector<std::string> sageSample{
    "",
    "",
    "",
    "",
    "",
    "",
    "                                                  ###==+++:::",
    "                                                  ##===+++::",
    "                                                 ###==+++::",
    "                                                 ##==+++::",
    "                                                ##===++:::",
    "                                               ###==+++::",
    "                                               ##==+++::",
    "                                              ##===++::",
    "                                              ##==+++::",
    "                                             ##==+++::",
    "                                            ##===++::",
    "                                            ##==++::",
    "                                           ##==+++::",
    "                                          ###==++::",
    "                                          ##==++::",
    "                                         ##==+++:",
    "                                         ##==++::",
    "                                        ##==++::",
    "                                       ##==+++:",
    "                                       ##==++:",
    "                                      ##==++::",
    "                                      #==++::",
    "                                     ##==++:",
    "                                    ##==++:",
    "                                    ##=++::",
    "                                   ##==++:",
    "                                   #==++:",
    "                                  ##=++::",
    "                                 ##==++:",
    "                                 #==++:",
    "                                ##=++:",
    "                                 ==+::",
    "                                 =++:",
    "                                  +:",
    "                                  :",
    "",
    "                            #",
};

const std::vector<std::string> boneSample{
    "",
    "",
    "",
    " ###@@@@@@@##                                       ############",
    "  ###@@@@@@###                                      ###########",
    "   ##@@@@@@@##                                     ###########",
    "   ###@@@@@@###                                              #",
    "    ###@@@@@@###                                            #",
    "     ##@@@@@@@##                                           #",
    "      ##@@@@@@###                                         #",
    "      ###@@@@@@##                                         #",
    "       ##@@@@@@###                                       #",
    "        ##@@@@@@##                                      #",
    "        ###@@@@@@##                                    #",
    "         ###@@@@@###                                   #",
    "          ##@@@@@@##                                  #",
    "           ##@@@@@###                                #",
    "           ###@@@@@##                               #",
    "            ##@@@@@@##                              #",
    "             ##@@@@@##                             #",
    "             ###@@@@@##                           #",
    "              ##@@@@@###                         #",
    "               ##@@@@@##                         #",
    "                ##@@@@@##                       #",
    "                ##@@@@@##                      #",
    "                 ##@@@@@##                    #",
    "                  ##@@@@##                    #",
    "                  ##@@@@@##                  #",
    "                   ##@@@@@##                #",
    "                    ##@@@@##               #",
    "                     #@@@@@##              #",
    "                     ##@@@@##             #",
    "                      ##@@@@##           #",
    "                       #@@@@@#           #",
    "                       ##@@@@##         #",
    "                        ##@@@@##       #",
    "                         #@@@@##      #",
    "                          #@@@@##     #",
    "                          ##@@@@#    #",
    "                           #@@@@##  #",
    "                            #@@@@# #",
    "                            ##@@@@##",
    "                             ##@@@##",
};

const std::vector<std::string> emberSample{
    "",
    "                              @@@@",
    "                              @@@@",
};
/// When the ember cells land, after the others have all settled.
constexpr double emberLanding = 3.0;
/// How far into the first seconds a sage or bone cell's start may lie.
constexpr double climbSpread = 0.8;

std::size_t longestRow(const std::vector<std::string>& table) {
    return std::ranges::max(table, {}, &std::string::size).size();
}

int computeRows() {
    return int(std::max({sageSample.size(), boneSample.size(), emberSample.size()}));
}

int computeColumns() {
    return int(std::max({longestRow(sageSample), longestRow(boneSample), longestRow(emberSample)}));
}

Layer pad(Tone tone, const std::vector<std::string>& table) {
    Layer layer{tone, table};
    for (auto& row : layer.rows)
        row.resize(std::size_t(columns()), ' ');
    layer.rows.resize(std::size_t(rows()), std::string(std::size_t(columns()), ' '));
    return layer;
}

int rampIndex(char glyph) {
    const auto found = std::ranges::find(ramp, glyph);
    return found == ramp.end() ? -1 : int(found - ramp.begin());
}

int capAt(double cellTime) {
    int cap = 0;
    for (const auto& step : phaseSteps)
        if (step.threshold <= cellTime)
            cap = step.cap;
    return cap;
}

} // namespace

int rows() {
    static const int count = computeRows();
    return count;
}

int columns() {
    static const int count = computeColumns();
    return count;
}

const std::vector<Layer>& layers() {
    static const std::vector<Layer> mark{pad(Tone::sage, sageSample), pad(Tone::bone, boneSample),
                                         pad(Tone::ember, emberSample)};
    return mark;
}

double jitter(int row, int column) {
    // Wrapping arithmetic on 32-bit words: a small integer hash of the position.
    auto h = (std::uint32_t(row) * 0x9E3779B1u) ^ (std::uint32_t(column) * 0x85EBCA77u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return double(h & 0xFFFFu) / 65536.0;
}

char glyph(char final, Tone tone, int row, int column, double elapsed) {
    if (!(elapsed > 0) || final == ' ')
        return ' ';
    if (elapsed >= assemblyDuration)
        return final;
    const double j = jitter(row, column);
    if (tone == Tone::ember)
        return elapsed >= emberLanding + j * (assemblyDuration - emberLanding) ? final : ' ';
    const double cellTime = elapsed - climbSpread * j;
    if (!(cellTime > 0))
        return ' ';
    const int finalIndex = rampIndex(final);
    if (finalIndex < 0)
        return ' ';
    return ramp[std::size_t(std::min(capAt(cellTime), finalIndex))];
}

std::vector<Layer> frame(double elapsed) {
    if (elapsed >= assemblyDuration)
        return layers();
    std::vector<Layer> shown = layers();
    for (auto& layer : shown)
        for (std::size_t r = 0; r < layer.rows.size(); ++r) {
            auto& row = layer.rows[r];
            for (std::size_t c = 0; c < row.size(); ++c)
                row[c] = glyph(row[c], layer.tone, int(r), int(c), elapsed);
        }
    return shown;
}

} // namespace velmor::FoldMark
