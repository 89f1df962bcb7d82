// The option grammar: argument vectors to accepted or refused, with the exact
// texts on the standard streams, and the effects on the library parameters.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/decoder_options.h"
#include "core/encoder_options.h"
#include "core/format_names.h"
#include "fake_peers.h"

using namespace zv::j2k;
using zv::j2k::test::argvOf;

namespace {

struct Parsed {
  int result;
  std::string out, err;
};

Parsed encode(const std::vector<std::string>& args, EncoderOptions& o) {
  CollectingReport r;
  auto v = argvOf(args);
  const int result = parseEncoderOptions(static_cast<int>(v.size()), v.data(), o, r);
  return {result, r.stdOut, r.stdErr};
}

Parsed decode(const std::vector<std::string>& args, DecoderOptions& o) {
  CollectingReport r;
  auto v = argvOf(args);
  const int result = parseDecoderOptions(static_cast<int>(v.size()), v.data(), o, r);
  return {result, r.stdOut, r.stdErr};
}

struct GrammarCase {
  std::vector<std::string> args;
  int result;
  std::string err;
  std::string out = "";
};

const std::string kInvalid = "ERROR -> Command line not valid\n";

// Runs each case through the parser: its result and the exact texts.
template <typename Options>
void checkTable(const std::vector<GrammarCase>& cases, Parsed (*parse)(const std::vector<std::string>&, Options&)) {
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    Options o;
    const Parsed p = parse(c.args, o);
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(p.err, c.err);
    EXPECT_EQ(p.out, c.out);
  }
}

TEST(EncoderOptionGrammar, AcceptsOrRefusesWithExactTexts) {
  const std::vector<GrammarCase> cases = {
      {{}, 0, ""},
      {{"-r", "20,10,1"}, 0, ""},
      {{"-r", "20", "-q", "30"}, 1, "Error: options -r -q and -f cannot be used together !!\n"},
      {{"-r", "20", "-q", "30", "-f", "1,{1}"}, 1, "Error: options -r -q and -f cannot be used together !!\n"},
      // The text comes before any check of the values.
      {{"-q", "30", "-f", "20,{1}"}, 1, "Error: options -r -q and -f cannot be used together !!\n"},
      {{"-f", "0,{1}", "-r", "20"}, 1, "Error: options -r -q and -f cannot be used together !!\n"},
      {{"-p", "RPCLX"}, 0, ""},
      {{"-p", "RPC"}, 1, "Unrecognized progression order [LRCP, RLCP, RPCL, PCRL, CPRL] !!\n"},
      {{"-b", "64,128"},
       1,
       "!! Size of code_block error (option -b) !!\n\nRestriction :\n    * width*height<=4096\n    * "
       "4<=width,height<= 1024\n\n"},
      {{"-b", "32,128"}, 0, ""},
      {{"-b", "2048,1"},
       1,
       "!! Size of code_block error (option -b) !!\n\nRestriction :\n    * width*height<=4096\n    * "
       "4<=width,height<= 1024\n\n"},
      {{"-cinema2K", "30"}, 1, "Incorrect value!! must be 24 or 48\n"},
      {{"-cinema2K", "24"}, 0, "", "CINEMA 2K compliant codestream\n"},
      {{"-cinema4K"}, 0, "", "CINEMA 4K compliant codestream\n"},
      {{"-cinema2K", "48", "-r", "20,10"},
       0,
       "",
       "CINEMA 2K compliant codestream\nWarning: DC profiles do not allow more than one quality layer. The "
       "codestream created will not be compliant with the DC profile\n"},
      {{"-SOP", "stray", "-EPH"}, 0, "SOP: option does not require an argument. Ignoring stray\n"},
      {{"-o", "out.J2K"}, 0, ""},
      {{"-o", "out.jpc"}, 1, "Unknown output format image out.jpc [only *.j2k, *.j2c or *.jp2]!! \n"},
      {{"-OutFor", "bmp"}, 1, "Unknown output format image [only j2k, j2c, jp2]!! \n"},
      {{"-OutFor", "JP2"}, 0, ""},
      {{"-s", "2"}, 1, "'-s' sub-sampling argument error !  [-s dx,dy]\n"},
      {{"-s", "0,1"}, 1, "'-s' sub-sampling argument error !  [-s dx,dy]\n"},
      {{"-s", "256,1"}, 1, "'-s' sub-sampling argument error !  [-s dx,dy]\n"},
      {{"-s", "255,1"}, 0, ""},
      {{"-ROI", "c=0"}, 1, "ROI error !! [-ROI c='compno',U='shift']\n"},
      {{"-ROI", "c=-1,U=3"}, 1, "ROI error !! [-ROI c='compno',U='shift']\n"},
      {{"-ROI", "c=2,U=3"}, 0, ""},
      {{"-d", "5"}, 1, "-d 'coordonnate of the reference grid' argument error !! [-d x0,y0]\n"},
      {{"-d", "0,-1"}, 1, "-d 'coordonnate of the reference grid' argument error !! [-d x0,y0]\n"},
      {{"-T", "1"}, 1, "-T 'tile offset' argument error !! [-T X0,Y0]"},
      {{"-T", "0,-2"}, 1, "-T 'tile offset' argument error !! [-T X0,Y0]"},
      {{"-T", "3,0", "-d", "2,0"},
       1,
       "Error: Tile offset dimension is unnappropriate --> TX0(3)<=IMG_X0(2) TYO(0)<=IMG_Y0(0) \n"},
      {{"-t", "0,64"}, 1, "parseEncoderOptions(): -t needs a tile width and height of at least 1 [-t w,h]\n"},
      {{"-t", "64,64"}, 0, ""},
      {{"-i", "in.pgm"}, 1, kInvalid},
      {{"-F", "x"}, 1, kInvalid},
      {{"-Z"}, 1, "Invalid option Z\n" + kInvalid},
      {{"-nope"}, 1, "Invalid option nope\n" + kInvalid},
      {{"-o"}, 1, "o: option requires an argument\n" + kInvalid},
      {{"-ImgDir"}, 1, "ImgDir: option requires an argument \n" + kInvalid},
      {{"-ImgDir", "-I"}, 1, "ImgDir: option requires an argument\n" + kInvalid},
      {{"-"}, 1, kInvalid},
      {{"-", "I"}, 0, ""},
      {{"-", ""}, 1, "Invalid option \n" + kInvalid},
      {{"-POC", "T1=0,0,1,5,3,CPRL/T1=5,0,1,6,3,XXXX"},
       0,
       "Unrecognized progression order in option -P (POC n 2) [LRCP, RLCP, RPCL, PCRL, CPRL] !!\n"},
      {{"-f", "0,{}"}, 1, "parseEncoderOptions(): -f needs a layer count from 1 to 10\n"},
      {{"-f", "11,{}"}, 1, "parseEncoderOptions(): -f needs a layer count from 1 to 10\n"},
      {{"-n", "11", "-f", "1,{}"}, 1, "parseEncoderOptions(): -f needs a number of resolutions from 1 to 10\n"},
      {{"-n", "2", "-f", "2,{1,2,3,4},{0,2,3,4}"},
       1,
       "parseEncoderOptions(): the -f values must be from 0 to 16 and must not decrease from one layer to the next\n"},
      {{"-n", "2", "-f", "1,{17,2,3,4}"},
       1,
       "parseEncoderOptions(): the -f values must be from 0 to 16 and must not decrease from one layer to the next\n"},
  };
  checkTable<EncoderOptions>(cases, encode);
}

TEST(EncoderOptionGrammar, LayerValuesAndTheirLimit) {
  EncoderOptions o;
  ASSERT_EQ(encode({"-r", "20,10,1"}, o).result, 0);
  EXPECT_EQ(o.parameters.tcp_numlayers, 3);
  EXPECT_EQ(o.parameters.cp_disto_alloc, 1);
  EXPECT_FLOAT_EQ(o.parameters.tcp_rates[0], 20);
  EXPECT_FLOAT_EQ(o.parameters.tcp_rates[1], 10);
  EXPECT_FLOAT_EQ(o.parameters.tcp_rates[2], 1);

  EncoderOptions lossless;
  ASSERT_EQ(encode({}, lossless).result, 0);
  EXPECT_EQ(lossless.parameters.tcp_numlayers, 1);
  EXPECT_EQ(lossless.parameters.tcp_rates[0], 0);
  EXPECT_EQ(lossless.parameters.cp_disto_alloc, 1);

  // The list ends at the first item that is not a number.
  EncoderOptions partial;
  ASSERT_EQ(encode({"-q", "30,x,50"}, partial).result, 0);
  EXPECT_EQ(partial.parameters.tcp_numlayers, 1);
  EXPECT_EQ(partial.parameters.cp_fixed_quality, 1);

  std::string many;
  for (int i = 0; i < 101; ++i) many += (i ? "," : "") + std::to_string(200 - i);
  EncoderOptions tooMany;
  const Parsed p = encode({"-r", many}, tooMany);
  EXPECT_EQ(p.result, 1);
  EXPECT_EQ(p.err, "parseEncoderOptions(): at most 100 quality layers in all (-r, -q, -f)\n");
  EXPECT_LE(tooMany.parameters.tcp_numlayers, 100);
}

TEST(EncoderOptionGrammar, EveryPrecinctPairReadCounts) {
  struct Case {
    std::string arg;
    int pairs;
  };
  const std::vector<Case> cases = {
      {"[256,256],[128,128]", 2},
      {"[256,256],[128", 2},
      {"[256,256]", 1},
      {"[256,256],", 2},
      {"256,256", 1},
      {"[", 1},
      {"]", 1},
      {"[64,64],[32,32],[16,16]x", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    EncoderOptions o;
    ASSERT_EQ(encode({"-c", c.arg}, o).result, 0);
    EXPECT_EQ(o.parameters.res_spec, c.pairs);
    EXPECT_EQ(o.parameters.csty & 1, 1);
  }
  EncoderOptions o;
  ASSERT_EQ(encode({"-c", "[256,128],[64,32]"}, o).result, 0);
  EXPECT_EQ(o.parameters.prcw_init[0], 256);
  EXPECT_EQ(o.parameters.prch_init[0], 128);
  EXPECT_EQ(o.parameters.prcw_init[1], 64);
  EXPECT_EQ(o.parameters.prch_init[1], 32);
  // A pair cut short keeps what parsed.
  EncoderOptions cut;
  ASSERT_EQ(encode({"-c", "[256,256],[128"}, cut).result, 0);
  EXPECT_EQ(cut.parameters.prcw_init[1], 128);
  EXPECT_EQ(cut.parameters.prch_init[1], 0);

  std::string many;
  for (int i = 0; i < 34; ++i) many += (i ? "," : "") + std::string("[64,64]");
  EncoderOptions tooMany;
  EXPECT_EQ(encode({"-c", many}, tooMany).result, 1);
}

TEST(EncoderOptionGrammar, FixedMatrixIsSizedByTheFinalResolutions) {
  // -n after -f still sizes the matrix: 2 layers x 3 resolutions x 3 cells.
  // The text is read by positions: the count, 2 characters, then per layer a
  // value, 2 characters, 6 per triple, and 1 between layers.
  EncoderOptions o;
  ASSERT_EQ(encode({"-f", "2,{1,2,3,4,5,6,7},2,3,4,5,6,7,8}", "-n", "3"}, o).result, 0);
  EXPECT_EQ(o.parameters.tcp_numlayers, 2);
  EXPECT_EQ(o.parameters.cp_fixed_alloc, 1);
  ASSERT_EQ(o.fixedMatrix.size(), 18u);
  EXPECT_EQ(o.fixedMatrix, (std::vector<int>{1, 0, 0, 2, 3, 4, 5, 6, 7, 2, 0, 0, 3, 4, 5, 6, 7, 8}));
  EXPECT_FLOAT_EQ(o.parameters.tcp_rates[1], 1);

  // A cut text reads no further than its end; unread cells are 0.
  int layers = 0;
  std::vector<int> matrix;
  ASSERT_TRUE(readFixedMatrix("3,{1", 2, layers, matrix));
  EXPECT_EQ(layers, 3);
  std::vector<int> expected(18, 0);
  expected[0] = 1;
  EXPECT_EQ(matrix, expected);

  // Fewer resolutions later keep each layer's first cells.
  o.parameters.numresolution = 2;
  o.bindToParameters();
  EXPECT_EQ(o.fixedMatrix, (std::vector<int>{1, 0, 0, 2, 3, 4, 2, 0, 0, 3, 4, 5}));
  EXPECT_EQ(o.parameters.cp_matrice, o.fixedMatrix.data());
}

TEST(EncoderOptionGrammar, ProgressionChangesAndModes) {
  EncoderOptions o;
  ASSERT_EQ(encode({"-POC", "T1=0,0,1,5,3,CPRL/T2=5,0,1,6,3,LRCP", "-M", "127", "-SOP", "-EPH", "-I"}, o).result, 0);
  ASSERT_EQ(o.parameters.numpocs, 2u);
  EXPECT_EQ(o.parameters.POC[0].tile, 1u);
  EXPECT_EQ(o.parameters.POC[0].resno1, 5u);
  EXPECT_EQ(o.parameters.POC[0].prg1, OPJ_CPRL);
  EXPECT_EQ(o.parameters.POC[1].tile, 2u);
  EXPECT_EQ(o.parameters.POC[1].resno0, 5u);
  EXPECT_EQ(o.parameters.POC[1].prg1, OPJ_LRCP);
  EXPECT_EQ(o.parameters.mode, 63);
  EXPECT_EQ(o.parameters.csty, 6);
  EXPECT_EQ(o.parameters.irreversible, 1);

  std::string many;
  for (int i = 0; i < 33; ++i) many += (i ? "/" : "") + std::string("T1=0,0,1,5,3,CPRL");
  EncoderOptions tooMany;
  EXPECT_EQ(encode({"-POC", many}, tooMany).result, 1);
  EXPECT_EQ(tooMany.parameters.numpocs, 0u);
}

TEST(EncoderOptionGrammar, HelpIsPrintedAndRefused) {
  EncoderOptions o;
  const Parsed p = encode({"-h"}, o);
  EXPECT_EQ(p.result, 1);
  EXPECT_EQ(p.out.rfind("HELP\n----\n\n- the -h option displays this help information on screen\n\n"
                        "List of parameters for the JPEG 2000 encoder:\n",
                        0),
            0u);
  EXPECT_NE(p.out.find("-p           : progression order (-p LRCP) [LRCP, RLCP, RPCL, PCRL, CPRL] \n"),
            std::string::npos);
  EXPECT_NE(p.out.find("c=%d,U=%d"), std::string::npos);
  EXPECT_NE(p.out.find("pack_nb tileno layno resno compno precno start_pos end_ph_pos end_pos disto\n"),
            std::string::npos);

  DecoderOptions d;
  const Parsed q = decode({"-h"}, d);
  EXPECT_EQ(q.result, 1);
  for (const char* line :
       {"HELP\n----\n\n", "List of parameters for the JPEG 2000 decoder:\n", "  -i <compressed file>\n",
        "  -o <decompressed file>\n", "  -r <reduce factor>\n", "  -l <number of quality layers to decode>\n"}) {
    EXPECT_NE(q.out.find(line), std::string::npos) << line;
  }
}

TEST(DecoderOptionGrammar, RefusesOnlyNamesAndHelpAndWarnsOtherwise) {
  const std::vector<GrammarCase> cases = {
      {{}, 0, ""},
      {{"-i", "a.jpc"},
       1,
       "!! Unrecognized format for infile : a.jpc [accept only *.j2k, *.jp2, *.jpc or *.jpt] !!\n\n"},
      {{"-i", "a.JP2"}, 0, ""},
      {{"-o", "a.jpg"},
       1,
       "Unknown output format image a.jpg [only *.pnm, *.pgm, *.ppm, *.pgx, *.bmp, *.tif, *.raw or *.tga]!! \n"},
      {{"-OutFor", "gif"},
       1,
       "Unknown output format image .gif [only *.pnm, *.pgm, *.ppm, *.pgx, *.bmp, *.tif, *.raw or *.tga]!! \n"},
      {{"-OutFor", "PGM", "-ImgDir", "d"}, 0, ""},
      {{"-x", "idx.txt"}, 0, "WARNING -> this option is not valid \"-x idx.txt\"\n"},
      {{"-i", "-o", "a.bmp"}, 0, "i: option requires an argument\nWARNING -> this option is not valid \"-? \"\n"},
      {{"-q", "-r", "2"}, 0, "Invalid option q\nWARNING -> this option is not valid \"-? \"\n"},
  };
  checkTable<DecoderOptions>(cases, decode);
  DecoderOptions o;
  ASSERT_EQ(decode({"-i", "-o", "a.bmp", "-l", "2", "-r", "1"}, o).result, 0);
  EXPECT_EQ(o.outputFile, "a.bmp");
  EXPECT_EQ(o.outputFormat, kFormatBmp);
  EXPECT_EQ(o.parameters.cp_layer, 2u);
  EXPECT_EQ(o.parameters.cp_reduce, 1u);
}

TEST(NameTables, ExtensionsAndProgressions) {
  struct Case {
    const char* name;
    int format;
  };
  const Case cases[] = {
      {"a.pgx", 11},  {"a.PNM", 10}, {"a.pgm", 10}, {"a.ppm", 10},       {"a.bmp", 12},  {"a.tif", 14},
      {"a.tiff", 14}, {"a.raw", 15}, {"a.tga", 16}, {"a.j2k", 0},        {"a.jp2", 1},   {"a.jpt", 2},
      {"a.j2c", 0},   {"a.jpc", -1}, {"noext", -1}, {"dir.jp2/file", 1}, {"a.b.j2k", 0}, {"a.", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(formatFromExtension(c.name), c.format) << c.name;
  EXPECT_EQ(progressionFromName("LRCP"), 0);
  EXPECT_EQ(progressionFromName("RLCP"), 1);
  EXPECT_EQ(progressionFromName("RPCLX"), 2);
  EXPECT_EQ(progressionFromName("PCRL"), 3);
  EXPECT_EQ(progressionFromName("CPRL"), 4);
  EXPECT_EQ(progressionFromName("cprl"), -1);
  EXPECT_EQ(progressionFromName("CPR"), -1);
}

}  // namespace

namespace {

// Each parse owns its scanner: parses on several threads at once give the
// same results as one after the other.
TEST(OptionScanner, ParsesRunSideBySide) {
  const std::vector<std::vector<std::string>> vectors = {
      {"-r", "20,10,1", "-p", "RPCL", "-SOP", "-EPH"},
      {"-n", "3", "-b", "32,32", "-c", "[64,64],[32,32]", "-t", "64,64"},
      {"-p", "RPC"},
      {"-cinema4K", "-o", "a.jp2"},
  };
  auto digest = [](const std::vector<std::string>& args) {
    EncoderOptions o;
    const Parsed p = encode(args, o);
    return std::to_string(p.result) + p.err + p.out + std::to_string(o.parameters.tcp_numlayers) + "/" +
           std::to_string(o.parameters.numresolution) + "/" + std::to_string(o.parameters.res_spec) + "/" +
           std::to_string(o.parameters.prog_order) + "/" + std::to_string(o.codestreamFormat);
  };
  std::vector<std::string> expected;
  for (const auto& v : vectors) expected.push_back(digest(v));
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        const size_t k = static_cast<size_t>(t + i) % vectors.size();
        if (digest(vectors[k]) != expected[k]) ++mismatches[static_cast<size_t>(t)];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
