/*
 * Keeps one back-end alive while the reader listens and replaces it when the settings change. The
 * type is read in the constructor and in configure(), startListen() creates and starts a back-end
 * for it, and stopListen() stops and deletes it. listening_ guards both, so a repeated start or
 * stop does nothing.
 */
#include "devicereader.h"

#include "readerbackend.h"
#include "settingshandler.h"

#include <QDebug>
#include <QStringList>

DeviceReader::DeviceReader(const Choice& choice, QObject* parent)
    : QObject(parent)
    , choice_(choice)
{
    readerType_ = readerTypeFromSettings();
}

DeviceReader::~DeviceReader()
{
    // The derived part is already destroyed here; stopListen() calls no virtual method of this
    // class.
    stopListen();
}

int DeviceReader::readerTypeFromSettings() const
{
    const QString type = SettingsHandler::getInstance()
                             ->value(choice_.section, QStringLiteral("type"), QStringLiteral("none"))
                             .toString()
                             .trimmed()
                             .toLower();
    if (type.isEmpty() || type == QLatin1String("none"))
        return -1;
    QStringList known{QStringLiteral("none")};
    for (const auto& [name, value] : choice_.types) {
        // The setting was lowered above, so the names in choice_.types must be lower case to
        // match.
        if (type == name)
            return value;
        known.append(name);
    }
    qWarning().noquote() << QStringLiteral("%1: unknown type \"%2\" in [%3]; no %4 is used (known: %5)")
                                .arg(choice_.logName, type, choice_.section, choice_.device,
                                     known.join(QStringLiteral(", ")));
    return -1;
}

void DeviceReader::configure()
{
    const bool wasListening = listening_;
    stopListen();
    readerType_ = readerTypeFromSettings();
    if (wasListening)
        startListen();
}

void DeviceReader::startListen()
{
    if (readerType_ < 0 || listening_)
        return;
    if (!backend_) {
        backend_ = createBackend();
        if (!backend_)
            return;
        qInfo().noquote() << choice_.logName + QLatin1Char(':') << backend_->description();
    }
    listening_ = true;
    backend_->start();
}

void DeviceReader::stopListen()
{
    if (!listening_)
        return;
    listening_ = false;
    if (backend_) {
        backend_->stop();
        // The QPointer turns null with the deletion, so the next startListen() makes a new
        // back-end.
        delete backend_;
    }
}
