// The readers' device-service back-end against the real device simulator over real sockets: what the
// simulator's command line sends arrives as the readers' signals, bad messages are logged and dropped without
// breaking the connection, a lost service is reported once and reconnected, and a reader that is not
// configured never connects.

#include "checkedcall.h"
#include "devicebridgeclient.h"
#include "devicesimulatorrunner.h"
#include "freeport.h"
#include "localsettingsfolder.h"
#include "syntheticfinger.h"
#include "testtimeout.h"
#include "varocardreader.h"
#include "varofingerreader.h"
#include "varoudl.h"
#include "varoudlreader.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

// One simulator and one settings folder serve all tests here. A test writes its settings first and
// then constructs its readers, because the chosen back-end is already visible right after
// construction. Signal spies are attached before startListen(), so that no early signal is missed.
class TestDeviceReaders : public QObject
{
    Q_OBJECT

private:
    LocalSettingsFolder folder_;
    DeviceSimulatorRunner simulator_;

    void configure(const QByteArray& readers, quint16 port)
    {
        // The 150 ms reconnect time is more than a short delay: absentServiceIsReportedOnce()
        // finds the retry timer by this interval and expects the number in the log. Change them
        // together. QVERIFY returns only from this helper, so callers wrap the call in
        // VARO_CHECKED.
        QVERIFY(folder_.write(readers + "\n[device_bridge]\nhost=127.0.0.1\nport=" +
                              QByteArray::number(port) + "\nreconnect_ms=150\n"));
    }

    // Points all three readers at the running simulator. The port is known only once
    // initTestCase() has started the service.
    void configureAllBridges()
    {
        VARO_CHECKED(
            configure("[card_reader]\ntype=bridge\n[finger_reader]\ntype=bridge\n[udl_reader]\ntype=bridge\n",
                      simulator_.port()));
    }

    // Sends through the simulator's command line, waiting up to 5 s for the reader to be listening.
    void send(const QStringList& arguments, int expectedExit = 0)
    {
        // The command needs the reader to connect while it waits, and the reader lives in this
        // same thread. That works because run() turns the event loop until the command ends.
        const auto result =
            simulator_.run(arguments + QStringList{QStringLiteral("--wait"), QStringLiteral("5000")});
        // The failure text carries the command's own error output, since an exit code alone would
        // not tell which argument or connection went wrong.
        QVERIFY2(result.exitCode == expectedExit, qPrintable(QStringLiteral("devices %1 ended with %2: %3")
                                                                 .arg(arguments.join(' '))
                                                                 .arg(result.exitCode)
                                                                 .arg(QString::fromUtf8(result.err))));
    }

private slots:
    // The service started here stays up for the whole run, so its listener counts carry over from
    // one test to the next. That is why tests poll the status instead of assuming a fresh service.
    void initTestCase()
    {
        QVERIFY(folder_.initialize());
        QVERIFY2(simulator_.start(), qPrintable(simulator_.errorString()));
    }

    void cardArrives_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<qint64>("uid");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");

        // The leading zeros are padding and carry no value: "0004512345" arrives as 4512345. Type
        // 1 and the name "Em-Marine" are what is expected when the command line gives neither.
        QTest::newRow("decimal with leading zeros")
            << QStringList{"card", "0004512345"} << qint64(4512345) << 1 << QStringLiteral("Em-Marine");
        // The facility goes above the 16 bits of the number: 68 * 65536 + 56025 = 4512473.
        QTest::newRow("facility,number") << QStringList{"card", "068,56025"} << ((qint64(68) << 16) | 56025)
                                         << 1 << QStringLiteral("Em-Marine");
        QTest::newRow("type and name") << QStringList{"card", "987654321", "--type", "2", "--name", "Mifare"}
                                       << qint64(987654321) << 2 << QStringLiteral("Mifare");
        // A card type the installation does not know is passed on as the reader gave it.
        QTest::newRow("unknown type passed on")
            << QStringList{"card", "42", "--type", "77"} << qint64(42) << 77 << QStringLiteral("Em-Marine");
    }

    void cardArrives()
    {
        QFETCH(QStringList, arguments);
        QFETCH(qint64, uid);
        QFETCH(int, type);
        QFETCH(QString, name);
        VARO_CHECKED(configureAllBridges());
        VaroCardReader reader;
        QCOMPARE(reader.currentCardReader(), int(VaroCardReader::BridgeReader));
        QSignalSpy cards(&reader, &VaroCardReader::newCardReaded);
        QSignalSpy errors(&reader, &VaroCardReader::cardReaderError);
        reader.startListen();
        VARO_CHECKED(send(arguments));
        // The end of the command does not mean that the signal has been delivered, so the spy is
        // polled. The exact count on the next line then catches a card reported twice.
        QTRY_VERIFY_WITH_TIMEOUT(!cards.isEmpty(), 5000);
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards.at(0).at(0).value<qint64>(), uid);
        // The type is compared as a plain int because the data rows include 77, which has to pass
        // through unchanged.
        QCOMPARE(int(cards.at(0).at(1).value<Varo::VaroCardType>()), type);
        QCOMPARE(cards.at(0).at(2).toString(), name);
        // The fourth argument is the time of the read in milliseconds since the epoch. Ten seconds
        // of slack leave room for a slow machine, yet a value in seconds or an unset 0 would still
        // fail.
        QVERIFY(qAbs(cards.at(0).at(3).value<qint64>() - QDateTime::currentMSecsSinceEpoch()) < 10000);
        QCOMPARE(errors.size(), 0);
    }

    void fingerImageArrivesUnchanged()
    {
        VARO_CHECKED(configureAllBridges());
        VaroFingerReader reader;
        QSignalSpy images(&reader, &VaroFingerReader::newFingerImageData);
        reader.startListen();

        VARO_CHECKED(send({"finger", "guard1-right-thumb", "--take", "2"}));
        QTRY_VERIFY_WITH_TIMEOUT(!images.isEmpty(), 5000);
        // The expected picture is generated again from the same name and take number, so this
        // relies on SyntheticFinger giving identical bytes in both processes.
        QCOMPARE(images.at(0).at(0).toByteArray(),
                 SyntheticFinger::bmp(QStringLiteral("guard1-right-thumb"), 2));
        // Matching bytes alone would also pass if both sides produced rubbish; decoding them shows
        // that they form a real image.
        QVERIFY(!QImage::fromData(images.at(0).at(0).toByteArray()).isNull());

        // A file is delivered byte for byte, whatever its format.
        QImage picture(40, 30, QImage::Format_Grayscale8);
        picture.fill(128);
        const QString path = folder_.filePath(QStringLiteral("finger.png"));
        QVERIFY(picture.save(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        VARO_CHECKED(send({"finger", path}));
        // The spy still holds the first image, so the file's image is the second entry.
        QTRY_COMPARE_WITH_TIMEOUT(images.size(), 2, 5000);
        QCOMPARE(images.at(1).at(0).toByteArray(), bytes);
    }

    // Three documents go through one reader in turn: a full built-in one, a sparse one from a
    // file, and one that is refused. The spies are not cleared, so the expected counts build up
    // from stage to stage.
    void documentArrives()
    {
        VARO_CHECKED(configureAllBridges());
        VaroUdlReader reader;
        QCOMPARE(reader.lastReaderData(), nullptr);
        QSignalSpy changed(&reader, &VaroUdlReader::readerDataChanged);
        QSignalSpy errors(&reader, &VaroUdlReader::udlReaderError);
        reader.startListen();

        VARO_CHECKED(send({"document", "ivanov"}));
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 5000);
        // This pointer is kept through the later stages. It remains usable because the reader
        // updates its one record in place, which is checked after the second document.
        VaroUdl* document = reader.lastReaderData();
        QVERIFY(document);
        QCOMPARE(document->surname(), QStringLiteral("Иванов"));
        QCOMPARE(document->name(), QStringLiteral("Пётр"));
        QCOMPARE(document->patromic(), QStringLiteral("Сергеевич"));
        QCOMPARE(document->birthDate(), QDate(1985, 4, 12));
        QCOMPARE(document->docType(), VaroUdl::PassportRf);
        QCOMPARE(document->docSer(), QStringLiteral("4510"));
        QCOMPARE(document->docNum(), QStringLiteral("123456"));
        QCOMPARE(document->docDate(), QDate(2012, 5, 20));
        // The built-in visitor's document has no expiry date, and that shows as an invalid QDate,
        // not as some default day.
        QVERIFY(!document->docExp().isValid());
        QCOMPARE(document->nameVp(), QStringLiteral("ОУФМС России по г. Москве"));
        QCOMPARE(document->docPodr(), QStringLiteral("770-001"));
        QVERIFY(!document->photo().isNull());

        // A JSON file, wrapped as the protocol's "document" member; the record stays the same object.
        QJsonObject json{{"surname", "Smith"},     {"name", "John"},          {"doc_type_id", 5},
                         {"doc_num", "533112233"}, {"doc_exp", "2029-01-14"}, {"birthdate", "1980-02-29"}};
        const QString path = folder_.filePath(QStringLiteral("document.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is closed before the command starts, so that the buffered JSON is on disk when
        // the other process reads it.
        file.write(QJsonDocument(QJsonObject{{"document", json}}).toJson());
        file.close();
        VARO_CHECKED(send({"document", path}));
        // The second change is awaited before any field is read. The record is the same object, so
        // an early look would still see the first visitor's data.
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 2, 5000);
        QCOMPARE(reader.lastReaderData(), document);
        QCOMPARE(document->surname(), QStringLiteral("Smith"));
        // The second document has no patronymic and no photo. Both must be emptied, or the first
        // visitor's details would remain mixed into this record.
        QCOMPARE(document->patromic(), QString());
        QCOMPARE(document->docType(), VaroUdl::ForeignCitizenPassport);
        QCOMPARE(document->docExp(), QDate(2029, 1, 14));
        QVERIFY(document->photo().isNull());

        // What the reader read is what goes to the server.
        QJsonObject written;
        // This goes the opposite way, from the record back to JSON. Dates come out in the
        // year-month-day form they came in, and 29 February 1980 is a real leap day that has to
        // survive the round trip.
        document->fillJson(&written);
        QCOMPARE(written.value("surname").toString(), QStringLiteral("Smith"));
        QCOMPARE(written.value("doc_type_id").toInt(), 5);
        QCOMPARE(written.value("doc_exp").toString(), QStringLiteral("2029-01-14"));
        QCOMPARE(written.value("birthdate").toString(), QStringLiteral("1980-02-29"));
        // Values the document lacks are left out as keys altogether; they are not written as empty
        // strings or nulls.
        QVERIFY(!written.contains("doc_date"));
        QVERIFY(!written.contains("doc_photo"));

        // A scan without surname and number is refused: the guard is told, the last good record stays.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"name": "Никто"})");
        file.close();
        // An expected message has to be registered before the action that logs it. The test also
        // fails if the message never comes, so this line both silences the warning and demands it.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("document reader .*bad document message")));
        VARO_CHECKED(send({"document", path}));
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 5000);
        // The error has already arrived by now, so an unchanged count means that the refused scan
        // raised no change signal.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(document->surname(), QStringLiteral("Smith"));
    }

    void readerErrorsArrive_data()
    {
        QTest::addColumn<QString>("device");
        QTest::newRow("card") << QStringLiteral("card");
        QTest::newRow("finger") << QStringLiteral("finger");
        QTest::newRow("document") << QStringLiteral("document");
    }

    void readerErrorsArrive()
    {
        QFETCH(QString, device);
        VARO_CHECKED(configureAllBridges());
        VaroCardReader card;
        VaroFingerReader finger;
        VaroUdlReader document;
        QSignalSpy cardErrors(&card, &VaroCardReader::cardReaderError);
        QSignalSpy fingerErrors(&finger, &VaroFingerReader::fingerReaderError);
        QSignalSpy documentErrors(&document, &VaroUdlReader::udlReaderError);
        card.startListen();
        finger.startListen();
        document.startListen();
        // The Cyrillic text has to pass through the command line, the service and the socket
        // unchanged. The device name at its end makes the text different for each row.
        const QString text = QStringLiteral("Считыватель не отвечает: ") + device;
        VARO_CHECKED(send({"error", device, text}));
        // Only the reader of that device hears about it.
        QSignalSpy& expected = device == "card"     ? cardErrors
                               : device == "finger" ? fingerErrors
                                                    : documentErrors;
        QTRY_VERIFY_WITH_TIMEOUT(!expected.isEmpty(), 5000);
        QCOMPARE(expected.at(0).at(0).toString(), text);
        // The expected spy is known to hold at least one entry, so a sum of 1 proves both that it
        // holds no second one and that the other two readers stayed silent.
        QCOMPARE(cardErrors.size() + fingerErrors.size() + documentErrors.size(), 1);
    }

    void badMessagesAreLoggedAndDropped()
    {
        VARO_CHECKED(configureAllBridges());
        VaroCardReader card;
        VaroFingerReader finger;
        QSignalSpy cards(&card, &VaroCardReader::newCardReaded);
        QSignalSpy images(&finger, &VaroFingerReader::newFingerImageData);
        QSignalSpy errors(&card, &VaroCardReader::cardReaderError);
        card.startListen();
        finger.startListen();
        VARO_CHECKED(send({"status"}));
        // The status reports how many listeners each device has. Both readers must be connected
        // before the raw messages go out, because the test depends on every one of them being
        // received.
        QTRY_VERIFY_WITH_TIMEOUT(simulator_.run({"status"}).out.contains("\"card\":1"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(simulator_.run({"status"}).out.contains("\"finger\":1"), 5000);

        // The count in the pattern is the length of the payload: "not json" is 8 bytes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "device bridge \\(card\\): malformed message of 8 bytes")));
        // "[1, 2, 3]" is valid JSON, so it passes the parser and is refused one step later for not
        // being an object.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "device bridge \\(card\\): malformed message .*not a JSON object")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "device bridge \\(card\\): message without \"event\"")));
        // The same pattern is registered twice because one registration absorbs one message. Two
        // card events below have a bad uid: in one it is missing, in the other it is -5.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("card reader .*bad card message.*uid")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("card reader .*bad card message.*uid")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("card reader .*unknown event \"smoke\"")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("finger reader .*not Base64")));
        // The "@@@" marks occur only in the bad image payload sent below, so this pattern
        // describes a warning that quotes the payload itself.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("@@@")));
        // The payloads go wrong at successive depths: not JSON, not an object, no event name, a
        // known event with a bad uid, an unknown event, and finally an image that can't be
        // decoded.
        VARO_CHECKED(send({"raw", "not json", "--device", "card"}));
        VARO_CHECKED(send({"raw", "[1, 2, 3]", "--device", "card"}));
        VARO_CHECKED(send({"raw", R"({"uid": 5})", "--device", "card"}));
        VARO_CHECKED(send({"raw", R"({"event": "card"})", "--device", "card"}));
        VARO_CHECKED(send({"raw", R"({"event": "card", "uid": -5})", "--device", "card"}));
        VARO_CHECKED(send({"raw", R"({"event": "smoke"})", "--device", "card"}));
        VARO_CHECKED(
            send({"raw", R"({"event": "finger", "image": "@@@not base64@@@"})", "--device", "finger"}));
        // The connection survived all of it: the next good card still arrives, and only it.
        VARO_CHECKED(send({"card", "777"}));
        // Card 777 was sent last, after all the bad card messages. Its arrival as the sole card
        // shows that none of them produced a card of its own.
        QTRY_VERIFY_WITH_TIMEOUT(!cards.isEmpty(), 5000);
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards.at(0).at(0).value<qint64>(), qint64(777));
        QCOMPARE(images.size(), 0);
        // A bad card message goes to the log alone and does not raise cardReaderError. The
        // document reader differs here: a refused scan also raises its error signal.
        QCOMPARE(errors.size(), 0);
    }

    void lostServiceIsReportedOnceAndReconnected()
    {
        VARO_CHECKED(configureAllBridges());
        VaroCardReader reader;
        QSignalSpy cards(&reader, &VaroCardReader::newCardReaded);
        QSignalSpy errors(&reader, &VaroCardReader::cardReaderError);
        reader.startListen();
        VARO_CHECKED(send({"card", "1001"}));
        // The first card proves that the connection is up. Without it the disconnect below might
        // find nobody to drop.
        QTRY_VERIFY_WITH_TIMEOUT(!cards.isEmpty(), 5000);

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "device bridge \\(card\\): device service .* is not reachable")));
        // Called through run() directly, since this command has no need of the --wait option that
        // send() adds.
        const auto dropped = simulator_.run({"disconnect"});
        QCOMPARE(dropped.exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 5000);
        // No explicit wait for the reconnection is needed: the command waits up to 5 s for a
        // listener, while the reader retries every 150 ms.
        VARO_CHECKED(send({"card", "1002"}));
        QTRY_COMPARE_WITH_TIMEOUT(cards.size(), 2, 5000);
        QCOMPARE(cards.at(1).at(0).value<qint64>(), qint64(1002));
        // Checked after the reconnection, so that it covers the whole outage: neither the retries
        // nor the recovery may add a second report.
        QCOMPARE(errors.size(), 1);
    }

    void absentServiceIsReportedOnce()
    {
        // The object stays in scope to the end of the test, and the attempts to connect to its
        // port are all expected to fail.
        const FreePort held;
        const quint16 closedPort = held.port();
        QVERIFY(closedPort != 0);
        VARO_CHECKED(configure("[finger_reader]\ntype=bridge\n", closedPort));
        VaroFingerReader reader;
        QSignalSpy errors(&reader, &VaroFingerReader::fingerReaderError);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "device bridge \\(finger\\): .*not reachable.*retrying every 150 ms")));
        reader.startListen();
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 5000);
        // The message shown to the guard names the port, so that a wrong setting can be recognised
        // from the text.
        QVERIFY(errors.at(0).at(0).toString().contains(QString::number(closedPort)));
        // Several retries later still one report: each retry starts on its timer's tick, after the attempt
        // before it failed.
        QTimer* retry = nullptr;
        // The retry timer belongs to an object somewhere below the reader, so it is searched for
        // recursively and recognised by the configured 150 ms. A second timer with that interval
        // would make the choice ambiguous.
        for (QTimer* timer : reader.findChildren<QTimer*>()) {
            if (timer->interval() == 150)
                retry = timer;
        }
        QVERIFY(retry);
        QSignalSpy retries(retry, &QTimer::timeout);
        // Four ticks take about 600 ms. By the fourth, the attempts begun on the earlier ticks
        // have failed, and each was a chance for a repeated report.
        QTRY_VERIFY_WITH_TIMEOUT(retries.size() >= 4, testTimeout(5000));
        QCOMPARE(errors.size(), 1);
        reader.stopListen();
    }

    void readerNotConfiguredIsNeverStarted_data()
    {
        QTest::addColumn<QByteArray>("readers");
        QTest::addColumn<bool>("warns");
        QTest::newRow("absent") << QByteArray() << false;
        QTest::newRow("none")
            << QByteArray("[card_reader]\ntype=none\n[finger_reader]\ntype=none\n[udl_reader]\ntype=none\n")
            << false;
        QTest::newRow("unknown type")
            << QByteArray(
                   "[card_reader]\ntype=magic\n[finger_reader]\ntype=magic\n[udl_reader]\ntype=magic\n")
            << true;
    }

    void readerNotConfiguredIsNeverStarted()
    {
        QFETCH(QByteArray, readers);
        QFETCH(bool, warns);
        // The port is that of the live simulator, so a reader that connected by mistake would
        // succeed and be seen in the status below.
        VARO_CHECKED(configure(readers, simulator_.port()));
        // Only a misspelt type deserves a warning; a missing section or "none" is a normal
        // installation without that reader. The patterns are registered before the readers are
        // constructed.
        if (warns) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("card reader: unknown type \"magic\"")));
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("finger reader: unknown type \"magic\"")));
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(QStringLiteral("document reader: unknown type \"magic\"")));
        }
        VaroCardReader card;
        VaroFingerReader finger;
        VaroUdlReader document;
        // A negative value means that no back-end was chosen.
        QVERIFY(card.currentCardReader() < 0);
        QVERIFY(finger.currentFingerReader() < 0);
        QVERIFY(document.currentUdlReader() < 0);
        QSignalSpy cards(&card, &VaroCardReader::newCardReaded);
        QSignalSpy cardErrors(&card, &VaroCardReader::cardReaderError);
        // Starting and stopping an absent reader is harmless (a session close does it).
        card.startListen();
        finger.startListen();
        document.startListen();
        card.stopListen();
        card.startListen();
        QVERIFY(!card.isListening());
        QVERIFY(!finger.isListening());
        QVERIFY(!document.isListening());
        // The wait is cut to 300 ms because it is expected to run out in full. Exit code 3 is how
        // the command tells that no reader was listening.
        const auto card1 = simulator_.run({"card", "55", "--wait", "300"});
        QCOMPARE(card1.exitCode, 3);
        const auto status = simulator_.run({"status"});
        // Comparing the whole object checks all three devices at once, and also that no reader
        // from an earlier test is still connected.
        QCOMPARE(status.out.trimmed(), QByteArray(R"({"card":0,"document":0,"finger":0})"));
        QCOMPARE(cards.size(), 0);
        QCOMPARE(cardErrors.size(), 0);
        QCOMPARE(document.lastReaderData(), nullptr);
    }

    // The device service is trusted with every card and finger and speaks plain TCP: a host that is not this
    // PC is named in the log, once per reader, when the reader is made.
    void serviceOffThisPcIsNamed_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("warns");
        QTest::newRow("loopback address") << "127.0.0.1" << false;
        QTest::newRow("another loopback address") << "127.0.1.1" << false;
        QTest::newRow("localhost") << "localhost" << false;
        QTest::newRow("IPv6 loopback") << "::1" << false;
        QTest::newRow("address on the network") << "10.20.0.7" << true;
        QTest::newRow("name on the network") << "devices.example" << true;
        // Guards against matching by prefix: this name begins with "localhost" but belongs to a
        // different host.
        QTest::newRow("name that starts like localhost") << "localhost.example" << true;
    }

    void serviceOffThisPcIsNamed()
    {
        QFETCH(QString, host);
        QFETCH(bool, warns);
        // The settings are written directly because configure() fixes the host. Port 8790 need not
        // be open, as the client is never started.
        QVERIFY(folder_.write("[card_reader]\ntype=bridge\n[device_bridge]\nhost=" + host.toUtf8() +
                              "\nport=8790\n"));
        if (warns)
            QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression(QStringLiteral("^device bridge \\(card\\): the device service "
                                                  "%1:8790 is not on this PC")
                                       .arg(QRegularExpression::escape(host))));
        else
            QTest::failOnWarning(QRegularExpression(QStringLiteral("not on this PC")));
        // Constructing the client is enough to bring the warning out, so the expectations above
        // have to be in place before this line.
        DeviceBridgeClient client(QStringLiteral("card"));
        QCOMPARE(client.host(), host);
        QVERIFY(!client.isRunning());
    }

    void stoppedReaderDisconnects()
    {
        VARO_CHECKED(configureAllBridges());
        VaroCardReader reader;
        QSignalSpy cards(&reader, &VaroCardReader::newCardReaded);
        reader.startListen();
        // The card that gets through shows the reader was really connected, which gives the later
        // count of 0 its meaning.
        VARO_CHECKED(send({"card", "3"}));
        QTRY_VERIFY_WITH_TIMEOUT(!cards.isEmpty(), 5000);
        reader.stopListen();
        // The service notices the closed socket in its own time, so its count is polled until it
        // drops to 0.
        QTRY_VERIFY_WITH_TIMEOUT(simulator_.run({"status"}).out.contains("\"card\":0"), 5000);
        const auto late = simulator_.run({"card", "4", "--wait", "300"});
        QCOMPARE(late.exitCode, 3);
        QCOMPARE(cards.size(), 1);
    }

    void simulatorRefusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        // run() still appends --port and its number, so the program sees options but no command
        // word.
        QTest::newRow("no command") << QStringList{} << 1;
        // A number must be valid to its last character; "12ab" is not taken as card 12.
        QTest::newRow("card not a number") << QStringList{"card", "12ab"} << 1;
        QTest::newRow("unknown visitor") << QStringList{"document", "nobody-like-this"} << 1;
        QTest::newRow("error of unknown device") << QStringList{"error", "printer", "x"} << 1;
        QTest::newRow("unknown command") << QStringList{"teleport"} << 1;
    }

    void simulatorRefusesBadArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        // Exit code 1 stands for bad arguments, apart from 2 for no service and 3 for no listening
        // reader, so scripts can tell these cases apart.
        QCOMPARE(simulator_.run(arguments).exitCode, exitCode);
    }

    void simulatorWithoutServiceFailsFast()
    {
        const FreePort held;
        const quint16 closedPort = held.port();
        QVERIFY(closedPort != 0);
        QProcess process;
        // Started by hand because run() would add the port of the live simulator. The command's
        // own limit of 2 s lies well inside the 10 s allowed below, so a hang fails the test.
        process.start(DeviceSimulatorRunner::executable(),
                      {"card", "1", "--port", QString::number(closedPort), "--timeout", "2000"});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("no device service"));
    }
};

// A QCoreApplication is enough: QImage decodes and saves pictures without a display, and the
// sockets and timers need just the event loop.
QTEST_GUILESS_MAIN(TestDeviceReaders)
#include "tst_devicereaders.moc"
