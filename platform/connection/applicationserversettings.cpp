/*
 * Supplies the application server's addresses, time bounds and TLS setup from one section of the
 * settings. The getters ask SettingsHandler at each call through localValue(), so only the
 * certificates read by sslConfiguration() are cached here. A separate check logs a warning for
 * each address that would carry data unencrypted to another machine.
 */
#include "applicationserversettings.h"

#include "networkaddress.h"
#include "settingshandler.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSslCertificate>

const QString ApplicationServerSettings::section = QStringLiteral("application_server");

QUrl ApplicationServerSettings::websocketUrl()
{
    return QUrl(
        localValue(QStringLiteral("websocket_url"), QStringLiteral("ws://127.0.0.1:8787/")).toString());
}

QUrl ApplicationServerSettings::httpUrl()
{
    return QUrl(localValue(QStringLiteral("http_url"), QStringLiteral("http://127.0.0.1:8788/")).toString());
}

namespace {
// Text that is not a number, a number too large for int, zero and negative values all give the
// fallback: "abc", "0" and "-5" do, while "2500" gives 2500.
int positive(const QVariant& value, int fallback)
{
    bool ok = false;
    const int ms = value.toInt(&ok);
    return ok && ms > 0 ? ms : fallback;
}
} // namespace

int ApplicationServerSettings::readTimeoutMs()
{
    return positive(localValue(QStringLiteral("read_timeout_ms"), defaultReadTimeoutMs),
                    defaultReadTimeoutMs);
}

int ApplicationServerSettings::writeTimeoutMs()
{
    return positive(localValue(QStringLiteral("write_timeout_ms"), defaultWriteTimeoutMs),
                    defaultWriteTimeoutMs);
}

QString ApplicationServerSettings::caFile()
{
    // Trimming makes a value of blanks alone count as no file.
    return localValue(QStringLiteral("ca_file"), QString()).toString().trimmed();
}

QSslConfiguration ApplicationServerSettings::sslConfiguration()
{
    // Read once per path and file state: the WebSocket asks at every connection attempt.
    static QMutex mutex;
    // The key and the certificates belong together: the key tells which file state the list was
    // read from. Both are shared by all callers and may be touched only while the mutex is held.
    static QString loadedKey;
    static QList<QSslCertificate> authorities;

    const QString path = caFile();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Without a file the default configuration keeps its own authorities, and the server's
    // certificate is still verified.
    if (path.isEmpty())
        return configuration;
    const QFileInfo file(path);
    // Time and size are part of the key, so a file replaced under the same path is read again at
    // the next call. A missing file has no time and size 0, so its later appearance changes the
    // key as well.
    const QString key = path + QLatin1Char('\n') + file.lastModified().toString(Qt::ISODateWithMs) +
                        QLatin1Char('\n') + QString::number(file.size());
    QMutexLocker locker(&mutex);
    if (key != loadedKey) {
        // Stored before the outcome is known, so a file without certificates is read and warned
        // about once, not at every connection attempt, until it changes.
        loadedKey = key;
        // FixedString takes the path literally; characters such as * or ? in it are not wildcards.
        authorities = QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (authorities.isEmpty())
            qWarning().noquote() << QStringLiteral(
                                        "application server: [application_server] ca_file %1 gives no PEM "
                                        "certificate; only the system's certificate authorities are trusted")
                                        .arg(path);
        else
            qInfo().noquote() << QStringLiteral("application server: %1 certificate(s) of the installation's "
                                                "certificate authority read from %2; only they are trusted")
                                     .arg(authorities.size())
                                     .arg(path);
    }
    // Only the installation's authority, not the system's besides: a certificate for the server's name from
    // any public authority would do otherwise.
    if (!authorities.isEmpty())
        configuration.setCaCertificates(authorities);
    return configuration;
}

int ApplicationServerSettings::warnAboutPlainAddresses(const QList<QUrl>& urls)
{
    // Counts warnings, not distinct addresses: a URL listed twice is counted and logged twice.
    int warned = 0;
    for (const QUrl& url : urls) {
        if (!NetworkAddress::isPlainRemote(url))
            continue;
        ++warned;
        qWarning().noquote()
            << QStringLiteral("application server address %1 is not encrypted and not on this PC: sign-ins, "
                              "passport data and photos can be read and changed on the network; use %2 "
                              "(docs/configuration.md)")
                   .arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment),
                        url.scheme().toLower() == QLatin1String("ws") ? QStringLiteral("wss://")
                                                                      : QStringLiteral("https://"));
    }
    return warned;
}

QVariant ApplicationServerSettings::localValue(const QString& key, const QVariant& defaultValue)
{
    return SettingsHandler::getInstance()->value(section, key, defaultValue);
}
