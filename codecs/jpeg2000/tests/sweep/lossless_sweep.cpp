// The lossless sweep: encodes seeded random settings through the encoder's
// core, decodes every returned stream with the library and compares it with
// the image, and for each refusal runs the library alone on the same image
// and parameters to tell a needed refusal from a false one.
//
//   j2k_lossless_sweep [--count N] [--seed S] [--jobs J] [--max-side M]
//                      [--max-area A] [--lossy PERCENT] [--valgrind]
//                      [--alone-all] [--max-false-percent P] [--verbose]
//   j2k_lossless_sweep --case "<line>"     one case, with the encoder's texts
//
// Every case runs in a process of its own, so that a crash is a result and
// not the end of the sweep; the library alone runs in a further process,
// under valgrind with --valgrind (memory errors then count as a needed
// refusal). With --alone-all the library alone also runs for every accepted
// setting: a memory error there means a rule is missing.
//
// Exit status: 1 when a returned stream decodes to other samples or does not
// decode, an encoder call crashed or hung, an accepted setting makes the
// library alone fail (--alone-all), or false refusals exceed P percent of the
// refusals; else 0.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/decoder_options.h"
#include "core/encode_check.h"
#include "core/format_names.h"
#include "core/j2k_decoder.h"
#include "core/j2k_encoder.h"
#include "sweep_case.h"

extern char** environ;

using namespace zv::j2k;
using namespace zv::j2k::sweep;

namespace {

// What the encoder's core did with a setting.
const char* const kBridgeExact = "exact";      // lossless, every sample back
const char* const kBridgeDecoded = "decoded";  // lossy, the stream decodes
const char* const kBridgeLost = "LOST";        // returned, decodes to other samples
const char* const kBridgeUndecodable = "UNDECODABLE";
const char* const kBridgeCrashed = "CRASHED";
const char* const kBridgeHung = "HUNG";
const char* const kBridgeGrammar = "options-refused";  // the option grammar refused it
const char* const kBridgeRefused = "refused";

// What the library alone did with it.
const char* const kAloneExact = "exact";
const char* const kAloneDecoded = "decoded";
const char* const kAloneLost = "lost";
const char* const kAloneUndecodable = "undecodable";
const char* const kAloneRefused = "library-refused";
const char* const kAloneMemory = "memory-error";
const char* const kAloneCrashed = "crashed";
const char* const kAloneHung = "hung";
const char* const kAloneNotRun = "-";

constexpr int kExitLost = 10, kExitUndecodable = 11, kExitRefused = 12, kExitGrammar = 13, kExitMemory = 99;

struct Settings {
  int count = 200;
  uint64_t seed = 1;
  int jobs = 1;
  SweepLimits limits;
  bool valgrind = false;
  bool aloneAll = false;
  double maxFalsePercent = 100;
  bool verbose = false;
  int timeoutSeconds = 1800;
};

std::string self() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "j2k_lossless_sweep";
  path[n] = '\0';
  return path;
}

// A child process with its standard output read through a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string text;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

Child spawn(const std::vector<std::string>& argv, bool quietErrors) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  if (quietErrors) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Child c;
  if (posix_spawnp(&c.pid, args[0], &actions, nullptr, args.data(), environ) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  c.out = fds[0];
  fcntl(c.out, F_SETFL, O_NONBLOCK);
  return c;
}

void drain(Child& c) {
  char buffer[4096];
  ssize_t n;
  while ((n = read(c.out, buffer, sizeof buffer)) > 0) c.text.append(buffer, static_cast<size_t>(n));
}

// Waits for the child; false (and the child killed) when it outlives the
// time-out, which only ends hung runs.
bool finish(Child& c, int timeoutSeconds, int& status) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    drain(c);
    const pid_t r = waitpid(c.pid, &status, WNOHANG);
    if (r == c.pid) break;
    if (std::chrono::steady_clock::now() > until) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
      close(c.out);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  drain(c);
  close(c.out);
  return true;
}

// The library alone on the case: the image and parameters exactly as the
// encoder's core hands them over, no rule, no check. Returns the exit code.
int runLibraryAlone(const SweepCase& c) {
  test::FakeEncoderPeer peer = peerOf(c);
  CollectingReport report;
  auto argv = test::argvOf(c.args);
  EncodePlan plan = planEncoding(static_cast<int>(argv.size()), argv.data(), report);
  if (!plan.ok) return kExitGrammar;
  ImagePtr image = prepareEncoding(plan, peer.javaPixels(), report);
  if (!image) return kExitRefused;
  OutputBuffer out;
  if (!encodeWithLibrary(plan.options, *image, out, report, false)) {
    std::fprintf(stderr, "%s", report.errors.c_str());
    return kExitRefused;
  }
  DecoderOptions d;
  ImagePtr decoded =
      decodeCodestream(out.bytes().data(), out.bytes().size(),
                       plan.options.codestreamFormat == 1 ? kFormatJp2 : kFormatJ2k, d.parameters, report);
  if (!decoded) return kExitUndecodable;
  if (c.lossless && !compareWithPeer(*decoded, peer).empty()) return kExitLost;
  return 0;
}

const char* aloneOutcome(const SweepCase& c, const Settings& s) {
  std::vector<std::string> argv;
  if (s.valgrind) {
    argv = {"valgrind", "-q", "--error-exitcode=" + std::to_string(kExitMemory), "--exit-on-first-error=yes"};
  }
  argv.push_back(self());
  argv.push_back("--alone");
  argv.push_back(c.line());
  Child child = spawn(argv, true);
  if (child.pid < 0) return kAloneNotRun;
  int status = 0;
  if (!finish(child, s.timeoutSeconds, status)) return kAloneHung;
  if (WIFSIGNALED(status)) return kAloneCrashed;
  switch (WEXITSTATUS(status)) {
    case 0:
      return c.lossless ? kAloneExact : kAloneDecoded;
    case kExitLost:
      return kAloneLost;
    case kExitUndecodable:
      return kAloneUndecodable;
    case kExitRefused:
    case kExitGrammar:
      return kAloneRefused;
    case kExitMemory:
      return kAloneMemory;
    default:
      return kAloneCrashed;
  }
}

// The line of the texts that gives the refusal: the bridge's own, else the first.
std::string firstLine(const std::string& text) {
  size_t at = 0;
  for (const char* own : {"runEncoder()", "parseEncoderOptions()"}) {
    const size_t found = text.find(own);
    if (found != std::string::npos) {
      at = found;
      break;
    }
  }
  std::string line = text.substr(at, text.find('\n', at) - at);
  for (char& ch : line) {
    if (ch == '\t') ch = ' ';
  }
  return line;
}

// The encoder's core on the case, then the library alone where asked.
// Prints "bridge\talone\treason".
int runCase(const SweepCase& c, const Settings& s, bool describe) {
  test::FakeEncoderPeer peer = peerOf(c);
  CollectingReport report;
  long long result = 0;
  const std::vector<uint8_t> stream = test::encodeWith(c.args, peer, report, &result);
  const char* bridge = nullptr;
  std::string reason;
  if (result > 0) {
    const bool jp2 = std::find(c.args.begin(), c.args.end(), "-OutFor") != c.args.end();
    DecoderOptions d;
    CollectingReport dr;
    ImagePtr decoded = decodeCodestream(stream.data(), stream.size(), jp2 ? kFormatJp2 : kFormatJ2k, d.parameters, dr);
    if (!decoded) {
      bridge = kBridgeUndecodable;
      reason = firstLine(dr.errors);
    } else if (c.lossless) {
      reason = compareWithPeer(*decoded, peer);
      bridge = reason.empty() ? kBridgeExact : kBridgeLost;
    } else {
      bridge = kBridgeDecoded;
    }
  } else {
    auto argv = test::argvOf(c.args);
    CollectingReport parse;
    EncodePlan plan = planEncoding(static_cast<int>(argv.size()), argv.data(), parse);
    bridge = plan.ok ? kBridgeRefused : kBridgeGrammar;
    reason = firstLine(plan.ok ? report.errors : parse.stdErr + parse.errors);
  }
  const bool alone = (bridge == kBridgeRefused) || (s.aloneAll && bridge != kBridgeGrammar);
  const char* aloneResult = alone ? aloneOutcome(c, s) : kAloneNotRun;
  if (describe) {
    std::printf("case: %s\nencoder: %s (%lld bytes)\nlibrary alone: %s\n", c.line().c_str(), bridge, result,
                aloneResult);
    std::printf("logError:\n%s\nlogMessage:\n%s\nstandard error:\n%s\n", report.errors.c_str(), report.messages.c_str(),
                report.stdErr.c_str());
    if (!reason.empty()) std::printf("reason: %s\n", reason.c_str());
  } else {
    std::printf("%s\t%s\t%s\n", bridge, aloneResult, reason.c_str());
  }
  return 0;
}

// The reason of a refusal, without its figures: the rule or check that made it.
std::string reasonKind(const std::string& reason) {
  const char* const kinds[] = {"shrink to nothing", "every coding pass terminated",
                               "left packets out",  "lost samples",
                               "cannot be decoded", "holds no sample",
                               "precincts (-c)",    "region of interest names",
                               "tile parts (-TP)",  "too high",
                               "-POC changes",      "Number of resolutions"};
  for (const char* k : kinds) {
    if (reason.find(k) != std::string::npos) return k;
  }
  return reason.substr(0, 60);
}

struct Outcome {
  SweepCase c;
  std::string bridge, alone, reason;
};

bool isBad(const Outcome& o, const Settings& s) {
  if (o.bridge == kBridgeLost || o.bridge == kBridgeUndecodable || o.bridge == kBridgeCrashed ||
      o.bridge == kBridgeHung) {
    return true;
  }
  // An accepted setting on which the library alone fails: it wrote past its
  // buffers, or its stream came back right by chance. (The library alone may
  // refuse a stream the encoder's core writes: with packet-length segments
  // the library's output budget for a tile is larger.)
  return s.aloneAll && (o.bridge == kBridgeExact || o.bridge == kBridgeDecoded) && o.alone != kAloneExact &&
         o.alone != kAloneDecoded && o.alone != kAloneRefused;
}

bool isFalseRefusal(const Outcome& o) {
  return o.bridge == kBridgeRefused && (o.alone == kAloneExact || o.alone == kAloneDecoded);
}

int runSweep(const Settings& s) {
  Rng rng(s.seed);
  std::vector<SweepCase> cases;
  for (int i = 0; i < s.count; ++i) cases.push_back(randomCase(rng, s.limits));

  std::vector<Outcome> outcomes(cases.size());
  std::vector<std::pair<size_t, Child>> running;
  size_t next = 0, done = 0;
  const std::string program = self();
  std::vector<std::string> passOn;
  if (s.valgrind) passOn.push_back("--valgrind");
  if (s.aloneAll) passOn.push_back("--alone-all");
  while (done < cases.size()) {
    while (next < cases.size() && static_cast<int>(running.size()) < s.jobs) {
      std::vector<std::string> argv = {program, "--run", cases[next].line()};
      argv.insert(argv.end(), passOn.begin(), passOn.end());
      running.emplace_back(next, spawn(argv, false));
      ++next;
    }
    for (size_t r = 0; r < running.size();) {
      auto& [index, child] = running[r];
      drain(child);
      int status = 0;
      pid_t w = child.pid < 0 ? child.pid : waitpid(child.pid, &status, WNOHANG);
      bool hung = false;
      if (w == 0 && std::chrono::steady_clock::now() - child.started > std::chrono::seconds(2 * s.timeoutSeconds)) {
        kill(child.pid, SIGKILL);
        w = waitpid(child.pid, &status, 0);
        hung = true;
      }
      if (w == 0) {
        ++r;
        continue;
      }
      drain(child);
      close(child.out);
      Outcome& o = outcomes[index];
      o.c = cases[index];
      const size_t tab1 = child.text.find('\t'), tab2 = child.text.find('\t', tab1 + 1);
      if (hung) {
        o.bridge = kBridgeHung;
        o.alone = kAloneNotRun;
        o.reason = "ended after " + std::to_string(2 * s.timeoutSeconds) + " s";
      } else if (w < 0 || WIFSIGNALED(status) || tab2 == std::string::npos) {
        o.bridge = kBridgeCrashed;
        o.alone = kAloneNotRun;
        o.reason = w < 0                 ? "the case could not be started"
                   : WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                         : "no result";
      } else {
        o.bridge = child.text.substr(0, tab1);
        o.alone = child.text.substr(tab1 + 1, tab2 - tab1 - 1);
        o.reason = child.text.substr(tab2 + 1);
        while (!o.reason.empty() && o.reason.back() == '\n') o.reason.pop_back();
      }
      if (s.verbose || isBad(o, s) || isFalseRefusal(o)) {
        std::printf("%-16s %-16s %s\n    %s\n", o.bridge.c_str(), o.alone.c_str(), o.c.line().c_str(),
                    o.reason.c_str());
        std::fflush(stdout);
      }
      ++done;
      running.erase(running.begin() + static_cast<long>(r));
    }
    if (!running.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // The summary: outcomes, then refusals by reason and what the library alone did.
  std::map<std::string, int> byOutcome;
  std::map<std::string, std::map<std::string, int>> refusals;
  int bad = 0, falseRefusals = 0, refused = 0;
  for (const Outcome& o : outcomes) {
    ++byOutcome[o.bridge];
    if (o.bridge == kBridgeRefused) {
      ++refused;
      ++refusals[reasonKind(o.reason)][o.alone];
    }
    bad += isBad(o, s);
    falseRefusals += isFalseRefusal(o);
  }
  std::printf("\n%d settings (seed %llu%s%s):\n", s.count, static_cast<unsigned long long>(s.seed),
              s.valgrind ? ", library alone under valgrind" : "", s.aloneAll ? ", library alone on every setting" : "");
  for (const auto& [name, n] : byOutcome) std::printf("  %-18s %6d\n", name.c_str(), n);
  std::printf("refusals by reason, and what the library alone did:\n");
  for (const auto& [reason, alone] : refusals) {
    std::printf("  %s:", reason.c_str());
    for (const auto& [what, n] : alone) std::printf(" %s %d", what.c_str(), n);
    std::printf("\n");
  }
  // How often each option was drawn, and what came of those settings.
  std::map<std::string, std::array<int, 3>> byOption;  // returned, refused by the check, refused otherwise
  for (const Outcome& o : outcomes) {
    std::set<std::string> options;
    for (const std::string& a : o.c.args) {
      if (a.size() > 1 && a[0] == '-' && !std::isdigit(static_cast<unsigned char>(a[1]))) options.insert(a);
    }
    if (!o.c.lossless) options.insert("(lossy)");
    const bool returned = o.bridge == kBridgeExact || o.bridge == kBridgeDecoded;
    const bool checked =
        o.reason.find("lost samples") != std::string::npos || o.reason.find("cannot be decoded") != std::string::npos;
    for (const std::string& name : options) ++byOption[name][returned ? 0 : checked ? 1 : 2];
  }
  std::printf("settings by option: returned / refused by the check / refused otherwise:\n ");
  for (const auto& [name, n] : byOption) std::printf(" %s %d/%d/%d", name.c_str(), n[0], n[1], n[2]);
  std::printf("\n");
  const double falsePercent = refused ? 100.0 * falseRefusals / refused : 0.0;
  std::printf("false refusals: %d of %d (%.2f%%); faults: %d\n", falseRefusals, refused, falsePercent, bad);
  if (bad > 0) return 1;
  if (falsePercent > s.maxFalsePercent) {
    std::printf("false refusals above %.2f%%\n", s.maxFalsePercent);
    return 1;
  }
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: j2k_lossless_sweep [--count N] [--seed S] [--jobs J] [--max-side M] [--max-area A]\n"
               "         [--lossy PERCENT] [--valgrind] [--alone-all] [--max-false-percent P] [--verbose]\n"
               "       j2k_lossless_sweep --case \"<line>\" [--valgrind]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  std::string caseLine, mode;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--count") {
      s.count = std::atoi(value());
    } else if (a == "--seed") {
      s.seed = std::strtoull(value(), nullptr, 10);
    } else if (a == "--jobs") {
      s.jobs = std::max(1, std::atoi(value()));
    } else if (a == "--max-side") {
      s.limits.maxSide = std::max(1, std::atoi(value()));
    } else if (a == "--max-area") {
      s.limits.maxArea = std::max(1LL, std::atoll(value()));
    } else if (a == "--lossy") {
      s.limits.lossyPercent = std::atoi(value());
    } else if (a == "--valgrind") {
      s.valgrind = true;
    } else if (a == "--alone-all") {
      s.aloneAll = true;
    } else if (a == "--max-false-percent") {
      s.maxFalsePercent = std::atof(value());
    } else if (a == "--verbose") {
      s.verbose = true;
    } else if (a == "--case" || a == "--run" || a == "--alone") {
      mode = a;
      caseLine = value();
    } else {
      return usage();
    }
  }
  if (mode.empty()) return runSweep(s);
  SweepCase c;
  if (!parseCase(caseLine, c)) {
    std::fprintf(stderr, "not a sweep case: %s\n", caseLine.c_str());
    return 2;
  }
  if (mode == "--alone") return runLibraryAlone(c);
  if (mode == "--case") s.aloneAll = true;
  return runCase(c, s, mode == "--case");
}
