#include "keysqlquery.h"

#include <QDebug>
#include <QSqlError>

bool KeySqlQuery::exec(QSqlQuery& query, const QString& sql, const QVariantList& values,
                       const char* failurePrefix)
{
    bool ok = false;
    if (values.isEmpty()) {
        ok = query.exec(sql);
    } else if (query.prepare(sql)) {
        for (const QVariant& value : values)
            query.addBindValue(bindable(value));
        ok = query.exec();
    }
    if (!ok)
        qCritical().noquote().nospace() << failurePrefix << query.lastError().text() << ", sql: " << sql;
    return ok;
}

QVariant KeySqlQuery::bindable(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QVariant(QMetaType::fromType<QString>());
    if (value.metaType() == QMetaType::fromType<QUuid>() && value.toUuid().isNull())
        return QVariant(QMetaType::fromType<QString>());
    return value;
}
