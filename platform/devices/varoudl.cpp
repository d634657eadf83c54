/*
 * Holds one scanned document and converts it from and to JSON. setFromJson() replaces the record
 * from a message, parsing its dates with readDate(), and fillJson() writes the same keys back,
 * with putDate() skipping dates that are not valid. An accepted message overwrites every field, so
 * nothing of the previous document survives in the reused object. dataChanged() is emitted once
 * per refill or clear(), after the last field is set.
 */
#include "varoudl.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>

namespace {
const QString dateFormat = QStringLiteral("yyyy-MM-dd");

// A missing, empty or non-string value gives an invalid date silently; text that cannot be read
// gives one with a warning.
QDate readDate(const QJsonObject& json, const QString& key)
{
    const QString text = json.value(key).toString().trimmed();
    if (text.isEmpty())
        return {};
    // Ten characters cover the date part of an ISO date-time as well: "2024-03-05T10:15:00" is
    // read as 2024-03-05. "05.03.2024" fails here and is caught by the second format, which has to
    // match the whole text.
    QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    if (!date.isValid())
        date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid())
        qWarning().noquote()
            << QStringLiteral("document: \"%1\" is not a date (key \"%2\"), ignored").arg(text, key);
    return date;
}

void putDate(QJsonObject* json, const QString& key, const QDate& date)
{
    if (date.isValid())
        json->insert(key, date.toString(dateFormat));
}
} // namespace

VaroUdl::VaroUdl(QObject* parent)
    : QObject(parent)
{}

QString VaroUdl::docTypeToString(UdlBaseType type)
{
    switch (type) {
    case PassportRf:
        return QCoreApplication::translate("VaroUdl", "Паспорт гражданина РФ");
    case ForeignPassportRf:
        return QCoreApplication::translate("VaroUdl", "Заграничный паспорт гражданина РФ");
    case DriverLicense:
        return QCoreApplication::translate("VaroUdl", "Водительское удостоверение");
    case MilitaryId:
        return QCoreApplication::translate("VaroUdl", "Военный билет");
    case ForeignCitizenPassport:
        return QCoreApplication::translate("VaroUdl", "Паспорт иностранного гражданина");
    case ResidencePermit:
        return QCoreApplication::translate("VaroUdl", "Вид на жительство");
    case TemporaryResidencePermit:
        return QCoreApplication::translate("VaroUdl", "Разрешение на временное проживание");
    case RefugeeCertificate:
        return QCoreApplication::translate("VaroUdl", "Удостоверение беженца");
    case BirthCertificate:
        return QCoreApplication::translate("VaroUdl", "Свидетельство о рождении");
    // Leaves the switch to reach the generic name below, as does a value outside the enum.
    case UnknownDocument:
        break;
    }
    return QCoreApplication::translate("VaroUdl", "Документ");
}

void VaroUdl::fillJson(QJsonObject* json) const
{
    if (!json)
        return;
    // Text fields are written even when empty, unlike dates and the photo. Other keys already in
    // the object are kept.
    json->insert(QStringLiteral("surname"), surname_);
    json->insert(QStringLiteral("name"), name_);
    json->insert(QStringLiteral("patromic"), patromic_);
    putDate(json, QStringLiteral("birthdate"), birthDate_);
    json->insert(QStringLiteral("doc_type_id"), int(docType_));
    json->insert(QStringLiteral("doc_ser"), docSer_);
    json->insert(QStringLiteral("doc_num"), docNum_);
    putDate(json, QStringLiteral("doc_date"), docDate_);
    putDate(json, QStringLiteral("doc_exp"), docExp_);
    json->insert(QStringLiteral("name_vp"), nameVp_);
    json->insert(QStringLiteral("doc_podr"), docPodr_);
    if (!photo_.isNull()) {
        // The photo is encoded again as PNG, whatever image format it arrived in.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        photo_.save(&buffer, "PNG");
        json->insert(QStringLiteral("doc_photo"), QString::fromLatin1(png.toBase64()));
    }
}

bool VaroUdl::setFromJson(const QJsonObject& json, QString* errorText)
{
    // Both are read into locals and checked before any member is assigned, so that a refusal can
    // leave the record untouched.
    const QString surname = json.value(QStringLiteral("surname")).toString().trimmed();
    const QString docNum = json.value(QStringLiteral("doc_num")).toString().trimmed();
    if (surname.isEmpty() && docNum.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("the document has neither \"surname\" nor \"doc_num\"");
        return false;
    }
    surname_ = surname;
    name_ = json.value(QStringLiteral("name")).toString().trimmed();
    patromic_ = json.value(QStringLiteral("patromic")).toString().trimmed();
    birthDate_ = readDate(json, QStringLiteral("birthdate"));
    const int type = json.value(QStringLiteral("doc_type_id")).toInt(UnknownDocument);
    // Keeps the cast within the enum: 3 gives DriverLicense, 12 gives UnknownDocument. A missing
    // or non-integer value has already become UnknownDocument through the default of toInt().
    docType_ = (type >= UnknownDocument && type <= BirthCertificate) ? UdlBaseType(type) : UnknownDocument;
    docSer_ = json.value(QStringLiteral("doc_ser")).toString().trimmed();
    docNum_ = docNum;
    docDate_ = readDate(json, QStringLiteral("doc_date"));
    docExp_ = readDate(json, QStringLiteral("doc_exp"));
    nameVp_ = json.value(QStringLiteral("name_vp")).toString().trimmed();
    docPodr_ = json.value(QStringLiteral("doc_podr")).toString().trimmed();
    // Reset first, so that a document without a photo does not keep the one from the scan before.
    photo_ = QImage();
    QString photoText = json.value(QStringLiteral("doc_photo")).toString();
    if (photoText.isEmpty())
        photoText = json.value(QStringLiteral("photo")).toString();
    if (!photoText.isEmpty()) {
        const QByteArray bytes = QByteArray::fromBase64(photoText.toLatin1());
        if (!photo_.loadFromData(bytes))
            qWarning() << "document: the photo is not a readable image (" << bytes.size()
                       << "bytes), the document is kept without it";
    }
    // Emitted last, so that directly connected slots see the complete new document.
    emit dataChanged();
    return true;
}

// Does not affect VaroUdlReader::lastReaderData(), which goes on returning this record after it is
// emptied.
void VaroUdl::clear()
{
    surname_.clear();
    name_.clear();
    patromic_.clear();
    birthDate_ = QDate();
    docType_ = UnknownDocument;
    docSer_.clear();
    docNum_.clear();
    docDate_ = QDate();
    docExp_ = QDate();
    nameVp_.clear();
    docPodr_.clear();
    photo_ = QImage();
    emit dataChanged();
}
