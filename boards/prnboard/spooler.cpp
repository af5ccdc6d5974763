/*
 * Prints documents on a worker thread. Spooler queues Start, Data and End commands, and run()
 * handles them one at a time, keeping one Document between a Start and its End. A Document opens a
 * Sink, either a file or a CUPS job. It then writes the bytes unchanged, or draws them through
 * Pages onto PDF pages that cairo streams back into the same Sink. load_glyphs turns the machine's
 * font files into a table of 16 row bytes per code. A failure cancels the Sink, makes the rest of
 * that document's commands do nothing, and is logged and reported once, on the command that
 * failed.
 */
#include "spooler.h"

#include "board_support.h"
#include "common/file_io.h"
#include "common/program_dirs.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/cups.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace prnboard {
namespace {

// The largest index read from the sheet is 62 + 255 * 16 + 15 = 4157, and a ROM needs 256 * 8 =
// 2048 bytes, so both fit in this buffer.
constexpr size_t kFontReadLimit = 5120;
// The pixels start after 14 + 40 + 8 bytes.
constexpr size_t kBmpPixels = 62; // file header, information header, two-entry palette
// 16 cells of 8 dots make 128 dots a row, which is 16 bytes and already a multiple of four.
constexpr size_t kBmpRowBytes = 16;
// Pages: A4 in points when the destination names no size, with a half-inch margin.
constexpr double kA4Width = 595.276, kA4Height = 841.89;
constexpr double kMargin = 36;
// A glyph cell: ten characters an inch, six lines an inch, as a dot-matrix printer prints.
constexpr double kCellWidth = 7.2, kCellHeight = 12;
constexpr const char* kHostFont = "Monospace 10";
constexpr const char* kJobName = "Kite-2000";

std::string errno_text(int error) { return kite::file_error_text(error); }

// --- Where a document goes -------------------------------------------------------------------

class Sink {
public:
  // A Sink dropped before finish() cancels its job and closes its file. After a successful
  // finish() there is nothing left to cancel.
  ~Sink() { cancel(); }

  std::string error;
  // Page sizes are in points; open_cups() may replace them with the destination's default media.
  double page_width = kA4Width, page_height = kA4Height;

  // A file (or a device such as a printer port) named by the user; a regular file starts empty.
  bool open_file(const std::string& path) {
    // Without blocking, so that a FIFO without a reader fails instead of hanging.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    // Clearing the file status flags with F_SETFL 0 makes later writes block again. Only regular
    // files are truncated, so devices and FIFOs receive the data as it comes.
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || (S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) ||
        ::fcntl(fd_, F_SETFL, 0) != 0) {
      error = "Cannot write " + path + " (" + errno_text(errno) + ").";
      close_file();
      return false;
    }
    path_ = path;
    return true;
  }

  // A job on the CUPS destination `device` (empty: the default destination).
  bool open_cups(const std::string& device, const char* format) {
    // "name" or "name/instance", as the dialog lists them.
    const size_t slash = device.find('/');
    // "lp/draft" gives name "lp" and instance "draft", while "lp" gives an empty instance. An
    // empty name asks CUPS for the default destination.
    const std::string name = device.substr(0, slash);
    const std::string instance = slash == std::string::npos ? "" : device.substr(slash + 1);
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.empty() ? nullptr : name.c_str(),
                                         instance.empty() ? nullptr : instance.c_str());
    if (!dest) {
      error = (device.empty() ? std::string("No default printer")
                              : "No printer named \"" + device + "\"") +
              " (" + cupsLastErrorString() + ").";
      return false;
    }
    // Copied because dest is freed below, while finish() and cancel() still need the name.
    dest_ = dest->name;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
      cups_size_t size{};
      if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &size) && size.width > 0 &&
          size.length > 0) {
        // For example, 21000 hundredths of a millimetre * 72 / 2540 = 595.28 points.
        page_width = size.width * 72.0 / 2540.0; // hundredths of millimetres
        page_height = size.length * 72.0 / 2540.0;
      }
      cupsFreeDestInfo(info);
    }
    job_ = cupsCreateJob(CUPS_HTTP_DEFAULT, dest->name, kJobName, dest->num_options, dest->options);
    cupsFreeDests(1, dest);
    // If the job was created but the document did not start, job_ stays set, so cancel() still
    // removes the job.
    if (job_ == 0 || cupsStartDocument(CUPS_HTTP_DEFAULT, dest_.c_str(), job_, kJobName, format,
                                       1) != HTTP_STATUS_CONTINUE) {
      error = "The printer " + dest_ + " refused the job (" + cupsLastErrorString() + ").";
      return false;
    }
    started_ = true;
    return true;
  }

  // Writes go to CUPS once a job has started, and to the file otherwise. Partial writes are
  // continued, EINTR is retried, and a write of zero bytes is reported as ENOSPC.
  bool write(const uint8_t* data, size_t size) {
    if (started_) {
      if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(data), size) ==
          HTTP_STATUS_CONTINUE)
        return true;
      error = "Sending to the printer " + dest_ + " failed (" + cupsLastErrorString() + ").";
      return false;
    }
    while (size > 0 && fd_ >= 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = "Cannot write " + path_ + " (" + errno_text(n < 0 ? errno : ENOSPC) + ").";
        return false;
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  bool finish() {
    if (started_) {
      started_ = false;
      // job_ is cleared on both outcomes so the destructor's cancel() leaves a finished job alone.
      if (cupsFinishDocument(CUPS_HTTP_DEFAULT, dest_.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        error = "The printer " + dest_ + " did not take the job (" + cupsLastErrorString() + ").";
        job_ = 0;
        return false;
      }
      job_ = 0;
      return true;
    }
    // close() can report errors from earlier writes. Having no file open counts as success.
    const bool ok = fd_ < 0 || ::close(fd_) == 0;
    if (!ok) error = "Cannot write " + path_ + " (" + errno_text(errno) + ").";
    fd_ = -1;
    return ok;
  }

  // Gives up: the job is cancelled, the file closed as far as it was written.
  void cancel() {
    // A started document is finished before the job is cancelled. Calling this again does nothing.
    if (job_ != 0) {
      if (started_) cupsFinishDocument(CUPS_HTTP_DEFAULT, dest_.c_str());
      cupsCancelJob2(CUPS_HTTP_DEFAULT, dest_.c_str(), job_, 0);
    }
    started_ = false;
    job_ = 0;
    close_file();
  }

private:
  void close_file() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
  std::string path_;
  std::string dest_;
  int job_ = 0;
  bool started_ = false;
};

// --- Cooked pages ----------------------------------------------------------------------------

cairo_status_t to_sink(void* closure, const unsigned char* data, unsigned int length) {
  // This is cairo's write callback. A failed write leaves the reason in sink.error and surfaces
  // later as a bad surface status in Pages::finish().
  return static_cast<Sink*>(closure)->write(data, length) ? CAIRO_STATUS_SUCCESS
                                                          : CAIRO_STATUS_WRITE_ERROR;
}

// Draws the printed bytes onto pages of the sink's size, inside the margin.
class Pages {
public:
  // The drawing area is the page less a margin on each side; on A4 that is 523.276 by 769.89
  // points. The surface keeps a pointer to sink, so the Sink must outlive this object; Document
  // declares sink_ before pages_ for that reason.
  Pages(Sink& sink, const DocumentSettings& s, GlyphTable glyphs)
      : glyphs_(std::move(glyphs)), width_(sink.page_width - 2 * kMargin),
        height_(sink.page_height - 2 * kMargin) {
    surface_ =
        cairo_pdf_surface_create_for_stream(to_sink, &sink, sink.page_width, sink.page_height);
    cr_ = cairo_create(surface_);
    cairo_translate(cr_, kMargin, kMargin);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    // With no glyph table the text uses the host font. At a resolution of 72 one Pango unit scaled
    // back is one point, and the line height is taken from the height of 'A'.
    if (glyphs_.empty()) {
      layout_ = pango_cairo_create_layout(cr_);
      pango_cairo_context_set_resolution(pango_layout_get_context(layout_), 72);
      pango_layout_context_changed(layout_);
      PangoFontDescription* font = pango_font_description_from_string(kHostFont);
      pango_layout_set_font_description(layout_, font);
      pango_font_description_free(font);
      text_for_codes(s.patterns);
      line_height_ = extent('A').second;
      if (line_height_ <= 0) line_height_ = kCellHeight;
    }
  }
  ~Pages() {
    if (layout_) g_object_unref(layout_);
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }

  // A line feed moves to a new line, and bytes 1 to 6 are skipped right after ESC. Any other byte
  // below 0x1E is skipped, so ESC 0x03 'A' prints only 'A'.
  void print(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; i++) {
      const uint8_t b = data[i];
      const uint8_t before = previous_;
      previous_ = b;
      if (b == 0x0A) {
        y_ += cell_height();
        x_ = 0;
        // A page break happens once another line would not fit. With 12-point cells on A4, row 64
        // lands at y 768, which is above 757.89, so a page holds 64 rows.
        if (y_ > height_ - cell_height()) new_page();
        continue;
      }
      if (b >= 1 && b <= 6) {
        if (before == 0x1B) continue; // the argument of an escape sequence
      } else if (b < 0x1E) {
        continue;
      }
      const double w = draw(b);
      x_ += w;
      // The line wraps when a second glyph of this width would not fit. With 7.2-point cells on
      // A4, the wrap comes after 72 characters, since 7.2 * 72 = 518.4 exceeds 516.076.
      if (x_ > width_ - w) {
        x_ = 0;
        y_ += cell_height();
        if (y_ > height_ - cell_height()) new_page();
      }
    }
  }

  // Ends the last page and the PDF. False when the surface failed (its writes included).
  bool finish() {
    // The current page is always emitted, even when nothing was drawn on it.
    cairo_show_page(cr_);
    cairo_surface_finish(surface_);
    return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
  }

private:
  double cell_height() const { return glyphs_.empty() ? line_height_ : kCellHeight; }

  void new_page() {
    cairo_show_page(cr_);
    y_ = 0;
  }

  // The host font's text of each code: its pattern as CP932; printable ASCII as it is where
  // there are no patterns.
  void text_for_codes(const std::vector<std::string>& patterns) {
    // Each code's text is its pattern converted from CP932. A code with no pattern and outside
    // printable ASCII, or one whose conversion fails, gets empty text, which draw() advances by
    // half a cell.
    for (int code = 0; code < 256; code++) {
      std::string bytes;
      if (static_cast<size_t>(code) < patterns.size())
        bytes = patterns[code];
      else if (code >= 0x20 && code < 0x7F)
        bytes = std::string(1, static_cast<char>(code));
      gchar* utf8 = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", "CP932",
                              nullptr, nullptr, nullptr);
      text_[code] = utf8 ? utf8 : "";
      g_free(utf8);
    }
  }

  // The layout is left holding this code's text, which draw() relies on when it shows the layout
  // right after.
  std::pair<double, double> extent(uint8_t code) {
    pango_layout_set_text(layout_, text_[code].c_str(), -1);
    int w = 0, h = 0;
    pango_layout_get_size(layout_, &w, &h);
    return {static_cast<double>(w) / PANGO_SCALE, static_cast<double>(h) / PANGO_SCALE};
  }

  // Draws code b at the pen; returns the width it takes.
  double draw(uint8_t b) {
    if (glyphs_.empty()) {
      double w = extent(b).first;
      if (w <= 0) w = kCellWidth / 2;
      cairo_move_to(cr_, x_, y_);
      pango_cairo_show_layout(cr_, layout_);
      return w;
    }
    // The 8 x 16 dots stretched over the cell, one rectangle for each run of dots in a row.
    const double dot_w = kCellWidth / 8, dot_h = kCellHeight / 16;
    // Each code has 16 row bytes, with the high bit as the left dot. Each dot is 0.9 by 0.75
    // points, so a row byte of 0x3C becomes one rectangle 3.6 points wide, starting 1.8 points in.
    const uint8_t* g = &glyphs_[16 * static_cast<size_t>(b)];
    for (int row = 0; row < 16; row++) {
      for (int col = 0; col < 8;) {
        if (!(g[row] & (0x80 >> col))) {
          col++;
          continue;
        }
        int end = col;
        while (end < 8 && (g[row] & (0x80 >> end))) end++;
        cairo_rectangle(cr_, x_ + col * dot_w, y_ + row * dot_h, (end - col) * dot_w, dot_h);
        col = end;
      }
    }
    // All the rectangles of the glyph are filled in one call.
    cairo_fill(cr_);
    return kCellWidth;
  }

  GlyphTable glyphs_;
  double width_, height_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  PangoLayout* layout_ = nullptr;
  std::string text_[256];
  double line_height_ = kCellHeight;
  double x_ = 0, y_ = 0;
  uint8_t previous_ = 0;
};

// --- One document on the worker --------------------------------------------------------------

class Document {
public:
  // log is kept by reference, so the function passed in must outlive the Document; run() passes
  // the Spooler's own member.
  Document(const DocumentSettings& s, std::function<void(const std::string&)>& log)
      : settings_(s), log_(log) {}

  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

  // Font files are loaded before the sink opens, so a missing font fails before any job exists.
  // The host font needs no table and leaves glyphs empty, and raw mode ignores fonts.
  void start() {
    const bool cooked = settings_.mode & kModeCooked;
    GlyphTable glyphs;
    if (cooked && (settings_.mode & (kFontBmp400 | kFontRomJp | kFontRomEn))) {
      glyphs = load_glyphs(settings_, error_);
      if (glyphs.empty()) return fail(error_);
    }
    // A non-empty file setting takes precedence over the printer. Cooked documents are sent as PDF
    // and raw ones unchanged.
    const bool opened =
        settings_.file.empty()
            ? sink_.open_cups(settings_.device, cooked ? CUPS_FORMAT_PDF : CUPS_FORMAT_RAW)
            : sink_.open_file(settings_.file);
    if (!opened) return fail(sink_.error);
    if (cooked) pages_ = std::make_unique<Pages>(sink_, settings_, std::move(glyphs));
  }

  // In cooked mode a failed write only shows at end(), through the surface status.
  void data(const std::vector<uint8_t>& bytes) {
    if (failed_) return;
    if (pages_) {
      pages_->print(bytes.data(), bytes.size());
      return;
    }
    char line[48];
    std::snprintf(line, sizeof line, "WritePrinter(%zu)", bytes.size());
    log_(line);
    if (!sink_.write(bytes.data(), bytes.size())) fail(sink_.error);
  }

  void end() {
    if (failed_) return;
    // Pages are finished before the sink, because the PDF's last bytes are written into it.
    if (pages_ && !pages_->finish())
      return fail(sink_.error.empty() ? "Drawing the pages failed." : sink_.error);
    pages_.reset();
    if (!sink_.finish()) fail(sink_.error);
  }

private:
  // After this, data() and end() do nothing, and the job is cancelled or the file closed as far as
  // it was written.
  void fail(const std::string& why) {
    failed_ = true;
    error_ = why;
    pages_.reset();
    sink_.cancel();
  }

  DocumentSettings settings_;
  std::function<void(const std::string&)>& log_;
  Sink sink_;
  std::unique_ptr<Pages> pages_;
  bool failed_ = false;
  std::string error_;
};

} // namespace

// --- Font files ------------------------------------------------------------------------------

GlyphTable load_glyphs(const DocumentSettings& s, std::string& error) {
  auto path_of = [&](const char* name) {
    return kite::find_program_file(s.program_directory, s.shared_directories, name);
  };
  // The table holds 256 codes of 16 zeroed rows.
  GlyphTable table(256 * 16, 0);
  std::vector<uint8_t> file(kFontReadLimit, 0);
  // The sheet of 16 x 16 cells of 8 x `cell` dots, stored bottom-up with 0 for a dot: row j of
  // the code in column k, row r.
  auto sheet_row = [&](int code, int j, int cell) {
    // A code's low nibble picks the row of cells and its high nibble the byte column. For code
    // 0x41 with 16-dot cells and j = 0: top is 16, so the file row is 255 - 16 = 239, and the byte
    // is at 62 + 239 * 16 + 4. The byte is inverted because 0 marks a dot.
    const size_t top = static_cast<size_t>((code & 15) * cell + j);
    const size_t file_row = 16 * static_cast<size_t>(cell) - 1 - top;
    return static_cast<uint8_t>(~file[kBmpPixels + file_row * kBmpRowBytes + (code >> 4)]);
  };

  if (s.mode & kFontBmp400) {
    const std::string path = path_of("mzfont24.bmp");
    if (kite::board::read_image(path, file.data(), file.size()) == 0) {
      error = "ReadFont(" + path + ") failed: the font file cannot be read.";
      return {};
    }
    for (int code = 0; code < 256; code++)
      for (int j = 0; j < 16; j++) table[16 * code + j] = sheet_row(code, j, 16);
    return table;
  }

  // An 8-line font: the ROM image, or the sheet the program made when the user has none.
  const bool japanese = s.mode & kFontRomJp;
  const std::string rom = path_of(japanese ? "mzfont.rom" : "mzfonte.rom");
  uint8_t rows[256][8] = {};
  // The ROM holds 8 row bytes per code, stored one code after another.
  if (kite::board::read_image(rom, file.data(), file.size()) > 0) {
    for (int code = 0; code < 256; code++) std::memcpy(rows[code], &file[8 * code], 8);
  } else {
    const std::string sheet = path_of(japanese ? "mzfont.bmp" : "mzfonte.bmp");
    if (kite::board::read_image(sheet, file.data(), file.size()) == 0) {
      error = "ReadFont(" + rom + ") failed: neither it nor " + sheet + " can be read.";
      return {};
    }
    for (int code = 0; code < 256; code++)
      for (int j = 0; j < 8; j++) rows[code][j] = sheet_row(code, j, 8);
  }
  // Each of the 8 rows fills the odd rows of the 16-row cell. Without raster view it fills the
  // even rows too, so raster view leaves a blank line between rows.
  const bool raster = s.mode & kRasterView;
  for (int code = 0; code < 256; code++)
    for (int r = 0; r < 8; r++) {
      table[16 * code + 2 * r + 1] = rows[code][r];
      if (!raster) table[16 * code + 2 * r] = rows[code][r];
    }
  return table;
}

// --- The worker ------------------------------------------------------------------------------

Spooler::Spooler(std::function<void(const std::string&)> log,
                 std::function<void(const std::string&)> report)
    : log_(std::move(log)), report_(std::move(report)), worker_([this] { run(); }) {}

// Since run() stops only once the queue is empty, everything posted before destruction is printed
// first, and join() waits for that.
Spooler::~Spooler() {
  {
    std::lock_guard g(lock_);
    stop_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

void Spooler::start(const DocumentSettings& settings) { post({Command::Start, settings, {}}); }
void Spooler::data(std::vector<uint8_t> bytes) { post({Command::Data, {}, std::move(bytes)}); }
void Spooler::end() { post({Command::End, {}, {}}); }

// The worker is woken after the lock is released.
void Spooler::post(Command c) {
  {
    std::lock_guard g(lock_);
    queue_.push_back(std::move(c));
  }
  wake_.notify_one();
}

// The lock is released while a command runs, so posting never waits on printing. A new Start
// replaces any unfinished Document, and its Sink cancels that job. Data or End with no live or
// healthy document is ignored. End always drops the document.
void Spooler::run() {
  std::unique_ptr<Document> doc;
  std::unique_lock g(lock_);
  for (;;) {
    wake_.wait(g, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) break; // stopping, and everything posted is done
    Command c = std::move(queue_.front());
    queue_.pop_front();
    g.unlock();

    bool failed_now = false;
    std::string why;
    switch (c.kind) {
    case Command::Start:
      doc = std::make_unique<Document>(c.settings, log_);
      doc->start();
      failed_now = doc->failed();
      break;
    case Command::Data:
      if (doc && !doc->failed()) {
        doc->data(c.bytes);
        failed_now = doc->failed();
      }
      break;
    case Command::End:
      if (doc && !doc->failed()) {
        doc->end();
        failed_now = doc->failed();
        why = doc->error();
      }
      doc.reset();
      break;
    }
    if (failed_now) {
      // For End the document is already gone, and why was taken from it before it was reset.
      if (doc) why = doc->error();
      // The flag is left for the emulation side to collect.
      fault_ = true;
      log_("Print Failed: " + why);
      report_(why);
    }

    g.lock();
  }
}

} // namespace prnboard
