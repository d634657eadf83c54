/*
 * Converts values in two directions: castVariant turns a loosely typed value into the C++ type of
 * a field, and variantToSql writes a value as SQL text. Both first unwrap a QJsonValue and sort
 * out null, then branch: castVariant on the requested field type, variantToSql on the type the
 * value holds. The conversion helpers report failure as an invalid QVariant, which castVariant
 * passes on. The SQL helpers escape from the inside out, array syntax before the SQL string around
 * it. No state is kept between calls.
 */
#include "variantops.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <QTime>
#include <QTimeZone>
#include <QUuid>

#include <cmath>
#include <limits>

namespace ks::variantops {

namespace {

// A QJsonValue inside a QVariant becomes the plain value it holds.
QVariant unwrap(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QJsonValue>())
        return value.value<QJsonValue>().toVariant();
    return value;
}

// Decides for both the casts and the SQL output what counts as a number. Bool is not in the list,
// so callers that accept flags test for them separately.
bool isNumber(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant& v)
{
    return v.metaType().id() == QMetaType::QString;
}

// Gives a qlonglong when wide is set and an int otherwise. Text must be a whole decimal number
// after trimming: " 42 " converts, "42.0" does not.
QVariant toInteger(const QVariant& v, bool strict, bool wide)
{
    qlonglong number = 0;
    if (isNumber(v)) {
        // The check runs on the double so that fractions are refused instead of rounded: 3.0
        // becomes 3, while 3.5, NaN and the infinities give an invalid result. The bound lies just
        // under the qlonglong limit of about 9.22e18, so the conversion below can't overflow.
        const double d = v.toDouble();
        if (!std::isfinite(d) || d != std::floor(d) || std::abs(d) > 9.2e18)
            return {};
        number = v.toLongLong();
    } else if (!strict && isText(v)) {
        bool ok = false;
        number = v.toString().trimmed().toLongLong(&ok, 10);
        if (!ok)
            return {};
    } else if (!strict && v.metaType().id() == QMetaType::Bool) {
        number = v.toBool() ? 1 : 0;
    } else {
        return {};
    }
    if (wide)
        return number;
    // A number too large for int is refused, not wrapped: 3000000000 is invalid for an
    // IntegerField but converts for a BigIntField.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return {};
    return int(number);
}

QVariant toFlag(const QVariant& v, bool strict)
{
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    if (strict)
        return {};
    // Any number other than zero is true, 0.5 and -1 included. Text is matched against the fixed
    // words below instead, so the text "2" gives an invalid result, not true.
    if (isNumber(v))
        return v.toDouble() != 0.0;
    if (isText(v)) {
        const QString t = v.toString().trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("t") || t == QLatin1String("yes") ||
            t == QLatin1String("y") || t == QLatin1String("on") || t == QLatin1String("1"))
            return true;
        if (t == QLatin1String("false") || t == QLatin1String("f") || t == QLatin1String("no") ||
            t == QLatin1String("n") || t == QLatin1String("off") || t == QLatin1String("0"))
            return false;
    }
    return {};
}

// "+03" and "+0300" offsets of the database's text form become "+03:00", which ISO parsing takes.
QString normaliseOffset(QString text)
{
    // The database separates date and time with a space, ISO 8601 with a T. Without either there
    // is no time part and so no offset to repair.
    text.replace(QLatin1Char(' '), QLatin1Char('T'));
    const int t = text.indexOf(QLatin1Char('T'));
    if (t < 0)
        return text;
    int sign = -1;
    // The search runs backwards and stops at the T, so the hyphens of the date are never taken for
    // the sign of an offset.
    for (int i = text.size() - 1; i > t; --i) {
        if (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')) {
            sign = i;
            break;
        }
    }
    if (sign < 0)
        return text;
    const QString offset = text.mid(sign + 1);
    if (offset.size() == 2)
        return text + QStringLiteral(":00");
    // For "2024-03-01T10:15:00+0300" the sign is at index 19, so the first 22 characters end in
    // "+03", and ":" and "00" follow to give "+03:00".
    if (offset.size() == 4 && !offset.contains(QLatin1Char(':')))
        return text.left(sign + 3) + QLatin1Char(':') + offset.mid(2);
    return text;
}

// Tries the readings from the most specific to the loosest: the caller's format, ISO 8601, then,
// unless strict, ISO 8601 after normaliseOffset(). A value that is already a QDateTime is returned
// with the zone it has; timeZoneId affects text alone.
QVariant toDateTime(const QVariant& v, bool strict, const QString& format, const QString& timeZoneId)
{
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().isValid() ? v : QVariant();
    if (!strict && isNumber(v)) {
        const double seconds = v.toDouble();
        if (!std::isfinite(seconds))
            return {};
        // Fractions of a second survive to the millisecond: 1.5 becomes 1500 ms after the epoch.
        // The number denotes an instant, so the configured zone plays no part.
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)));
    }
    if (!isText(v))
        return {};
    const QString text = v.toString().trimmed();
    QDateTime result;
    if (!format.isEmpty())
        result = QDateTime::fromString(text, format);
    if (!result.isValid())
        result = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!result.isValid() && !strict)
        result = QDateTime::fromString(normaliseOffset(text), Qt::ISODateWithMs);
    if (!result.isValid())
        return {};
    // A text without an offset was read as local time; a configured zone takes its place.
    if (result.timeSpec() == Qt::LocalTime && !timeZoneId.isEmpty()) {
        // The clock reading is kept and only its zone is replaced: 10:15 stays 10:15 but may
        // denote another instant. Converting the local result to the zone would shift the reading
        // instead.
        const QTimeZone zone(timeZoneId.toUtf8());
        if (zone.isValid())
            result = QDateTime(result.date(), result.time(), zone);
        else
            qWarning().noquote() << "castVariant: unknown time zone" << timeZoneId << "; local time used";
    }
    return result;
}

QVariant toDate(const QVariant& v, bool strict, const QString& format)
{
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().isValid() ? v : QVariant();
    // The date is the one in the date-time's own zone, so near midnight it can differ from the UTC
    // date. Strict mode accepts this conversion too.
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().isValid() ? QVariant(v.toDateTime().date()) : QVariant();
    if (!isText(v))
        return {};
    const QString text = v.toString().trimmed();
    QDate date;
    if (!format.isEmpty())
        date = QDate::fromString(text, format);
    if (!date.isValid())
        date = QDate::fromString(text, Qt::ISODate);
    // Text of a whole date-time is cut to its date: "2024-03-01 10:15:00" is read as "2024-03-01".
    // Any offset in the rest is ignored.
    if (!date.isValid() && !strict && text.size() > 10)
        date = QDate::fromString(text.left(10), Qt::ISODate);
    return date.isValid() ? QVariant(date) : QVariant();
}

QVariant toTime(const QVariant& v, bool strict, const QString& format)
{
    if (v.metaType().id() == QMetaType::QTime)
        return v.toTime().isValid() ? v : QVariant();
    // Unlike toDate(), a date-time gives up its time part only when not strict.
    if (!strict && v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().isValid() ? QVariant(v.toDateTime().time()) : QVariant();
    if (!isText(v))
        return {};
    const QString text = v.toString().trimmed();
    QTime time;
    if (!format.isEmpty())
        time = QTime::fromString(text, format);
    if (!time.isValid())
        time = QTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? QVariant(time) : QVariant();
}

QVariant toUuid(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QUuid)
        return v;
    if (!isText(v))
        return {};
    const QString text = v.toString().trimmed();
    const QUuid uuid = QUuid::fromString(text);
    // QUuid::fromString returns the null UUID both for malformed text and for the text of the null
    // UUID itself. Comparing with its two spellings, with and without braces, tells them apart, so
    // only malformed text is refused.
    if (uuid.isNull() && text != QUuid().toString(QUuid::WithoutBraces) && text != QUuid().toString())
        return {};
    return uuid;
}

// The flag tells an empty list from a value that is no list, since both return an empty
// QVariantList.
QVariantList asList(const QVariant& v, bool* ok)
{
    *ok = true;
    if (v.metaType() == QMetaType::fromType<QJsonArray>())
        return v.value<QJsonArray>().toVariantList();
    // Each QUuid is put into its own QVariant, so that callers see UUID elements and can pick the
    // type or cast from them.
    if (v.metaType() == QMetaType::fromType<QList<QUuid>>()) {
        QVariantList list;
        for (const QUuid& id : v.value<QList<QUuid>>())
            list.append(id);
        return list;
    }
    // Text and byte arrays are single values here even if Qt offers a conversion to a list.
    if (v.canConvert<QVariantList>() && v.metaType().id() != QMetaType::QString &&
        v.metaType().id() != QMetaType::QByteArray)
        return v.toList();
    *ok = false;
    return {};
}

} // namespace

QVariant castVariant(const QVariant& source, FieldType type, bool strict, const QString& format,
                     const QString& timeZoneId)
{
    const QVariant v = unwrap(source);
    // A JSON null unwraps to a null QVariant, so for every field type it ends here as an invalid
    // result.
    if (!v.isValid() || v.isNull())
        return {};
    switch (type) {
    case StringField:
        if (isText(v))
            return v;
        // UUIDs are written without braces, the form variantToSql uses as well.
        if (!strict &&
            (isNumber(v) || v.metaType().id() == QMetaType::Bool || v.metaType().id() == QMetaType::QUuid))
            return v.metaType().id() == QMetaType::QUuid ? v.toUuid().toString(QUuid::WithoutBraces)
                                                         : v.toString();
        return {};
    case IntegerField:
        return toInteger(v, strict, false);
    case BigIntField:
        return toInteger(v, strict, true);
    case DoubleField:
    case NumericField: {
        if (isNumber(v))
            return v.toDouble();
        if (!strict && isText(v)) {
            bool ok = false;
            const double d = v.toString().trimmed().toDouble(&ok);
            return ok ? QVariant(d) : QVariant();
        }
        return {};
    }
    case FlagField:
        return toFlag(v, strict);
    case DateField:
        return toDate(v, strict, format);
    case TimeField:
        return toTime(v, strict, format);
    case DateTimeField:
        return toDateTime(v, strict, format, timeZoneId);
    case UuidField:
        return toUuid(v);
    case ByteArrayField: {
        if (v.metaType().id() == QMetaType::QByteArray)
            return v;
        if (!isText(v))
            return {};
        // With this option malformed Base64 makes the decoding fail; the default would skip the
        // bad characters and return other bytes.
        const auto decoded =
            QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? QVariant(decoded.decoded) : QVariant();
    }
    case JsonField:
        // Text becomes a JSON string and is not parsed as a JSON document. Neither strict nor
        // format has an effect.
        return QVariant::fromValue(QJsonValue::fromVariant(v));
    case StringListField:
    case UuidListField:
    case IntegerListField: {
        bool ok = false;
        QVariantList items = asList(v, &ok);
        if (!ok) {
            if (strict)
                return {};
            // Outside strict mode a single value counts as a list of one: the text "a" for a
            // StringListField gives ["a"].
            items = {v};
        }
        QStringList texts;
        QList<QUuid> ids;
        QVariantList numbers;
        for (const QVariant& item : items) {
            // The elements of an IntegerListField are converted as BigIntField, so the resulting
            // list holds qlonglong values.
            const FieldType itemType = type == StringListField ? StringField
                                       : type == UuidListField ? UuidField
                                                               : BigIntField;
            const QVariant converted = castVariant(item, itemType, strict, format, timeZoneId);
            // One element that is null or doesn't convert makes the whole list invalid; dropping
            // it would silently shorten the list.
            if (!converted.isValid())
                return {};
            if (type == StringListField)
                texts.append(converted.toString());
            else if (type == UuidListField)
                ids.append(converted.toUuid());
            else
                numbers.append(converted);
        }
        if (type == StringListField)
            return texts;
        if (type == UuidListField)
            return QVariant::fromValue(ids);
        return numbers;
    }
    case UnknownField:
        break;
    }
    return v;
}

namespace {

// Gives the complete literal, delimiters included. The order matters: the caller's quotes are
// doubled first, because the national branch then inserts quotes that have to stay single.
QString quoteText(QString text, bool national)
{
    if (text.contains(QChar(0))) {
        qWarning() << "variantToSql: NUL characters can't be part of SQL text; they were dropped";
        text.remove(QChar(0));
    }
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    if (national) {
        // A backslash right before a line break is a line continuation in Transact-SQL; keep both
        // characters by closing the literal in between.
        text.replace(QStringLiteral("\\\r\n"), QStringLiteral("\\' + NCHAR(13) + NCHAR(10) + N'"));
        // A backslash, a line feed and "b" after "a" come out as N'a\' + NCHAR(10) + N'b'. The CR
        // LF pair is replaced first; its result has a quote after the backslash, so this
        // replacement can't match it again.
        text.replace(QStringLiteral("\\\n"), QStringLiteral("\\' + NCHAR(10) + N'"));
        return QStringLiteral("N'") + text + QLatin1Char('\'');
    }
    if (text.contains(QLatin1Char('\\'))) {
        // Inside an E'' literal a backslash starts an escape, so each is doubled: C:\tmp becomes
        // E'C:\\tmp'.
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        return QStringLiteral("E'") + text + QLatin1Char('\'');
    }
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString dateTimeText(const QDateTime& dt)
{
    // Qt leaves the offset out of the ISO text of a local time, and the server would then assume
    // its session zone. Fixing the value to its current offset forces it out, as in
    // "2024-03-01T10:15:00.000+03:00".
    return dt.toOffsetFromUtc(dt.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// Text of a scalar as the server reads it, or a null QString for a null value.
QString plainText(const QVariant& v, QString* cast)
{
    switch (v.metaType().id()) {
    case QMetaType::QUuid:
        *cast = QStringLiteral("uuid");
        // The cast is set even when the text is null, so a null UUID in a list still counts
        // towards the array's element type.
        return v.toUuid().isNull() ? QString() : v.toUuid().toString(QUuid::WithoutBraces);
    case QMetaType::QDate:
        *cast = QStringLiteral("date");
        return v.toDate().isValid() ? v.toDate().toString(Qt::ISODate) : QString();
    case QMetaType::QTime:
        *cast = QStringLiteral("time");
        return v.toTime().isValid() ? v.toTime().toString(Qt::ISODateWithMs) : QString();
    case QMetaType::QDateTime:
        *cast = QStringLiteral("timestamptz");
        return v.toDateTime().isValid() ? dateTimeText(v.toDateTime()) : QString();
    case QMetaType::Bool:
        *cast = QStringLiteral("boolean");
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        *cast = QStringLiteral("float8");
        // Seventeen significant digits bring any double back unchanged when the text is read; 0.1
        // is written as 0.10000000000000001.
        return QString::number(v.toDouble(), 'g', 17);
    default:
        if (isNumber(v)) {
            *cast = QStringLiteral("bigint");
            return v.toString();
        }
        *cast = QStringLiteral("text");
        // In Qt 6 QVariant::isNull() does not look into the QString it holds, so null text has to
        // be recognised here. Empty text that is not null stays an empty string.
        if (v.metaType().id() == QMetaType::QString && v.toString().isNull())
            return QString();
        return v.toString();
    }
}

// Elements that are not null are always put in double quotes, so commas, braces and the word NULL
// inside them are plain text. Only the unquoted NULL stands for a null element.
QString arrayElement(const QVariant& item, QString* cast)
{
    const QVariant v = unwrap(item);
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    const QString text = plainText(v, cast);
    if (text.isNull())
        return QStringLiteral("NULL");
    QString escaped = text;
    // Backslashes go first; in the other order the ones added before double quotes would be
    // doubled again.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

QString variantToSql(const QVariant& source, const QString& nullText, bool typedLiterals,
                     const QString& listOpen, const QString& listClose, bool nationalStrings)
{
    const QVariant v = unwrap(source);
    if (!v.isValid() || v.isNull())
        return nullText;
    // The :: cast is PostgreSQL syntax, so it is left out for national strings even when
    // typedLiterals is set.
    auto typed = [typedLiterals, nationalStrings](const QString& literal, const QString& cast) {
        return typedLiterals && !nationalStrings ? literal + QStringLiteral("::") + cast : literal;
    };
    const int id = v.metaType().id();
    switch (id) {
    case QMetaType::Bool:
        // Transact-SQL has no TRUE or FALSE literal; 1 and 0 fit its bit type.
        if (nationalStrings)
            return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isfinite(d))
            return QString::number(d, 'g', 17);
        // SQL Server's float has no NaN or infinity, so such a value becomes nullText. PostgreSQL
        // reads the quoted words below.
        if (nationalStrings)
            return nullText;
        const QString word = std::isnan(d) ? QStringLiteral("NaN")
                             : d > 0       ? QStringLiteral("Infinity")
                                           : QStringLiteral("-Infinity");
        return typed(QLatin1Char('\'') + word + QLatin1Char('\''), QStringLiteral("float8"));
    }
    case QMetaType::QString: {
        const QString text = v.toString();
        return text.isNull() ? nullText : quoteText(text, nationalStrings);
    }
    case QMetaType::QByteArray: {
        const QByteArray hex = v.toByteArray().toHex();
        if (nationalStrings)
            return QStringLiteral("0x") + QString::fromLatin1(hex);
        return typed(QStringLiteral("E'\\\\x") + QString::fromLatin1(hex) + QLatin1Char('\''),
                     QStringLiteral("bytea"));
    }
    case QMetaType::QUuid:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime: {
        QString cast;
        const QString text = plainText(v, &cast);
        if (text.isNull())
            return nullText;
        return typed(quoteText(text, nationalStrings), cast);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonDocument: {
        // A document is used as it is, an object or map is wrapped into one. When the value yields
        // no JSON object, or an empty one, the map conversion is used, so an empty map gives {}.
        // JSON arrays don't come here but are written as lists further down.
        const QJsonDocument document =
            id == QMetaType::QJsonDocument
                ? v.toJsonDocument()
                : QJsonDocument(v.toJsonObject().isEmpty() ? QJsonObject::fromVariantMap(v.toMap())
                                                           : v.toJsonObject());
        return typed(quoteText(QString::fromUtf8(document.toJson(QJsonDocument::Compact)), nationalStrings),
                     QStringLiteral("jsonb"));
    }
    default:
        break;
    }
    // Only integers are left at this point, since double and float returned above. They are
    // written bare, without a cast.
    if (isNumber(v))
        return v.toString();

    bool isList = false;
    const QVariantList items = asList(v, &isList);
    if (isList) {
        if (!listOpen.startsWith(QLatin1Char('\''))) {
            if (items.isEmpty())
                return listOpen + nullText + listClose;
            QStringList parts;
            // Each element goes through the whole function, with its own quoting and cast; a list
            // inside the list is enclosed in listOpen and listClose again.
            for (const QVariant& item : items)
                parts.append(
                    variantToSql(item, nullText, typedLiterals, listOpen, listClose, nationalStrings));
            return listOpen + parts.join(QStringLiteral(", ")) + listClose;
        }
        // A PostgreSQL array literal: one quoted text, so its elements are escaped for the array syntax first
        // and for the enclosing SQL string second.
        QStringList elements;
        QString elementCast;
        // An array can carry one element type only. Elements without a cast, such as invalid ones,
        // don't count; once two casts differ, as with a UUID next to text, the literal is returned
        // without any cast.
        bool oneCast = true;
        for (const QVariant& item : items) {
            QString cast;
            elements.append(arrayElement(item, &cast));
            if (cast.isEmpty())
                continue;
            if (elementCast.isEmpty())
                elementCast = cast;
            else if (elementCast != cast)
                oneCast = false;
        }
        const QString close =
            listClose.endsWith(QLatin1Char('\'')) ? listClose.left(listClose.size() - 1) : listClose;
        // The enclosing quotes are taken off here and put back after escaping, or they would be
        // doubled too. With "'{" and "}'", the one element a"b is first escaped to "a\"b", the
        // body is {"a\"b"}, and the result is E'{"a\\"b"}'.
        QString body = listOpen.mid(1) + elements.join(QLatin1Char(',')) + close;
        body.replace(QLatin1Char('\''), QStringLiteral("''"));
        QString literal;
        if (body.contains(QLatin1Char('\\'))) {
            body.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
            literal = QStringLiteral("E'") + body + QLatin1Char('\'');
        } else {
            literal = QLatin1Char('\'') + body + QLatin1Char('\'');
        }
        // An array without element casts, an empty one included, is typed as text[].
        if (listClose.endsWith(QLatin1Char('\'')) && oneCast)
            return typed(literal, (elementCast.isEmpty() ? QStringLiteral("text") : elementCast) +
                                      QStringLiteral("[]"));
        return literal;
    }
    // Other types that Qt can turn into text are written as quoted text without a cast; only what
    // has no text form either is logged and becomes nullText.
    if (v.canConvert<QString>())
        return quoteText(v.toString(), nationalStrings);
    qWarning() << "variantToSql: a value of type" << v.typeName() << "has no SQL form; written as"
               << nullText;
    return nullText;
}

} // namespace ks::variantops
