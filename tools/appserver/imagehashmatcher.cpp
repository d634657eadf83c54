/*
 * Identifies a client by the SHA-256 of a fingerprint image: matchClient has the enroller get
 * ready before it queries the store, and both it and enrolmentKey use the lower-case hex digest
 * from imageHash.
 */
#include "imagehashmatcher.h"

#include "fingerprintenroller.h"
#include "store.h"

#include <QCryptographicHash>

ImageHashMatcher::ImageHashMatcher(Store* store, FingerprintEnroller* enroller)
    : store_(store)
    , enroller_(enroller)
{}

QString ImageHashMatcher::matchClient(const QByteArray& image)
{
    if (image.isEmpty())
        return QString();
    enroller_->ensureReady();
    // When several clients share one image, an active client is preferred. No match gives an empty
    // string.
    const QJsonObject row =
        store_->one(QStringLiteral("SELECT f.client_id FROM fingerprint f JOIN client c ON c.id = f.client_id"
                                   " WHERE f.image_sha256 = ? ORDER BY c.is_active DESC LIMIT 1"),
                    {imageHash(image)});
    return row.value(QStringLiteral("client_id")).toString();
}

QByteArray ImageHashMatcher::enrolmentKey(const QByteArray& image) const
{
    return imageHash(image).toLatin1();
}

QString ImageHashMatcher::imageHash(const QByteArray& image)
{
    return QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
}
