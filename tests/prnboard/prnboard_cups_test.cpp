// The printer board against a CUPS scheduler of the test's own: a cupsd on 127.0.0.1 with one
// raw queue whose device is a socket the test listens on, so the job's bytes come back to the
// test. Skipped when cupsd is not installed.
#include "host/board_host.h"
#include "support/machine_helpers.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <cups/cups.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kite::test {
namespace {

namespace fs = std::filesystem;

// A listening TCP socket on 127.0.0.1 with a port the system chose.
int listen_local(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
    return -1;
  port = ntohs(a.sin_port);
  return fd;
}

// Waits for the next event on fd; false when nothing comes within the limit.
bool ready(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) == 1;
}

// cupsd with one raw default queue "kiteraw" printing to socket://127.0.0.1:printer_port. It
// gets its listening socket already open (started on demand, as a service manager would start
// it), so a client that connects before it is up waits instead of being refused.
class Scheduler {
public:
  TempDir dir;
  pid_t pid = -1;
  int port = 0;

  bool start(int printer_port) {
    const int listener = listen_local(port);
    if (listener < 0) return false;
    const fs::path d = dir.path();
    for (const char* sub : {"spool", "cache", "state", "tmp"}) fs::create_directory(d / sub);
    fs::permissions(d, fs::perms::all);
    for (const char* sub : {"spool", "cache", "state", "tmp"})
      fs::permissions(d / sub, fs::perms::all);
    std::ofstream(d / "cupsd.conf") << "Listen 127.0.0.1:" << port
                                    << "\nLogLevel warn\nBrowsing No\nDefaultAuthType None\n"
                                       "<Location />\n  Order allow,deny\n  Allow all\n"
                                       "</Location>\n";
    std::ofstream(d / "cups-files.conf")
        << "ServerRoot " << d.string() << "\nRequestRoot " << (d / "spool").string()
        << "\nCacheDir " << (d / "cache").string() << "\nStateDir " << (d / "state").string()
        << "\nTempDir " << (d / "tmp").string() << "\nErrorLog " << (d / "error_log").string()
        << "\nAccessLog " << (d / "access_log").string() << "\nPageLog "
        << (d / "page_log").string()
        << "\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nFileDevice No\n"
           "SystemGroup root\n";
    std::ofstream(d / "printers.conf")
        << "<DefaultPrinter kiteraw>\nDeviceURI socket://127.0.0.1:" << printer_port
        << "\nState Idle\nAccepting Yes\nShared No\n</DefaultPrinter>\n";
    pid = ::fork();
    if (pid == 0) {
      ::dup2(listener, 3); // the service manager's first socket; dup2 clears close-on-exec
      const std::string me = std::to_string(::getpid());
      ::setenv("LISTEN_FDS", "1", 1);
      ::setenv("LISTEN_PID", me.c_str(), 1);
      const int out = ::open((d / "cupsd.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execlp("cupsd", "cupsd", "-f", "-l", "-c", (d / "cupsd.conf").c_str(), "-s",
               (d / "cups-files.conf").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(listener);
    return pid > 0;
  }
  ~Scheduler() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

std::function<int(BoardDialog&)> user;
int user_runner(void*, BoardDialog* d) { return user(*d); }

TEST(PrnBoardCups, RawJobReachesTheQueue) {
  if (std::system("command -v cupsd >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "cupsd is not installed (package cups-daemon): the CUPS job is not tested";
  int printer_port = 0;
  const int printer = listen_local(printer_port);
  ASSERT_GE(printer, 0);
  Scheduler cups;
  ASSERT_TRUE(cups.start(printer_port));
  const std::string server = "127.0.0.1:" + std::to_string(cups.port);
  ::setenv("CUPS_SERVER", server.c_str(), 1);

  TestMachine tm;
  TempDir home;
  tm.m.program_dir = home.path().string();
  tm.m.settings_path = (home / "Kite2000QR.ini").string();
  tm.m.boards.dialog_runner = user_runner;
  std::ofstream(tm.m.settings_path, std::ios::binary)
      << "[Plugin]\r\n0=" << KITE_PRNBOARD
      << "\r\n[1E76BABA-8547-49B6-9FA9-870619E0900F]\r\nMode=1\r\n";
  tm.m.settings.load(tm.m.settings_path);
  board_load_all(tm.m);
  // The dialog lists the queue, the default destination first after "(default printer)".
  std::string items;
  user = [&](BoardDialog& d) {
    items = d.controls[1].text;
    return 0;
  };
  tm.m.boards.slot[0].dialog(nullptr);
  EXPECT_EQ(items, "(default printer)\nkiteraw");

  const std::string bytes = "RAW \x1B\x01 BYTES\r\n";
  for (char c : bytes) {
    z80_out(tm.m.cpu, 0xFF, static_cast<uint8_t>(c));
    z80_out(tm.m.cpu, 0xFE, 0x80);
    z80_out(tm.m.cpu, 0xFE, 0x00);
  }
  z80_out(tm.m.cpu, 0xFE, 0xFF);
  board_finalize_all(tm.m); // the job is with the scheduler once this returns
  // One job, under the program's name.
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "kiteraw", 0, CUPS_WHICHJOBS_ALL);
  ASSERT_EQ(count, 1) << cupsLastErrorString();
  EXPECT_STREQ(jobs[0].title, "Kite-2000");
  cupsFreeJobs(count, jobs);
  ::unsetenv("CUPS_SERVER");

  ASSERT_TRUE(ready(printer, 30000)) << "the queue's device was never opened";
  const int link = ::accept(printer, nullptr, nullptr);
  ASSERT_GE(link, 0);
  std::string got;
  char buffer[4096];
  while (ready(link, 30000)) {
    const ssize_t n = ::read(link, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  ::close(link);
  ::close(printer);
  EXPECT_EQ(got, bytes);
}

} // namespace
} // namespace kite::test
