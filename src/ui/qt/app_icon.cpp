/*
 * Paints the program's icon with QPainter at several pixel sizes and collects them in one QIcon,
 * so Qt can choose the closest size for each use. draw_icon works in a 64-unit square that it
 * scales to the requested size, so every size is the same drawing with the same proportions.
 */
#include "ui/qt/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace kite {

namespace {

QPixmap draw_icon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // After this scale every coordinate below is in 64ths of the side. At 32 pixels, for example,
  // the rounded square at 2,2 with side 60 lands at 1,1 with side 30.
  p.scale(size / 64.0, size / 64.0);
  const QColor ground(0x14, 0x24, 0x1a), green(0x3b, 0xe3, 0x6b), yellow(0xf2, 0xd2, 0x4b),
      red(0xe0, 0x53, 0x3a);
  p.setPen(Qt::NoPen);
  p.setBrush(ground);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
  p.fillRect(QRectF(8, 44, 22, 3), green);
  p.fillRect(QRectF(8, 51, 14, 3), green);
  p.setBrush(yellow);
  p.drawPolygon(QPolygonF({{36, 6}, {54, 24}, {36, 46}, {18, 24}}));
  p.setBrush(red);
  p.drawPolygon(QPolygonF({{36, 6}, {54, 24}, {36, 24}}));
  p.drawPolygon(QPolygonF({{36, 24}, {36, 46}, {18, 24}}));
  p.setPen(QPen(ground, 1.5));
  p.drawLine(QPointF(36, 6), QPointF(36, 46));
  p.drawLine(QPointF(18, 24), QPointF(54, 24));
  QPainterPath tail(QPointF(36, 46));
  tail.quadTo(44, 50, 40, 54);
  tail.quadTo(36, 58, 46, 60);
  p.setPen(QPen(yellow, 2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(tail);
  return pixmap;
}

} // namespace

// There are five sizes from 16 to 128 pixels; the About dialog's 48 x 48 pixmap is one of them and
// needs no scaling.
QIcon app_icon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128}) icon.addPixmap(draw_icon(size));
  return icon;
}

} // namespace kite
