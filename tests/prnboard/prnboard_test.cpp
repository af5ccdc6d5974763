// The printer board that prints through CUPS: the control port's read-back, documents written
// into the `File` of the settings (raw bytes, or PDF pages whose count and text poppler reads
// back), the escape rule and the page break of cooked pages, failures that the emulated program
// sees as a printer fault, and a Z80 program that prints two lines through the headless runner.
#include "host/board_host.h"
#include "support/board_slots_rig.h"
#include "support/headless_run.h"
#include "support/machine_helpers.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace kite::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSection = "[1E76BABA-8547-49B6-9FA9-870619E0900F]\r\n";

// Message boxes, which the board's worker shows when a document fails.
struct Boxes : FrontEnd {
  std::mutex lock;
  std::condition_variable shown_cv;
  std::vector<std::string> shown;
  int message_box(const std::string& text, const std::string&, MsgButtons, MsgIcon) override {
    {
      std::lock_guard g(lock);
      shown.push_back(text);
    }
    shown_cv.notify_all();
    return kIdOk;
  }
  // Waits for the first box; false when none comes within a generous limit.
  bool wait() {
    std::unique_lock g(lock);
    return shown_cv.wait_for(g, std::chrono::seconds(20), [this] { return !shown.empty(); });
  }
};

class PrnRig : public BoardSlotsRig {
public:
  Boxes boxes;

  PrnRig() : BoardSlotsRig(KITE_PRNBOARD, kSection) {
    tm.m.frontend = &boxes;
    tm.m.boards.show_errors = true;
  }
  // Ends the board (which finishes every document on its way) while `boxes` still takes its
  // messages.
  ~PrnRig() { finalize(); }

  void load(const std::string& settings) {
    sections = settings;
    BoardSlotsRig::load();
  }

  void print(const std::string& bytes) {
    for (char c : bytes) {
      out(0xFF, static_cast<uint8_t>(c));
      out(0xFE, 0x80);
      out(0xFE, 0x00);
    }
  }
  std::string file(const char* name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  int count(const char* name, const std::string& what) const {
    const std::string text = file(name);
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
  }
};

// What a poppler tool prints for the PDF, or nullopt when the tool is missing.
std::optional<std::string> poppler(const std::string& command) {
  std::FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  return ::pclose(p) == 0 ? std::optional(out) : std::nullopt;
}

int pdf_pages(const fs::path& pdf) {
  const auto info = poppler("pdfinfo '" + pdf.string() + "'");
  if (!info) return -1;
  const size_t at = info->find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info->c_str() + at + 6);
}

std::string pdf_text(const fs::path& pdf, int page) {
  const std::string p = std::to_string(page);
  return poppler("pdftotext -layout -f " + p + " -l " + p + " '" + pdf.string() + "' -")
      .value_or("(pdftotext failed)");
}

bool have_poppler() { return std::system("command -v pdfinfo pdftotext >/dev/null 2>&1") == 0; }

TEST(PrnBoard, ControlPortReadsBackAsTheProgramExpects) {
  PrnRig r;
  const fs::path out = r.dir / "raw.prn";
  r.load("Mode=1\r\nFile=" + out.string() + "\r\n");
  EXPECT_EQ(r.in(0xFE), 2); // nothing written yet
  struct Case {
    uint8_t control, read;
  };
  for (const Case c : {Case{0x80, 1}, Case{0x00, 2}, Case{0x41, 0x41}}) {
    r.out(0xFE, c.control);
    EXPECT_EQ(r.in(0xFE), c.read) << int(c.control);
  }
  r.out(0xFF, 0x5A);
  EXPECT_EQ(r.in(0xFF), 0x5A);
  EXPECT_EQ(z80_in(r.tm.m.cpu, 0x00), 0xFF); // not the board's
  // A reset ends the document and clears the registers.
  board_reset_all(r.tm.m);
  EXPECT_EQ(r.in(0xFE), 2);
  EXPECT_EQ(r.in(0xFF), 0);
  r.finalize();
  EXPECT_EQ(r.file("raw.prn"), std::string(1, '\0')); // the one strobe, of data 00h
}

TEST(PrnBoard, RawBytesGoOutUnchangedInBlocksOf1024) {
  struct Case {
    size_t strobes;
    int writes_of_1024, writes_of_1;
  };
  for (const Case c : {Case{1023, 0, 0}, Case{1024, 1, 0}, Case{1025, 1, 1}}) {
    SCOPED_TRACE(c.strobes);
    PrnRig r;
    r.load("Debug=1\r\nMode=1\r\nFile=" + (r.dir / "raw.prn").string() + "\r\n");
    std::string bytes;
    for (size_t i = 0; i < c.strobes; i++) bytes += static_cast<char>(i * 7);
    r.print(bytes);
    r.out(0xFE, 0xFF); // ends the document
    r.finalize();
    EXPECT_EQ(r.file("raw.prn"), bytes);
    EXPECT_EQ(r.count("prnboard.log", "WritePrinter(1024)"), c.writes_of_1024);
    EXPECT_EQ(r.count("prnboard.log", "WritePrinter(1)\n"), c.writes_of_1);
    EXPECT_EQ(r.count("prnboard.log", "WritePrinter("),
              c.strobes == 1023 ? 1 : c.writes_of_1024 + c.writes_of_1);
    EXPECT_EQ(r.count("prnboard.log", "InitiarizeSpooler(1, , "), 1);
    // The settings go back, without the file.
    std::ifstream in(r.tm.m.settings_path, std::ios::binary);
    const std::string settings(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(settings.find("Mode=1"), std::string::npos);
  }
}

TEST(PrnBoard, FailedDocumentIsAPrinterFault) {
  struct Case {
    const char* what;
    std::string settings;
    const char* message;
  };
  TempDir folder;
  const Case cases[] = {
      {"a file that cannot be written", "Mode=1\r\nFile=" + folder.path().string() + "\r\n",
       "Cannot write"},
      // No CUPS server answers on the port CUPS_SERVER names.
      {"no CUPS server", "Mode=1\r\n", "No default printer"},
      {"no CUPS server, cooked", "Mode=6\r\n", "No default printer"},
  };
  ::setenv("CUPS_SERVER", "127.0.0.1:9", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrnRig r;
    r.load(c.settings);
    r.print("AB");
    ASSERT_TRUE(r.boxes.wait());
    EXPECT_NE(r.boxes.shown[0].find(c.message), std::string::npos) << r.boxes.shown[0];
    // The next IN ends the document and reads FFh; then the board is idle again.
    EXPECT_EQ(r.in(0xFE), 0xFF);
    EXPECT_EQ(r.in(0xFE), 2);
    // The same failure again is not shown twice.
    r.print("C");
    r.out(0xFE, 0xFF);
    r.finalize();
    EXPECT_EQ(r.boxes.shown.size(), 1u);
  }
  ::unsetenv("CUPS_SERVER");
}

// Patterns for the host font: code 01h is "@@", printable codes twice ("AA").
void write_patterns(const fs::path& path) {
  std::string text;
  for (int line = 0; line < 16; line++) {
    for (int i = 0; i < 16; i++) {
      const int code = 16 * line + i;
      if (code == 1)
        text += "@@";
      else if (code >= 0x21 && code < 0x7F)
        text += std::string(2, static_cast<char>(code));
      else
        text += "  ";
    }
    text += "\r\n";
  }
  std::ofstream(path, std::ios::binary) << text;
}

TEST(PrnBoard, CookedPagesInTheHostFont) {
  if (!have_poppler()) GTEST_SKIP() << "pdfinfo and pdftotext (poppler-utils) are not installed";
  PrnRig r;
  write_patterns(r.dir / "prnboard_print.txt");
  const fs::path pdf = r.dir / "cooked.pdf";
  r.load("Mode=6\r\nFile=" + pdf.string() + "\r\n"); // cooked, Windows font
  // ESC 01h prints nothing for the 01h; a lone 01h prints its pattern; CR and ESC print nothing.
  r.print(std::string("A\x1B\x01"
                      "B\x01\r\nCD\r\n",
                      11));
  r.out(0xFE, 0xFF);
  r.finalize();
  EXPECT_EQ(pdf_pages(pdf), 1);
  const std::string text = pdf_text(pdf, 1);
  EXPECT_NE(text.find("AABB@@"), std::string::npos) << text;
  EXPECT_NE(text.find("CCDD"), std::string::npos) << text;
}

TEST(PrnBoard, LineFeedAtThePageBottomStartsANewPage) {
  if (!have_poppler()) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  // A4 without a destination, a half-inch margin, six lines an inch: the 64th line feed is past
  // the bottom. The glyphs come from the sheet the program made, as no ROM file is there.
  for (const int feeds : {63, 64}) {
    SCOPED_TRACE(feeds);
    PrnRig r;
    fs::copy_file(program_dir() / "mzfonte.bmp", r.dir / "mzfonte.bmp");
    const fs::path pdf = r.dir / "glyphs.pdf";
    r.load("Mode=" + std::to_string(0x02 | 0x20 | 0x40) + "\r\nFile=" + pdf.string() + "\r\n");
    std::string page = "X"; // built by appending: GCC 12 warns wrongly on the concatenation
    page.append(feeds, '\n');
    page += 'Y';
    r.print(page);
    r.out(0xFE, 0xFF);
    r.finalize();
    EXPECT_EQ(pdf_pages(pdf), feeds == 63 ? 1 : 2);
  }
  // Without any font file the document fails instead of printing blank pages.
  PrnRig r;
  r.load("Mode=18\r\nFile=" + (r.dir / "none.pdf").string() + "\r\n");
  r.print("X");
  ASSERT_TRUE(r.boxes.wait());
  EXPECT_NE(r.boxes.shown[0].find("ReadFont("), std::string::npos) << r.boxes.shown[0];
  EXPECT_EQ(r.in(0xFE), 0xFF);
}

TEST(PrnBoard, ProgramPrintsTwoLinesThroughTheRunner) {
  TempDir home;
  const fs::path out = home / "printed.prn";
  std::ofstream(home / "Kite2000QR.ini", std::ios::binary)
      << kSection << "Mode=1\r\nFile=" << out.string() << "\r\n";
  RunResult r =
      run_runner({"--home", home.path().string(), "--board", std::string("0=") + KITE_PRNBOARD,
                  "--tape", (asm_dir() / "printer_lines.mzt").string(), "--seconds", "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::ifstream in(out, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "FIRST LINE\r\nSECOND LINE\r\n");
}

} // namespace
} // namespace kite::test
