/*
 * Paints a portrait in layers, from the background to the lines of the face, and returns it as PNG
 * bytes. One random generator started from the seed supplies the colours and sizes in sequence, so
 * adding, removing or moving a draw changes what comes after it for the same seed. The features
 * are placed relative to the head's rectangle, so they follow its size.
 */
#include "portraitpainter.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

namespace {
// Plain RRGGBB values: QColor ignores the alpha byte of a QRgb, so the zero there still paints
// opaque.
const QRgb skinTones[] = {0xf1c27d, 0xe0ac69, 0xffdbac, 0xc68642, 0xf5d0b0};
const QRgb hairColours[] = {0x2c1b10, 0x4a3222, 0x8d5524, 0xb89778, 0x1b1b1b, 0x9a9a9a};
const QRgb clothColours[] = {0x1f3a5f, 0x374151, 0x6b21a8, 0x065f46, 0x7c2d12, 0x1e40af, 0x9ca3af};
const QRgb backgrounds[] = {0xdbe4ee, 0xe8e2d6, 0xd9ead3, 0xe6e0f0, 0xf0e0e0};

template <typename T, size_t N>
T pick(QRandomGenerator& random, const T (&values)[N])
{
    return values[random.bounded(int(N))];
}
} // namespace

QByteArray PortraitPainter::portraitPng(quint32 seed, bool female)
{
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(pick(random, backgrounds)));

    const QColor skin(pick(random, skinTones));
    const QColor hair(pick(random, hairColours));
    const QColor cloth(pick(random, clothColours));
    // bounded(20) gives 0 to 19, so the head is 110 to 129 wide and 140 to 159 high; at width 110
    // its left edge is (240 - 110) / 2 = 65.
    const int headWidth = 110 + random.bounded(20);
    const int headHeight = 140 + random.bounded(20);
    const QRectF head((width - headWidth) / 2.0, 70, headWidth, headHeight);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // Shoulders, neck, long hair behind the head, the head, then short hair on top.
    painter.setBrush(cloth);
    painter.drawRoundedRect(QRectF(20, 250, width - 40, 120), 60, 60);
    painter.setBrush(skin.darker(110));
    painter.drawRect(QRectF(width / 2.0 - 22, head.bottom() - 20, 44, 50));
    painter.setBrush(hair);
    if (female)
        painter.drawRoundedRect(
            QRectF(head.left() - 14, head.top() - 6, head.width() + 28, head.height() + 50), 50, 50);
    painter.setBrush(skin);
    painter.drawEllipse(head);
    painter.setBrush(hair);
    // The first curve goes over the crown to the right temple, the second comes back lower down as
    // the hairline.
    QPainterPath cap;
    cap.moveTo(head.left() - 2, head.top() + head.height() * 0.42);
    cap.cubicTo(head.left(), head.top() - 25, head.right(), head.top() - 25, head.right() + 2,
                head.top() + head.height() * 0.42);
    cap.cubicTo(head.right() - 20, head.top() + 15 + random.bounded(15), head.left() + 25,
                head.top() + 10 + random.bounded(15), head.left() - 2, head.top() + head.height() * 0.42);
    painter.drawPath(cap);

    const qreal eyeY = head.top() + head.height() * 0.48;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(head.center().x() - 24, eyeY), 11, 6);
    painter.drawEllipse(QPointF(head.center().x() + 24, eyeY), 11, 6);
    painter.setBrush(QColor(random.bounded(2) ? 0x3b2a1a : 0x2f5d8a));
    painter.drawEllipse(QPointF(head.center().x() - 24, eyeY), 5, 5);
    painter.drawEllipse(QPointF(head.center().x() + 24, eyeY), 5, 5);

    painter.setPen(QPen(hair.darker(120), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(head.center().x() - 36, eyeY - 16), QPointF(head.center().x() - 12, eyeY - 18));
    painter.drawLine(QPointF(head.center().x() + 12, eyeY - 18), QPointF(head.center().x() + 36, eyeY - 16));
    painter.setPen(QPen(skin.darker(130), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(head.center().x(), eyeY + 8), QPointF(head.center().x() - 6, eyeY + 32));
    painter.setPen(QPen(QColor(0xa0404a), 4, Qt::SolidLine, Qt::RoundCap));
    const qreal mouthY = head.top() + head.height() * 0.78;
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: 200 to 340
    // degrees is the lower part, a smile.
    painter.drawArc(QRectF(head.center().x() - 20, mouthY - 12, 40, 18), 200 * 16, 140 * 16);
    painter.end();

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
