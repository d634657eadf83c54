#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// The local settings of a test process in a temporary folder. initialize() points the configuration and the
// settings store at <folder>/config, once per process (both are process-wide); write() replaces a file there
// and has the store read it again. Other files of the test may go into the same folder.
class LocalSettingsFolder
{
public:
    bool initialize();
    bool write(const QByteArray& text, const QString& fileName = QStringLiteral("settings.ini"));

    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};
