// Value conversions: field types of server JSON values (the date-time and flag conversions the statistics
// and group objects rely on among them), SQL literals of every kind of value, program information and finger
// names. Literals are checked by their text here; tst_rydbconnect checks what PostgreSQL makes of them.

#include "programinfo.h"
#include "variantops.h"
#include "varofinger.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QTest>
#include <QTimeZone>
#include <QUuid>

using ks::variantops::castVariant;
using ks::variantops::variantToSql;

namespace {
// The arguments the key-management code passes.
QString sql(const QVariant& value)
{
    // The third argument asks for typed literals with a cast such as ::uuid, the next two enclose
    // a list, and the last one, false, chooses PostgreSQL's syntax over SQL Server's.
    return variantToSql(value, QStringLiteral("NULL"), true, QStringLiteral("'{"), QStringLiteral("}'"),
                        false);
}
} // namespace

// Two table-driven tests carry most of the cases: one sends values through castVariant, the other
// compares the text that sql() makes. The remaining slots cover argument combinations the tables
// leave fixed, such as strict conversion, time zones and SQL Server syntax, and then the program
// information and the enumerations. No state is kept between slots.
class TestVariantOps : public QObject
{
    Q_OBJECT

private slots:
    void castVariantTable_data()
    {
        // The type column holds the number of a ks::FieldType, which the test casts back. An
        // invalid QVariant in the expected column means that the conversion has to fail.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("expected");

        // 10:15:00.123 at +03:00 is 07:15:00.123 UTC, so the row ending in Z names the same
        // instant as the others.
        const QDateTime moscow(QDate(2024, 3, 1), QTime(10, 15, 0, 123), Qt::OffsetFromUTC, 3 * 3600);
        QTest::newRow("date-time ISO with offset")
            << QVariant("2024-03-01T10:15:00.123+03:00") << 11 << QVariant(moscow);
        QTest::newRow("date-time database text")
            << QVariant("2024-03-01 10:15:00.123+03") << 11 << QVariant(moscow);
        QTest::newRow("date-time Z") << QVariant("2024-03-01T07:15:00.123Z") << 11 << QVariant(moscow);
        QTest::newRow("date-time JSON value")
            << QVariant::fromValue(QJsonValue("2024-03-01T10:15:00.123+03:00")) << 11 << QVariant(moscow);
        QTest::newRow("date-time garbage") << QVariant("yesterday") << 11 << QVariant();
        QTest::newRow("date-time null") << QVariant::fromValue(QJsonValue()) << 11 << QVariant();
        QTest::newRow("date-time empty") << QVariant("") << 11 << QVariant();
        QTest::newRow("flag true") << QVariant(true) << 6 << QVariant(true);
        QTest::newRow("flag t") << QVariant("t") << 6 << QVariant(true);
        QTest::newRow("flag f") << QVariant("f") << 6 << QVariant(false);
        QTest::newRow("flag 1") << QVariant(1) << 6 << QVariant(true);
        QTest::newRow("flag 0 double") << QVariant(0.0) << 6 << QVariant(false);
        QTest::newRow("flag text true") << QVariant("TRUE") << 6 << QVariant(true);
        QTest::newRow("flag garbage") << QVariant("perhaps") << 6 << QVariant();
        QTest::newRow("int from double") << QVariant(42.0) << 2 << QVariant(42);
        QTest::newRow("int from text") << QVariant(" 42 ") << 2 << QVariant(42);
        // A number with a fraction is refused, not rounded: 42.0 becomes 42, but 4.5 gives an
        // invalid value.
        QTest::newRow("int fraction") << QVariant(4.5) << 2 << QVariant();
        // 1 << 40 is 1099511627776, above the 32-bit limit of 2147483647. It must fail here and
        // not be cut to its low bits; the next row passes the same value through the wider type.
        QTest::newRow("int overflow") << QVariant(qlonglong(1) << 40) << 2 << QVariant();
        QTest::newRow("bigint") << QVariant(qlonglong(1) << 40) << 3 << QVariant(qlonglong(1) << 40);
        QTest::newRow("double text") << QVariant("2.5") << 4 << QVariant(2.5);
        const QUuid id = QUuid::fromString(QStringLiteral("6f1c2a7e-3b9d-4c55-8e21-0a9b8c7d6e5f"));
        QTest::newRow("uuid") << QVariant(id.toString(QUuid::WithoutBraces)) << 9 << QVariant(id);
        QTest::newRow("uuid braces") << QVariant(id.toString()) << 9 << QVariant(id);
        QTest::newRow("uuid garbage") << QVariant("zzz") << 9 << QVariant();
        QTest::newRow("date") << QVariant("2024-02-29") << 7 << QVariant(QDate(2024, 2, 29));
        QTest::newRow("date from date-time")
            << QVariant("2024-02-29T23:00:00+03:00") << 7 << QVariant(QDate(2024, 2, 29));
        QTest::newRow("time") << QVariant("10:15:30") << 8 << QVariant(QTime(10, 15, 30));
        // AAEC is base64 for the bytes 0, 1, 2. The explicit length is needed because the first
        // byte is zero and would end a C string at once.
        QTest::newRow("bytes") << QVariant("AAEC") << 10 << QVariant(QByteArray("\x00\x01\x02", 3));
        QTest::newRow("bytes bad base64") << QVariant("@@") << 10 << QVariant();
        QTest::newRow("string from number") << QVariant(7) << 1 << QVariant("7");
        QTest::newRow("uuid list") << QVariant(QJsonArray{id.toString()}) << 14
                                   << QVariant::fromValue(QList<QUuid>{id});
        // One unreadable element fails the whole list; the good id before it is not returned
        // alone.
        QTest::newRow("uuid list with garbage")
            << QVariant(QJsonArray{id.toString(), "x"}) << 14 << QVariant();
    }

    void castVariantTable()
    {
        QFETCH(QVariant, value);
        QFETCH(int, type);
        QFETCH(QVariant, expected);
        const QVariant result = castVariant(value, ks::FieldType(type), false, QString(), QString());
        // Validity comes first, because the rows that expect a failure have nothing more to
        // compare and leave below.
        QCOMPARE(result.isValid(), expected.isValid());
        if (!expected.isValid())
            return;
        // QVariant's own comparison converts between number types, so an int 42 would equal a
        // 64-bit 42. Checking the type separately catches a result of the wrong width.
        QCOMPARE(result.metaType(), expected.metaType());
        // Date-times are compared as instants in milliseconds, so the offset the result is
        // expressed in does not matter.
        if (type == 11)
            QCOMPARE(result.toDateTime().toMSecsSinceEpoch(), expected.toDateTime().toMSecsSinceEpoch());
        else
            QCOMPARE(result, expected);
    }

    void castVariantStrictAndZones()
    {
        // Strict: only canonical forms.
        QVERIFY(!castVariant(QVariant("t"), ks::FlagField, true, {}, {}).isValid());
        // The same kind of text passes in the table above, where strict is false; strict mode
        // takes no number from a string.
        QVERIFY(!castVariant(QVariant("42"), ks::IntegerField, true, {}, {}).isValid());
        QCOMPARE(castVariant(QVariant(true), ks::FlagField, true, {}, {}), QVariant(true));
        // A date-time without an offset is read in the zone given.
        const QVariant utc =
            castVariant(QVariant("2024-03-01T10:00:00"), ks::DateTimeField, false, {}, "UTC");
        QCOMPARE(utc.toDateTime().toUTC().time(), QTime(10, 0));
        const QVariant tokyo =
            castVariant(QVariant("2024-03-01T10:00:00"), ks::DateTimeField, false, {}, "Asia/Tokyo");
        // Tokyo is nine hours ahead of UTC, so 10:00 there is 01:00 UTC. The UTC case above would
        // not notice a zone that is ignored in favour of UTC; this one does.
        QCOMPARE(tokyo.toDateTime().toUTC().time(), QTime(1, 0));
        // A format tried first.
        QCOMPARE(castVariant(QVariant("01.03.2024 10:15"), ks::DateTimeField, false, "dd.MM.yyyy HH:mm", {})
                     .toDateTime(),
                 QDateTime(QDate(2024, 3, 1), QTime(10, 15)));
        // What the callers do with a failed conversion: false, 0, an invalid date-time.
        const QVariant failed = castVariant(QVariant("nonsense"), ks::FlagField, false, {}, {});
        // An invalid QVariant reads as false, so a caller that must tell a failed conversion from
        // a real false has to ask isValid().
        QCOMPARE(failed.toBool(), false);
        QVERIFY(!castVariant(QVariant("nonsense"), ks::DateTimeField, false, {}, {}).toDateTime().isValid());
    }

    void sqlLiterals_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("literal");

        const QUuid id = QUuid::fromString(QStringLiteral("6f1c2a7e-3b9d-4c55-8e21-0a9b8c7d6e5f"));
        QTest::newRow("invalid") << QVariant() << "NULL";
        // A null id must not turn into a literal of zeros, which would compare as an ordinary
        // value.
        QTest::newRow("null uuid") << QVariant(QUuid()) << "NULL";
        // A null string and an empty one are kept apart: the first is NULL, the second a literal
        // with no characters.
        QTest::newRow("null string") << QVariant(QString()) << "NULL";
        QTest::newRow("empty string") << QVariant(QStringLiteral("")) << "''";
        QTest::newRow("invalid date") << QVariant(QDate()) << "NULL";
        QTest::newRow("json null") << QVariant::fromValue(QJsonValue()) << "NULL";
        QTest::newRow("uuid") << QVariant(id) << "'6f1c2a7e-3b9d-4c55-8e21-0a9b8c7d6e5f'::uuid";
        QTest::newRow("int") << QVariant(-42) << "-42";
        // This is 2^53 + 1, the first whole number a double cannot hold. A conversion that passed
        // through double would print 9007199254740992.
        QTest::newRow("bigint") << QVariant(qlonglong(9007199254740993)) << "9007199254740993";
        // Seventeen significant digits are enough for any double to read back as the same value.
        QTest::newRow("double") << QVariant(0.1) << "0.10000000000000001";
        // SQL has no bare number for NaN, so it travels as quoted text with a cast.
        QTest::newRow("nan") << QVariant(qQNaN()) << "'NaN'::float8";
        QTest::newRow("bool") << QVariant(true) << "TRUE";
        QTest::newRow("quote") << QVariant("O'Brien") << "'O''Brien'";
        // Doubling the quote keeps the rest of the text, the semicolons and the comment dashes
        // included, inside the literal.
        QTest::newRow("injection") << QVariant("x'); DROP TABLE skud.keys; --")
                                   << "'x''); DROP TABLE skud.keys; --'";
        // The value is a\'b. Both the backslash and the quote are doubled, and the E prefix fixes
        // how backslashes are read whatever the server's string setting.
        QTest::newRow("backslash") << QVariant("a\\'b") << "E'a\\\\''b'";
        QTest::newRow("date") << QVariant(QDate(2024, 2, 29)) << "'2024-02-29'::date";
        QTest::newRow("time") << QVariant(QTime(7, 5, 3, 9)) << "'07:05:03.009'::time";
        QTest::newRow("date-time") << QVariant(QDateTime(QDate(2024, 3, 1), QTime(10, 15), Qt::OffsetFromUTC,
                                                         3 * 3600))
                                   << "'2024-03-01T10:15:00.000+03:00'::timestamptz";
        // The E string turns the doubled backslash into one, so the bytea input sees \x00ff27. The
        // quote is byte 27 in hex and needs no escaping of its own.
        QTest::newRow("bytes") << QVariant(QByteArray("\x00\xff'", 3)) << "E'\\\\x00ff27'::bytea";
        // NULL stands without quotes inside the array; in quotes it would be read as text and fail
        // as a uuid.
        QTest::newRow("uuid array") << QVariant::fromValue(QList<QUuid>{id, QUuid()})
                                    << "'{\"6f1c2a7e-3b9d-4c55-8e21-0a9b8c7d6e5f\",NULL}'::uuid[]";
        // Two layers of escaping apply in order. For the array, c"d becomes "c\"d"; for the SQL
        // string that backslash is then doubled. The quote in e'f matters only to the second
        // layer.
        QTest::newRow("text array") << QVariant(QStringList{"a,b", "c\"d", "e'f", "{}"})
                                    << "E'{\"a,b\",\"c\\\\\"d\",\"e''f\",\"{}\"}'::text[]";
        // With no elements to look at, the cast to text[] has to come from the list's own type.
        QTest::newRow("empty array") << QVariant(QStringList()) << "'{}'::text[]";
        QTest::newRow("int array") << QVariant(QVariantList{1, 2, 3}) << "'{\"1\",\"2\",\"3\"}'::bigint[]";
        QTest::newRow("json") << QVariant(QJsonObject{{"a", "it's"}}) << "'{\"a\":\"it''s\"}'::jsonb";
    }

    void sqlLiterals()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, literal);
        QCOMPARE(sql(value), literal);
    }

    // Calls variantToSql directly, since sql() fixes the arguments varied here: the null text,
    // typed literals or not, the list brackets and the SQL dialect.
    void sqlOtherForms()
    {
        // IN lists: each element a literal of its own; an empty list still makes valid SQL.
        QCOMPARE(variantToSql(QVariantList{1, "a'b"}, "NULL", false, "(", ")", false),
                 QStringLiteral("(1, 'a''b')"));
        // PostgreSQL rejects IN () as a syntax error, while IN (NULL) is valid and matches no row.
        // NOT IN (NULL) matches no row either, which a caller negating the list must allow for.
        QCOMPARE(variantToSql(QVariantList{}, "NULL", false, "(", ")", false), QStringLiteral("(NULL)"));
        // Without typed literals no casts.
        QCOMPARE(variantToSql(QUuid::fromString(QStringLiteral("6f1c2a7e-3b9d-4c55-8e21-0a9b8c7d6e5f")),
                              "NULL", false, "'{", "}'", false),
                 QStringLiteral("'6f1c2a7e-3b9d-4c55-8e21-0a9b8c7d6e5f'"));
        // SQL Server: national strings, bits, binary constants; no E'' form, a backslash before a line break
        // kept.
        QCOMPARE(variantToSql(QStringLiteral("Пётр's"), "NULL", true, "(", ")", true),
                 QStringLiteral("N'Пётр''s'"));
        // SQL Server drops a backslash together with the line break right after it inside a
        // string. Ending the literal after the backslash and joining the line break as NCHAR(10)
        // keeps both.
        QCOMPARE(variantToSql(QStringLiteral("a\\\nb"), "NULL", true, "(", ")", true),
                 QStringLiteral("N'a\\' + NCHAR(10) + N'b'"));
        // SQL Server has no TRUE keyword for a value, so a flag is written as the number 1.
        QCOMPARE(variantToSql(true, "NULL", true, "(", ")", true), QStringLiteral("1"));
        QCOMPARE(variantToSql(QByteArray("\x01\x02"), "NULL", true, "(", ")", true),
                 QStringLiteral("0x0102"));
        // Another null text.
        QCOMPARE(variantToSql(QVariant(), "DEFAULT", true, "(", ")", false), QStringLiteral("DEFAULT"));
        // NUL cannot travel in SQL text: dropped and said.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("NUL characters")));
        // The length 3 carries the NUL into the string; without it the text would stop at "a". The
        // expected warning is required too: the test fails if it does not come.
        QCOMPARE(sql(QString::fromUtf16(u"a\u0000b", 3)), QStringLiteral("'ab'"));
    }

    void programInfo()
    {
        // The version the build gives the project.
        QCOMPARE(QByteArray(ProgramInfo::version()), QByteArray(VARO_TEST_PROJECT_VERSION));
        // A compiler pads a one-digit day with a second space, as in "Mar  1 2024". simplified()
        // makes that one space, so that the format with a single d matches.
        QVERIFY(QDate::fromString(QString::fromLatin1(ProgramInfo::compileDate()).simplified(), "MMM d yyyy")
                    .isValid());
        QVERIFY(QTime::fromString(QString::fromLatin1(ProgramInfo::compileTime()), "HH:mm:ss").isValid());
    }

    void fingerNames()
    {
        QCOMPARE(VaroFinger::fingerNumToString(Varo::LeftThumb), QStringLiteral("Большой палец левой руки"));
        QCOMPARE(VaroFinger::fingerNumToString(Varo::RightThumb),
                 QStringLiteral("Большой палец правой руки"));
        QCOMPARE(VaroFinger::fingerNumToString(Varo::NoFinger), QStringLiteral("Палец не выбран"));
        // A number outside the enumeration gets the same text as NoFinger instead of an empty
        // name.
        QCOMPARE(VaroFinger::fingerNumToString(Varo::NumFingerType(42)), QStringLiteral("Палец не выбран"));
        // Every finger has its own name.
        QSet<QString> names;
        // The set drops duplicates, so two fingers sharing a name, or several falling back to the
        // text for no finger, would leave fewer than ten entries.
        for (int f = Varo::RightThumb; f <= Varo::LeftLittleFinger; ++f)
            names.insert(VaroFinger::fingerNumToString(Varo::NumFingerType(f)));
        QCOMPARE(names.size(), 10);
    }

    // Pins the numbers behind the names, so an enumerator inserted or moved in a way that shifts
    // its neighbours fails here.
    void enumerationValues()
    {
        QCOMPARE(int(Varo::PinCodeIdentity), 0);
        QCOMPARE(int(Varo::CardIdentity), 1);
        QCOMPARE(int(Varo::FingerIdentity), 2);
        QCOMPARE(int(Varo::FaceIdentity), 3);
        QCOMPARE(int(Varo::NoneIdentity), 4);
        QCOMPARE(int(Varo::RightThumb), 0);
        QCOMPARE(int(Varo::LeftThumb), 5);
        QCOMPARE(int(Varo::NoFinger), -1);
        QCOMPARE(int(Varo::DebugCard), 4);
        // QML names the values through the meta-object.
        const QMetaEnum states = QMetaEnum::fromType<Varo::GuestMemoStateType>();
        // keyToValue gives -1 for a name it does not know, so a renamed state shows up as a wrong
        // value.
        QCOMPARE(states.keyToValue("PassageIssued"), int(Varo::PassageIssued));
        Varo::registerMetaTypes();
        // fromName finds a type only once it is registered, which is why registerMetaTypes() runs
        // first.
        QVERIFY(QMetaType::fromName("Varo::VaroCardType").isValid());
        QVERIFY(QMetaType::fromName("Varo::NumFingerType").isValid());
    }
};

QTEST_GUILESS_MAIN(TestVariantOps)
#include "tst_variantops.moc"
