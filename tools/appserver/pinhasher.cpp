/*
 * Derives a PBKDF2 key from a PIN's decimal text and checks a PIN by deriving it again with the
 * stored salt.
 */
#include "pinhasher.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>

PinHasher::Hashed PinHasher::hash(qint64 pin, const QByteArray& salt)
{
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256,
                                                              QByteArray::number(pin), salt, iterations, 32);
    return {QString::fromLatin1(key.toHex()), QString::fromLatin1(salt.toHex())};
}

bool PinHasher::matches(qint64 pin, const QString& hash, const QString& salt)
{
    // No PIN matches a record that lacks its hash or salt.
    if (hash.isEmpty() || salt.isEmpty())
        return false;
    const QByteArray saltBytes = QByteArray::fromHex(salt.toLatin1());
    return PinHasher::hash(pin, saltBytes).hash == hash;
}
