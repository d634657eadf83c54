#include "keyclaimobject.h"

#include "keysqlquery.h"
#include "propertysetter.h"
#include "rydbconnect.h"
#include "settingshandler.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

namespace {
const QString claimSql = QStringLiteral(
    "SELECT trim(format('%s %s %s', c.surname, c.name, c.patromic)) as fio, z.name as key_name, k.message, "
    "z.id as room_id,\n\tj.client_id, p.id as photo_id\n\tFROM skud.key_moving_journal j\n"
    "JOIN skud.client c On c.id = j.client_id\nLEFT JOIN skud.photo p On p.client_id = j.client_id\n"
    "JOIN skud.zones z ON z.id = j.zones_id\nJOIN skud.keys k ON k.zones_id = j.zones_id AND k.id = ?\n"
    "WHERE j.id = ? AND j.event_type_id = 2 AND j.event_date_end IS NULL\n");

const QString photoSql = QStringLiteral("SELECT image FROM skud.photo WHERE id = ?\n\t\t");

QString decisionSql(int eventType)
{
    return QStringLiteral(
               "INSERT INTO skud.key_moving_journal(event_date, event_type_id, zones_id, client_id, "
               "last_journal_id, keys_id, vezudede_id)\nVALUES (now(), %1, ?, ?, ?, ?, ?);\n")
        .arg(eventType);
}

bool isNullId(const QVariant& value)
{
    return !value.isValid() || value.isNull() || value.toUuid().isNull();
}

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The folder of the cached photos: "photo" in the folder the local setting names, else in this user's own
// cache folder. A shared default such as the temporary folder would let another account make it first and
// plant a picture, and the guard would be shown the wrong face. Made for this user alone when missing.
QString photoCacheFolder()
{
    const QString configured =
        SettingsHandler::getInstance()
            ->value(QStringLiteral("main"), QStringLiteral("local_cash_path"), QString())
            .toString();
    const bool isDefault = configured.isEmpty();
    const QDir root(isDefault ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) : configured);
    const QString folder = root.absoluteFilePath(QStringLiteral("photo"));
    if (!QFileInfo(folder).isDir() && !(root.mkpath(QStringLiteral(".")) && QDir().mkdir(folder, ownerOnly)))
        qWarning().noquote() << "can't create the photo cache folder in" << root.absolutePath();
    else if (isDefault)
        QFile::setPermissions(folder, ownerOnly);
    return folder;
}
} // namespace

KeyClaimObject::KeyClaimObject(QObject* parent)
    : QObject(parent)
{}

// The two ids load the claim before they say they changed, so that a receiver sees the claim they name.
void KeyClaimObject::setJournalId(const QVariant& value)
{
    if (journalId_ == value)
        return;
    journalId_ = value;
    fill();
    emit journalIdChanged();
}

void KeyClaimObject::setKeyId(const QVariant& value)
{
    if (keyId_ == value)
        return;
    keyId_ = value;
    fill();
    emit keyIdChanged();
}

void KeyClaimObject::setFullFio(const QString& value)
{
    varo::setProperty(this, fullFio_, value, &KeyClaimObject::fullFioChanged);
}

void KeyClaimObject::setKeyName(const QString& value)
{
    varo::setProperty(this, keyName_, value, &KeyClaimObject::keyNameChanged);
}

void KeyClaimObject::setMessage(const QString& value)
{
    varo::setProperty(this, message_, value, &KeyClaimObject::messageChanged);
}

void KeyClaimObject::setVezudedeId(const QVariant& value)
{
    varo::setProperty(this, vezudedeId_, value, &KeyClaimObject::vezudedeIdChanged);
}

void KeyClaimObject::setRoomId(const QVariant& value)
{
    varo::setProperty(this, roomId_, value, &KeyClaimObject::roomIdChanged);
}

void KeyClaimObject::setClientId(const QVariant& value)
{
    varo::setProperty(this, clientId_, value, &KeyClaimObject::clientIdChanged);
}

void KeyClaimObject::setPhotoPath(const QString& value)
{
    varo::setProperty(this, photoPath_, value, &KeyClaimObject::photoPathChanged);
}

void KeyClaimObject::setPhotoUrl(const QUrl& value)
{
    varo::setProperty(this, photoUrl_, value, &KeyClaimObject::photoUrlChanged);
}

void KeyClaimObject::fill()
{
    if (isNullId(journalId_) || isNullId(keyId_)) {
        fullFio_.clear();
        keyName_.clear();
        message_.clear();
    }
    QSqlQuery query(RyDbConnect::getConnection());
    query.setForwardOnly(true);
    KeySqlQuery::exec(query, claimSql, {keyId_, journalId_}, "error get claim journal data: ");
    // Without a row (a claim no longer pending, or a failed query) every value reads as empty.
    const bool found = query.next();
    const auto value = [&](const char* name) {
        return found ? query.value(QLatin1String(name)) : QVariant();
    };
    setFullFio(value("fio").toString());
    setKeyName(value("key_name").toString());
    setMessage(value("message").toString());
    setRoomId(value("room_id"));
    setClientId(value("client_id"));
    setPhotoUrl(QUrl());
    const QUuid photoId = value("photo_id").toUuid();
    query = QSqlQuery();
    if (!photoId.isNull())
        fillPhoto(photoId);
}

void KeyClaimObject::fillPhoto(const QUuid& photoId)
{
    const QString file =
        QDir(photoCacheFolder())
            .absoluteFilePath(QStringLiteral("%1.png").arg(photoId.toString(QUuid::WithoutBraces)));
    if (QFileInfo::exists(file)) {
        setPhotoPath(file);
        setPhotoUrl(QUrl::fromLocalFile(file));
        return;
    }
    QSqlQuery query(RyDbConnect::getConnection());
    query.setForwardOnly(true);
    KeySqlQuery::exec(query, photoSql, {photoId}, "error get claim journal data: ");
    if (!query.next()) {
        setPhotoPath(QString());
        return;
    }
    // Written aside and renamed into place, so that a write cut short never leaves a broken file in the
    // cache, where it would be used from then on.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        qCritical().noquote().nospace()
            << "can't opn file to write: " << file << ", error: " << out.errorString();
        return;
    }
    out.write(query.value(0).toByteArray());
    if (!out.commit()) {
        qCritical().noquote().nospace()
            << "can't opn file to write: " << file << ", error: " << out.errorString();
        return;
    }
    setPhotoPath(file);
    setPhotoUrl(QUrl::fromLocalFile(file));
}

bool KeyClaimObject::saveClaim()
{
    return writeDecision(3, "error save claim journal data: ");
}

bool KeyClaimObject::cancelClaim()
{
    return writeDecision(7, "error cancel claim journal data: ");
}

bool KeyClaimObject::writeDecision(int eventType, const char* failurePrefix)
{
    QSqlQuery query(RyDbConnect::getConnection());
    return KeySqlQuery::exec(query, decisionSql(eventType),
                             {roomId_, clientId_, journalId_, keyId_, vezudedeId_}, failurePrefix);
}
