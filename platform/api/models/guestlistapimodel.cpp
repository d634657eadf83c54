/*
 * Holds what the guest lists share: a request for one zone, six text cells per row and an order by
 * time. A derived model stores its texts with setCell() and its place with setSortKey(); the base
 * table then reads the cells through dataFieldName() and places rows through isLessRow().
 */
#include "guestlistapimodel.h"

#include "apimodelvalues.h"
#include "propertysetter.h"
#include "varobaseapiobject.h"

#include <QStringList>
#include <iterator>

namespace {
const QString sortKey = QStringLiteral("sortKey");
const QString columnKeys[] = {QStringLiteral("cell0"), QStringLiteral("cell1"), QStringLiteral("cell2"),
                              QStringLiteral("cell3"), QStringLiteral("cell4"), QStringLiteral("cell5")};
} // namespace

GuestListApiModel::GuestListApiModel(const QString& path, int cellRole, QObject* parent)
    : VaroBaseApiTableModel(parent)
    , m_path(path)
    , m_cellRole(cellRole)
{
    setLoadAllPages(true);
    // Must be on before rows are made, since a row's search text is prepared at that moment.
    setSearchTextEnabled(true);
}

void GuestListApiModel::setCurrentZoneId(const QUuid& currentZoneId)
{
    // Sends no request here; refreshUrl() reads the new zone at the next refresh.
    varo::setProperty(this, m_currentZoneId, currentZoneId, &GuestListApiModel::currentZoneIdChanged);
}

QUrl GuestListApiModel::refreshUrl() const
{
    // Without a zone the empty URL makes the base class show no rows instead of an error.
    if (m_currentZoneId.isNull())
        return QUrl();
    return VaroBaseApiObject::createApiUrl(QStringList{m_path},
                                           {{QStringLiteral("zone_id"), m_currentZoneId}});
}

QString GuestListApiModel::dataFieldName(int column) const
{
    // A column outside 0 to 5 gets an empty key, under which no cell is stored.
    return column >= 0 && column < int(std::size(columnKeys)) ? columnKeys[column] : QString();
}

int GuestListApiModel::tableDataRole() const
{
    return m_cellRole;
}

bool GuestListApiModel::isLessRow(const QHash<QString, QVariant>& left,
                                  const QHash<QString, QVariant>& right) const
{
    const QStringList leftKey = left.value(sortKey).toStringList();
    const QStringList rightKey = right.value(sortKey).toStringList();
    // Later times come first: a row of 10:30 stands before one of 09:15 on the same day. A row
    // without a time compares as empty text and goes last.
    if (leftKey.value(0) != rightKey.value(0))
        return leftKey.value(0) > rightKey.value(0);
    // Equal times fall back to the id, so that the order does not depend on arrival.
    return leftKey.value(1) < rightKey.value(1);
}

void GuestListApiModel::setCell(RowValues& values, int column, const QString& text)
{
    values.insert(internKey(columnKeys[column]), text);
}

void GuestListApiModel::setSortKey(RowValues& values, const QString& time, const QString& id)
{
    values.insert(internKey(sortKey), QStringList{time, id});
}

QString GuestListApiModel::responsibleText(const QJsonObject& object)
{
    QString responsible = ApiModelValues::fullName(object, QStringLiteral("responsible_"));
    const QString department = object.value(QLatin1String("responsible_department_name")).toString();
    if (!department.isEmpty())
        responsible += QLatin1Char('\n') + department;
    return responsible;
}
