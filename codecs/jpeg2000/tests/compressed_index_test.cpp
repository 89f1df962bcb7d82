// The index of an encoded stream as the encoder asks for it: a stream that
// carries no packet lengths (the one that fits the library's output budget
// only without them) is indexed from its packet headers. Checked against the
// SOP and EPH markers the encoder wrote at every packet, and against the
// tile-part positions of the library's own codestream index.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/compressed_index.h"
#include "core/memory_stream.h"
#include "fake_peers.h"

using namespace zv::j2k;
using namespace zv::j2k::test;

namespace {

// The library's tile-part positions: per tile, (start, end of header, end) of each part.
std::vector<std::vector<std::array<int64_t, 3>>> libraryTileParts(const std::vector<uint8_t>& stream) {
  CodecPtr codec(opj_create_decompress(OPJ_CODEC_J2K));
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  opj_setup_decoder(codec.get(), &parameters);
  InputView view{stream.data(), stream.size(), 0};
  StreamPtr in = makeInputStream(view);
  opj_image_t* raw = nullptr;
  std::vector<std::vector<std::array<int64_t, 3>>> parts;
  if (!opj_read_header(in.get(), codec.get(), &raw)) return parts;
  ImagePtr image(raw);
  if (!opj_decode(codec.get(), in.get(), image.get())) return parts;
  opj_codestream_index_t* index = opj_get_cstr_index(codec.get());
  for (OPJ_UINT32 t = 0; t < index->nb_of_tiles; ++t) {
    std::vector<std::array<int64_t, 3>> tile;
    for (OPJ_UINT32 k = 0; k < index->tile_index[t].nb_tps; ++k) {
      const opj_tp_index_t& tp = index->tile_index[t].tp_index[k];
      tile.push_back({tp.start_pos, tp.end_header, tp.end_pos});
    }
    parts.push_back(tile);
  }
  opj_destroy_cstr_index(&index);
  return parts;
}

TEST(CompressedIndex, AStreamWithoutPacketLengthsIsIndexedFromItsPacketHeaders) {
  FakeEncoderPeer peer;
  peer.pixels = {54, 52, 8};
  peer.image8.resize(54 * 52);
  for (size_t i = 0; i < peer.image8.size(); ++i) peer.image8[i] = static_cast<uint8_t>(i * 7 + i / 54);
  CollectingReport r;
  // Many tile-parts of small packets: the stream fits the library's output
  // budget only without the PLT segments the encoder asks for.
  std::vector<uint8_t> stream = encodeWith(
      {"-SOP", "-EPH", "-p", "CPRL", "-TP", "L", "-b", "4,4", "-c", "[16,16],[8,8],[4,4]", "-n", "4", "-r", "40,20,1"},
      peer, r);
  ASSERT_FALSE(stream.empty()) << r.errors;
  const std::vector<uint8_t> encoded = stream;

  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  opj_image_t image{};
  IndexedEncoding encoding{parameters, image, false, stream};
  CollectingReport ir;
  const CodestreamIndex index = buildCodestreamIndex(encoding, ir);
  ASSERT_TRUE(index.built) << ir.stdErr;
  EXPECT_EQ(ir.stdErr, "");
  EXPECT_TRUE(stream == encoded);  // nothing to remove
  ASSERT_FALSE(index.packed.empty());
  EXPECT_EQ(index.packed[0], 1);

  const CodestreamInfo& info = index.info;
  const auto library = libraryTileParts(stream);
  ASSERT_EQ(library.size(), info.tiles.size());
  for (size_t t = 0; t < info.tiles.size(); ++t) {
    const TileInfo& tile = info.tiles[t];
    ASSERT_EQ(library[t].size(), tile.parts.size());
    for (size_t k = 0; k < tile.parts.size(); ++k) {
      SCOPED_TRACE(::testing::Message() << "tile-part " << k);
      EXPECT_EQ(tile.parts[k].start, library[t][k][0]);
      EXPECT_EQ(tile.parts[k].endHeader - 1, library[t][k][1]);  // the library records the SOD marker
      EXPECT_EQ(tile.parts[k].end + 1, library[t][k][2]);
    }
    // Every packet once, each starting at the SOP marker of its number and
    // its header closed by EPH. Coded data never holds 0xFF91, so the SOP
    // markers in the tile's data count its packets.
    size_t sops = 0;
    for (const TilePartInfo& part : tile.parts) {
      for (int64_t at = part.endHeader + 1; at + 1 <= part.end; ++at) {
        sops += stream[at] == 0xFF && stream[at + 1] == 0x91;
      }
    }
    ASSERT_EQ(tile.packets.size(), sops);
    for (size_t n = 0; n < tile.packets.size(); ++n) {
      const PacketInfo& p = tile.packets[n];
      SCOPED_TRACE(::testing::Message() << "packet " << n);
      ASSERT_LT(p.end, int64_t(stream.size()));
      EXPECT_EQ(stream[p.start], 0xFF);
      EXPECT_EQ(stream[p.start + 1], 0x91);
      EXPECT_EQ(stream[p.start + 4] << 8 | stream[p.start + 5], int(n));
      EXPECT_EQ(stream[p.endHeader - 1], 0xFF);
      EXPECT_EQ(stream[p.endHeader], 0x92);
    }
  }
}

}  // namespace
