// The Quick Disk board through its ports and the host's storage commands: the medium built
// from tape records and delivered block by block, the status the SIO sequences leave, the IPL
// ROM ports, files that make no medium, the settings, log and sounds, and the copy of a
// program into main memory.
#include "qd_rig.h"

#include "sound/audio_record.h"
#include "sound/sound.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace kite::test {
namespace {

namespace fs = std::filesystem;

const std::vector<TapeRecord> kTwoRecords = {
    {0x01, "FIRST", 0x1234, 0x5678, bytes_of("HELLO")},
    {0x05, "SECOND", 0x0000, 0x0000, bytes_of("AB")},
};

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
std::vector<uint8_t> zeros(size_t n) { return std::vector<uint8_t>(n, 0); }
std::vector<uint8_t> name17(const std::string& name) {
  std::vector<uint8_t> out(17, 0x0D);
  std::copy(name.begin(), name.end(), out.begin());
  return out;
}

TEST(QdBoard, TwoRecordsAreDeliveredAsStartHeaderDataHeaderDataAndAgain) {
  QdRig r;
  r.load();
  r.insert("two.q20", tape_file(kTwoRecords));
  // The groups of the medium, as the software receives them.
  const std::vector<uint8_t> group1 = cat({{0x08, 0x00, 0x40, 0x00, 0x01},
                                           name17("FIRST"),
                                           {0, 0, 0x05, 0x00},
                                           {0x34, 0x12},
                                           {0x78, 0x56},
                                           zeros(38),
                                           {0x05, 0x05, 0x00},
                                           bytes_of("HELLO"),
                                           zeros(3)});
  const std::vector<uint8_t> group2 = cat({{0x00, 0x00, 0x40, 0x00, 0x05},
                                           name17("SECOND"),
                                           {0, 0, 0x02, 0x00},
                                           zeros(4),
                                           zeros(38),
                                           {0x07, 0x02, 0x00},
                                           bytes_of("AB"),
                                           zeros(3)});
  ASSERT_EQ(group1.size(), 74u + 5);
  const std::vector<uint8_t> medium = cat({group1, group2});

  r.ready();
  EXPECT_EQ(r.in(0xD2), 0x08);
  struct Block {
    const char* name;
    size_t at; // in the medium
  };
  const Block order[] = {{"start", 0},          {"header 1", 1},     {"data 1", 68},
                         {"header 2", 79 + 1},  {"data 2", 79 + 68}, {"start again", 0},
                         {"header 1 again", 1}, {"data 1 again", 68}};
  for (const Block& b : order) {
    SCOPED_TRACE(b.name);
    r.receive();
    // Each block's first read is 08h; the reads then run through the block and on.
    const std::vector<uint8_t> got = r.data(1 + 12);
    EXPECT_EQ(got[0], 0x08);
    std::vector<uint8_t> want(12, 0);
    for (size_t i = 0; i < 12 && b.at + i < medium.size(); i++) want[i] = medium[b.at + i];
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 1, got.end()), want);
  }
  // The start block read whole shows both groups back to back.
  r.ready();
  r.receive();
  EXPECT_EQ(r.data(1 + medium.size() + 4), cat({{0x08}, medium, zeros(4)}));
}

TEST(QdBoard, SequencesSetTheStatusAndTheMotor) {
  QdRig r;
  r.load();
  Machine& m = r.tm.m;
  EXPECT_EQ(board_qd_status_field(m), " QD:-  ");
  r.ready(); // no medium: the ready answer is 00h
  EXPECT_EQ(r.in(0xD2), 0x00);

  const std::string path = r.insert("two.q20", tape_file(kTwoRecords));
  EXPECT_EQ(board_qd_status_field(m), " QD:+r ") << "in, read-only";
  EXPECT_EQ(board_qd_info_line(m), "QD: " + path);
  r.writes({{0xD3, 0x02}, {0xD3, 0x81}, {0xD3, 0x02}});
  EXPECT_EQ(r.in(0xD3), 0x80) << "QDRDY";
  r.out(0xD2, 0x10);
  EXPECT_EQ(r.in(0xD2), 0x08) << "ready with a medium";

  // The drive counts as accessed (and running) from motor on to motor off.
  r.motor_on();
  EXPECT_EQ(board_qd_status_field(m), " QD:*r ");
  EXPECT_EQ(board_storage_query(m, BOARD_STORAGE_RUNNING), 1u);
  r.writes({{0xD2, 0x58}, {0xD3, 0x05}, {0xD3, 0x80}}); // LSINT leaves the motor alone
  r.writes({{0xD3, 0x00}});
  EXPECT_EQ(board_qd_status_field(m), " QD:*r ");
  r.motor_off();
  EXPECT_EQ(board_qd_status_field(m), " QD:+r ");
  EXPECT_EQ(board_storage_query(m, BOARD_STORAGE_RUNNING), 0u);

  // Synchronisation: SYNCL1 08h, SYNCL2 01h, SYNCL3 08h and then 01h on every further read
  // until the next D2h <- 10h; RDCRC on D3h.
  r.writes({{0xD3, 0x05}, {0xD3, 0x82}, {0xD2, 0x03}, {0xD2, 0xD3}, {0xD2, 0x10}});
  EXPECT_EQ(r.in(0xD2), 0x08) << "SYNCL1";
  r.writes({{0xD2, 0x03}, {0xD2, 0xC3}, {0xD2, 0x10}});
  EXPECT_EQ(r.in(0xD2), 0x01) << "SYNCL2";
  r.writes({{0xD2, 0x03}, {0xD2, 0xC9}, {0xD2, 0x10}});
  EXPECT_EQ(r.in(0xD2), 0x08) << "SYNCL3";
  EXPECT_EQ(r.in(0xD2), 0x01);
  r.out(0xD2, 0x10);
  EXPECT_EQ(r.in(0xD2), 0x08) << "sync mode 3 answers every D2h <- 10h";
  EXPECT_EQ(r.in(0xD2), 0x01);
  r.out(0xD2, 0x44); // any other value ends sync mode 3
  r.out(0xD2, 0x01);
  EXPECT_EQ(r.in(0xD2), 0x08);
  EXPECT_EQ(r.in(0xD2), 0x08);
  r.out(0xD3, 0x10);
  EXPECT_EQ(r.in(0xD3), 0x08) << "RDCRC";
  EXPECT_EQ(r.in(0xD2), 0x00) << "only the port of the status answers";
  EXPECT_EQ(r.in(0xD1), 0x00);

  EXPECT_EQ(board_qd_eject(m), 1);
  EXPECT_EQ(board_qd_status_field(m), " QD:-  ");
  EXPECT_EQ(board_qd_info_line(m), "QD: <Eject>");
}

TEST(QdBoard, IplRomThroughF8AndF9) {
  QdRig r;
  std::vector<uint8_t> rom(0x8000);
  for (size_t i = 0; i < rom.size(); i++) rom[i] = static_cast<uint8_t>(i * 7 + 3);
  write_file(r.dir / "qdboard.rom", rom);
  r.load();
  r.out(0xF8, 0x80); // bit 7 ignored: address 0000h
  r.out(0xF9, 0x00);
  EXPECT_EQ(r.in(0xF9), rom[0]);
  EXPECT_EQ(r.in(0xF9), rom[1]);
  r.out(0xF8, 0x12);
  r.out(0xF9, 0x34);
  EXPECT_EQ(r.in(0xF9), rom[0x1234]);
  EXPECT_EQ(r.in(0xF8), 0x00) << "IN F8h clears the address";
  EXPECT_EQ(r.in(0xF9), rom[0]);
  r.out(0xF8, 0x7F);
  r.out(0xF9, 0xFF);
  EXPECT_EQ(r.in(0xF9), rom[0x7FFF]);
  EXPECT_EQ(r.in(0xF9), rom[0]) << "wraps at 32 KB";

  // A ROM file shorter than 32 KB reads as zeros past its end; the ports survive a reset.
  QdRig shorter;
  write_file(shorter.dir / "qdboard.rom", {0x00, 0xAA});
  shorter.load();
  board_reset_all(shorter.tm.m);
  shorter.out(0xF8, 0x00);
  shorter.out(0xF9, 0x01);
  EXPECT_EQ(shorter.in(0xF9), 0xAA);
  EXPECT_EQ(shorter.in(0xF9), 0x00);
}

TEST(QdBoard, FilesThatMakeNoMediumLeaveTheDriveEmptyWithAMessage) {
  QdRig r;
  r.load();
  fs::create_directory(r.dir / "folder.q20");
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes; // empty name: the folder or a missing file
    const char* message;
  };
  const Case cases[] = {
      {"empty.q20", {}, "is empty"},
      {"big.q20", std::vector<uint8_t>(65537, 0x01), "larger than 65,536 bytes"},
      {"folder.q20", {}, "folder.q20"},
      {"missing.q20", {}, "missing.q20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r.insert("good.q20", tape_file(kTwoRecords));
    ASSERT_TRUE(board_qd_inserted(r.tm.m));
    const std::string path = (r.dir / c.name).string();
    if (std::string(c.name) == "empty.q20" || std::string(c.name) == "big.q20")
      write_file(path, c.bytes);
    const int before = r.tm.m.boards.reported_errors;
    ::testing::internal::CaptureStderr();
    board_qd_insert(r.tm.m, path);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(board_qd_inserted(r.tm.m));
    EXPECT_EQ(r.tm.m.boards.reported_errors, before + 1);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_NE(err.find("the drive stays empty"), std::string::npos) << err;
    // The empty drive still delivers: its start block, all zeros.
    r.ready();
    EXPECT_EQ(r.in(0xD2), 0x00);
    r.receive();
    EXPECT_EQ(r.data(4), std::vector<uint8_t>({0x08, 0, 0, 0}));
  }
}

TEST(QdBoard, RecordsCutByTheFileEndAndReadsPastTheMedium) {
  QdRig r;
  r.load();
  // A header that claims 1000 bytes where the file holds 300: the record ends with the file.
  TapeRecord cut{0x01, "CUT", 0, 0, std::vector<uint8_t>(300, 0x5A)};
  cut.claimed = 1000;
  r.insert("cut.q20", tape_file({cut}));
  r.ready();
  for (int i = 0; i < 3; i++) r.receive(); // start, header, data
  EXPECT_EQ(r.data(4), std::vector<uint8_t>({0x08, 0x05, 0x2C, 0x01})) << "size 300";
  std::vector<uint8_t> body = r.data(300 + 3 + 1);
  EXPECT_EQ(std::count(body.begin(), body.begin() + 300, 0x5A), 300);
  EXPECT_EQ(std::vector<uint8_t>(body.begin() + 300, body.end()), zeros(4));
  r.receive();
  EXPECT_EQ(r.data(3), std::vector<uint8_t>({0x08, 0x08, 0x00})) << "no second record";

  // The largest medium: one record filling 64 KB. Reading through D0h stops at the end of the
  // medium's buffer, however far the software reads.
  std::vector<uint8_t> fill(65536 - 128);
  for (size_t i = 0; i < fill.size(); i++) fill[i] = static_cast<uint8_t>(i % 251 + 1);
  r.insert("full.q20", tape_file({{0x01, "FULL", 0, 0, fill}}));
  ASSERT_TRUE(board_qd_inserted(r.tm.m));
  r.ready();
  for (int i = 0; i < 3; i++) r.receive();
  std::vector<uint8_t> all = r.data(4 + fill.size());
  EXPECT_EQ(std::vector<uint8_t>(all.begin() + 4, all.end()), fill);
  std::vector<uint8_t> rest = r.data(200);
  EXPECT_EQ(rest, zeros(200)) << "3 zero bytes, the unused buffer, then 00h for good";
  EXPECT_EQ(r.data(1000), zeros(1000));
}

TEST(QdBoard, SettingsLogAndSounds) {
  struct Case {
    const char* settings;
    bool sound;
    const char* written;
  };
  const Case cases[] = {
      {"Debug=1\r\nFileName=/mz/old.q20\r\n", true, "EnableSound=1"},
      {"EnableSound=0\r\n", false, "EnableSound=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    QdRig r;
    r.sections = c.settings;
    for (const char* name : {"qdseek.wav", "qdset.wav", "qdeject.wav"}) {
      std::vector<uint8_t> wav =
          cat({bytes_of("RIFF"),
               {40, 0, 0, 0},
               bytes_of("WAVEfmt "),
               {16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0},
               bytes_of("data"),
               {4, 0, 0, 0, 128, 140, 128, 116}});
      write_file(r.dir / name, wav);
    }
    RecordingAudioOut audio;
    r.tm.m.sound.out = &audio;
    r.tm.m.ctx.sound.soundmode = 1;
    ASSERT_EQ(sound_start(r.tm.m), 1);
    r.load();
    const std::string path = r.insert("two.q20", tape_file(kTwoRecords));
    r.motor_on();
    board_qd_eject(r.tm.m);
    board_qd_eject(r.tm.m); // nothing in: no sound
    const std::vector<int> want = {static_cast<int>(SoundEffect::QdSet),
                                   static_cast<int>(SoundEffect::QdSeek),
                                   static_cast<int>(SoundEffect::QdEject)};
    EXPECT_EQ(audio.plays, c.sound ? want : std::vector<int>{});
    r.finalize();
    sound_end(r.tm.m);
    const std::string settings = r.settings_file();
    EXPECT_NE(settings.find(c.written), std::string::npos) << settings;
    EXPECT_NE(settings.find("FileName=" + path), std::string::npos) << settings;
  }

  // The log, appended run after run, one dated line each.
  QdRig r;
  r.sections = "Debug=1\r\n";
  r.load();
  r.insert("two.q20", tape_file(kTwoRecords));
  r.ready();
  r.receive();
  r.finalize();
  r.load();
  r.finalize();
  std::ifstream in(r.dir / "qdboard.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::regex dated(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} .*)");
  std::string messages;
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_match(line, dated)) << line;
    messages += line.substr(std::min<size_t>(20, line.size())) + "|";
  }
  for (const char* m :
       {"IntializeBoard|ReIntializeBoard|", "File=FIRST", "(Size=0005,StartAdr=1234,JumpAdr=5678)",
        "QDRDY|", "Rx8Bit|", "FinalizeBoard|IntializeBoard|ReIntializeBoard|FinalizeBoard|"})
    EXPECT_NE(messages.find(m), std::string::npos) << m << "\n" << messages;
}

TEST(QdBoard, FirstRecordCopiedIntoMainMemoryWhenItLoadsAndStartsAtZero) {
  struct Case {
    TapeRecord record;
    uint32_t copied;
  };
  const Case cases[] = {
      {{0x01, "RUN", 0, 0, bytes_of("XYZ")}, 1},
      {{0x01, "ELSEWHERE", 0x1200, 0, bytes_of("XYZ")}, 0},
      {{0x02, "BASIC", 0, 0, bytes_of("XYZ")}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.name);
    QdRig r;
    r.load();
    std::memset(r.tm.m.ctx.blocks.main_ram, 0, 4);
    r.insert("p.q20", tape_file({c.record}));
    uint32_t answer = 7;
    EXPECT_EQ(board_storage_command(r.tm.m, BOARD_STORAGE_EXECUTE, 0, 0, 0, &answer), 1);
    EXPECT_EQ(answer, c.copied);
    EXPECT_EQ(r.tm.m.ctx.blocks.main_ram[0], c.copied ? 'X' : 0);
    EXPECT_EQ(r.tm.m.ctx.blocks.main_ram[2], c.copied ? 'Z' : 0);
    EXPECT_EQ(r.tm.m.ctx.blocks.main_ram[3], 0);
  }
}

} // namespace
} // namespace kite::test
