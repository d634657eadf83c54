/*
 * Builds database connections from the settings and opens them, logging a failure instead of
 * throwing. The PostgreSQL connections, the GUI thread's lasting one and those made for workers,
 * share configurePostgres(); the legacy one packs its parameters into a single ODBC string. Each
 * attempt to open goes through openLogged(), and the handle is returned whether or not it
 * succeeded, so a caller that needs to know checks isOpen(). The main connection also remembers
 * when it last failed, to space out its attempts.
 */
#include "rydbconnect.h"

#include "settingshandler.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDevice>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlError>
#include <QThread>

namespace {
const QString mainName = QStringLiteral("ry_skud");
const QString pgSection = QStringLiteral("database");
const QString legacySection = QStringLiteral("legacy_database");
constexpr qint64 retryPauseMs = 5000;

QVariant setting(const QString& section, const QString& key, const QVariant& defaultValue)
{
    return SettingsHandler::getInstance()->value(section, key, defaultValue, ks::DataConnection());
}

// An ODBC attribute value, in braces when ';', '=', a brace or outer spaces inside it could end or change it.
// Plain values stay plain: some drivers (PostgreSQL's, for one) take braces as part of the value.
QString odbcValue(const QString& value)
{
    // The last two alternatives catch a space at either end. For example, a;b}c becomes {a;b}}c}:
    // the inner brace is doubled so that it does not end the value, while journal stays as it is.
    static const QRegularExpression special(QStringLiteral("[;={}]|^\\s|\\s$"));
    if (!value.contains(special))
        return value;
    QString escaped = value;
    escaped.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

// Both timeouts are raised to at least 1, because 0 means "no limit" to libpq and to the server's
// statement_timeout. A setting that is not a number reads as 0 through toInt() and so also becomes
// 1 second.
void configurePostgres(QSqlDatabase& db)
{
    db.setHostName(setting(pgSection, QStringLiteral("host"), QStringLiteral("127.0.0.1")).toString());
    db.setPort(setting(pgSection, QStringLiteral("port"), 5432).toInt());
    db.setDatabaseName(setting(pgSection, QStringLiteral("name"), QStringLiteral("skud")).toString());
    db.setUserName(setting(pgSection, QStringLiteral("user"), QStringLiteral("vezudede")).toString());
    const QString password = RyDbConnect::readPasswordFile(
        setting(pgSection, QStringLiteral("password_file"), QString()).toString());
    // With no password set, libpq falls back on its own sources, such as PGPASSWORD or the .pgpass
    // file.
    if (!password.isEmpty())
        db.setPassword(password);
    // Every statement of every connection is bounded by the server itself, so that no query waits on a
    // lock or a stalled server for longer than statement_timeout seconds.
    db.setConnectOptions(
        QStringLiteral("connect_timeout=%1;application_name=%2;options='-c statement_timeout=%3s'")
            .arg(qMax(1, setting(pgSection, QStringLiteral("connect_timeout"), 5).toInt()))
            .arg(QCoreApplication::applicationName().isEmpty() ? QStringLiteral("vezudede")
                                                               : QCoreApplication::applicationName())
            .arg(qMax(1, setting(pgSection, QStringLiteral("statement_timeout"), 10).toInt())));
}

QString describe(const QSqlDatabase& db)
{
    return QStringLiteral("%1 on %2:%3 as %4")
        .arg(db.databaseName(), db.hostName())
        .arg(db.port())
        .arg(db.userName());
}

// An invalid handle means that Qt has no plugin for the driver. This is checked before open() so
// that the log can list the drivers that do exist.
bool openLogged(QSqlDatabase& db, const QString& what)
{
    if (!db.isValid()) {
        qCritical().noquote() << "database: no Qt SQL driver for" << what << "("
                              << QSqlDatabase::drivers().join(QStringLiteral(", ")) << "available)";
        return false;
    }
    if (db.open())
        return true;
    qCritical().noquote() << "database: can't connect to" << what << ":" << db.lastError().text();
    return false;
}
} // namespace

QString RyDbConnect::mainConnectionName()
{
    return mainName;
}

QString RyDbConnect::readPasswordFile(const QString& path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "database: can't read the password file" << path << ":" << file.errorString();
        return {};
    }
    if (file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther))
        qWarning().noquote() << "database: the password file" << path
                             << "can be read by other users; make it readable by its owner only";
    QByteArray line = file.readLine();
    // Strips both kinds of line end, so "abc\r\n" gives "abc". Spaces are kept, as they may belong
    // to the password.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

QSqlDatabase RyDbConnect::getConnection()
{
    // A QSqlDatabase may only be used in the thread that created it, so a worker gets an invalid
    // handle here and not the shared connection.
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
        qCritical()
            << "RyDbConnect::getConnection() belongs to the GUI thread; a worker thread opens its own "
               "connection with newPSQLConnection()";
        return {};
    }
    static QElapsedTimer lastFailure;
    // The false argument looks the connection up without opening it. The default would open it
    // inside Qt, past the retry pause and the logging below.
    QSqlDatabase db = QSqlDatabase::database(mainName, false);
    if (!db.isValid()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), mainName);
        configurePostgres(db);
        // The settings are read when the connection is added; a later reopening uses the same
        // values. A new connection owes nothing to an earlier failure, so its first attempt is
        // made at once.
        lastFailure.invalidate();
    }
    if (db.isOpen())
        return db;
    // After a failure at 0 s, a call at 3 s gets the closed handle back immediately and a call at
    // 6 s tries again. Each attempt blocks the GUI thread until it succeeds or fails.
    if (lastFailure.isValid() && lastFailure.elapsed() < retryPauseMs)
        return db;
    if (openLogged(db, describe(db))) {
        lastFailure.invalidate();
        qInfo().noquote() << "database: connected to" << describe(db);
    } else {
        lastFailure.start();
    }
    return db;
}

// addDatabase() replaces a connection that already has this name, so the name must not be in use.
QSqlDatabase RyDbConnect::newPSQLConnection(const QString& connectionName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    configurePostgres(db);
    openLogged(db, describe(db));
    return db;
}

QString RyDbConnect::legacyConnectionString(const QString& database, bool hidePassword)
{
    const QString name =
        database.isEmpty()
            ? setting(legacySection, QStringLiteral("name"), QStringLiteral("journal")).toString()
            : database;
    // The hidden form is always braced, so that logs read the same whatever the password.
    const QString password =
        hidePassword ? QStringLiteral("{***}")
                     : odbcValue(readPasswordFile(
                           setting(legacySection, QStringLiteral("password_file"), QString()).toString()));
    // One arg() call takes all seven values and replaces them in a single pass, so a password that
    // contains "%3" is not mistaken for a placeholder.
    return QStringLiteral("DRIVER=%1;SERVER=%2;PORT=%3;DATABASE=%4;UID=%5;PWD=%6;TDS_Version=%7;"
                          "ClientCharset=UTF-8;")
        .arg(
            odbcValue(setting(legacySection, QStringLiteral("driver"), QStringLiteral("FreeTDS")).toString()),
            odbcValue(
                setting(legacySection, QStringLiteral("server"), QStringLiteral("127.0.0.1")).toString()),
            QString::number(setting(legacySection, QStringLiteral("port"), 1433).toInt()), odbcValue(name),
            odbcValue(setting(legacySection, QStringLiteral("user"), QStringLiteral("vezudede")).toString()),
            password,
            odbcValue(
                setting(legacySection, QStringLiteral("tds_version"), QStringLiteral("7.4")).toString()));
}

QSqlDatabase RyDbConnect::newMSSQLConnection(const QString& connectionName, const QString& database)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName);
    // QODBC treats a database name containing "DRIVER=" as a complete connection string, not as a
    // DSN, so server, user and password travel inside it.
    db.setDatabaseName(legacyConnectionString(database, false));
    const int timeout = qMax(1, setting(legacySection, QStringLiteral("connect_timeout"), 5).toInt());
    db.setConnectOptions(
        QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1").arg(timeout));
    // The string is built a second time with the password hidden, because this text goes to the
    // log.
    openLogged(db, QStringLiteral("the legacy database (%1)").arg(legacyConnectionString(database, true)));
    return db;
}
