#pragma once

#include "dataconnection.h"

#include <QHash>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

// The workstation's local settings: INI files in the configuration folder, read by section and key.
//
// File format: "[section]" lines open a section, "key=value" lines set a value, lines starting with ';' or
// '#' are comments. Keys and values are trimmed; a value in double quotes keeps its inner spaces. Keys before
// the first section belong to section "general".
//
// value() converts the stored text to the type of the default given: a number, a flag (true/false, 1/0,
// yes/no, on/off), a UUID, a URL, a date or time in ISO 8601, a list (comma-separated). A text that does not
// convert is logged and the default is returned, so a typo in the file never turns into a zero. With an
// invalid default the text is returned as it is. A missing or unreadable file is logged once; every key of it
// then yields its default.
//
// Thread-safe: the key-management worker threads read their database settings through it too.
class SettingsHandler
{
public:
    // appDir: the application directory. The files are looked up in ks::config::Info::path() when that was
    // initialised, else in appDir + "/config".
    static void initialize(const QString& appDir);
    // The process-wide instance; initialised with the application directory when initialize() was not called.
    static SettingsHandler* getInstance();

    QVariant value(const QString& section, const QString& key, const QVariant& defaultValue,
                   ks::DataConnection connection = ks::DataConnection()) const;
    bool contains(const QString& section, const QString& key,
                  ks::DataConnection connection = ks::DataConnection()) const;
    QStringList sections(ks::DataConnection connection = ks::DataConnection()) const;
    QStringList keys(const QString& section, ks::DataConnection connection = ks::DataConnection()) const;

    QString configDir() const;
    QString filePath(ks::DataConnection connection = ks::DataConnection()) const;
    // Forgets what was read; the files are read again at the next value().
    void reload();

    // Converts a stored text to the type of defaultValue; *ok is false when the text does not fit that type.
    static QVariant convert(const QString& text, const QVariant& defaultValue, bool* ok);

private:
    using Section = QHash<QString, QString>;
    using Store = QHash<QString, Section>;

    explicit SettingsHandler(const QString& configDir);
    std::shared_ptr<const Store> store(const ks::DataConnection& connection) const;
    Store readFile(const QString& path) const;

    QString configDir_;
    mutable QReadWriteLock lock_;
    mutable QHash<QString, std::shared_ptr<const Store>> stores_;
};
