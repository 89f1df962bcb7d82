#include "text_index.h"

#include "format_text.h"
#include "packed_index.h"

namespace zv::j2k {
namespace {

struct PacketTable {
    const char* header;
    const char* line;  // after the packet and tile numbers: four indices, three positions
};

PacketTable tableFor(Progression order) {
    switch (order) {
        case Progression::LRCP:
            return {"LRCP\npack_nb tileno layno resno compno precno start_pos end_ph_pos end_pos",
                    "%4lld %6lld %7lld %5lld %6lld  %6lld    %6lld     %6lld %7lld"};
        case Progression::RLCP:
            return {"RLCP\npack_nb tileno resno layno compno precno start_pos end_ph_pos end_pos\n",
                    "%4lld %6lld %5lld %7lld %6lld %6lld %9lld   %9lld %7lld"};
        case Progression::RPCL:
            return {"RPCL\npack_nb tileno resno precno compno layno start_pos end_ph_pos end_pos",
                    "%4lld %6lld %5lld %6lld %6lld %7lld %9lld   %9lld %7lld"};
        case Progression::PCRL:
            return {"PCRL\npack_nb tileno precno compno resno layno start_pos end_ph_pos end_pos",
                    "%4lld %6lld %6lld %6lld %5lld %7lld %9lld   %9lld %7lld"};
        default:
            return {"CPRL\npack_nb tileno compno precno resno layno start_pos end_ph_pos end_pos",
                    "%4lld %6lld %6lld %6lld %5lld %7lld %9lld   %9lld %7lld"};
    }
}

using ll = long long;

}  // namespace

std::string formatTextIndex(const CodestreamInfo& info) {
    std::string out;
    const int32_t d = info.decompositionLevels.empty() ? 0 : info.decompositionLevels[0];
    const bool disto = !info.tiles.empty() && info.tiles[0].distortion != 0.0;
    const bool pixels = !info.tiles.empty() && info.tiles[0].pixelCount != 0;

    out += formatText("%d %d\n", info.imageWidth, info.imageHeight);
    out += formatText("%d\n", static_cast<int>(info.progression));
    out += formatText("%d %d\n", info.tileWidth, info.tileHeight);
    out += formatText("%d %d\n", info.tilesWide, info.tilesHigh);
    out += formatText("%d\n", info.components);
    out += formatText("%d\n", info.layers);
    out += formatText("%d\n", d);
    for (int32_t r = d; r >= 0; --r) {
        const std::vector<int32_t>& exps = info.tiles.empty() ? std::vector<int32_t>{} : info.tiles[0].precinctWidthExp;
        const ll width = r < static_cast<int32_t>(exps.size()) ? ll{1} << exps[r] : 0;
        out += formatText("[%lld,%lld] ", width, width);
    }
    out += "\n";
    out += formatText("%lld\n", ll{info.mainHeaderStart});
    out += formatText("%lld\n", ll{info.mainHeaderEnd});
    out += formatText("%lld\n", ll{info.codestreamSize});

    out += "\nINFO ON TILES\n";
    out += "tileno start_pos  end_hd  end_tile   nbparts";
    if (disto) out += "         disto";
    if (pixels) out += "     nbpix";
    if (disto && pixels) out += "  disto/nbpix";
    out += "\n";
    for (const TileInfo& t : info.tiles) {
        out += formatText("%4d %9lld %9lld %9lld %9d", t.tileNumber, ll{t.start}, ll{t.endHeader}, ll{t.end},
                          static_cast<int>(t.parts.size()));
        if (disto) out += formatText(" %9e", t.distortion);
        if (pixels) out += formatText(" %9lld", ll{t.pixelCount});
        if (disto && pixels) out += formatText(" %9e", t.distortion / static_cast<double>(t.pixelCount));
        out += "\n";
    }

    const PacketTable table = tableFor(info.progression);
    double total = 0.0;
    for (const TileInfo& t : info.tiles) {
        out += formatText("\nTILE %d DETAILS\n", t.tileNumber);
        out += "part_nb tileno  start_pack num_packs  start_pos end_tph_pos   end_pos\n";
        for (size_t k = 0; k < t.parts.size(); ++k) {
            const TilePartInfo& p = t.parts[k];
            out += formatText("%4d %9d   %9d %9d  %9lld %11lld %9lld\n", static_cast<int>(k), t.tileNumber,
                              p.firstPacket, p.packetCount, ll{p.start}, ll{p.endHeader}, ll{p.end});
        }
        out += table.header;
        if (disto) out += " disto";
        out += "\n";
        for (size_t n = 0; n < t.packets.size(); ++n) {
            const PacketInfo& p = t.packets[n];
            int32_t idx[4];
            recordIndices(info.progression, p, idx);
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
            out += formatText(table.line, static_cast<ll>(n), ll{t.tileNumber}, ll{idx[0]}, ll{idx[1]}, ll{idx[2]},
                              ll{idx[3]}, ll{p.start}, ll{p.endHeader}, ll{p.end});
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
            if (disto) out += formatText(" %8e", p.distortion);
            out += "\n";
            total += p.distortion;
        }
    }
    if (disto) {
        out += formatText("%8e\n", info.largestDistortion);
        out += formatText("%.8e\n", total);
    }
    if (!info.markers.empty()) {
        out += "\nMARKER LIST\n";
        out += formatText("%d\n", static_cast<int>(info.markers.size()));
        out += "type\tstart_pos    length\n";
        for (const MarkerInfo& m : info.markers) {
            out += formatText("%X\t%9lld %9d\n", static_cast<unsigned>(m.type), ll{m.position}, m.length);
        }
    }
    return out;
}

}  // namespace zv::j2k
