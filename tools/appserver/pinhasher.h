#pragma once

#include <QByteArray>
#include <QString>

// PINs are kept only as salted PBKDF2-SHA256 hashes. The workstation sends a PIN as a number, so "0042" and
// "42" are the same PIN: the hash is taken over the number's decimal text.
class PinHasher
{
public:
    struct Hashed
    {
        QString hash; // hex
        QString salt; // hex
    };

    static Hashed hash(qint64 pin, const QByteArray& salt);
    static bool matches(qint64 pin, const QString& hash, const QString& salt);

private:
    static constexpr int iterations = 2000;
};
