// Local settings: the INI file in the configuration folder, defaults for missing keys, conversion to the
// default's type, and the log lines for a file or a value that cannot be used.

#include "checkedcall.h"
#include "dataconnection.h"
#include "info.h"
#include "settingshandler.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUuid>

// The tests share the one SettingsHandler instance and steer it through files in a temporary
// folder. reload() only makes it forget what it has read; the file is parsed at the next read of a
// value. That is why expected warnings are announced after writeConfig() and before the first
// value() call.
class TestSettingsHandler : public QObject
{
    Q_OBJECT

private:
    // Holds the config folder with the files under test and is deleted together with the test
    // object.
    QTemporaryDir dir_;

    // Replaces a file in the config folder and makes the handler read it anew. A failed QVERIFY
    // returns from this helper only, not from the test, so the callers wrap it in VARO_CHECKED.
    void writeConfig(const QByteArray& text, const QString& fileName = QStringLiteral("settings.ini"))
    {
        QFile file(dir_.filePath(QStringLiteral("config/") + fileName));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        // Closing writes out the buffered text, so it must come before the handler can read the
        // file.
        file.close();
        SettingsHandler::getInstance()->reload();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("config")));
        // Info is given the config folder itself, the handler the folder above it. The check below
        // fixes the path that must result.
        ks::config::Info::pathInitialize(dir_.filePath(QStringLiteral("config")));
        SettingsHandler::initialize(dir_.path());
        QCOMPARE(SettingsHandler::getInstance()->filePath(),
                 dir_.filePath(QStringLiteral("config/settings.ini")));
    }

    // The type of the default decides how the text is converted. Where that fails the default is
    // returned and a warning is logged, which the last column states.
    void conversions_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QVariant>("defaultValue");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<bool>("warns");

        const QUuid uuid(QStringLiteral("6f1c2a7e-3b9d-4c55-8e21-0a9b8c7d6e5f"));
        QTest::newRow("int") << QByteArray("8091") << QVariant(1) << QVariant(8091) << false;
        QTest::newRow("int with spaces") << QByteArray("  42  ") << QVariant(1) << QVariant(42) << false;
        QTest::newRow("int not a number") << QByteArray("80x1") << QVariant(8091) << QVariant(8091) << true;
        // A key with nothing after the equals sign counts as not set, so there is no warning,
        // unlike for text that cannot be converted.
        QTest::newRow("int empty means unset") << QByteArray("") << QVariant(30) << QVariant(30) << false;
        // Leading zeros are dropped and do not make the number octal: 0004512345 is read as
        // 4512345.
        QTest::newRow("long long card")
            << QByteArray("0004512345") << QVariant(qlonglong(0)) << QVariant(qlonglong(4512345)) << false;
        QTest::newRow("bool true") << QByteArray("true") << QVariant(false) << QVariant(true) << false;
        // The words for true and false are recognised whatever their case.
        QTest::newRow("bool yes") << QByteArray("Yes") << QVariant(false) << QVariant(true) << false;
        QTest::newRow("bool 0") << QByteArray("0") << QVariant(true) << QVariant(false) << false;
        QTest::newRow("bool off") << QByteArray("off") << QVariant(true) << QVariant(false) << false;
        QTest::newRow("bool typo") << QByteArray("ture") << QVariant(false) << QVariant(false) << true;
        QTest::newRow("double") << QByteArray("2.5") << QVariant(1.0) << QVariant(2.5) << false;
        QTest::newRow("uuid without braces")
            << uuid.toString(QUuid::WithoutBraces).toLatin1() << QVariant(QUuid()) << QVariant(uuid) << false;
        QTest::newRow("uuid with braces")
            << uuid.toString().toLatin1() << QVariant(QUuid()) << QVariant(uuid) << false;
        QTest::newRow("uuid garbage")
            << QByteArray("not-a-uuid") << QVariant(QUuid()) << QVariant(QUuid()) << true;
        QTest::newRow("url") << QByteArray("ws://127.0.0.1:9000/")
                             << QVariant(QUrl(QStringLiteral("ws://x/")))
                             << QVariant(QUrl(QStringLiteral("ws://127.0.0.1:9000/"))) << false;
        // 29 February exists in 2024, a leap year, but not in 2023. The next row must therefore
        // give the default and not a shifted date such as 1 March.
        QTest::newRow("date") << QByteArray("2024-02-29") << QVariant(QDate()) << QVariant(QDate(2024, 2, 29))
                              << false;
        QTest::newRow("bad date") << QByteArray("2023-02-29") << QVariant(QDate(2000, 1, 1))
                                  << QVariant(QDate(2000, 1, 1)) << true;
        // Spaces around the commas do not belong to the items.
        QTest::newRow("list") << QByteArray("a, b ,c") << QVariant(QStringList())
                              << QVariant(QStringList{"a", "b", "c"}) << false;
        // Text keeps what the file says, quotes removed, inner spaces and '#' kept.
        QTest::newRow("string quoted")
            << QByteArray("\"  two words # not a comment \"") << QVariant(QString())
            << QVariant(QStringLiteral("  two words # not a comment ")) << false;
        QTest::newRow("string cyrillic") << QByteArray("Пост №1") << QVariant(QStringLiteral("x"))
                                         << QVariant(QStringLiteral("Пост №1")) << false;
        // Without a typed default the caller gets the text and converts it itself.
        QTest::newRow("invalid default gives text")
            << QByteArray("0004512345") << QVariant() << QVariant(QStringLiteral("0004512345")) << false;
    }

    void conversions()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QVariant, defaultValue);
        QFETCH(QVariant, expected);
        QFETCH(bool, warns);
        // The file holds a single key, so a warning about it can only come from the row being
        // tested.
        VARO_CHECKED(writeConfig("[section]\nkey=" + stored + "\n"));
        if (warns)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("settings: \\[section\\] key = .*")));
        const QVariant value = SettingsHandler::getInstance()->value(
            QStringLiteral("section"), QStringLiteral("key"), defaultValue, ks::DataConnection());
        // Compared separately because QVariant treats equal numbers of different types as equal:
        // an int 42 would pass for a long long 42.
        QCOMPARE(value.metaType(), expected.metaType());
        QCOMPARE(value, expected);
    }

    void defaultsForMissingSectionsAndKeys()
    {
        // The main section has one key, the service section is empty and debug does not exist.
        // Together with both comment styles and a blank line this covers the ways a key can be
        // missing.
        VARO_CHECKED(writeConfig("; comment\n# another\n[main]\nlocal_is_normal_screen=true\n\n[service]\n"));
        SettingsHandler* settings = SettingsHandler::getInstance();
        // The section exists, the key does not; the next two reads cover an absent section and an
        // empty one.
        QCOMPARE(settings->value("main", "local_max_session_timeout", 30, ks::DataConnection()).toInt(), 30);
        QCOMPARE(settings->value("debug", "local_auto_card", QVariant(), ks::DataConnection()), QVariant());
        QCOMPARE(settings->value("service", "local_service_uuid", QVariant(), ks::DataConnection()),
                 QVariant());
        QCOMPARE(settings->value("main", "local_is_normal_screen", false, ks::DataConnection()).toBool(),
                 true);
        // Sections and keys are case-sensitive, as the program names them.
        QCOMPARE(settings->value("Main", "local_is_normal_screen", false, ks::DataConnection()).toBool(),
                 false);
        QVERIFY(settings->contains("main", "local_is_normal_screen"));
        QVERIFY(!settings->contains("main", "LOCAL_IS_NORMAL_SCREEN"));
    }

    void badLinesAreLoggedAndSkipped()
    {
        VARO_CHECKED(writeConfig(
            "[main\nnot a key value line\n=no key\n[main]\nlocal_port = 9001\nlocal_port=9002\n"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("line 1: bad section header")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("line 2: not a \"key=value\" line")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("line 3: not a \"key=value\" line")));
        // The last of repeated keys counts.
        QCOMPARE(SettingsHandler::getInstance()->value("main", "local_port", 8091).toInt(), 9002);
    }

    void missingOrUnreadableFileGivesDefaults()
    {
        QFile::remove(dir_.filePath(QStringLiteral("config/settings.ini")));
        // Without this the handler could go on answering from the file read by an earlier test.
        SettingsHandler::getInstance()->reload();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("settings file .* does not exist")));
        QCOMPARE(SettingsHandler::getInstance()->value("websocket_server", "local_port", 8091).toInt(), 8091);

        // A folder where the file should be cannot be read as a file.
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("config/settings.ini")));
        SettingsHandler::getInstance()->reload();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("can't read settings file")));
        QCOMPARE(SettingsHandler::getInstance()->value("websocket_server", "local_port", 8091).toInt(), 8091);
        // The folder has to go, or writeConfig() could not create the file in the tests that
        // follow.
        QVERIFY(QDir(dir_.filePath(QStringLiteral("config/settings.ini"))).removeRecursively());
    }

    // The connection name selects the file: "legacy" leads to legacy.ini in the same folder, and
    // an unnamed connection to settings.ini. Both files use the same section and key with
    // different values, so a mix-up would be noticed.
    void namedConnectionReadsItsOwnFile()
    {
        VARO_CHECKED(writeConfig("[db]\nhost=main-file\n"));
        VARO_CHECKED(writeConfig("[db]\nhost=legacy-file\n", QStringLiteral("legacy.ini")));
        SettingsHandler* settings = SettingsHandler::getInstance();
        QCOMPARE(settings->value("db", "host", QString(), ks::DataConnection()).toString(),
                 QStringLiteral("main-file"));
        QCOMPARE(
            settings->value("db", "host", QString(), ks::DataConnection(QStringLiteral("legacy"))).toString(),
            QStringLiteral("legacy-file"));
    }

    void sampleConfigurationIsClean()
    {
        // The committed sample must read without a single warning: every line is a comment, a section or a
        // key.
        QFile sample(QStringLiteral(VARO_SOURCE_DIR "/config/settings.ini"));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        // The sample is copied into the temporary folder, so the handler reads it like any other
        // test file and the original stays untouched.
        VARO_CHECKED(writeConfig(sample.readAll()));
        // Matches any warning and must be set before the first read below, because that is when
        // the file is parsed.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        SettingsHandler* settings = SettingsHandler::getInstance();
        QVERIFY(settings->sections().contains(QStringLiteral("application_server")));
        // The default of 1 differs from 8091, so the port is shown to come from the sample.
        QCOMPARE(settings->value("websocket_server", "local_port", 1).toInt(), 8091);
    }
};

// Reading files and converting values needs no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestSettingsHandler)
#include "tst_settingshandler.moc"
