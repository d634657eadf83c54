// The card reader's hardware back-ends: a serial reader driven through a pseudo-terminal (the test writes
// what a reader would send into the master side), and a keyboard-wedge reader read from an input-event
// stream.

#include "checkedcall.h"
#include "localsettingsfolder.h"
#include "serialcardreaderbackend.h"
#include "testtimeout.h"
#include "varocardreader.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <linux/input.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
// A 125 kHz reader module frame: STX, version byte and card number in hex, XOR checksum, ETX.
QByteArray moduleFrame(quint8 version, quint32 card, bool breakChecksum = false)
{
    // Card 4512345 is 0x0044DA59, so with version 0x0A the bytes are 0A 00 44 DA 59. Their XOR is
    // CD, and the frame carries "0A0044DA59CD" between STX and ETX. The card number goes highest
    // byte first.
    QByteArray data;
    data.append(char(version));
    data.append(char(card >> 24));
    data.append(char(card >> 16));
    data.append(char(card >> 8));
    data.append(char(card));
    quint8 sum = 0;
    for (char c : data)
        sum ^= quint8(c);
    // XOR with a non-zero constant is certain to change the sum, so the frame stays well formed
    // and is wrong in its checksum alone.
    if (breakChecksum)
        sum ^= 0x5a;
    return '\x02' + data.toHex().toUpper() + QByteArray(1, char(sum)).toHex().toUpper() + '\x03';
}

// Builds the byte stream an input device would deliver. A key gives a press (value 1) and a
// release (value 0), each closed by a sync event, so four events in all. A reader that counted
// releases too would see every digit twice.
QByteArray keyEvents(const QList<int>& codes)
{
    QByteArray bytes;
    for (int code : codes) {
        for (int value : {1, 0}) {
            // The braces zero the whole structure, including the timestamp and, for the sync
            // event, its code, which makes it a SYN_REPORT.
            input_event event{};
            event.type = EV_KEY;
            event.code = quint16(code);
            event.value = value;
            bytes.append(reinterpret_cast<const char*>(&event), sizeof(event));
            input_event sync{};
            sync.type = EV_SYN;
            bytes.append(reinterpret_cast<const char*>(&sync), sizeof(sync));
        }
    }
    return bytes;
}

// Takes decimal digits only, because the digit's value is used as an index without a check. The
// table is needed since Linux puts KEY_0 after KEY_9, so KEY_0 + n would give wrong keys.
QList<int> digitKeys(const QString& digits)
{
    static const int keys[10] = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};
    QList<int> codes;
    for (QChar c : digits)
        codes.append(keys[c.digitValue()]);
    return codes;
}
} // namespace

class TestHardwareCardReaders : public QObject
{
    Q_OBJECT

private:
    LocalSettingsFolder folder_;

    void configure(const QByteArray& text) { QVERIFY(folder_.write(text)); }

private slots:
    void initTestCase() { QVERIFY(folder_.initialize()); }

    void serialReader_data()
    {
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<QList<qint64>>("uids");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("warning");

        QTest::newRow("decimal line")
            << QList<QByteArray>{"0004512345\r\n"} << QList<qint64>{4512345} << QStringList{""} << QString();
        // The card's name is the text before the bracket. The number follows the facility form: 68
        // * 65536 + 56025 = 4512473.
        QTest::newRow("reader prefix with facility")
            << QList<QByteArray>{"Em-Marine[5500] 068,56025\r\n"} << QList<qint64>{(qint64(68) << 16) | 56025}
            << QStringList{"Em-Marine"} << QString();
        // The first number is spread over two writes, and its CR and LF also arrive separately.
        // The LF that opens the third write must not count as an empty card before 12.
        QTest::newRow("split across reads") << QList<QByteArray>{"00045", "12345\r", "\n12\n"}
                                            << QList<qint64>{4512345, 12} << QStringList{"", ""} << QString();
        QTest::newRow("module frame") << QList<QByteArray>{moduleFrame(0x0A, 4512345)}
                                      << QList<qint64>{4512345} << QStringList{""} << QString();
        // The largest 32-bit number has to stay 4294967295 and not turn into -1. The text line
        // right behind the frame shows that the parser returns to line mode after ETX.
        QTest::newRow("frame then line")
            << QList<QByteArray>{moduleFrame(1, 0xFFFFFFFFu) + "77\r\n"} << QList<qint64>{0xFFFFFFFFll, 77}
            << QStringList{"", ""} << QString();
        // In this and the following rows a good number comes after the bad input, which shows that
        // the parser recovers and loses nothing more than the bad part.
        QTest::newRow("bad checksum")
            << QList<QByteArray>{moduleFrame(1, 99, true), "5\n"} << QList<qint64>{5} << QStringList{""}
            << QStringLiteral("bad frame, checksum mismatch");
        // The literal is cut into pieces because a \x escape takes in all hex digits after it:
        // "\x03" directly followed by "6" would be read as one character.
        QTest::newRow("short frame") << QList<QByteArray>{"\x02"
                                                          "0A00\x03"
                                                          "6\n"}
                                     << QList<qint64>{6} << QStringList{""}
                                     << QStringLiteral("bad frame, 4 characters");
        QTest::newRow("noise line") << QList<QByteArray>{"hello reader\r\n8\r\n"} << QList<qint64>{8}
                                    << QStringList{""} << QStringLiteral("no card number in");
        // A facility has to fit in one byte, so 300 is refused instead of spilling into higher
        // bits.
        QTest::newRow("facility out of range") << QList<QByteArray>{"300,5\n9\n"} << QList<qint64>{9}
                                               << QStringList{""} << QStringLiteral("no card number in");
    }

    void serialReader()
    {
        QFETCH(QList<QByteArray>, writes);
        QFETCH(QList<qint64>, uids);
        QFETCH(QStringList, names);
        QFETCH(QString, warning);

        // The test writes into the master end while the reader opens the slave by its name. The
        // test's own slave descriptor stays open until the end, so the terminal lives on whatever
        // the reader does with its own.
        int master = -1;
        int slave = -1;
        char name[256] = {};
        QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
        VARO_CHECKED(configure("[card_reader]\ntype=serial\nport=" + QByteArray(name) +
                               "\nbaud_rate=9600\ncard_type=1\n"));
        VaroCardReader reader;
        QCOMPARE(reader.currentCardReader(), int(VaroCardReader::SerialReader));
        QSignalSpy cards(&reader, &VaroCardReader::newCardReaded);
        QSignalSpy errors(&reader, &VaroCardReader::cardReaderError);
        reader.startListen();
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
        for (const QByteArray& chunk : writes) {
            QCOMPARE(::write(master, chunk.constData(), size_t(chunk.size())), ssize_t(chunk.size()));
            // Turns the event loop so that the reader can take this chunk before the next one is
            // written. Otherwise the chunks could pile up in the terminal and arrive as one read.
            QTest::qWait(20);
        }
        QTRY_COMPARE_WITH_TIMEOUT(cards.size(), uids.size(), 5000);
        for (int i = 0; i < uids.size(); ++i) {
            QCOMPARE(cards.at(i).at(0).value<qint64>(), uids.at(i));
            // The type comes from card_type=1 in the settings, since the serial data itself
            // carries none.
            QCOMPARE(cards.at(i).at(1).value<Varo::VaroCardType>(), Varo::EmMarineCard);
            QCOMPARE(cards.at(i).at(2).toString(), names.at(i));
        }
        // Bad frames and noise are logged as warnings only; the error signal is kept for trouble
        // with the port.
        QCOMPARE(errors.size(), 0);
        reader.stopListen();
        ::close(master);
        ::close(slave);
    }

    void missingSerialPortIsReportedAndRetried()
    {
        const QByteArray missing = folder_.filePath(QStringLiteral("no-such-tty")).toUtf8();
        // The 100 ms given here is also what the timer search below looks for, and it appears in
        // the expected warning.
        VARO_CHECKED(configure("[card_reader]\ntype=serial\nport=" + missing + "\nreopen_ms=100\n"));
        VaroCardReader reader;
        QSignalSpy errors(&reader, &VaroCardReader::cardReaderError);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "card reader: serial port .*no-such-tty.*retrying every 100 ms")));
        reader.startListen();
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 5000);
        // Several attempts later still one report: each attempt starts on its timer's tick, after the one
        // before it failed.
        QTimer* retry = nullptr;
        for (QTimer* timer : reader.findChildren<QTimer*>()) {
            if (timer->interval() == 100)
                retry = timer;
        }
        QVERIFY(retry);
        QSignalSpy retries(retry, &QTimer::timeout);
        // Four ticks take about 400 ms, enough for several failed attempts that could each have
        // repeated the report.
        QTRY_VERIFY_WITH_TIMEOUT(retries.size() >= 4, testTimeout(5000));
        QCOMPARE(errors.size(), 1);

        // The reader appears later (plugged in): reads arrive without a restart.
        int master = -1;
        int slave = -1;
        char name[256] = {};
        QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
        // A symbolic link at the configured path makes the port appear, much as a device node does
        // when a reader is plugged in.
        QVERIFY(QFile::link(QString::fromLatin1(name), QString::fromUtf8(missing)));
        QSignalSpy cards(&reader, &VaroCardReader::newCardReaded);
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("is open again")));
        const QByteArray line = "31337\r\n";
        QDeadlineTimer deadline(5000);
        // The line is written again and again because the moment the reader opens the port is not
        // known, and a line sent before that may be lost. The wait ends early once a card arrives.
        while (cards.isEmpty() && !deadline.hasExpired()) {
            QCOMPARE(::write(master, line.constData(), size_t(line.size())), ssize_t(line.size()));
            cards.wait(300);
        }
        QVERIFY(!cards.isEmpty());
        // Only the first card is checked, not the count, since several of the repeated lines may
        // have been read by now.
        QCOMPARE(cards.at(0).at(0).value<qint64>(), qint64(31337));
        reader.stopListen();
        ::close(master);
        ::close(slave);
    }

    void keyboardWedgeReader()
    {
        const QString fifo = folder_.filePath(QStringLiteral("event-kbd"));
        QVERIFY(::mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);
        // Opened for writing and reading so that the reader never sees the end of the stream.
        const int writer = ::open(fifo.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK);
        QVERIFY(writer >= 0);
        VARO_CHECKED(
            configure("[card_reader]\ntype=evdev\ndevice=" + fifo.toUtf8() + "\ncard_type=2\ngrab=true\n"));
        VaroCardReader reader;
        QCOMPARE(reader.currentCardReader(), int(VaroCardReader::EvdevReader));
        QSignalSpy cards(&reader, &VaroCardReader::newCardReaded);
        // Not an input device: it cannot be grabbed, which is said and tolerated.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("can't be taken exclusively")));
        reader.startListen();

        // The keys spell out three numbers. The padded one gives 4512345, and "12", A, "77" gives
        // 77 because the letter throws away what came before it.
        QList<int> keys = digitKeys(QStringLiteral("0004512345"));
        keys << KEY_ENTER;
        // A stray letter inside a number drops that number; the next one counts.
        keys << digitKeys(QStringLiteral("12")) << KEY_A << digitKeys(QStringLiteral("77")) << KEY_KPENTER;
        // Shift is passed over, and the keypad digits count like the ordinary ones, giving 42. The
        // second Enter closes an empty number, which must not become a card.
        keys << KEY_LEFTSHIFT << KEY_KP4 << KEY_KP2 << KEY_ENTER << KEY_ENTER;
        const QByteArray bytes = keyEvents(keys);
        // 30 is the code of KEY_A, the stray letter above.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("key 30 inside a card number")));
        // Written in uneven pieces, as a device delivers events.
        for (int offset = 0; offset < bytes.size(); offset += 37) {
            const QByteArray piece = bytes.mid(offset, 37);
            QCOMPARE(::write(writer, piece.constData(), size_t(piece.size())), ssize_t(piece.size()));
        }
        QTRY_COMPARE_WITH_TIMEOUT(cards.size(), 3, 5000);
        QCOMPARE(cards.at(0).at(0).value<qint64>(), qint64(4512345));
        QCOMPARE(cards.at(1).at(0).value<qint64>(), qint64(77));
        QCOMPARE(cards.at(2).at(0).value<qint64>(), qint64(42));
        // The type is taken from card_type=2 in the settings.
        QCOMPARE(cards.at(0).at(1).value<Varo::VaroCardType>(), Varo::MifareCard);
        // Nothing else came of those events: the next number read is the next one written.
        const QByteArray next = keyEvents(digitKeys(QStringLiteral("5")) << KEY_ENTER);
        QCOMPARE(::write(writer, next.constData(), size_t(next.size())), ssize_t(next.size()));
        QTRY_COMPARE_WITH_TIMEOUT(cards.size(), 4, testTimeout(5000));
        // If the empty Enter or the stray letter had left anything behind, an extra card or a
        // longer number would show up here instead of 5.
        QCOMPARE(cards.at(3).at(0).value<qint64>(), qint64(5));
        reader.stopListen();
        ::close(writer);
    }

    void textLineParsing_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("uid");
        QTest::newRow("plain") << QByteArray("123") << true << qint64(123);
        QTest::newRow("18 digits") << QByteArray("123456789012345678") << true << qint64(123456789012345678);
        // This value would still fit in a qint64, so the limit is on the number of digits: with
        // 18, no input can overflow.
        QTest::newRow("19 digits") << QByteArray("1234567890123456789") << false << qint64(0);
        QTest::newRow("negative") << QByteArray("-5") << false << qint64(0);
        QTest::newRow("hex") << QByteArray("1A2B") << false << qint64(0);
        QTest::newRow("number then junk") << QByteArray("12 34") << false << qint64(0);
        // Both parts at their maximum fill 24 bits exactly: 255 * 65536 + 65535 = 16777215, or
        // 0xFFFFFF.
        QTest::newRow("facility max") << QByteArray("255,65535") << true << qint64(0xFFFFFF);
        // 65536 needs a 17th bit, which would run into the facility and make it look like "2,0".
        QTest::newRow("number too big for facility form") << QByteArray("1,65536") << false << qint64(0);
    }

    void textLineParsing()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, ok);
        QFETCH(qint64, uid);
        qint64 parsed = 0;
        QString name;
        QCOMPARE(SerialCardReaderBackend::parseTextLine(line, &parsed, &name), ok);
        // The uid of 0 in the refused rows is a filler; the parsed value is compared only when the
        // line is accepted.
        if (ok)
            QCOMPARE(parsed, uid);
    }
};

// No display is needed, but the readers' notifiers and timers do need the event loop of the
// QCoreApplication created here.
QTEST_GUILESS_MAIN(TestHardwareCardReaders)
#include "tst_hardwarecardreaders.moc"
