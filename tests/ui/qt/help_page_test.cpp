// The Help menu's "Getting started" page drawn under the offscreen platform: a picture with
// its text on it, in English and Japanese.
#include "ui/qt/help_dialog.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <set>

namespace kite::test {
namespace {

// Qt requires argc and argv to stay valid for as long as the QApplication lives, so both are
// static. The one instance is created on the first call and shared by every test.
QApplication& app() {
  static int argc = 1;
  static char name[] = "kite_test_ui_qt";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

TEST(HelpPages, GettingStartedIsDrawnWithItsText) {
  app();
  // The second argument chooses the language: 0 gives the English page and 1 the Japanese one.
  HelpDialog d(HelpPage::GettingStarted, 0);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  // A short wait after exposure lets the event loop lay out and paint the page before the text and
  // the image are read.
  QTest::qWait(20);
  EXPECT_EQ(d.windowTitle(), "Getting started");
  const QString text = d.page()->toPlainText();
  for (const char* part : {"Make ready CMT", "program directory", "mz20_ipl.rom", "BREAK", "GRPH",
                           "KANA", "Alt+F2", "information screen", "Kite2000QR.ini"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;

  // The screenshot: the page's view shows text, dark on light, across its width.
  const QImage shot = d.page()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(shot.isNull());
  std::set<QRgb> colours;
  int dark = 0, rows_with_text = 0;
  for (int y = 0; y < shot.height(); ++y) {
    bool text_row = false;
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb c = shot.pixel(x, y);
      colours.insert(c);
      // A grey level below 96 counts as dark text on the light page.
      if (qGray(c) < 96) {
        ++dark;
        text_row = true;
      }
    }
    rows_with_text += text_row ? 1 : 0;
  }
  EXPECT_GT(colours.size(), 8u) << "more than a blank page";
  EXPECT_GT(dark, 500) << "text is drawn";
  // More than a quarter of the rows hold dark pixels, so the text runs down the page and does not
  // sit in one spot.
  EXPECT_GT(rows_with_text, shot.height() / 4) << "the lines fill the page";
}

TEST(HelpPages, JapaneseTwins) {
  app();
  HelpDialog start(HelpPage::GettingStarted, 1);
  EXPECT_EQ(start.windowTitle(), "はじめに");
  EXPECT_TRUE(start.page()->toPlainText().contains(QString::fromUtf8("プログラムのフォルダ")));
  HelpDialog keys(HelpPage::KeyboardMap, 1);
  EXPECT_EQ(keys.windowTitle(), "キーボード配置");
  EXPECT_TRUE(keys.page()->toPlainText().contains(QStringLiteral("BREAK")));
  HelpDialog keys_en(HelpPage::KeyboardMap, 0);
  EXPECT_TRUE(keys_en.page()->toPlainText().contains(QStringLiteral("Backspace")));
}

} // namespace
} // namespace kite::test
