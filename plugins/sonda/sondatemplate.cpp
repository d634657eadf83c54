/*
 * Converts a fingerprint template to and from its byte form and answers whether a point lies in a
 * finger block. toBytes() and fromBytes() must change together: both walk header, minutiae and
 * mask in the same order, and the length check in fromBytes() repeats the sizes that toBytes()
 * writes.
 */
#include "sondatemplate.h"

#include <QDataStream>
#include <QIODevice>

#include <cmath>

namespace {
const char magic[4] = {'S', 'N', 'D', '1'};
constexpr double pi = 3.14159265358979323846;
} // namespace

bool SondaTemplate::covers(double x, double y) const
{
    // int() rounds towards zero, so x = -0.5 would land in column 0 without the sign check.
    if (x < 0 || y < 0 || blockSize <= 0)
        return false;
    const int column = int(x) / blockSize;
    const int row = int(y) / blockSize;
    // Partial blocks at the right and bottom have no mask bit: width 500 with blocks of 16 has 31
    // columns, so x = 498 gives column 31 and false.
    if (column >= maskColumns() || row >= maskRows())
        return false;
    return mask.value(row * maskColumns() + column, false);
}

QByteArray SondaTemplate::toBytes() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData(magic, 4);
    out << quint16(width) << quint16(height) << quint8(blockSize) << quint8(quality)
        << quint16(minutiae.size());
    for (const Minutia& m : minutiae) {
        // Rounding can reach 256, a whole half turn, which is the same ridge direction as 0; the
        // mask wraps it.
        const int angle = int(std::lround(m.angle / pi * 256.0)) & 0xff;
        out << qint16(std::lround(m.x)) << qint16(std::lround(m.y)) << quint8(angle) << quint8(m.type);
    }
    const int bits = maskColumns() * maskRows();
    for (int start = 0; start < bits; start += 8) {
        quint8 byte = 0;
        for (int bit = 0; bit < 8 && start + bit < bits; ++bit) {
            if (mask.value(start + bit, false))
                byte |= quint8(1u << bit);
        }
        out << byte;
    }
    return bytes;
}

bool SondaTemplate::fromBytes(const QByteArray& bytes, SondaTemplate* result)
{
    if (!result || bytes.size() < 12 || !bytes.startsWith(QByteArray(magic, 4)))
        return false;
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    in.skipRawData(4);
    quint16 width = 0, height = 0, count = 0;
    quint8 blockSize = 0, quality = 0;
    in >> width >> height >> blockSize >> quality >> count;
    if (blockSize == 0 || width == 0 || height == 0)
        return false;
    SondaTemplate t;
    t.width = width;
    t.height = height;
    t.blockSize = blockSize;
    t.quality = quality;
    const int bits = t.maskColumns() * t.maskRows();
    // 12 header bytes, 6 per minutia, and the mask in whole bytes: 320 x 480 with blocks of 16 and
    // 40 minutiae is 12 + 240 + 75 = 327.
    if (bytes.size() != 12 + int(count) * 6 + (bits + 7) / 8)
        return false;
    t.minutiae.reserve(count);
    for (int i = 0; i < count; ++i) {
        qint16 x = 0, y = 0;
        quint8 angle = 0, type = 0;
        in >> x >> y >> angle >> type;
        t.minutiae.append({float(x), float(y), float(angle * pi / 256.0), int(type)});
    }
    t.mask.resize(bits);
    for (int start = 0; start < bits; start += 8) {
        quint8 byte = 0;
        in >> byte;
        for (int bit = 0; bit < 8 && start + bit < bits; ++bit)
            t.mask[start + bit] = (byte >> bit) & 1u;
    }
    if (in.status() != QDataStream::Ok)
        return false;
    *result = t;
    return true;
}
