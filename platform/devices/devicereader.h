#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

class ReaderBackend;

// What the workstation's readers have in common: the reader is chosen by the local settings, in the reader's
// own section, key "type": "none" (the default) or one of the reader's type names; readerType() is the
// chosen type, below 0 for none. startListen() makes the chosen back-end and starts it, stopListen() stops
// and deletes it, so a reader that is not configured is never opened. Everything runs on the GUI thread.
class DeviceReader : public QObject
{
    Q_OBJECT
public:
    ~DeviceReader() override;

    Q_INVOKABLE bool isListening() const { return listening_; }

    // Reads the reader choice from the local settings again. A listening reader is stopped first and started
    // again with the new choice.
    void configure();

public slots:
    void startListen();
    void stopListen();

protected:
    // How the reader appears in the settings and in the log, and its type names with their values (0 and up).
    struct Choice
    {
        QString section;                  // "card_reader"
        QString logName;                  // "card reader", at the start of its log lines
        QString device;                   // "card reader", as in "no card reader is used"
        QList<QPair<QString, int>> types; // {"bridge", 0}, ...
    };

    DeviceReader(const Choice& choice, QObject* parent);

    int readerType() const { return readerType_; }
    // A new back-end of readerType(), its signals connected to the reader; null when the type has none.
    virtual ReaderBackend* createBackend() = 0;

private:
    int readerTypeFromSettings() const;

    Choice choice_;
    int readerType_ = -1;
    bool listening_ = false;
    QPointer<ReaderBackend> backend_;
};
