/*
 * Runs one statement on the caller's query object and logs a failure by its kind. Rows and the
 * last error stay in that object, so isRefusedByRule() has to be asked before the query is used
 * again.
 */
#include "keysqlquery.h"

#include <QDebug>
#include <QSqlError>

bool KeySqlQuery::exec(QSqlQuery& query, const QString& sql, const QVariantList& values,
                       const char* failurePrefix)
{
    return exec(query, sql, values, failurePrefix, {});
}

bool KeySqlQuery::exec(QSqlQuery& query, const QString& sql, const QVariantList& values,
                       const char* failurePrefix, const std::function<void(QSqlQuery&)>& prepared)
{
    bool ok = false;
    // A hook forces preparation even without values, since it needs a prepared statement to act
    // on.
    if (values.isEmpty() && !prepared) {
        ok = query.exec(sql);
    } else if (query.prepare(sql)) {
        if (prepared)
            prepared(query);
        for (const QVariant& value : values)
            query.addBindValue(bindable(value));
        ok = query.exec();
    }
    if (ok)
        return ok;
    // A write the database refused by its rules is an answer, not a fault.
    if (isRefusedByRule(query))
        qWarning().noquote().nospace() << failurePrefix << query.lastError().text() << ", sql: " << sql;
    else
        qCritical().noquote().nospace() << failurePrefix << query.lastError().text() << ", sql: " << sql;
    return ok;
}

bool KeySqlQuery::isRefusedByRule(const QSqlQuery& query)
{
    const QString code = query.lastError().nativeErrorCode();
    return code == QLatin1String(movedSinceCode) || code == QLatin1String(decidedCode);
}

QVariant KeySqlQuery::bindable(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QVariant(QMetaType::fromType<QString>());
    // A variant that holds a null QUuid does not itself report null, so the test above lets it
    // through; bound as it is, it would be the all-zero id and not SQL NULL.
    if (value.metaType() == QMetaType::fromType<QUuid>() && value.toUuid().isNull())
        return QVariant(QMetaType::fromType<QString>());
    return value;
}
