/*
 * Serves a fixed table of made-up visitors as JSON identity documents. names() lists the keys, and
 * document() finds the row for a key and copies its fields under the document's JSON names. The
 * portrait is not stored: photoOf() draws it from a hash of the key, so the same visitor looks the
 * same at each scan.
 */
#include "demodocuments.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QPainter>

namespace {

// One table row. The personal and document texts are UTF-8, while the key and the dates are plain
// ASCII and read as Latin-1. An empty string marks a field that the document does not have.
struct Visitor
{
    const char* key;
    const char* surname;
    const char* name;
    const char* patromic;
    const char* birthdate;
    int docType;
    const char* docSer;
    const char* docNum;
    const char* docDate;
    const char* docExp;
    const char* nameVp;
    const char* docPodr;
    bool photo;
};

// Fixed so that a person and a test can rely on them; the stand-in server may seed memos for the same people.
const Visitor visitors[] = {
    {"ivanov", "Иванов", "Пётр", "Сергеевич", "1985-04-12", 1, "4510", "123456", "2012-05-20", "",
     "ОУФМС России по г. Москве", "770-001", true},
    {"petrova", "Петрова", "Анна", "Викторовна", "1992-11-03", 1, "4615", "654321", "2016-02-11", "",
     "ГУ МВД России по Московской обл.", "500-112", true},
    {"sidorov", "Сидоров", "Алексей", "Игоревич", "1978-07-25", 3, "77АВ", "123456", "2021-09-01",
     "2031-09-01", "ГИБДД 7701", "", true},
    {"smith", "Smith", "John", "", "1980-02-29", 5, "", "533112233", "2019-01-15", "2029-01-14",
     "United Kingdom", "", true},
    {"kuznetsova", "Кузнецова", "Мария", "Андреевна", "2001-06-30", 1, "4521", "007788", "2021-07-15", "",
     "ГУ МВД России по г. Москве", "770-093", false},
    // A scan without a document number: the workstation refuses it as an incorrect document.
    {"nonumber", "Безномеров", "Олег", "Ильич", "1990-01-01", 1, "", "", "", "", "", "", false},
};

// Returns a 120 by 160 PNG as base64 text. The hash bytes choose only the colours; the shapes are
// the same for everyone.
QString photoOf(const QString& key)
{
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1);
    QImage image(120, 160, QImage::Format_RGB32);
    image.fill(QColor(225, 232, 240));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The cast to quint8 matters because char may be signed: a negative byte would give a negative
    // hue, which QColor rejects. For the skin, the remainders keep saturation within 60 to 119 and
    // brightness within 200 to 239.
    const QColor clothes = QColor::fromHsv(quint8(hash.at(0)) % 360, 120, 120);
    const QColor skin = QColor::fromHsv(25, 60 + quint8(hash.at(1)) % 60, 200 + quint8(hash.at(2)) % 40);
    const QColor hair = QColor::fromHsv(30, 120, 30 + quint8(hash.at(3)) % 120);
    painter.setBrush(clothes);
    // The ellipse reaches down to 210 in an image 160 high, so only its upper part shows, as
    // shoulders.
    painter.drawEllipse(QRectF(10, 110, 100, 100));
    painter.setBrush(skin);
    painter.drawEllipse(QRectF(33, 35, 54, 70));
    painter.setBrush(hair);
    // Angles are in sixteenths of a degree, so 180 * 16 is the upper half. Drawn after the face in
    // order to cover its top.
    painter.drawChord(QRectF(31, 28, 58, 50), 0, 180 * 16);
    // The painter has to let go of the image before it is saved.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

} // namespace

QStringList DemoDocuments::names()
{
    QStringList result;
    for (const Visitor& v : visitors)
        result.append(QString::fromLatin1(v.key));
    return result;
}

QJsonObject DemoDocuments::document(const QString& name)
{
    for (const Visitor& v : visitors) {
        // The match is exact and case-sensitive; a name that fits no row ends in the empty object.
        if (name != QLatin1String(v.key))
            continue;
        QJsonObject json{{QStringLiteral("surname"), QString::fromUtf8(v.surname)},
                         {QStringLiteral("name"), QString::fromUtf8(v.name)},
                         {QStringLiteral("patromic"), QString::fromUtf8(v.patromic)},
                         {QStringLiteral("birthdate"), QString::fromLatin1(v.birthdate)},
                         {QStringLiteral("doc_type_id"), v.docType},
                         {QStringLiteral("doc_ser"), QString::fromUtf8(v.docSer)},
                         {QStringLiteral("doc_num"), QString::fromUtf8(v.docNum)},
                         {QStringLiteral("doc_date"), QString::fromLatin1(v.docDate)},
                         {QStringLiteral("doc_exp"), QString::fromLatin1(v.docExp)},
                         {QStringLiteral("name_vp"), QString::fromUtf8(v.nameVp)},
                         {QStringLiteral("doc_podr"), QString::fromUtf8(v.docPodr)}};
        // Without a photo the key is left out altogether, not sent empty.
        if (v.photo)
            json.insert(QStringLiteral("doc_photo"), photoOf(name));
        return json;
    }
    return {};
}
