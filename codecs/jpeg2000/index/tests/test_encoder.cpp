#include "test_encoder.h"

#include <gtest/gtest.h>
#include <openjpeg.h>

#include <cstring>
#include <memory>
#include <sstream>

namespace zv::j2k::testing {
namespace {

struct MemoryStream {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

OPJ_SIZE_T writeFn(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (s->bytes.size() < s->pos + n) s->bytes.resize(s->pos + n);
    std::memcpy(s->bytes.data() + s->pos, buffer, n);
    s->pos += n;
    return n;
}

OPJ_OFF_T skipFn(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    s->pos += static_cast<size_t>(n);
    if (s->bytes.size() < s->pos) s->bytes.resize(s->pos);
    return n;
}

OPJ_BOOL seekFn(OPJ_OFF_T pos, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    s->pos = static_cast<size_t>(pos);
    if (s->bytes.size() < s->pos) s->bytes.resize(s->pos);
    return OPJ_TRUE;
}

OPJ_PROG_ORDER order(int p) {
    static const OPJ_PROG_ORDER orders[] = {OPJ_LRCP, OPJ_RLCP, OPJ_RPCL, OPJ_PCRL, OPJ_CPRL};
    return orders[p];
}

void collect(const char* text, void* user) { *static_cast<std::string*>(user) += text; }
void quiet(const char*, void*) {}

opj_image_t* makeImage(const EncodeCase& c) {
    std::vector<opj_image_cmptparm_t> params(c.components);
    const uint32_t w = (c.width + c.subsampling - 1) / c.subsampling;
    const uint32_t h = (c.height + c.subsampling - 1) / c.subsampling;
    for (opj_image_cmptparm_t& p : params) {
        std::memset(&p, 0, sizeof p);
        p.dx = p.dy = c.subsampling;
        p.w = w;
        p.h = h;
        p.x0 = p.y0 = c.origin;
        p.prec = 8;
        p.sgnd = 0;
    }
    opj_image_t* image =
        opj_image_create(c.components, params.data(), c.components == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    if (!image) return nullptr;
    image->x0 = image->y0 = c.origin;
    image->x1 = c.origin + c.width;
    image->y1 = c.origin + c.height;
    uint32_t state = c.seed * 2654435761u + 12345;
    for (uint32_t k = 0; k < c.components; ++k) {
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                state = state * 1664525u + 1013904223u;
                const int smooth = static_cast<int>((x * 3 + y * 5 + k * 40) % 200);
                image->comps[k].data[y * w + x] = smooth + static_cast<int>(state >> 30);
            }
        }
    }
    return image;
}

}  // namespace

std::vector<uint8_t> encodeCase(const EncodeCase& c, bool plt, std::string* refusal) {
    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.numresolution = c.resolutions;
    p.tcp_numlayers = c.layers;
    for (int l = 0; l < c.layers; ++l) {
        p.tcp_rates[l] = (c.lossy || l + 1 < c.layers) ? static_cast<float>(40 >> l) : 0.0f;
    }
    p.cp_disto_alloc = 1;
    p.irreversible = c.lossy ? 1 : 0;
    p.tcp_mct = c.components == 3 ? 1 : 0;
    p.prog_order = order(c.progression);
    p.cblockw_init = p.cblockh_init = c.codeBlockSize;
    p.mode = c.codeBlockStyle;
    if (c.tileWidth) {
        p.tile_size_on = OPJ_TRUE;
        p.cp_tdx = static_cast<int>(c.tileWidth);
        p.cp_tdy = static_cast<int>(c.tileHeight);
        p.cp_tx0 = p.cp_ty0 = static_cast<int>(c.tileOrigin);
    }
    p.image_offset_x0 = p.image_offset_y0 = static_cast<int>(c.origin);
    if (c.sop) p.csty |= 0x02;
    if (c.eph) p.csty |= 0x04;
    if (c.customPrecincts) {
        p.csty |= 0x01;
        p.res_spec = 3;
        const int sizes[][2] = {{16, 16}, {8, 8}, {4, 4}};
        for (int i = 0; i < 3; ++i) {
            p.prcw_init[i] = sizes[i][0];
            p.prch_init[i] = sizes[i][1];
        }
    }
    if (!c.poc.empty()) {
        // "T<tile>=<res0>,<comp0>,<layer1>,<res1>,<comp1>,<order>" entries joined by "/".
        std::istringstream in(c.poc);
        std::string entry;
        while (std::getline(in, entry, '/')) {
            opj_poc_t& poc = p.POC[p.numpocs++];
            char prog[5] = {0};
            unsigned tile = 0, r0 = 0, c0 = 0, l1 = 0, r1 = 0, c1 = 0;
            if (std::sscanf(entry.c_str(), "T%u=%u,%u,%u,%u,%u,%4s", &tile, &r0, &c0, &l1, &r1, &c1, prog) != 7) {
                ADD_FAILURE() << "bad POC " << entry;
                return {};
            }
            poc.tile = tile;
            poc.resno0 = r0;
            poc.compno0 = c0;
            poc.layno1 = l1;
            poc.resno1 = r1;
            poc.compno1 = c1;
            const std::string names[] = {"LRCP", "RLCP", "RPCL", "PCRL", "CPRL"};
            for (int k = 0; k < 5; ++k) {
                if (names[k] == prog) poc.prg1 = order(k);
            }
        }
    }
    if (c.tilePartFlag) {
        p.tp_on = 1;
        p.tp_flag = c.tilePartFlag;
    }

    std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> image(makeImage(c), &opj_image_destroy);
    std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(
        opj_create_compress(c.jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K), &opj_destroy_codec);
    if (!image || !codec) {
        ADD_FAILURE() << "cannot create the image or the codec";
        return {};
    }
    std::string errors;
    opj_set_error_handler(codec.get(), collect, &errors);
    opj_set_warning_handler(codec.get(), quiet, nullptr);
    if (!opj_setup_encoder(codec.get(), &p, image.get())) {
        if (refusal) {
            *refusal = "setup: " + errors;
        } else {
            ADD_FAILURE() << "opj_setup_encoder refused " << describe(c) << ": " << errors;
        }
        return {};
    }
    std::vector<const char*> extra;
    if (plt) extra.push_back("PLT=YES");
    if (c.tlm) extra.push_back("TLM=YES");
    extra.push_back(nullptr);
    if (extra.size() > 1 && !opj_encoder_set_extra_options(codec.get(), extra.data())) {
        ADD_FAILURE() << "extra options refused";
        return {};
    }
    MemoryStream out;
    std::unique_ptr<opj_stream_t, void (*)(opj_stream_t*)> stream(opj_stream_create(1 << 16, OPJ_FALSE),
                                                                  &opj_stream_destroy);
    opj_stream_set_user_data(stream.get(), &out, nullptr);
    opj_stream_set_write_function(stream.get(), writeFn);
    opj_stream_set_skip_function(stream.get(), skipFn);
    opj_stream_set_seek_function(stream.get(), seekFn);
    if (!opj_start_compress(codec.get(), image.get(), stream.get()) || !opj_encode(codec.get(), stream.get()) ||
        !opj_end_compress(codec.get(), stream.get())) {
        if (refusal) {
            *refusal = "encode: " + errors;
        } else {
            ADD_FAILURE() << "encoding failed: " << describe(c) << ": " << errors;
        }
        return {};
    }
    return out.bytes;
}

std::string describe(const EncodeCase& c) {
    static const char* names[] = {"LRCP", "RLCP", "RPCL", "PCRL", "CPRL"};
    std::ostringstream s;
    s << c.width << "x" << c.height << "x" << c.components << " " << names[c.progression] << " layers " << c.layers
      << " res " << c.resolutions;
    if (c.tileWidth) s << " tiles " << c.tileWidth << "x" << c.tileHeight << "@" << c.tileOrigin;
    if (c.origin) s << " origin " << c.origin;
    if (c.subsampling > 1) s << " sub " << c.subsampling;
    if (c.customPrecincts) s << " precincts";
    if (c.sop) s << " SOP";
    if (c.eph) s << " EPH";
    if (c.codeBlockStyle) s << " style " << c.codeBlockStyle;
    if (c.codeBlockSize != 16) s << " cblk " << c.codeBlockSize;
    if (c.lossy) s << " lossy";
    if (!c.poc.empty()) s << " POC " << c.poc;
    if (c.tilePartFlag) s << " TP " << c.tilePartFlag;
    if (c.tlm) s << " TLM";
    if (c.jp2) s << " JP2";
    return s.str();
}

}  // namespace zv::j2k::testing
