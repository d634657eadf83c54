/*
 * Converts the loose values of QML and of the server's JSON into the types and display texts that
 * models use, and ids and numbers back into lists. Lists pass through asList(), which brings the
 * different forms to one QVariantList; uuidList() and intList() then convert item by item and drop
 * what does not fit. The name and date functions treat an absent field as an empty one, so bad
 * input ends as an empty text or an invalid date and not as an error. Nothing here keeps state
 * between calls.
 */
#include "apimodelvalues.h"

#include <QJsonValue>
#include <QStringList>

namespace {
// Brings a value to a list without judging its items: an unset value gives an empty list, a single
// value a list of one. Checking the items is left to the caller.
QVariantList asList(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::QVariantList:
        return value.toList();
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString& text : value.toStringList())
            list.append(text);
        return list;
    }
    // "1, 2,,3" gives "1", "2" and "3". A part made only of blanks stays as an empty text, which
    // uuid() and toInt() then reject.
    case QMetaType::QString: {
        QVariantList list;
        const QStringList parts = value.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& part : parts)
            list.append(part.trimmed());
        return list;
    }
    default:
        break;
    }
    // Takes other containers that QVariant can convert to a list. The scalar types named are kept
    // out so that they reach the last line and become a list of one.
    if (value.canConvert<QVariantList>() && value.metaType().id() != QMetaType::QUuid &&
        value.metaType().id() != QMetaType::Int && value.metaType().id() != QMetaType::LongLong &&
        value.metaType().id() != QMetaType::Double)
        return value.value<QVariantList>();
    return {value};
}
} // namespace

QUuid ApiModelValues::uuid(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QUuid)
        return value.toUuid();
    if (value.metaType().id() == QMetaType::QString || value.metaType().id() == QMetaType::QByteArray)
        return QUuid::fromString(value.toString().trimmed());
    return QUuid();
}

QString ApiModelValues::uuidText(const QUuid& id)
{
    // A null id becomes an empty text and not a UUID of zeros, so that "no id" can be told with
    // isEmpty().
    return id.isNull() ? QString() : id.toString(QUuid::WithoutBraces);
}

QList<QUuid> ApiModelValues::uuidList(const QVariant& value)
{
    QList<QUuid> ids;
    // A list that already has the right type is returned as it is, null ids included; only the
    // other forms are filtered below.
    if (value.metaType() == QMetaType::fromType<QList<QUuid>>())
        return value.value<QList<QUuid>>();
    const QVariantList list = asList(value);
    for (const QVariant& item : list) {
        const QUuid id = uuid(item);
        if (!id.isNull())
            ids.append(id);
    }
    return ids;
}

QList<int> ApiModelValues::intList(const QVariant& value)
{
    QList<int> numbers;
    if (value.metaType() == QMetaType::fromType<QList<int>>())
        return value.value<QList<int>>();
    const QVariantList list = asList(value);
    for (const QVariant& item : list) {
        bool ok = false;
        // The flag tells a real 0 from a text that is no number: "0" is kept, "12a" is skipped.
        const int number = item.toInt(&ok);
        if (ok)
            numbers.append(number);
    }
    return numbers;
}

QVariantList ApiModelValues::toVariantList(const QList<QUuid>& ids)
{
    QVariantList list;
    list.reserve(ids.size());
    for (const QUuid& id : ids)
        list.append(uuidText(id));
    return list;
}

QVariantList ApiModelValues::toVariantList(const QList<int>& values)
{
    QVariantList list;
    list.reserve(values.size());
    for (int value : values)
        list.append(value);
    return list;
}

// The prefix is put before each field name: with "responsible_" the surname is read from
// "responsible_surname". Parts that are absent, blank or not text are left out, so no double
// spaces appear.
QString ApiModelValues::fullName(const QJsonObject& object, const QString& prefix)
{
    QStringList parts;
    for (const char* field : {"surname", "name", "patromic"}) {
        const QString part = object.value(prefix + QLatin1String(field)).toString().trimmed();
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

QString ApiModelValues::shortName(const QJsonObject& object, const QString& prefix)
{
    const QString surname = object.value(prefix + QLatin1String("surname")).toString().trimmed();
    const QString name = object.value(prefix + QLatin1String("name")).toString().trimmed();
    const QString patromic = object.value(prefix + QLatin1String("patromic")).toString().trimmed();
    QString text = surname;
    // "Иванов", "Пётр", "Ильич" give "Иванов П.И."; without a surname the space added here leads
    // the text and is trimmed at the end.
    if (!name.isEmpty())
        text += QLatin1Char(' ') + name.left(1) + QLatin1Char('.');
    if (!patromic.isEmpty())
        text += patromic.left(1) + QLatin1Char('.');
    return text.trimmed();
}

QString ApiModelValues::staffText(const QJsonObject& object)
{
    QStringList parts;
    for (const char* field : {"staff_department_name", "staff_post_name"}) {
        const QString part = object.value(QLatin1String(field)).toString();
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QStringLiteral(", "));
}

QDateTime ApiModelValues::dateTime(const QJsonValue& value)
{
    const QString text = value.toString();
    if (text.isEmpty())
        return QDateTime();
    // A text with "Z" or an offset is moved to local time at the end, so 10:00:00Z becomes 13:00
    // at UTC+3. A plain date stands for the start of that day in local time.
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid())
            time = date.startOfDay();
    }
    return time.isValid() ? time.toLocalTime() : QDateTime();
}

QString ApiModelValues::formatDateTime(const QJsonValue& value, const QString& format)
{
    const QDateTime time = dateTime(value);
    return time.isValid() ? time.toString(format) : QString();
}

QString ApiModelValues::formatDate(const QJsonValue& value)
{
    // Only the first ten characters, yyyy-MM-dd, are read and no time zone is applied: the day is
    // the one the server wrote, even where formatDateTime() would show the next day in local time.
    const QDate date = QDate::fromString(value.toString().left(10), Qt::ISODate);
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString ApiModelValues::searchFold(const QString& text)
{
    // Both the text searched for and the text searched in must be folded, or an upper-case letter
    // on one side will not match.
    return text.toCaseFolded();
}
