// Kite2000QR: the desktop program.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("MZ-2000/2200/80B/B2 Emulator \"Kite-2000\" ZO-Razuvev"));
  auto* picture = new QLabel;
  picture->setFixedSize(640, 400);
  picture->setStyleSheet(QStringLiteral("background: black"));
  window.setCentralWidget(picture);
  window.statusBar()->showMessage(QString());
  window.show();
  return app.exec();
}
