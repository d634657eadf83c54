#pragma once

#include <QSqlQuery>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVariantList>

// How the key-management classes run their SQL: the query text with '?' placeholders and the values bound to
// them in order, never written into the text. A failure is logged at critical level as the caller's prefix,
// the driver's error text, ", sql: " and the query text (the values are not logged: they are people's data).
class KeySqlQuery
{
public:
    static bool exec(QSqlQuery& query, const QString& sql, const QVariantList& values,
                     const char* failurePrefix);

    // A value ready to be bound: an invalid or null value and a null QUuid are SQL NULL; anything else is
    // bound as it is.
    static QVariant bindable(const QVariant& value);
};
