// The processor against a sample of single-instruction tests recorded from a real Z80
// (../shared/testdata/sst-z80-v1-sample.jsonl.gz): each case is one instruction from a given
// state, with the state after it (registers, MEMPTR, Q, the EI and LD A,I marks, RAM), the
// port accesses and the clocks. The exact processor must match every field of every case. The
// original program's processor must match them too once the rules it keeps on purpose (the
// table kOriginalRules) are applied to the real result: so its differences from the real chip
// are exactly those rules, and a change of the default processor shows here.
#include "cpu/cpu_fixture.h"
#include "cpu/z80_tables.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kite {
namespace {

// ---- The file --------------------------------------------------------------------------------

struct State {
  // Fields follow the JSON keys that read_state maps them from; the primed pairs arrive as whole
  // words, while the main registers arrive as single bytes that hl() and bc() join.
  uint16_t pc = 0, sp = 0, ix = 0, iy = 0, wz = 0, af_ = 0, bc_ = 0, de_ = 0, hl_ = 0;
  uint8_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, h = 0, l = 0, i = 0, r = 0;
  // ei and p are the marks that run loads into after_ei and after_ld_air, and q is the Q register;
  // differences compares them, with wz, only for the exact processor.
  uint8_t ei = 0, p = 0, q = 0, iff1 = 0, iff2 = 0, im = 0;
  // Address and value pairs in file order; differences compares the whole vector, so order counts
  // as much as content.
  std::vector<std::pair<uint16_t, uint8_t>> ram;

  uint16_t hl() const { return static_cast<uint16_t>(h << 8 | l); }
  uint16_t bc() const { return static_cast<uint16_t>(b << 8 | c); }
  // Linear search that returns the first matching entry, and 0 for an address not listed.
  uint8_t at(uint16_t address) const {
    for (const auto& [a, v] : ram)
      if (a == address) return v;
    return 0;
  }
  // Changes every entry for the address and adds none, so an address missing from the list stays
  // missing.
  void set(uint16_t address, uint8_t value) {
    for (auto& [a, v] : ram)
      if (a == address) v = value;
  }
};

// One port access; the defaulted == compares address, value and direction, and vectors of them
// compare in order.
struct Port {
  uint16_t address;
  uint8_t value;
  char dir; // 'r' or 'w'
  bool operator==(const Port&) const = default;
};

struct Case {
  std::string file; // "ed b0" (the opcode bytes)
  std::string name;
  State initial, final;
  // Counts the entries of the case's cycles array, whatever they hold, so a four-entry list gives
  // 4.
  int cycles = 0;
  std::vector<Port> ports;
};

// A reader of exactly the JSON these lines hold: objects, arrays, numbers, strings, null.
class Json {
public:
  // The reader walks the string's own characters through p_ until the terminating NUL, so the
  // string must outlive it; read_case keeps its line alive for the whole parse.
  explicit Json(const std::string& text) : p_(text.c_str()) {}

  // Goes false at the first character that take expects and misses, or at a number that does not
  // parse, and never comes back true.
  bool ok() const { return ok_; }

  // Calls field(key) for each member of the object at the cursor.
  template <class F> void object(F field) {
    // The callback must consume the member's value; if it leaves the value unread, the next
    // take_if(',') misses and take('}') marks the parse failed.
    if (!take('{')) return;
    if (take_if('}')) return;
    do {
      const std::string key = string();
      if (!take(':')) return;
      field(key);
    } while (ok_ && take_if(','));
    take('}');
  }
  // Same contract as object: element must read exactly one value each time it is called.
  template <class F> void array(F element) {
    if (!take('[')) return;
    if (take_if(']')) return;
    do element();
    while (ok_ && take_if(','));
    take(']');
  }
  // Copies characters up to the next double quote with no escape handling; when the opening quote
  // is missing it returns empty and ok_ is already false.
  std::string string() {
    std::string s;
    if (!take('"')) return s;
    while (*p_ && *p_ != '"') s += *p_++;
    take('"');
    return s;
  }
  // JSON null reads as -1, which the callers' casts turn into FFh for a byte or FFFFh for a word.
  long number() {
    space();
    if (std::strncmp(p_, "null", 4) == 0) {
      p_ += 4;
      return -1;
    }
    char* end = nullptr;
    const long v = std::strtol(p_, &end, 10);
    // When nothing parsed, the failure is flagged and p_ stays where it was.
    if (end == p_) ok_ = false;
    p_ = end;
    return v;
  }
  // Anything that is not an object, array or string is read as a number, which also covers null.
  void skip() { // any value
    space();
    if (*p_ == '{')
      object([&](const std::string&) { skip(); });
    else if (*p_ == '[')
      array([&] { skip(); });
    else if (*p_ == '"')
      string();
    else
      number();
  }

private:
  void space() {
    while (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t') ++p_;
  }
  bool take(char c) {
    space();
    // The assignment inside return both records the failure and returns false.
    if (*p_ != c) return ok_ = false;
    ++p_;
    return true;
  }
  // Optional punctuation: a miss is no error and consumes nothing but spaces.
  bool take_if(char c) {
    space();
    if (*p_ != c) return false;
    ++p_;
    return true;
  }
  const char* p_;
  bool ok_ = true;
};

// Reads one state object; keys that are in neither map and are not ram are skipped.
State read_state(Json& j) {
  State s;
  // Each map points into this call's s, so the maps must not outlive it.
  const std::map<std::string, uint16_t*> words = {
      {"pc", &s.pc},   {"sp", &s.sp},   {"ix", &s.ix},   {"iy", &s.iy},  {"wz", &s.wz},
      {"af_", &s.af_}, {"bc_", &s.bc_}, {"de_", &s.de_}, {"hl_", &s.hl_}};
  const std::map<std::string, uint8_t*> bytes = {
      {"a", &s.a}, {"b", &s.b},       {"c", &s.c},       {"d", &s.d},  {"e", &s.e},   {"f", &s.f},
      {"h", &s.h}, {"l", &s.l},       {"i", &s.i},       {"r", &s.r},  {"ei", &s.ei}, {"p", &s.p},
      {"q", &s.q}, {"iff1", &s.iff1}, {"iff2", &s.iff2}, {"im", &s.im}};
  j.object([&](const std::string& key) {
    if (auto w = words.find(key); w != words.end())
      *w->second = static_cast<uint16_t>(j.number());
    else if (auto b = bytes.find(key); b != bytes.end())
      *b->second = static_cast<uint8_t>(j.number());
    else if (key == "ram")
      j.array([&] {
        // Each ram entry is an inner [address, value] array; numbers past the second are read and
        // dropped, and missing ones stay 0.
        long v[2] = {0, 0};
        int n = 0;
        j.array([&] {
          const long x = j.number();
          if (n < 2) v[n++] = x;
        });
        s.ram.emplace_back(static_cast<uint16_t>(v[0]), static_cast<uint8_t>(v[1]));
      });
    else
      j.skip();
  });
  return s;
}

// Only the top-level file and case members are used; the result is the reader's ok flag, so any
// unexpected character fails the whole line.
bool read_case(const std::string& line, Case& c) {
  Json j(line);
  j.object([&](const std::string& key) {
    if (key == "file") {
      c.file = j.string();
      // Drops the last five characters whatever they are, so "ed b0.json" becomes "ed b0"; a name
      // of five characters or fewer is kept as it is.
      if (c.file.size() > 5) c.file.resize(c.file.size() - 5); // ".json"
    } else if (key == "case") {
      j.object([&](const std::string& k) {
        if (k == "name")
          c.name = j.string();
        else if (k == "initial")
          c.initial = read_state(j);
        else if (k == "final")
          c.final = read_state(j);
        else if (k == "cycles")
          j.array([&] {
            j.skip();
            ++c.cycles;
          });
        else if (k == "ports")
          j.array([&] {
            // Each port entry is [address, value, "r" or "w"]; only the first character of the
            // direction string is kept, and extra elements are skipped.
            Port p{};
            int n = 0;
            j.array([&] {
              if (n == 0) p.address = static_cast<uint16_t>(j.number());
              if (n == 1) p.value = static_cast<uint8_t>(j.number());
              if (n == 2) p.dir = j.string()[0];
              if (n > 2) j.skip();
              ++n;
            });
            c.ports.push_back(p);
          });
        else
          j.skip();
      });
    } else {
      j.skip();
    }
  });
  return j.ok();
}

const std::filesystem::path kTestData = KITE_SHARED_TESTDATA;

// The sample's cases, read once; empty with `why` set when the file is not there.
const std::vector<Case>& sample(std::string& why) {
  // Function-local statics hold the parse for the whole test program, so each test after the first
  // reuses the same vector and message.
  static std::vector<Case> cases;
  static std::string error;
  static bool read = false;
  if (!read) {
    // Set before reading, so a failed open or a damaged line is not read again by later tests.
    read = true;
    const auto path = kTestData / "sst-z80-v1-sample.jsonl.gz";
    gzFile in = gzopen(path.c_str(), "rb");
    if (!in) {
      error = path.string() + " cannot be read";
    } else {
      std::string line;
      char buffer[65536];
      while (gzgets(in, buffer, sizeof buffer)) {
        line += buffer;
        // gzgets hands back at most 65535 characters at a time and stops after a newline, so
        // pieces of a long line pile up in line until one ends with the newline.
        if (line.empty() || line.back() != '\n') continue;
        Case c;
        if (!read_case(line, c)) {
          error = "a damaged line in " + path.string() + ": " + line.substr(0, 80);
          // One bad line empties the whole sample, so NEED_SAMPLE reports the message instead of
          // running part of the data.
          cases.clear();
          break;
        }
        cases.push_back(std::move(c));
        line.clear();
      }
      gzclose(in);
    }
  }
  // Copied on every call, since each test has its own why_.
  why = error;
  return cases;
}

// Missing test data fails where the shared folder is there (CI) and skips elsewhere.
#define NEED_SAMPLE(cases)                                                                         \
  std::string why_;                                                                                \
  const std::vector<Case>& cases = sample(why_);                                                   \
  if (cases.empty()) {                                                                             \
    if (std::filesystem::exists(kTestData.parent_path())) FAIL() << why_;                          \
    GTEST_SKIP() << "single-step sample skipped: " << why_;                                        \
  }

// ---- Running a case --------------------------------------------------------------------------

struct Result {
  State state;
  int cycles = 0;
  std::vector<Port> ports;
};

// Replays one case at a time on a single TestCpu; the port handlers keep this pointer, so a Runner
// must stay where it was built.
struct Runner {
  test::TestCpu cpu;
  const Case* current = nullptr;
  std::vector<Port> ports;
  // Index into the current case's recorded ports of the next entry a read may replay.
  size_t next_read = 0;

  explicit Runner(bool exact) {
    z80_set_exact(cpu.z, exact);
    // All 256 port numbers go to the same pair of handlers, so every IN and OUT is logged.
    for (int port = 0; port < 256; ++port)
      z80_set_port_handlers(cpu.z, port, &Runner::in, &Runner::out, this);
  }

  // Answers each read with the value of the next recorded read, skipping recorded writes; once
  // those run out it answers FFh.
  static uint8_t in(void* ctx, uint8_t) {
    auto* r = static_cast<Runner*>(ctx);
    uint8_t v = 0xFF;
    const auto& list = r->current->ports;
    while (r->next_read < list.size() && list[r->next_read].dir != 'r') ++r->next_read;
    if (r->next_read < list.size()) v = list[r->next_read++].value;
    // Logs the processor's full port address, not the 8-bit handler argument, since the recorded
    // accesses carry 16-bit addresses.
    r->ports.push_back({r->cpu.z.port_address, v, 'r'});
    return v;
  }
  static void out(void* ctx, uint8_t, uint8_t value) {
    auto* r = static_cast<Runner*>(ctx);
    r->ports.push_back({r->cpu.z.port_address, value, 'w'});
  }

  Result run(const Case& c) {
    current = &c;
    ports.clear();
    next_read = 0;
    Z80& z = cpu.z;
    const State& s = c.initial;
    z.PC = s.pc, z.SP = s.sp, z.IX = s.ix, z.IY = s.iy;
    z.A = s.a, z.B = s.b, z.C = s.c, z.D = s.d, z.E = s.e, z.F = s.f, z.H = s.h, z.L = s.l;
    z.I = s.i, z.R = s.r;
    z.AF_ = s.af_, z.BC_ = s.bc_, z.DE_ = s.de_, z.HL_ = s.hl_;
    z.IFF1 = s.iff1, z.IFF2 = s.iff2, z.IM = s.im;
    // Cleared so that a HALT from the previous case does not carry over.
    z.halted = 0;
    // The original processor keeps none of these, and they are not compared for it.
    if (z.exact) {
      z.WZ = s.wz;
      z.Q = s.q;
      z.after_ei = s.ei;
      z.after_ld_air = s.p;
    }
    // After the first case, memory outside these bytes is zero, as the cleanup below leaves it.
    for (const auto& [a, v] : s.ram) cpu.mem[a] = v;

    Result r;
    // One instruction; z80_step's return value is compared as the clock count.
    r.cycles = z80_step(z);
    State& f = r.state;
    f.pc = z.PC, f.sp = z.SP, f.ix = z.IX, f.iy = z.IY, f.wz = z.WZ;
    f.a = z.A, f.b = z.B, f.c = z.C, f.d = z.D, f.e = z.E, f.f = z.F, f.h = z.H, f.l = z.L;
    f.i = z.I, f.r = z.R;
    f.af_ = z.AF_, f.bc_ = z.BC_, f.de_ = z.DE_, f.hl_ = z.HL_;
    f.iff1 = z.IFF1, f.iff2 = z.IFF2, f.im = z.IM;
    f.ei = z.after_ei, f.p = z.after_ld_air, f.q = z.Q;
    // Read back in the expected list's order, so the vector comparison lines up entry for entry.
    for (const auto& [a, v] : c.final.ram) f.ram.emplace_back(a, cpu.mem[a]);
    // Bytes written anywhere else are a difference too; the memory is clean for the next case.
    for (const auto& [a, v] : c.final.ram) cpu.mem[a] = 0;
    for (const auto& [a, v] : s.ram) cpu.mem[a] = 0;
    for (size_t a = 0; a < cpu.mem.size(); ++a)
      if (cpu.mem[a]) {
        f.ram.emplace_back(static_cast<uint16_t>(a), cpu.mem[a]);
        cpu.mem[a] = 0;
      }
    r.ports = ports;
    return r;
  }
};

// The differences between a result and what was expected, "f 45/44 r 12/13"; `exact` says
// whether MEMPTR, Q and the EI and LD A,I marks count.
std::string differences(const Case& c, const State& want, int want_cycles, const Result& got,
                        bool exact) {
  // Each mismatch adds "name got/expected " with a trailing space; check_all appends its own
  // "(got/expected)" after the last one.
  std::string out;
  auto field = [&](const char* name, unsigned w, unsigned g) {
    if (w != g) out += std::string(name) + " " + std::to_string(g) + "/" + std::to_string(w) + " ";
  };
  const State& g = got.state;
  field("pc", want.pc, g.pc), field("sp", want.sp, g.sp), field("ix", want.ix, g.ix);
  field("iy", want.iy, g.iy), field("a", want.a, g.a), field("b", want.b, g.b);
  field("c", want.c, g.c), field("d", want.d, g.d), field("e", want.e, g.e);
  field("f", want.f, g.f), field("h", want.h, g.h), field("l", want.l, g.l);
  field("i", want.i, g.i), field("r", want.r, g.r), field("af_", want.af_, g.af_);
  field("bc_", want.bc_, g.bc_), field("de_", want.de_, g.de_), field("hl_", want.hl_, g.hl_);
  field("iff1", want.iff1, g.iff1), field("iff2", want.iff2, g.iff2), field("im", want.im, g.im);
  field("cycles", static_cast<unsigned>(want_cycles), static_cast<unsigned>(got.cycles));
  // wz, q, ei and p are compared only here, so the original processor is never judged on them.
  if (exact) {
    field("wz", want.wz, g.wz), field("q", want.q, g.q);
    field("ei", want.ei, g.ei), field("p", want.p, g.p);
  }
  // Vector comparison: values, order and any extra written bytes all count.
  if (g.ram != want.ram) out += "ram ";
  // Ports are compared with the recorded list rather than the adjusted want, so no rule can change
  // them.
  if (got.ports != c.ports) out += "ports ";
  return out;
}

// Runs every case; fails with the first few differences and their count per file.
void check_all(const std::vector<Case>& cases, bool exact,
               void (*expect)(const Case&, State&, int&)) {
  // One Runner for all cases; run clears its port log and memory between them.
  Runner runner(exact);
  std::map<std::string, int> failed_files;
  std::string report;
  int failed = 0;
  for (const Case& c : cases) {
    State want = c.final;
    int cycles = c.cycles;
    // The rules, when given, rewrite the chip's recorded result into what the processor under test
    // should give.
    if (expect) expect(c, want, cycles);
    const Result got = runner.run(c);
    const std::string diff = differences(c, want, cycles, got, exact);
    if (diff.empty()) continue;
    ++failed;
    // The counter goes up for every failure, but a report line is added only for the first failing
    // case of each file, and only while no more than 40 files have failed; a 41st failing file is
    // counted without a line.
    if (++failed_files[c.file] == 1 && failed_files.size() <= 40)
      report += "  " + c.name + ": " + diff + "(got/expected)\n";
  }
  EXPECT_EQ(failed, 0) << failed << " of " << cases.size() << " cases differ, in "
                       << failed_files.size() << " opcode files; the first of each:\n"
                       << report;
}

TEST(Z80SingleStep, ExactProcessorMatchesTheRealChipInEveryField) {
  NEED_SAMPLE(cases);
  // Pins the sample's size, so a shortened or swapped file shows as a failure.
  EXPECT_EQ(cases.size(), 40100u);
  check_all(cases, true, nullptr);
}

// ---- The original program's rules ------------------------------------------------------------

using namespace z80tab;

// Byte n of the opcode bytes a file is named by ("dd cb __ 46": n = 3 is 46h).
int byte_of(const std::string& file, size_t n) {
  // Names are two hex digits and a space per byte, so byte n starts at character 3n: for "dd cb __
  // 46" and n = 3, characters 9 and 10 give 46h.
  return std::stoi(file.substr(3 * n, 2), nullptr, 16);
}

// Exact match on the whole file name.
bool is(const Case& c, std::initializer_list<const char*> files) {
  for (const char* f : files)
    if (c.file == f) return true;
  return false;
}
// The same for an unprefixed opcode, also behind a DD or FD prefix that it ignores.
bool op_is(const Case& c, std::initializer_list<const char*> ops) {
  // A five-character name starting "dd" or "fd" is a prefixed opcode whose last two characters are
  // compared, so "fd 37" counts as "37".
  const bool passed =
      c.file.size() == 5 && (c.file[0] == 'd' || c.file[0] == 'f') && c.file[1] == 'd';
  const std::string op = passed ? c.file.substr(3) : c.file;
  for (const char* o : ops)
    if (op == o) return true;
  return false;
}
// rfind from position 0 finds the prefix only at the very start.
bool prefixed(const Case& c, const char* prefix) { return c.file.rfind(prefix, 0) == 0; }
bool indexed_cb(const Case& c) { return prefixed(c, "dd cb") || prefixed(c, "fd cb"); }
// The last opcode byte of DD CB d op: the file names the prefix bytes and op ("dd cb __ 06").
int indexed_cb_op(const Case& c) { return byte_of(c.file, 3); }

// Replaces the YF and XF bits of F with those of from and keeps every other bit.
void set_yx(State& s, unsigned from) {
  s.f = static_cast<uint8_t>((s.f & ~(YF | XF)) | (from & (YF | XF)));
}

// kind is bits 3 to 5 of a CB opcode: RLC, RRC, RL, RR, SLA, SRA, SLL with bit 0 set, SRL; the
// carry out, 0 or 1, goes straight into bit 0 of flags, so kind 0 with v = 81h gives 03h and carry
// 1.
uint8_t rotated(unsigned kind, unsigned v, unsigned carry_in, uint8_t& flags) {
  unsigned r, c;
  switch (kind) {
  case 0: c = v >> 7, r = (v << 1) | c; break;
  case 1: c = v & 1, r = (v >> 1) | (c << 7); break;
  case 2: c = v >> 7, r = (v << 1) | carry_in; break;
  case 3: c = v & 1, r = (v >> 1) | (carry_in << 7); break;
  case 4: c = v >> 7, r = v << 1; break;
  case 5: c = v & 1, r = (v >> 1) | (v & 0x80); break;
  case 6: c = v >> 7, r = (v << 1) | 1; break;
  default: c = v & 1, r = v >> 1; break;
  }
  r &= 0xFF;
  flags = static_cast<uint8_t>(kSZP[r] | c);
  return static_cast<uint8_t>(r);
}

// The displacement is the byte after DD CB in the initial RAM, read as signed: IX = 1000h with FEh
// gives 0FFEh.
uint16_t indexed_address(const Case& c) {
  const uint16_t base = c.file[0] == 'd' ? c.initial.ix : c.initial.iy;
  return static_cast<uint16_t>(base + static_cast<int8_t>(c.initial.at(c.initial.pc + 2)));
}

// applies picks the cases; apply edits the expected state and clock count in place.
struct Rule {
  const char* what;
  bool (*applies)(const Case&);
  void (*apply)(const Case&, State& want, int& cycles);
};

// What the original program does differently from the real chip, as rules applied to the real
// result. MEMPTR, Q and the EI and LD A,I marks are not compared for it at all (it keeps none).
const Rule kOriginalRules[] = {
    {"R counts every instruction's fetches, prefixes and the DD CB opcode included, with bit 7 "
     "clear; LD R,A leaves A plus those",
     [](const Case&) { return true; },
     [](const Case& c, State& w, int&) {
       // DD CB names are tested first; other names longer than two characters carry one prefix
       // byte. For LD R,A with A = 7Fh the result is (7Fh + 2) & 7Fh = 01h.
       const unsigned fetches = indexed_cb(c) ? 3 : c.file.size() > 2 ? 2 : 1;
       w.r =
           static_cast<uint8_t>(((c.file == "ed 4f" ? c.initial.a : c.initial.r) + fetches) & 0x7F);
     }},
    {"LD A,R reads R as it was before the instruction",
     [](const Case& c) { return c.file == "ed 5f"; },
     [](const Case& c, State& w, int&) {
       w.a = c.initial.r;
       // Flags are rebuilt from the real carry, kSZ of the new A, and PF when IFF2 was set; no
       // other bit of the real F is kept.
       w.f = static_cast<uint8_t>((w.f & CF) | kSZ[w.a] | (c.initial.iff2 ? PF : 0));
     }},
    {"PUSH takes 10 clocks, PUSH IX/IY 14",
     [](const Case& c) {
       // op_is also takes the DD and FD forms, so PUSH IX and PUSH IY lose one clock too.
       return op_is(c, {"c5", "d5", "e5", "f5"});
     },
     [](const Case&, State&, int& cycles) { --cycles; }},
    {"RLCA, RRCA, RLA, RRA take Y and X from A before the rotation",
     [](const Case& c) {
       return op_is(c, {"07", "0f", "17", "1f"});
     },
     [](const Case& c, State& w, int&) { set_yx(w, c.initial.a); }},
    {"SCF and CCF take Y and X from A alone",
     [](const Case& c) {
       return op_is(c, {"37", "3f"});
     },
     [](const Case& c, State& w, int&) { set_yx(w, c.initial.a); }},
    {"BIT n sets Y and X only from the tested bit itself",
     [](const Case& c) {
       // In both forms BIT is the opcode range 40h to 7Fh.
       if (indexed_cb(c)) return indexed_cb_op(c) >= 0x40 && indexed_cb_op(c) < 0x80;
       if (!prefixed(c, "cb ")) return false;
       const int op = byte_of(c.file, 1);
       return op >= 0x40 && op < 0x80;
     },
     [](const Case& c, State& w, int&) {
       unsigned op, v;
       if (indexed_cb(c)) {
         op = static_cast<unsigned>(indexed_cb_op(c));
         v = c.initial.at(indexed_address(c));
       } else {
         op = static_cast<unsigned>(byte_of(c.file, 1));
         const State& s = c.initial;
         // Slot 6 stands for (HL), which is read from the initial RAM below.
         const uint8_t regs[8] = {s.b, s.c, s.d, s.e, s.h, s.l, 0, s.a};
         v = (op & 7) == 6 ? s.at(s.hl()) : regs[op & 7];
       }
       // The mask keeps only the tested bit: op 6Fh is BIT 5,A, and (6Fh >> 3) & 7 = 5 gives mask
       // 20h.
       set_yx(w, v & (1u << ((op >> 3) & 7)));
     }},
    {"LDI, LDD and their repeats take Y and X from A plus the byte, also when they repeat",
     [](const Case& c) {
       return is(c, {"ed a0", "ed a8", "ed b0", "ed b8"});
     },
     [](const Case& c, State& w, int&) {
       const unsigned n = c.initial.a + c.initial.at(c.initial.hl());
       // XF comes from n at XF's own place, and YF from the bit of n four places below YF's.
       w.f = static_cast<uint8_t>((w.f & ~(YF | XF)) | (n & XF) | ((n << 4) & YF));
     }},
    {"CPI, CPD and their repeats form Y and X with the H register, also when they repeat",
     [](const Case& c) {
       return is(c, {"ed a1", "ed a9", "ed b1", "ed b9"});
     },
     [](const Case& c, State& w, int&) {
       const unsigned r = static_cast<unsigned>(c.initial.a - c.initial.at(c.initial.hl())) & 0xFF;
       // Uses H after the instruction, taken from the expected state; the unmasked difference only
       // feeds the two bits kept.
       const unsigned n = r - w.h;
       w.f = static_cast<uint8_t>((w.f & ~(YF | XF)) | (n & XF) | ((n << 4) & YF));
     }},
    {"INI, IND, OUTI, OUTD and their repeats: S, Z, Y, X from B, C and H from the C register "
     "and the byte, P/V and N kept",
     [](const Case& c) {
       return is(c, {"ed a2", "ed aa", "ed b2", "ed ba", "ed a3", "ed ab", "ed b3", "ed bb"});
     },
     [](const Case& c, State& w, int&) {
       const bool input =
           c.file == "ed a2" || c.file == "ed aa" || c.file == "ed b2" || c.file == "ed ba";
       // A '2' or '3' in the fifth character marks the increasing forms.
       const bool down = c.file[4] == 'a' || c.file[4] == 'b'; // IND, OUTD, INDR, OTDR
       // An input's byte is the first recorded port value, or FFh when none was recorded; an
       // output's byte is the one at the initial HL.
       const unsigned v =
           input ? (c.ports.empty() ? 0xFF : c.ports[0].value) : c.initial.at(c.initial.hl());
       const unsigned cr = c.initial.c;
       // Counting down, carry is clear only when C + byte is exactly 1; counting up it is always
       // set.
       const bool carry = down ? cr + v - 1 != 0 : true;
       // Half carry comes from the low nibbles: counting down with C = 10h and byte 08h gives 0Fh
       // + 8 = 23, over 15, so H is set.
       const bool half =
           down ? (((cr - 1) & 0x0F) + (v & 0x0F)) > 15 : (((cr + 1) & 0x0F) + (v & 0x0F)) > 15;
       // P/V and N come from F before the instruction, S and Z from B after it.
       w.f = static_cast<uint8_t>((c.initial.f & (PF | NF)) | kSZ[w.b] | (carry ? CF : 0) |
                                  (half ? HF : 0));
     }},
    {"RETI leaves IFF1 alone", [](const Case& c) { return c.file == "ed 4d"; },
     [](const Case& c, State& w, int&) { w.iff1 = c.initial.iff1; }},
    {"DD EB and FD EB exchange DE with IX or IY",
     [](const Case& c) {
       return is(c, {"dd eb", "fd eb"});
     },
     [](const Case& c, State& w, int&) {
       uint16_t& xy = c.file[0] == 'd' ? w.ix : w.iy;
       const uint16_t old_xy = c.file[0] == 'd' ? c.initial.ix : c.initial.iy;
       // The chip's result swapped DE with HL; HL goes back to its initial value, and D and E take
       // the old index register instead.
       w.h = c.initial.h, w.l = c.initial.l;
       w.d = static_cast<uint8_t>(old_xy >> 8), w.e = static_cast<uint8_t>(old_xy);
       xy = static_cast<uint16_t>(c.initial.d << 8 | c.initial.e);
     }},
    {"DD CB / FD CB shifts with a register operand shift that register only (IXH, IXL for H, "
     "L); RES and SET copy their result into IXH or IXL for H or L",
     [](const Case& c) {
       // Non-indexed cases get 6 and never match; otherwise the rule needs a register operand
       // outside the BIT range.
       const int op = indexed_cb(c) ? indexed_cb_op(c) : 6;
       return (op & 7) != 6 && (op < 0x40 || op >= 0x80);
     },
     [](const Case& c, State& w, int&) {
       const unsigned op = static_cast<unsigned>(indexed_cb_op(c)), reg = op & 7;
       const bool ix = c.file[0] == 'd';
       const State& s = c.initial;
       uint16_t& xy = ix ? w.ix : w.iy;
       const uint16_t old_xy = ix ? s.ix : s.iy;
       uint8_t* regs[8] = {&w.b, &w.c, &w.d, &w.e, &w.h, &w.l, nullptr, &w.a};
       const uint8_t before[8] = {s.b, s.c, s.d, s.e, s.h, s.l, 0, s.a};
       // The value the real chip left in the operand register.
       const uint8_t result = *regs[reg]; // what the real chip put there
       // H and L keep their initial values; the result goes to the index register half instead.
       if (reg == 4 || reg == 5) *regs[reg] = before[reg];
       auto set_half = [&](uint8_t v) {
         // Register 4 stands for the high half, register 5 for the low half.
         xy = static_cast<uint16_t>(reg == 4 ? (xy & 0x00FF) | (v << 8) : (xy & 0xFF00) | v);
       };
       // For RES and SET, other registers keep the chip's result and memory keeps its write.
       if (op >= 0x80) {
         if (reg == 4 || reg == 5) set_half(result);
         return;
       }
       const uint16_t ea = indexed_address(c);
       // Shifts leave memory alone here: the byte at the effective address goes back to its
       // initial value when the final list names it.
       w.set(ea, s.at(ea)); // memory untouched
       // The operand is read from the register itself, with IXH or IXL in place of H or L.
       const uint8_t v = reg == 4 ? old_xy >> 8 : reg == 5 ? old_xy & 0xFF : before[reg];
       uint8_t flags;
       const uint8_t r = rotated((op >> 3) & 7, v, s.f & CF, flags);
       // The flags are replaced whole by those of the rotation, with the carry in taken from the
       // initial F.
       w.f = flags;
       if (reg == 4 || reg == 5)
         set_half(r);
       else
         *regs[reg] = r;
     }},
};

// Applies every matching rule, in table order, to the same expected state.
void apply_original_rules(const Case& c, State& want, int& cycles) {
  for (const Rule& rule : kOriginalRules)
    if (rule.applies(c)) rule.apply(c, want, cycles);
}

// false selects the original processor, so MEMPTR, Q and the marks are left out of the comparison.
TEST(Z80SingleStep, OriginalProcessorDiffersOnlyByItsRules) {
  NEED_SAMPLE(cases);
  check_all(cases, false, apply_original_rules);
}

// Each rule is needed: without it, some case of the sample differs.
TEST(Z80SingleStep, EveryRuleOfTheOriginalProcessorMatters) {
  NEED_SAMPLE(cases);
  // One Runner for every rule and case; run resets it between cases.
  Runner runner(false);
  for (const Rule& rule : kOriginalRules) {
    bool needed = false;
    for (const Case& c : cases) {
      // Only the cases a rule covers can show that it is needed.
      if (!rule.applies(c)) continue;
      State want = c.final;
      int cycles = c.cycles;
      // Every other matching rule still applies, so any difference left belongs to this rule
      // alone.
      for (const Rule& other : kOriginalRules)
        if (&other != &rule && other.applies(c)) other.apply(c, want, cycles);
      if (!differences(c, want, cycles, runner.run(c), false).empty()) {
        needed = true;
        break;
      }
    }
    EXPECT_TRUE(needed) << "no case needs the rule: " << rule.what;
  }
}

} // namespace
} // namespace kite
