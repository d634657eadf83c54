/*
 * Reads each INI file on first use and caches it as an immutable map of sections until a reload or
 * a new initialisation. A lookup fetches the store, finds section and key, then converts the text
 * to the default's type. The mutex guards the pointer to the single instance, and the instance's
 * read-write lock guards its folder and cache; where both are held, the mutex is taken first.
 * Stores are handed out as shared pointers, so clearing the cache never pulls one away from a
 * running lookup.
 */
#include "settingshandler.h"

#include "info.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTime>
#include <QUrl>
#include <QUuid>

namespace {
QMutex instanceMutex;
SettingsHandler* settingsInstance = nullptr;

// Strips one pair of quotes and only when both ends have one; a lone quote stays part of the
// value. Escapes are not interpreted.
QString unquote(const QString& text)
{
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

// An unknown word also returns false, so *ok is what tells it from a real "off". Case does not
// matter.
bool toFlag(const QString& text, bool* ok)
{
    const QString t = text.trimmed().toLower();
    *ok = true;
    if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes") ||
        t == QLatin1String("on"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no") ||
        t == QLatin1String("off"))
        return false;
    *ok = false;
    return false;
}
} // namespace

SettingsHandler::SettingsHandler(const QString& configDir)
    : configDir_(configDir)
{}

void SettingsHandler::initialize(const QString& appDir)
{
    const QString dir = ks::config::Info::isInitialized()
                            ? ks::config::Info::path()
                            : QDir::cleanPath(appDir + QStringLiteral("/config"));
    QMutexLocker locker(&instanceMutex);
    // An existing instance is changed in place, because callers may still hold the pointer from
    // getInstance(). Its cache is emptied since it was read from the former folder.
    if (settingsInstance) {
        QWriteLocker writeLocker(&settingsInstance->lock_);
        settingsInstance->configDir_ = dir;
        settingsInstance->stores_.clear();
        return;
    }
    settingsInstance = new SettingsHandler(dir);
}

SettingsHandler* SettingsHandler::getInstance()
{
    {
        QMutexLocker locker(&instanceMutex);
        if (settingsInstance)
            return settingsInstance;
    }
    // The mutex must be free here: initialize() locks it itself, and a QMutex is not recursive.
    initialize(QCoreApplication::applicationDirPath());
    QMutexLocker locker(&instanceMutex);
    return settingsInstance;
}

QString SettingsHandler::configDir() const
{
    QReadLocker locker(&lock_);
    return configDir_;
}

QString SettingsHandler::filePath(ks::DataConnection connection) const
{
    return QDir(configDir()).absoluteFilePath(connection.fileName());
}

void SettingsHandler::reload()
{
    QWriteLocker locker(&lock_);
    // A lookup already under way finishes on the old store it holds.
    stores_.clear();
}

SettingsHandler::Store SettingsHandler::readFile(const QString& path) const
{
    // The empty store returned on failure is cached like any other, which is why the warning is
    // not repeated until the cache is cleared.
    Store result;
    QFile file(path);
    if (!file.exists()) {
        qWarning() << "settings file" << path << "does not exist; every setting of it takes its default";
        return result;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "can't read settings file" << path << ":" << file.errorString()
                   << "; every setting of it takes its default";
        return result;
    }
    QString section = QStringLiteral("general");
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // The size check rejects "[]". A rejected header leaves the previous section in force,
            // so the keys below it are stored there.
            if (!line.endsWith(QLatin1Char(']')) || line.size() < 3) {
                qWarning().noquote() << QStringLiteral("settings file %1, line %2: bad section header \"%3\"")
                                            .arg(path)
                                            .arg(lineNumber)
                                            .arg(line);
                continue;
            }
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Covers both a line without '=' (-1) and one with an empty key (0).
        if (eq <= 0) {
            qWarning().noquote() << QStringLiteral(
                                        "settings file %1, line %2: not a \"key=value\" line, ignored")
                                        .arg(path)
                                        .arg(lineNumber);
            continue;
        }
        const QString key = line.left(eq).trimmed();
        // Splitting at the first '=' lets values contain more of them: "opts=a=b" gives "a=b".
        // Trimming comes before unquoting, so spaces inside quotes survive. A repeated key keeps
        // its last value, and a section that appears twice is merged.
        result[section].insert(key, unquote(line.mid(eq + 1).trimmed()));
    }
    return result;
}

std::shared_ptr<const SettingsHandler::Store>
SettingsHandler::store(const ks::DataConnection& connection) const
{
    const QString name = connection.fileName();
    QString dir;
    {
        // The usual path: once a file is cached, lookups share the read lock and do not block each
        // other.
        QReadLocker locker(&lock_);
        const auto it = stores_.constFind(name);
        if (it != stores_.constEnd())
            return it.value();
        // Copied under the lock because the file is read after it is released.
        dir = configDir_;
    }
    // The file is read without the lock, so a slow disk does not hold up lookups in other stores.
    // Two threads may therefore read the same file at the same time.
    auto loaded = std::make_shared<const Store>(readFile(QDir(dir).absoluteFilePath(name)));
    QWriteLocker locker(&lock_);
    // Another thread may have stored its copy meanwhile; the first one wins, so both callers get
    // the same store.
    const auto it = stores_.constFind(name);
    if (it != stores_.constEnd())
        return it.value();
    stores_.insert(name, loaded);
    return loaded;
}

QVariant SettingsHandler::value(const QString& section, const QString& key, const QVariant& defaultValue,
                                ks::DataConnection connection) const
{
    // This shared pointer must live as long as the iterators below, which point into the store.
    const auto s = store(connection);
    const auto sectionIt = s->constFind(section);
    if (sectionIt == s->constEnd())
        return defaultValue;
    const auto keyIt = sectionIt->constFind(key);
    if (keyIt == sectionIt->constEnd())
        return defaultValue;
    const QString text = keyIt.value();
    bool ok = true;
    const QVariant result = convert(text, defaultValue, &ok);
    if (!ok) {
        // The warning names the type taken from the default, so the default a caller passes also
        // defines what the file may contain.
        qWarning().noquote() << QStringLiteral(
                                    "settings: [%1] %2 = \"%3\" is not a valid %4 value; using the "
                                    "default \"%5\"")
                                    .arg(section, key, text, QString::fromLatin1(defaultValue.typeName()),
                                         defaultValue.toString());
        return defaultValue;
    }
    return result;
}

bool SettingsHandler::contains(const QString& section, const QString& key,
                               ks::DataConnection connection) const
{
    const auto s = store(connection);
    const auto sectionIt = s->constFind(section);
    return sectionIt != s->constEnd() && sectionIt->contains(key);
}

QStringList SettingsHandler::sections(ks::DataConnection connection) const
{
    QStringList result = store(connection)->keys();
    // A QHash has no defined order; sorting makes the result repeatable.
    result.sort();
    return result;
}

QStringList SettingsHandler::keys(const QString& section, ks::DataConnection connection) const
{
    // An unknown section gives an empty list and is not added to the store.
    QStringList result = store(connection)->value(section).keys();
    result.sort();
    return result;
}

QVariant SettingsHandler::convert(const QString& text, const QVariant& defaultValue, bool* ok)
{
    *ok = true;
    if (!defaultValue.isValid())
        return text;
    const int type = defaultValue.metaType().id();
    // Text is returned before the check for emptiness, so "key=" yields an empty string here, not
    // the default.
    if (type == QMetaType::QString)
        return text;
    // An empty value stands for "not set" when a typed value is expected.
    if (text.trimmed().isEmpty())
        return defaultValue;
    const QString t = text.trimmed();
    switch (type) {
    case QMetaType::Bool: {
        const bool flag = toFlag(t, ok);
        return *ok ? QVariant(flag) : defaultValue;
    }
    case QMetaType::Int: {
        // Base 10 is fixed: "010" is 10, and "0x10" is refused. A number outside the type's range
        // is refused too.
        const int v = t.toInt(ok, 10);
        return *ok ? QVariant(v) : defaultValue;
    }
    case QMetaType::UInt: {
        const uint v = t.toUInt(ok, 10);
        return *ok ? QVariant(v) : defaultValue;
    }
    case QMetaType::LongLong: {
        const qlonglong v = t.toLongLong(ok, 10);
        return *ok ? QVariant(v) : defaultValue;
    }
    case QMetaType::ULongLong: {
        const qulonglong v = t.toULongLong(ok, 10);
        return *ok ? QVariant(v) : defaultValue;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // A float default also gets its result as a double.
        const double v = t.toDouble(ok);
        return *ok ? QVariant(v) : defaultValue;
    }
    case QMetaType::QUuid: {
        // QUuid turns malformed text into a null id, so a null result is accepted only when the
        // text spells out the null UUID, with or without braces.
        const QUuid v(t);
        *ok = !v.isNull() || t == QUuid().toString(QUuid::WithoutBraces) || t == QUuid().toString();
        return *ok ? QVariant(v) : defaultValue;
    }
    case QMetaType::QUrl: {
        // Strict mode refuses a malformed URL where the tolerant mode would try to repair it.
        const QUrl v(t, QUrl::StrictMode);
        *ok = v.isValid();
        return *ok ? QVariant(v) : defaultValue;
    }
    case QMetaType::QDate: {
        // Text in another format gives an invalid date, which clears *ok; times and date-times
        // below work the same way.
        const QDate v = QDate::fromString(t, Qt::ISODate);
        *ok = v.isValid();
        return *ok ? QVariant(v) : defaultValue;
    }
    case QMetaType::QTime: {
        const QTime v = QTime::fromString(t, Qt::ISODate);
        *ok = v.isValid();
        return *ok ? QVariant(v) : defaultValue;
    }
    case QMetaType::QDateTime: {
        const QDateTime v = QDateTime::fromString(t, Qt::ISODate);
        *ok = v.isValid();
        return *ok ? QVariant(v) : defaultValue;
    }
    case QMetaType::QStringList: {
        QStringList items;
        // Empty parts are dropped and the rest trimmed: "a, b,,c" gives a, b and c.
        for (const QString& item : t.split(QLatin1Char(','), Qt::SkipEmptyParts))
            items.append(item.trimmed());
        return items;
    }
    case QMetaType::QByteArray:
        // Takes the untrimmed text, so spaces kept by quotes in the file stay in the bytes.
        return text.toUtf8();
    default:
        break;
    }
    // Other types rely on QVariant's own conversion. A failed convert() does not keep the text in
    // v, so the default is returned instead.
    QVariant v(text);
    *ok = v.convert(defaultValue.metaType());
    return *ok ? v : defaultValue;
}
