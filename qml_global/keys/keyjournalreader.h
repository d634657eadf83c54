#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>

// The queries of KeyJournalModel, run in the model's own thread on a connection of that thread, so that the
// GUI thread never waits on the database: read() runs the journal and the two counter queries and answers
// with readDone(), emitted in the reader's thread. A connection that is lost is opened again at the next
// read (bounded by the connect time-out); every statement is bounded by the connection's statement time-out.
class KeyJournalReader : public QObject
{
    Q_OBJECT

public:
    struct Snapshot
    {
        // The rows when they differ from the previous read's; otherwise empty and rowsChanged false, so that
        // the GUI thread neither compares nor frees a thousand rows for nothing.
        QList<QHash<QString, QVariant>> rows;
        bool rowsChanged = false;
        int cntAll = 0;
        int cntHand = 0;
        int cntMoved = 0;
        int cntZayav = 0;
        qint64 readMs = 0; // the three queries and the row hashes, in the reader's thread
    };

    explicit KeyJournalReader(QObject* parent = nullptr);

    static const QStringList& columnNames();

public slots:
    void read(const QUuid& zoneId, bool onlyInHand, bool onlyOutdoor);
    // Removes the connection; called in the reader's thread as it ends.
    void close();

signals:
    void readDone(const KeyJournalReader::Snapshot& snapshot);

private:
    QString connectionName_;
    QList<QHash<QString, QVariant>> lastRows_;
};

Q_DECLARE_METATYPE(KeyJournalReader::Snapshot)
