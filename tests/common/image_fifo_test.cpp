// A FIFO (or any file that is not a regular file) given as an image: every reader answers at
// once with its open-failure message instead of waiting for a writer that never comes.
#include "common/file_io.h"
#include "config/ini_file.h"
#include "disk/disk.h"
#include "display/font.h"
#include "input/charcode.h"
#include "machine/rom_images.h"
#include "sound/wav.h"
#include "state/state_file.h"
#include "support/machine_helpers.h"
#include "support/paths.h"
#include "tape/tape_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace kite::test {
namespace {

// A front end that never shows anything. It records each message box as "title: text" and answers
// OK at once, so no reader waits on a dialog.
struct Messages : FrontEnd {
  std::vector<std::string> seen; // "title: text"
  int message_box(const std::string& text, const std::string& title, MsgButtons, MsgIcon) override {
    seen.push_back(title + ": " + text);
    return kIdOk;
  }
};

// For each reader, a FIFO is created in a fresh program folder under the file name that reader
// uses. The reader runs on its own thread, so a reader blocked in open shows up as a timeout.
TEST(ImageFifo, EveryReaderAnswersAtOnce) {
  struct Case {
    const char* name; // the FIFO's name in the program directory
    std::function<int(TestMachine&, const std::string&)> read;
    int result;
    const char* message; // the text of the one message shown; null: the reader shows none
  };
  // A case with null as its message expects no message box at all. The font and ROM readers ignore
  // the path argument and find the FIFO by its name in program_dir.
  const Case cases[] = {
      {"tape.mzt",
       [](TestMachine& t, const std::string& p) { return tape_change(t.m, p.c_str(), 0); }, -1,
       "File open error (not a regular file)"},
      {"tape.wav",
       [](TestMachine& t, const std::string& p) { return tape_change(t.m, p.c_str(), 0); }, -1,
       "File open error (not a regular file)"},
      {"tape.mtw",
       [](TestMachine& t, const std::string& p) { return tape_load_mtw(t.m, p.c_str()); }, -1,
       "MTW file open error (not a regular file)"},
      {"disk.d88",
       [](TestMachine& t, const std::string& p) { return disk_load(t.m, 0, p, 1, 0, 0); }, 0,
       "Disk image file read open error (not a regular file)"},
      {"state.mze", [](TestMachine& t, const std::string& p) { return state_read(t.m, p); },
       kStateShown, "Load states failed (CreateFile) (not a regular file)"},
      {"fddmotor.wav",
       [](TestMachine&, const std::string& p) {
         WavDescriptor d;
         return wav_open(p, d);
       },
       kWavCannotOpen, nullptr},
      {"kite2000_charcode.txt",
       [](TestMachine&, const std::string& p) {
         CharTable t;
         return charcode_load(t, p);
       },
       kCharcodeOpenError, nullptr},
      {"Kite2000QR.ini",
       [](TestMachine&, const std::string& p) {
         std::string text;
         return ini_load(p, text) != 0 ? -1 : 0;
       },
       -1, nullptr},
      {"mzfont.bmp", [](TestMachine& t, const std::string&) { return font_load_bmp(t.m.disp); }, 0,
       nullptr},
      {"mz20_ipl.rom",
       [](TestMachine& t, const std::string&) {
         rom_load_all(t.m);
         // A non-null ipl_rom_2000 block would mean the FIFO was taken as the ROM, so the expected
         // result is 0.
         return t.m.ctx.blocks.ipl_rom_2000 ? 1 : 0;
       },
       0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    TestMachine t;
    Messages front;
    t.m.frontend = &front;
    t.m.program_dir = home.path().string();
    const std::string path = (home / c.name).string();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The lambda captures t, path and c by reference. This is safe because get() waits for the
    // thread before the loop moves on.
    auto reading = std::async(std::launch::async, [&] { return c.read(t, path); });
    if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      // Let the stuck reader go: a writer that opens and closes ends its wait.
      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      ADD_FAILURE() << "the reader waited for a writer";
    }
    const int result = reading.get();
    EXPECT_EQ(result, c.result);
    if (c.message) {
      ASSERT_EQ(front.seen.size(), 1u);
      const std::string& seen = front.seen[0];
      // Only the end of the message is compared, because the text starts with the title and may
      // name the path. min keeps substr in range when the message is shorter than the expected
      // text.
      EXPECT_EQ(seen.substr(seen.size() - std::min(seen.size(), std::strlen(c.message))),
                c.message);
    } else {
      EXPECT_TRUE(front.seen.empty());
    }
  }
}

} // namespace
} // namespace kite::test
