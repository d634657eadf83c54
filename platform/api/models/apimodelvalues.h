#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariant>

// Conversions that the server-backed models share: lists handed over from QML in whatever form they come
// (QList<QUuid>, a JS array of id texts, a comma-separated text), ids as the server writes them, and the
// Russian texts of names, dates and times that the tables show.
class ApiModelValues
{
    Q_DECLARE_TR_FUNCTIONS(ApiModelValues)
public:
    // UUIDs of a list value; entries that are no UUID are skipped, order and duplicates kept.
    static QList<QUuid> uuidList(const QVariant& value);
    // Integers of a list value (a single number counts as a list of one).
    static QList<int> intList(const QVariant& value);
    static QVariantList toVariantList(const QList<QUuid>& ids);
    static QVariantList toVariantList(const QList<int>& values);
    // A UUID, or a text holding one with or without braces; null for anything else.
    static QUuid uuid(const QVariant& value);
    static QString uuidText(const QUuid& id);

    // "Фамилия Имя Отчество" and "Фамилия И.О.", skipping empty parts.
    static QString fullName(const QJsonObject& object, const QString& prefix = QString());
    static QString shortName(const QJsonObject& object, const QString& prefix = QString());
    // "Отдел, должность" of an employee, skipping empty parts.
    static QString staffText(const QJsonObject& object);
    // A date-time of the server (ISO 8601) as local time; invalid when empty.
    static QDateTime dateTime(const QJsonValue& value);
    // "dd.MM.yyyy hh:mm", "hh:mm:ss"... of a server date or date-time; empty when there is none.
    static QString formatDateTime(const QJsonValue& value, const QString& format);
    static QString formatDate(const QJsonValue& value);
    // Text of the search that the filter models run: case-folded, so that "ИВАНОВ" finds "Иванов".
    static QString searchFold(const QString& text);
};
