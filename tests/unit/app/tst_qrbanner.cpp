// QR codes typed in the Russian keyboard layout recoded to what the Latin layout gives, and the banner text
// counting down to its date, with "today" pinned.

#include "securityqmlapp.h"
#include "varoclock.h"

#include <QSignalSpy>
#include <QTest>

// Checks two unrelated helpers of the application object, each through a table of rows. Scanned
// text goes through the recoding table character by character, and the expected strings show which
// key produced each one. The banner tests pin VaroClock to a date before they create the
// application, then compare the remaining time or count the banner signals. The pinned clock is
// shared by the whole process, so it is reset after each row.
class TestQrBanner : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { VaroClock::setNow(QDateTime()); }

    void recodeTable()
    {
        // The characters picked below sit on different keys in the two layouts, or are themselves
        // Latin punctuation, so a table built from letters alone would fail here.
        const QHash<QChar, QChar> table = VaroQmlApp::makeQrRecodeHash();
        // 47 keys, each with an unshifted and a shifted character, none of them twice.
        QCOMPARE(table.size(), 94);
        QCOMPARE(table.value(QChar(u'ё')), QChar(u'`'));
        QCOMPARE(table.value(QChar(u'Ё')), QChar(u'~'));
        QCOMPARE(table.value(QChar(u'№')), QChar(u'#'));
        QCOMPARE(table.value(QChar(u'\\')), QChar(u'\\'));
        QCOMPARE(table.value(QChar(u'/')), QChar(u'|'));
        QCOMPARE(table.value(QChar(u'.')), QChar(u'/'));
        QCOMPARE(table.value(QChar(u',')), QChar(u'?'));
    }

    void parseLatinQrCode_data()
    {
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("expected");

        QTest::newRow("small JSON") << QStringLiteral("ХЭшвЭЖ1Ъ") << QStringLiteral("{\"id\":1}");
        QTest::newRow("memo code") << QStringLiteral("ХЭьуьщ_швЭЖЭ5ф1иЭЪ")
                                   << QStringLiteral("{\"memo_id\":\"5a1b\"}");
        QTest::newRow("digits") << QStringLiteral("0123456789") << QStringLiteral("0123456789");
        QTest::newRow("empty") << QString() << QString();
        // Characters without an entry in the table pass through unchanged instead of being
        // dropped.
        QTest::newRow("outside the table") << QStringLiteral("é ü\tß") << QStringLiteral("é ü\tß");
        // The recoding cannot tell which layout was active: a full stop is always read as the
        // Russian key that gives a slash in Latin, so text already in Latin changes too.
        QTest::newRow("Latin punctuation is recoded too")
            << QStringLiteral(".,;:\"?/") << QStringLiteral("/?$^@&|");
        QTest::newRow("all keys, unshifted")
            << QStringLiteral("ё1234567890-=йцукенгшщзхъфывапролджэ\\ячсмитьбю.")
            << QStringLiteral("`1234567890-=qwertyuiop[]asdfghjkl;'\\zxcvbnm,./");
        QTest::newRow("all keys, shifted")
            << QStringLiteral("Ё!\"№;%:?*()_+ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭ/ЯЧСМИТЬБЮ,")
            << QStringLiteral("~!@#$%^&*()_+QWERTYUIOP{}ASDFGHJKL:\"|ZXCVBNM<>?");
    }

    void parseLatinQrCode()
    {
        QFETCH(QString, scanned);
        QFETCH(QString, expected);
        VezudedeQmlApp app;
        const QString recoded = app.parseLatinQrCode(scanned);
        QCOMPARE(recoded, expected);
        // Recoding is one character for one, whether or not the table has an entry.
        QCOMPARE(recoded.size(), scanned.size());
    }

    void easterEgg_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("expected");

        QTest::newRow("day before") << QDate(2026, 5, 15) << QStringLiteral("осталось: 1 д.");
        // On the target date, 16 May 2026, the years, months and days are all zero, and only the
        // label is left.
        QTest::newRow("the day") << QDate(2026, 5, 16) << QStringLiteral("осталось:");
        QTest::newRow("day after") << QDate(2026, 5, 17) << QStringLiteral("Добби свободен!!!");
        QTest::newRow("seventh day after") << QDate(2026, 5, 23) << QStringLiteral("Добби свободен!!!");
        QTest::newRow("eighth day after") << QDate(2026, 5, 24) << QString();
        QTest::newRow("months only") << QDate(2026, 3, 16) << QStringLiteral("осталось: 2 мес.");
        // May minus March is 2 months and 16 minus 20 is -4 days, so one month is turned into 31
        // days: 1 month and 27 days.
        QTest::newRow("day count borrows a month")
            << QDate(2026, 3, 20) << QStringLiteral("осталось: 1 мес. 27 д.");
        QTest::newRow("borrowing from January")
            << QDate(2026, 1, 31) << QStringLiteral("осталось: 3 мес. 16 д.");
        QTest::newRow("one year") << QDate(2025, 5, 16) << QStringLiteral("осталось: 1 год");
        QTest::newRow("two years and more")
            << QDate(2024, 1, 10) << QStringLiteral("осталось: 2 года 4 мес. 6 д.");
        // The full difference is 6 years, 4 months and 15 days; the year part is left out and the
        // rest stays.
        QTest::newRow("years beyond two are not named")
            << QDate(2020, 1, 1) << QStringLiteral("осталось: 4 мес. 15 д.");
        QTest::newRow("month count borrows a year")
            << QDate(2025, 12, 1) << QStringLiteral("осталось: 5 мес. 15 д.");
    }

    void easterEgg()
    {
        QFETCH(QDate, today);
        QFETCH(QString, expected);
        VaroClock::setNow(QDateTime(today, QTime(12, 0)));
        VezudedeQmlApp app;
        QCOMPARE(app.makeEasterEggText(), expected);
    }

    void bannerAtSignIn_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("banners");
        QTest::newRow("in the countdown") << QDate(2026, 5, 15) << 1;
        QTest::newRow("after the farewell week") << QDate(2026, 5, 24) << 0;
    }

    void bannerAtSignIn()
    {
        QFETCH(QDate, today);
        QFETCH(int, banners);
        VaroClock::setNow(QDateTime(today, QTime(8, 30)));
        VezudedeQmlApp app;
        QSignalSpy spy(&app, &VaroQmlApp::showEasterEgg);
        app.setIsAuthorized(true);
        // Setting the same value again must not raise a second banner, so the count stays at 1
        // within the countdown.
        app.setIsAuthorized(true);
        QCOMPARE(spy.count(), banners);
    }
};

QTEST_MAIN(TestQrBanner)
#include "tst_qrbanner.moc"
