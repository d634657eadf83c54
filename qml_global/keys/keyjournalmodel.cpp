/*
 * Serves the reader's latest snapshot as a table. fill() queues a read with the present settings
 * in the reader's thread; readDone() comes back queued to onReadDone() in the model's thread,
 * which swaps the rows, updates the counters and starts the read that was asked for meanwhile.
 * reading_ and readAgain_ are used by code of the model's thread and not by the reader, so they
 * need no lock.
 */
#include "keyjournalmodel.h"

#include "propertysetter.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

// The reader is created without a parent, because an object with one cannot move to another
// thread; the destructor deletes it.
KeyJournalModel::KeyJournalModel(QObject* parent)
    : QAbstractTableModel(parent)
    , timer_(new QTimer(this))
    , thread_(new QThread(this))
    , reader_(new KeyJournalReader)
{
    qRegisterMetaType<KeyJournalReader::Snapshot>();
    connect(timer_, &QTimer::timeout, this, &KeyJournalModel::fill);
    reader_->moveToThread(thread_);
    connect(reader_, &KeyJournalReader::readDone, this, &KeyJournalModel::onReadDone);
    // The reader's connection belongs to its thread: removed there, as the thread ends.
    connect(thread_, &QThread::finished, reader_, &KeyJournalReader::close, Qt::DirectConnection);
    thread_->setObjectName(QStringLiteral("key journal"));
    thread_->start();
}

// A read under way is bounded by the connection's statement time-out.
KeyJournalModel::~KeyJournalModel()
{
    // After wait() no reader code can run any more, so deleting the reader from this thread is
    // allowed.
    thread_->quit();
    thread_->wait();
    delete reader_;
}

int KeyJournalModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int KeyJournalModel::columnCount(const QModelIndex& parent) const
{
    // columnNames_ has five entries; the fifth, phone, is not a column of its own but takes the
    // place of state in data().
    return parent.isValid() ? 0 : 4;
}

QVariant KeyJournalModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= columnNames_.size())
        return {};
    const QHash<QString, QVariant>& row = rows_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 3 && (isOnlyOutdoor_ || isOnlyInHand_))
            return row.value(QStringLiteral("phone"));
        return row.value(columnNames_.at(index.column()));
    case ColorTypeRole: {
        const int type = row.value(QStringLiteral("event_type_id")).toInt();
        return type == 2 ? 1 : type == 5 ? 2 : 0;
    }
    case PhoneRole:
        return row.value(QStringLiteral("phone"));
    default:
        return {};
    }
}

QHash<int, QByteArray> KeyJournalModel::roleNames() const
{
    return {{Qt::DisplayRole, "name"}, {ColorTypeRole, "colorType"}, {PhoneRole, "phone"}};
}

void KeyJournalModel::setCntAll(int value)
{
    varo::setProperty(this, cntAll_, value, &KeyJournalModel::cntAllChanged);
}

void KeyJournalModel::setCntHand(int value)
{
    varo::setProperty(this, cntHand_, value, &KeyJournalModel::cntHandChanged);
}

void KeyJournalModel::setCntMoved(int value)
{
    varo::setProperty(this, cntMoved_, value, &KeyJournalModel::cntMovedChanged);
}

void KeyJournalModel::setCntZayav(int value)
{
    varo::setProperty(this, cntZayav_, value, &KeyJournalModel::cntZayavChanged);
}

void KeyJournalModel::setIsOnlyInHand(bool value)
{
    varo::setProperty(this, isOnlyInHand_, value, &KeyJournalModel::isOnlyInHandChanged);
}

void KeyJournalModel::setIsOnlyOutdoor(bool value)
{
    varo::setProperty(this, isOnlyOutdoor_, value, &KeyJournalModel::isOnlyOutdoorChanged);
}

QVariant KeyJournalModel::value(int row, const QString& field) const
{
    if (row < 0 || row >= rows_.size())
        return {};
    const QVariant value = rows_.at(row).value(field);
    // Ids go out as plain text, the form in which the desk's invokable methods take them.
    if (value.metaType() == QMetaType::fromType<QUuid>())
        return value.toUuid().toString(QUuid::WithoutBraces);
    return value;
}

void KeyJournalModel::refreshData()
{
    fill();
}

void KeyJournalModel::fill()
{
    // A refresh by hand does not restart a running timer, so the periodic reading keeps its
    // rhythm.
    if (!timer_->isActive())
        timer_->start(maxTimeTimeoutMs_);
    if (reading_) {
        // Requests during a read collapse into one: three of them still cause a single further
        // read.
        readAgain_ = true;
        return;
    }
    reading_ = true;
    // The settings are copied into the call, since they may change in this thread while the read
    // runs in the other.
    QMetaObject::invokeMethod(reader_, [reader = reader_, zone = currentZoneId_, inHand = isOnlyInHand_,
                                        outdoor = isOnlyOutdoor_] { reader->read(zone, inHand, outdoor); });
}

void KeyJournalModel::onReadDone(const KeyJournalReader::Snapshot& snapshot)
{
    QElapsedTimer clock;
    clock.start();
    reading_ = false;
    lastReadMs_ = snapshot.readMs;
    // Unchanged rows leave the views alone (their delegates, their scroll position).
    if (snapshot.rowsChanged) {
        beginResetModel();
        QList<QHash<QString, QVariant>> previous = std::move(rows_);
        rows_ = snapshot.rows;
        endResetModel();
        // The previous rows are freed in the reader's thread, not here.
        QMetaObject::invokeMethod(reader_, [dropped = std::move(previous)] { Q_UNUSED(dropped) });
    }
    setCntAll(snapshot.cntAll);
    setCntHand(snapshot.cntHand);
    setCntMoved(snapshot.cntMoved);
    // Compared before the counter is overwritten: 2 then 3 emits, 3 then 2 does not. The counter
    // starts at 0, so a first reading with open claims emits too.
    if (cntZayav_ < snapshot.cntZayav)
        emit newZayav();
    setCntZayav(snapshot.cntZayav);
    lastApplyNs_ = clock.nsecsElapsed();
    emit refreshed();
    if (readAgain_) {
        readAgain_ = false;
        fill();
    }
}
