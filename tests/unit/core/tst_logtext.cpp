// Card numbers in texts the log takes from outside: which digit runs are cards and which stay (ids, dates,
// times, figures inside words).

#include "logtext.h"

#include <QTest>

// Feeds texts and single card numbers to LogText and compares what comes back with the exact text
// to be logged. Qt Test runs each slot once per row of the slot with the same name plus _data, so
// a new case needs only a new row. The rows share no state.
class TestLogText : public QObject
{
    Q_OBJECT

private slots:
    void maskedCards_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("a card in a sentence")
            << "Карта 0004512345 не найдена" << QStringLiteral("Карта …2345 не найдена");
        QTest::newRow("a card alone") << "7000001" << QStringLiteral("…0001");
        QTest::newRow("two cards, quoted and in brackets")
            << "cards \"123456\" and (98765432)" << QStringLiteral("cards \"…3456\" and (…5432)");
        QTest::newRow("a card ending a sentence") << "card: 4512345." << QStringLiteral("card: …2345.");
        QTest::newRow("a decimal stays")
            << "sum 1234567.89, 7654321,5" << QStringLiteral("sum 1234567.89, 7654321,5");
        QTest::newRow("five digits stay") << "port 55432" << QStringLiteral("port 55432");
        // The last group, 030526010000, is twelve digits, longer than the card in the first row,
        // so length alone must not decide.
        QTest::newRow("a uuid stays") << "client 3f2504e0-4f89-11d3-9a0c-030526010000"
                                      << QStringLiteral("client 3f2504e0-4f89-11d3-9a0c-030526010000");
        // The fraction 123456 is the same six digits that the quoted card above loses.
        QTest::newRow("a date and a time stay")
            << "2026-05-12 12:00:00.123456" << QStringLiteral("2026-05-12 12:00:00.123456");
        QTest::newRow("digits inside a word stay")
            << "doc AB1234567 / 1234567x" << QStringLiteral("doc AB1234567 / 1234567x");
        QTest::newRow("nothing to mask") << "Нет связи" << QStringLiteral("Нет связи");
    }

    void maskedCards()
    {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        QCOMPARE(LogText::maskedCards(text), logged);
    }

    void card_data()
    {
        QTest::addColumn<qlonglong>("uid");
        QTest::addColumn<QString>("logged");
        QTest::newRow("long") << 4512345LL << QStringLiteral("…2345");
        // The last four digits would be the whole number here, so nothing but the ellipsis is
        // shown.
        QTest::newRow("four digits") << 1234LL << QStringLiteral("…");
        // Unlike a five-digit run in a text, a number passed as a card is shortened: 12345 gives
        // …2345.
        QTest::newRow("five digits") << 12345LL << QStringLiteral("…2345");
    }

    void card()
    {
        QFETCH(qlonglong, uid);
        QFETCH(QString, logged);
        QCOMPARE(LogText::card(uid), logged);
    }
};

QTEST_GUILESS_MAIN(TestLogText)
#include "tst_logtext.moc"
