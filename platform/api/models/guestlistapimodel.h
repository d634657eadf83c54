#pragma once

#include "varobaseapitablemodel.h"

#include <QUuid>

// Base of the guests page's lists (pass requests, issued passes, groups): the rows of one API list for the
// building of currentZoneId, in six text columns, the latest first. After a refresh the whole list is paged
// in, page by page, and each row's search text is prepared, so that the page's search (TextFilteredModel)
// covers every row as the guard types.
//
// A derived model names its columns and fills a row with setCell() and setSortKey(); the cells are answered
// for the role it gives.
class GuestListApiModel : public VaroBaseApiTableModel
{
    Q_OBJECT
    Q_PROPERTY(QUuid currentZoneId READ currentZoneId WRITE setCurrentZoneId NOTIFY currentZoneIdChanged)
public:
    QUuid currentZoneId() const { return m_currentZoneId; }
    void setCurrentZoneId(const QUuid& currentZoneId);

signals:
    void currentZoneIdChanged();

protected:
    // path: the API list ("guest_memos"); cellRole: the role that answers a cell's text.
    GuestListApiModel(const QString& path, int cellRole, QObject* parent);

    QUrl refreshUrl() const override;
    QString dataFieldName(int column) const override;
    int tableDataRole() const override;
    // The server's order: the later time first, then the id.
    bool isLessRow(const QHash<QString, QVariant>& left,
                   const QHash<QString, QVariant>& right) const override;

    // The text of a cell, column 0 to 5.
    static void setCell(RowValues& values, int column, const QString& text);
    // The row's place in the list: its time as the server sends it (ISO 8601) and its id.
    static void setSortKey(RowValues& values, const QString& time, const QString& id);
    // The responsible employee's name, with the department on a second line.
    static QString responsibleText(const QJsonObject& object);

private:
    const QString m_path;
    const int m_cellRole;
    QUuid m_currentZoneId;
};
