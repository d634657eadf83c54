#include "keyjournalmodel.h"

#include "keysqlquery.h"
#include "propertysetter.h"
#include "rydbconnect.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>

namespace {
const QString rowsSql = QStringLiteral(
    "SELECT j.id, to_char(j.event_date, 'dd.mm.yyyy HH24:MI:SS') as time, format('%s %s.%s', c.surname, "
    "left(c.name, 1), COALESCE(left(c.patromic, 1)||'.', '')) as fio,\n\tr.name, e.name as "
    "state,\n\tc.phone,\n\t"
    "j.event_type_id, e.is_in_hand, e.is_issuance, e.is_return\n\tFROM skud.key_moving_journal j\n"
    "LEFT JOIN skud.rooms r ON r.id = j.zones_id\n"
    "LEFT JOIN skud.key_journal_event_type e ON e.id = j.event_type_id\n"
    "JOIN skud.client c ON c.id = j.client_id\n"
    "WHERE now() BETWEEN j.event_date AND COALESCE(j.event_date_end, '2050-01-01')\n"
    "AND (j.event_date >= (now() - '1 month'::interval) OR e.is_in_hand = true)\n"
    "AND r.building_id = ?\n ");

const QString countersSql = QStringLiteral(
    "SELECT COUNT(*) as cnt, count(*) FILTER (WHERE e.is_in_hand = true) as cnt_hand,\n\t    "
    "count(*) FILTER (WHERE k.event_type_id IN (4)) as cnt_moved,\n\t    "
    "count(*) FILTER (WHERE k.event_type_id IN (2)) as cnt_zayav\n\t        FROM skud.keys k\n\t        "
    "JOIN skud.rooms r On r.id = k.zones_id\n\t        "
    "LEFT JOIN skud.key_journal_event_type e ON e.id = k.event_type_id\n\t        WHERE r.building_id = ?\n  "
    "   ");

const QString claimsSql = QStringLiteral(
    "SELECT COUNT(*) as cnt_zayav FROM skud.key_moving_journal j\nJOIN skud.rooms r On r.id = j.zones_id\n\t"
    "WHERE now() BETWEEN j.event_date AND COALESCE(j.event_date_end, '2050-01-01')\n\t"
    "AND j.event_type_id = 2\n\tAND r.building_id = ?\n     ");

const char* const failurePrefix = "error get keys: ";

const QStringList extraFields{QStringLiteral("event_type_id"), QStringLiteral("is_in_hand"),
                              QStringLiteral("is_issuance"), QStringLiteral("is_return")};
} // namespace

KeyJournalModel::KeyJournalModel(QObject* parent)
    : QAbstractTableModel(parent)
    , timer_(new QTimer(this))
{
    connect(timer_, &QTimer::timeout, this, &KeyJournalModel::fill);
}

int KeyJournalModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int KeyJournalModel::columnCount(const QModelIndex& parent) const
{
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

void KeyJournalModel::refreshData()
{
    fill();
}

void KeyJournalModel::fill()
{
    beginResetModel();
    fillRows();
    endResetModel();
    if (!timer_->isActive())
        timer_->start(maxTimeTimeoutMs_);
    fillCounters();
    fillClaimCount();
}

void KeyJournalModel::fillRows()
{
    QString sql = rowsSql;
    // Both filters set: the narrower outdoor one wins.
    if (isOnlyOutdoor_)
        sql += QStringLiteral(" AND j.event_type_id IN (5) ");
    else if (isOnlyInHand_)
        sql += QStringLiteral(" AND e.is_in_hand = true ");
    sql += QStringLiteral("ORDER BY j.event_date DESC LIMIT 1000");

    QSqlQuery query(RyDbConnect::getConnection());
    query.setForwardOnly(true);
    const bool ok = KeySqlQuery::exec(query, sql, {currentZoneId_}, failurePrefix);
    rows_.clear();
    if (!ok)
        return;
    const QStringList fields = columnNames_ + extraFields;
    QList<int> columns;
    const QSqlRecord record = query.record();
    for (const QString& field : fields)
        columns.append(record.indexOf(field));
    while (query.next()) {
        QHash<QString, QVariant> row;
        row.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            row.insert(fields.at(i), query.value(columns.at(i)));
        rows_.append(row);
    }
}

void KeyJournalModel::fillCounters()
{
    QSqlQuery query(RyDbConnect::getConnection());
    KeySqlQuery::exec(query, countersSql, {currentZoneId_}, failurePrefix);
    // A failed query reads as zero counters.
    const bool found = query.first();
    setCntAll(found ? query.value(0).toInt() : 0);
    setCntHand(found ? query.value(1).toInt() : 0);
    setCntMoved(found ? query.value(2).toInt() : 0);
}

void KeyJournalModel::fillClaimCount()
{
    QSqlQuery query(RyDbConnect::getConnection());
    KeySqlQuery::exec(query, claimsSql, {currentZoneId_}, failurePrefix);
    const int claims = query.first() ? query.value(0).toInt() : 0;
    if (cntZayav_ < claims)
        emit newZayav();
    setCntZayav(claims);
}
