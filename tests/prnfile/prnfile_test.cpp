// The printer board that writes a text file: the status port, the strobe and what it writes
// with each switch, the character code table, and the document started and ended from the
// dialog (pressed here through the dialog's description, as the desktop program presses it)
// or by the emulated program.
#include "host/board_host.h"
#include "support/board_slots_rig.h"
#include "support/machine_helpers.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kite::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSection = "[D257188F-B91C-490C-8F19-CA8D984E106D]\r\n";
enum { kPath = 1, kChoose = 2, kNoConvert = 3, kErase = 4, kCrlf = 5, kStart = 6, kEnd = 7 };

// What the user does with the open dialog; its result is the dialog's (1 CLOSE, 0 Cancel).
std::function<int(BoardDialog&)> user;
int user_runner(void*, BoardDialog* d) { return user(*d); }

// Types `path` into the box and presses `control`.
int32_t press(BoardDialog& d, int control, const std::string& path = {}) {
  BoardDialogControl& box = d.controls[kPath];
  std::snprintf(box.answer, box.answer_size, "%s", path.c_str());
  return d.command(&d, control, nullptr);
}

struct Boxes : FrontEnd {
  std::vector<std::string> shown;
  int message_box(const std::string& text, const std::string& title, MsgButtons, MsgIcon) override {
    shown.push_back(title + ": " + text);
    return kIdOk;
  }
};

class PrnFileRig : public BoardSlotsRig {
public:
  Boxes boxes;

  PrnFileRig() : BoardSlotsRig(KITE_PRNFILE, kSection) {
    tm.m.frontend = &boxes;
    tm.m.boards.show_errors = true;
    tm.m.boards.dialog_runner = user_runner;
    // The table that ships with the program.
    fs::copy_file(program_dir() / "kite2000_charcode.txt", dir / "kite2000_charcode.txt");
  }
  ~PrnFileRig() { finalize(); } // while `boxes` still takes the board's messages

  uint8_t status() { return in(0xFE); }
  // The program's way to print a byte: data on FFh, strobe, strobe released.
  void print(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) {
      out(0xFF, b);
      out(0xFE, 0x80);
      out(0xFE, 0x00);
    }
  }
  // Starts a document on `path` from the dialog, with the switches as they are; the messages
  // it showed.
  std::vector<std::string> start(const std::string& path) {
    boxes.shown.clear();
    user = [&](BoardDialog& d) {
      press(d, kStart, path);
      return 0;
    };
    board_dialog(0);
    return boxes.shown;
  }
  void board_dialog(int slot) {
    InfomationDialogProc* dialog = tm.m.boards.slot[slot].dialog;
    ASSERT_NE(dialog, nullptr);
    dialog(nullptr);
  }
};

std::string bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PrnFile, StatusPortFollowsStrobeBusyAndTheOpenFile) {
  PrnFileRig r;
  r.load();
  EXPECT_EQ(r.status(), 0xF0);
  EXPECT_EQ(z80_in(r.tm.m.cpu, 0xFF), 0xFF);
  // A strobe with no file open writes nothing but still sets the strobe flag.
  r.out(0xFF, 'A');
  r.out(0xFE, 0x80);
  EXPECT_EQ(r.status(), 0xF1);
  r.out(0xFE, 0x00);
  EXPECT_EQ(r.status(), 0xF0);

  const fs::path out = r.dir / "out.txt";
  EXPECT_TRUE(r.start(out.string()).empty());
  EXPECT_EQ(r.status(), 0xF2);
  r.out(0xFE, 0x40); // busy, no strobe
  EXPECT_EQ(r.status(), 0xF3);
  // OUT FEh,FFh closes the file; busy stays as it was.
  r.out(0xFE, 0xFF);
  EXPECT_EQ(r.status(), 0xF1);
  r.out(0xFE, 0x00);
  EXPECT_EQ(r.status(), 0xF0);
  // A reset clears busy and strobe.
  r.out(0xFE, 0x40);
  board_reset_all(r.tm.m);
  EXPECT_EQ(r.status(), 0xF0);
  EXPECT_EQ(bytes(out), "");
}

TEST(PrnFile, WhatEachSwitchWrites) {
  struct Case {
    const char* settings;
    std::vector<uint8_t> printed;
    std::string written;
  };
  const Case cases[] = {
      // The defaults: a lone line feed gets its carriage return, CR LF stays as it is, the
      // SHARP codes go, and every strobe writes (also the same byte twice).
      {"", {0x41, 0x0A, 0x0D, 0x0A, 0x1B, 0x03, 0x04, 0x42, 0x42}, "A\r\n\r\nBB"},
      // Unknown values leave the defaults.
      {"ConvCrlfMode=3\r\nEraseSharpCodeMode=1\r\n", {0x41, 0x0A, 0x1B}, "A\r\n"},
      {"ConvCrlfMode=10\r\nEraseSharpCodeMode=10\r\n",
       {0x41, 0x0A, 0x1B, 0x03},
       std::string("A\n  ", 4)},
      // Without conversion every byte but 00h goes out as it is.
      {"NoCodeConvertMode=11\r\n", {0x00, 0x41, 0xC1, 0x7E, 0x0A}, "A\xC1~\r\n"},
      // Through the shipped table: 00h nothing, the overline as a CP932 character of two bytes,
      // a half-width katakana as one byte, a code the table leaves empty as a space.
      {"", {0x00, 0x7E, 0xC1, 0x7F}, "\x81\x50\xC1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    PrnFileRig r;
    r.sections = c.settings;
    r.load();
    const fs::path out = r.dir / "out.txt";
    ASSERT_TRUE(r.start(out.string()).empty());
    for (uint8_t b : c.printed) r.print({b});
    r.out(0xFE, 0xFF);
    std::string expected = c.written;
    EXPECT_EQ(bytes(out), expected);
  }
}

TEST(PrnFile, TableFromTheProgramDirectory) {
  PrnFileRig r;
  // Codes 00h-02h become "x", "y" and a double-byte character; a table that ends early leaves
  // FFh in the codes after it.
  std::ofstream(r.dir / "kite2000_charcode.txt", std::ios::binary) << "x y \x82\xA0";
  r.load();
  EXPECT_TRUE(r.boxes.shown.empty());
  const fs::path out = r.dir / "out.txt";
  ASSERT_TRUE(r.start(out.string()).empty());
  r.print({0x01, 0x02, 0x41});
  r.out(0xFE, 0xFF);
  EXPECT_EQ(bytes(out), "y\x82\xA0\xFF");
}

TEST(PrnFile, BrokenOrMissingTableIsShownAndTheBoardStillPrints) {
  struct Case {
    const char* table; // null: no file
    const char* message;
    std::string written; // for 41h, 01h
  };
  const Case cases[] = {
      {nullptr, "kite2000_charcode.txt Open failed", "A "},
      {"ab\xE0\t", "kite2000_charcode.txt Read error or illegal data (code=4)", "A "},
      {"abc\x82", "kite2000_charcode.txt Read error or illegal data (code=5)", "A "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    PrnFileRig r;
    fs::remove(r.dir / "kite2000_charcode.txt");
    if (c.table) std::ofstream(r.dir / "kite2000_charcode.txt", std::ios::binary) << c.table;
    r.load();
    ASSERT_EQ(r.boxes.shown.size(), 1u);
    EXPECT_NE(r.boxes.shown[0].find(c.message), std::string::npos) << r.boxes.shown[0];
    const fs::path out = r.dir / "out.txt";
    ASSERT_TRUE(r.start(out.string()).empty());
    r.print({0x41, 0x01});
    r.out(0xFE, 0xFF);
    EXPECT_EQ(bytes(out), c.written);
  }
}

TEST(PrnFile, DialogStartsAndEndsTheDocument) {
  PrnFileRig r;
  r.load();
  const fs::path out = r.dir / "doc.txt";
  std::ofstream(out) << "the user's old text";

  // Start and End act while the dialog stays open; what a document locks is disabled.
  r.boxes.shown.clear();
  user = [&](BoardDialog& d) {
    EXPECT_STREQ(d.title, "MZ-1E08F(to File) Custom Settings");
    // Without a setting the path is the program directory, ready for a name.
    EXPECT_EQ(d.controls[kPath].text, r.dir.path().string() + "/");
    EXPECT_TRUE(d.controls[kEnd].flags & BOARD_CONTROL_DISABLED);
    EXPECT_EQ(press(d, kStart, ""), BOARD_COMMAND_STAY);
    EXPECT_EQ(press(d, kStart, r.dir.path().string()), BOARD_COMMAND_STAY); // a folder
    EXPECT_EQ(r.status(), 0xF0);
    d.controls[kNoConvert].value = 1;
    EXPECT_EQ(press(d, kStart, out.string()), BOARD_COMMAND_STAY);
    EXPECT_EQ(r.status(), 0xF2);
    EXPECT_FALSE(d.controls[kEnd].flags & BOARD_CONTROL_DISABLED);
    for (int i : {kPath, kChoose, kNoConvert, kErase, kCrlf, kStart})
      EXPECT_TRUE(d.controls[i].flags & BOARD_CONTROL_DISABLED) << i;
    r.print({0xC1});
    EXPECT_EQ(press(d, kEnd), BOARD_COMMAND_STAY);
    EXPECT_EQ(r.status(), 0xF0);
    EXPECT_EQ(press(d, kEnd), BOARD_COMMAND_STAY);
    return 1;
  };
  r.board_dialog(0);
  const std::vector<std::string> expected = {
      "MZ-1E08F(to File): Please input output file name.",
      "MZ-1E08F(to File): Can't create the file for write.",
      "MZ-1E08F(to File): Print out file is closed already.",
  };
  std::vector<std::string> boxes;
  for (const std::string& s : r.boxes.shown)
    if (s.rfind("MZ-1E08F(to File): ", 0) == 0) boxes.push_back(s);
  EXPECT_EQ(boxes, expected);
  // The document replaced the old text; the switch taken at Start printed C1h as it is.
  EXPECT_EQ(bytes(out), "\xC1");

  // A FIFO is refused at once instead of waiting for a reader.
  const fs::path fifo = r.dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(r.start(fifo.string()).size(), 2u); // the box and the report
  EXPECT_EQ(r.status(), 0xF0);

  // Cancel takes nothing over; CLOSE takes the path and the switches, written back at exit.
  user = [&](BoardDialog& d) {
    std::snprintf(d.controls[kPath].answer, d.controls[kPath].answer_size, "/elsewhere.txt");
    d.controls[kCrlf].value = 0;
    return 0;
  };
  r.board_dialog(0);
  user = [&](BoardDialog& d) {
    std::snprintf(d.controls[kPath].answer, d.controls[kPath].answer_size, "%s",
                  out.string().c_str());
    d.controls[kErase].value = 0;
    return 1;
  };
  r.board_dialog(0);
  r.finalize();
  std::ifstream in(r.tm.m.settings_path, std::ios::binary);
  const std::string settings(std::istreambuf_iterator<char>(in), {});
  for (const std::string& line :
       std::vector<std::string>{"NoCodeConvertMode=11", "EraseSharpCodeMode=10", "ConvCrlfMode=11",
                                "OutputFileName=" + out.string()})
    EXPECT_NE(settings.find(line), std::string::npos) << line << "\n" << settings;
}

TEST(PrnFile, DocumentLeftOpenIsClosedAtExit) {
  PrnFileRig r;
  r.load();
  const fs::path out = r.dir / "doc.txt";
  ASSERT_TRUE(r.start(out.string()).empty());
  r.print({'H', 'I'});
  r.finalize();
  EXPECT_EQ(bytes(out), "HI");
}

} // namespace
} // namespace kite::test
