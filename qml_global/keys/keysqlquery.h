#pragma once

#include <QSqlQuery>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVariantList>

#include <functional>

// How the key-management classes run their SQL: the query text with '?' placeholders and the values bound to
// them in order, never written into the text. A failure is logged at critical level as the caller's prefix,
// the driver's error text, ", sql: " and the query text (the values are not logged: they are people's data).
class KeySqlQuery
{
public:
    static bool exec(QSqlQuery& query, const QString& sql, const QVariantList& values,
                     const char* failurePrefix);
    // The same, with a step between the statement's preparation and its execution (statement attributes).
    static bool exec(QSqlQuery& query, const QString& sql, const QVariantList& values,
                     const char* failurePrefix, const std::function<void(QSqlQuery&)>& prepared);

    // The schema's refusals (tools/keys/sql/skud.sql): a movement that names a last movement of its key that
    // is no longer the last one, and a decision on a claim that is not open. Logged at warning level by
    // exec().
    static constexpr const char* movedSinceCode = "KM001";
    static constexpr const char* decidedCode = "KM002";
    static bool isRefusedByRule(const QSqlQuery& query);

    // A value ready to be bound: an invalid or null value and a null QUuid are SQL NULL; anything else is
    // bound as it is.
    static QVariant bindable(const QVariant& value);
};
