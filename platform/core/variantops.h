#pragma once

#include <QString>
#include <QVariant>

namespace ks {

// Field types of server records and database columns.
enum FieldType
{
    UnknownField = 0,
    StringField = 1,
    IntegerField = 2,
    BigIntField = 3,
    DoubleField = 4,
    NumericField = 5,
    FlagField = 6,
    DateField = 7,
    TimeField = 8,
    UuidField = 9,
    ByteArrayField = 10,
    DateTimeField = 11,
    JsonField = 12,
    StringListField = 13,
    UuidListField = 14,
    IntegerListField = 15
};

namespace variantops {

// Converts a value read from a server's JSON object (or a database row) to the field type.
//
// The result holds the type's C++ value (QString, int, qlonglong, double, bool, QDate, QTime, QDateTime,
// QUuid, QByteArray, QJsonValue, QStringList, QList<QUuid>, QVariantList of int), or is invalid when the
// value is null or does not convert; an invalid result reads as false, 0 and an invalid date-time.
//
// strict: only canonical forms are accepted (JSON booleans for flags, JSON numbers for numbers, ISO 8601 text
// for dates and times). When false, flags also read "true"/"false", "t"/"f", "yes"/"no", "on"/"off" and
// numbers, numbers also read decimal text, and date-times also read the database's text form
// ("2024-03-01 10:15:00.123+03"), whole seconds since the epoch and, for an empty format, ISO 8601 with or
// without an offset.
// format: a Qt date/time format tried first for text dates, times and date-times (empty: ISO 8601).
// timeZoneId: the IANA zone of date-times written without an offset (empty: local time).
QVariant castVariant(const QVariant& value, FieldType type, bool strict, const QString& format,
                     const QString& timeZoneId);

// The SQL literal of a value, for a query text whose placeholders are filled with it.
//
// A null value (invalid, null UUID, null or invalid date, time or date-time, null text) gives nullText.
// Text is single-quoted with quotes doubled; text holding a backslash is written as an E'' literal with the
// backslashes doubled, so that it reads the same whatever the server's standard_conforming_strings.
// Characters NUL, which no SQL text can hold, are dropped (logged). Numbers are written as numbers (NaN and
// infinities quoted), flags as TRUE / FALSE, bytes in hexadecimal.
//
// typedLiterals: adds PostgreSQL casts so that a literal compares and resolves overloads like a column of its
// type ('…'::uuid, ::date, ::time, ::timestamptz, ::jsonb, ::bytea, and ::uuid[] / ::text[] / ::bigint[] for
// array literals).
// listOpen / listClose: what a list is enclosed in. When listOpen starts with a quote ("'{" and "}'") the
// list is a PostgreSQL array literal: elements in double quotes with '"' and '\' escaped, NULL for null
// elements. Otherwise (e.g. "(" and ")") the elements are literals of their own joined with ", "; an empty
// list then gives listOpen + "NULL" + listClose, so that "IN (NULL)" stays valid SQL and matches nothing.
// nationalStrings: text as N'…' (Microsoft SQL Server), bytes as 0x…; the E'' form is then not used.
QString variantToSql(const QVariant& value, const QString& nullText, bool typedLiterals,
                     const QString& listOpen, const QString& listClose, bool nationalStrings);

} // namespace variantops
} // namespace ks
