#pragma once

#include <QDate>
#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QString>

// One scanned identity document: the person's name parts, the document's kind, numbers, dates and issuer, and
// the photo printed on it. The document reader owns the record and refills it for each document scanned.
class VaroUdl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString surname READ surname NOTIFY dataChanged)
    Q_PROPERTY(QString name READ name NOTIFY dataChanged)
    Q_PROPERTY(QString patromic READ patromic NOTIFY dataChanged)
    Q_PROPERTY(QDate birthDate READ birthDate NOTIFY dataChanged)
    Q_PROPERTY(UdlBaseType docType READ docType NOTIFY dataChanged)
    Q_PROPERTY(QString docSer READ docSer NOTIFY dataChanged)
    Q_PROPERTY(QString docNum READ docNum NOTIFY dataChanged)
    Q_PROPERTY(QDate docDate READ docDate NOTIFY dataChanged)
    Q_PROPERTY(QDate docExp READ docExp NOTIFY dataChanged)
    Q_PROPERTY(QString nameVp READ nameVp NOTIFY dataChanged)
    Q_PROPERTY(QString docPodr READ docPodr NOTIFY dataChanged)
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY dataChanged)
public:
    // Document kinds as the server numbers them ("doc_type_id").
    enum UdlBaseType
    {
        UnknownDocument = 0,
        PassportRf = 1,
        ForeignPassportRf = 2,
        DriverLicense = 3,
        MilitaryId = 4,
        ForeignCitizenPassport = 5,
        ResidencePermit = 6,
        TemporaryResidencePermit = 7,
        RefugeeCertificate = 8,
        BirthCertificate = 9
    };
    Q_ENUM(UdlBaseType)

    explicit VaroUdl(QObject* parent = nullptr);

    QString surname() const { return surname_; }
    QString name() const { return name_; }
    QString patromic() const { return patromic_; }
    QDate birthDate() const { return birthDate_; }
    UdlBaseType docType() const { return docType_; }
    QString docSer() const { return docSer_; }
    QString docNum() const { return docNum_; }
    QDate docDate() const { return docDate_; }
    QDate docExp() const { return docExp_; }
    QString nameVp() const { return nameVp_; }
    QString docPodr() const { return docPodr_; }
    QImage photo() const { return photo_; }
    bool hasPhoto() const { return !photo_.isNull(); }

    static QString docTypeToString(UdlBaseType type);

    // Writes the document into a request object with the keys the server reads: "surname", "name",
    // "patromic", "birthdate", "doc_type_id", "doc_ser", "doc_num", "doc_date", "doc_exp", "name_vp",
    // "doc_podr" (dates as yyyy-MM-dd, absent when invalid) and "doc_photo" (PNG in Base64, absent without a
    // photo).
    void fillJson(QJsonObject* json) const;

    // Reads a document in the same form fillJson() writes ("photo" is accepted beside "doc_photo"). Returns
    // false and leaves the record unchanged when the object holds no document number and no surname;
    // *errorText then says why. Unknown keys are ignored; a date that does not parse is left invalid.
    bool setFromJson(const QJsonObject& json, QString* errorText = nullptr);
    void clear();

signals:
    void dataChanged();

private:
    QString surname_;
    QString name_;
    QString patromic_;
    QDate birthDate_;
    UdlBaseType docType_ = UnknownDocument;
    QString docSer_;
    QString docNum_;
    QDate docDate_;
    QDate docExp_;
    QString nameVp_;
    QString docPodr_;
    QImage photo_;
};
