#include "pictures.h"

#include <functional>

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace rivarad {
namespace {

// A drawing in colour, or in shades of grey for the disabled state.
struct Palette {
    bool grey = false;
    QColor Of(QColor colour) const {
        if (!grey) {
            return colour;
        }
        const int level = 96 + qGray(colour.rgb()) * 128 / 255;
        return QColor(level, level, level, colour.alpha());
    }
};

using Drawing = std::function<void(QPainter&, const Palette&)>;

QPixmap Draw(int size, const Drawing& drawing, bool grey) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    drawing(painter, Palette{grey});
    return pixmap;
}

QIcon IconOf(int size, const Drawing& drawing) {
    QIcon icon;
    icon.addPixmap(Draw(size, drawing, false), QIcon::Normal);
    icon.addPixmap(Draw(size, drawing, true), QIcon::Disabled);
    return icon;
}

void DrawPrinter(QPainter& p, const Palette& c) {
    const QColor outline = c.Of(QColor(40, 40, 40));
    p.setPen(QPen(outline, 1));
    // The sheet waiting at the back.
    p.setBrush(c.Of(Qt::white));
    p.drawRect(QRectF(9.5, 2.5, 14, 10));
    // The body with its paper slot and a green lamp.
    p.setBrush(c.Of(QColor(180, 180, 190)));
    p.drawRoundedRect(QRectF(2.5, 11.5, 27, 12), 2, 2);
    p.setBrush(c.Of(QColor(120, 120, 130)));
    p.drawRect(QRectF(6.5, 15.5, 19, 2));
    p.setBrush(c.Of(QColor(40, 180, 60)));
    p.drawEllipse(QRectF(24, 19, 3, 3));
    // The printed sheet coming out at the front, with lines of text.
    p.setBrush(c.Of(Qt::white));
    p.drawRect(QRectF(8.5, 20.5, 15, 9));
    p.setPen(QPen(c.Of(QColor(30, 60, 160)), 1));
    for (int y = 23; y <= 27; y += 2) {
        p.drawLine(QPointF(10.5, y + 0.5), QPointF(21.5, y + 0.5));
    }
}

void DrawProhibition(QPainter& p, const Palette& c) {
    const QColor red = c.Of(QColor(210, 20, 20));
    p.setPen(QPen(red, 3.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(4, 4, 16, 16));
    p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
}

void DrawPreview(QPainter& p, const Palette& c) {
    // The sheet with lines of text.
    p.setPen(QPen(c.Of(QColor(40, 40, 40)), 1));
    p.setBrush(c.Of(Qt::white));
    p.drawRect(QRectF(3.5, 2.5, 19, 25));
    p.setPen(QPen(c.Of(QColor(30, 60, 160)), 1));
    for (int y = 6; y <= 22; y += 3) {
        p.drawLine(QPointF(6.5, y + 0.5), QPointF(19.5, y + 0.5));
    }
    // The magnifying glass: a lens with a handle.
    p.setPen(QPen(c.Of(QColor(110, 70, 30)), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(22, 22), QPointF(29, 29));
    p.setPen(QPen(c.Of(QColor(60, 60, 70)), 2));
    p.setBrush(c.Of(QColor(170, 210, 240, 170)));
    p.drawEllipse(QPointF(17, 17), 7, 7);
}

}  // namespace

QIcon PrinterPicture() {
    return IconOf(32, DrawPrinter);
}
QIcon ProhibitionPicture() {
    return IconOf(24, DrawProhibition);
}
QIcon PreviewPicture() {
    return IconOf(32, DrawPreview);
}

}  // namespace rivarad
