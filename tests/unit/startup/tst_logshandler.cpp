// The log file: one record per message in the fixed pattern, CR LF, debug dropped, the daily file switch,
// the banner, a missing or impossible "logs" folder, records from several threads kept whole, what is planted
// in the place of a day's file, the modes of what the log makes, and the bound of a day's file.

#include "logshandler.h"
#include "programinfo.h"
#include "varoclock.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// recordFormat() compares this name with the fourth capture of recordPattern. That capture stays
// empty for a message of the default category.
Q_LOGGING_CATEGORY(logTestCategory, "varo.test.logs")

namespace {
// [time] level: function:line:[category :] message
const QString recordPattern =
    QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] (\\* \\[I\\]|! \\[W\\]|!!! \\[C\\]): "
                   "([^:]+(?:::[^:]+)*):(\\d+):(?:(\\S+) :)? (.*)$");

// The date comes from VaroClock, which the tests can set, so the name follows the date set there:
// with 12 May 2026 it ends in report_26_05_12.txt. Call it while the clock still shows the day of
// the write.
QString todaysFile(const QString& base)
{
    return base + QStringLiteral("/logs/report_") + VaroClock::today().toString(QStringLiteral("yy_MM_dd")) +
           QStringLiteral(".txt");
}

// A file that cannot be opened gives the same empty array as an empty one, so a caller that checks
// for absent text must also check for text that has to be there.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Records of a file; each must end in CR LF.
QString dayFile(const QString& base, const QDate& day)
{
    // Takes the day as an argument, for tests that look at another day than the clock's.
    return base + QStringLiteral("/logs/report_") + day.toString(QStringLiteral("yy_MM_dd")) +
           QStringLiteral(".txt");
}

// What writeLogMessage() says on standard output while `write` runs.
template <typename Write>
QByteArray standardOutputOf(Write write)
{
    // Swaps the process's standard output for a file, runs the callable, puts the old output back
    // and returns what the file holds. The text is read before outputDir goes out of scope and
    // removes the file.
    QTemporaryDir outputDir;
    const QString outputPath = outputDir.filePath(QStringLiteral("stdout.txt"));
    std::fflush(stdout);
    // freopen() closes the old descriptor, so a duplicate has to be taken first or there would be
    // nothing to restore from.
    const int savedStdout = ::dup(STDOUT_FILENO);
    // The caller looks for the path of the log file in the result, so this text makes its check
    // fail and shows up in the message.
    if (!std::freopen(qPrintable(outputPath), "w", stdout))
        return "<standard output not redirected>";
    write();
    // Text still in the stream's buffer would otherwise land on the restored output and be absent
    // from the file.
    std::fflush(stdout);
    ::dup2(savedStdout, STDOUT_FILENO);
    ::close(savedStdout);
    return readAll(outputPath);
}

// Splits a file into records without their CR LF. A missing or empty file gives an empty list; a
// file cut off inside its last record gives one marker line, which shows up in the caller's
// comparison.
QStringList records(const QString& path)
{
    const QByteArray data = readAll(path);
    if (data.isEmpty())
        return {};
    if (!data.endsWith("\r\n"))
        return {QStringLiteral("<file does not end with CR LF>")};
    QStringList lines = QString::fromUtf8(data).split(QStringLiteral("\r\n"));
    // The closing CR LF leaves an empty piece at the end: two records split into three strings.
    lines.removeLast();
    return lines;
}

// Writes m_count info records from its own thread through whatever handler is installed. The
// number has to stay a single digit, as the body pattern in recordsFromThreadsStayWhole() expects
// one.
class LoggingThread : public QThread
{
public:
    LoggingThread(int number, int count)
        : m_number(number)
        , m_count(count)
    {}

protected:
    void run() override
    {
        // The tail of 200 letters makes a record long, so that pieces of two records mixed
        // together would break the expected text.
        for (int i = 0; i < m_count; ++i)
            qInfo().noquote()
                << QStringLiteral("thread %1 message %2 %3").arg(m_number).arg(i).arg(QString(200, 'x'));
    }

private:
    int m_number;
    int m_count;
};
} // namespace

// The tests change process-wide state: the message handler, the clock, the base folder, the day's
// bound and the umask. init() gives each test function, and each row of a data-driven one, a new
// base folder, and cleanup() puts that state back.
class TestLogsHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt hands back the current handler as the result of installing another, so the one in
        // place at the start is taken out and put straight back.
        m_testHandler = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(m_testHandler);
        // umask() returns the old mask while setting a new one, so reading it takes this pair of
        // calls.
        m_umask = ::umask(0);
        ::umask(m_umask);
    }

    void init()
    {
        // reset() also destroys the previous test's folder, together with its log files.
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        setLogsBaseDirectory(m_dir->path());
        VaroClock::setNow(QDateTime());
    }

    void cleanup()
    {
        // This runs after a failed test too: QVERIFY and QCOMPARE return from the test function at
        // once, so a test may end with the log's handler, a set clock or a wide umask still in
        // force.
        qInstallMessageHandler(m_testHandler);
        VaroClock::setNow(QDateTime());
        setLogsBaseDirectory(QString());
        // Without this the small bound of dayFileKeepsToItsBound() would outlive that test.
        setLogsDayBound(defaultLogsDayBound);
        ::umask(m_umask);
    }

    void recordFormat_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("withCategory");
        QTest::addColumn<QString>("marker");

        QTest::newRow("info") << int(QtInfoMsg) << false << QStringLiteral("* [I]");
        QTest::newRow("warning") << int(QtWarningMsg) << false << QStringLiteral("! [W]");
        QTest::newRow("critical") << int(QtCriticalMsg) << false << QStringLiteral("!!! [C]");
        QTest::newRow("info, own category") << int(QtInfoMsg) << true << QStringLiteral("* [I]");
        QTest::newRow("warning, own category") << int(QtWarningMsg) << true << QStringLiteral("! [W]");
    }

    void recordFormat()
    {
        QFETCH(int, level);
        QFETCH(bool, withCategory);
        QFETCH(QString, marker);

        initLogsHandler();
        // Cyrillic text shows that the message survives the way to the file and back as UTF-8.
        const QString text = QStringLiteral("проверка записи %1").arg(QTest::currentDataTag());
        // The calls stand 2, 5, 8, 12 and 14 lines below the recorded one, and the check further
        // down allows up to 15. Lines added among the branches eat into that margin.
        const int line = __LINE__ + 2;
        if (!withCategory) {
            switch (level) {
            case QtInfoMsg:
                qInfo().noquote() << text;
                break;
            case QtWarningMsg:
                qWarning().noquote() << text;
                break;
            default:
                qCritical().noquote() << text;
                break;
            }
        } else if (level == QtInfoMsg) {
            qCInfo(logTestCategory).noquote() << text;
        } else {
            qCWarning(logTestCategory).noquote() << text;
        }
        // Messages from the checks below must not reach the file whose records are counted.
        qInstallMessageHandler(m_testHandler);

        const QStringList lines = records(todaysFile(m_dir->path()));
        QCOMPARE(lines.size(), 4); // banner of three records, then ours
        const QRegularExpressionMatch match = QRegularExpression(recordPattern).match(lines.last());
        QVERIFY2(match.hasMatch(), qPrintable(lines.last()));
        QCOMPARE(match.captured(1), marker);
        // The captured name may be qualified, as in TestLogsHandler::recordFormat, hence the look
        // at its end. Qt supplies function and line when the build records the log context.
        QVERIFY2(match.captured(2).endsWith(QLatin1String("recordFormat")), qPrintable(match.captured(2)));
        // The message call sits a few lines below the recorded one, depending on the branch taken.
        QVERIFY2(qAbs(match.captured(3).toInt() - line) < 16, qPrintable(match.captured(3)));
        // A group that took no part in the match gives a null string, which compares equal to
        // QString().
        QCOMPARE(match.captured(4), withCategory ? QStringLiteral("varo.test.logs") : QString());
        QCOMPARE(match.captured(5), text);
    }

    void debugIsDropped()
    {
        // The handler is installed without initLogsHandler(), so there is no banner and a record
        // is the bare message. The pattern is process-wide and cleanup() leaves it set; tests of
        // the full record call initLogsHandler() first.
        qSetMessagePattern(QStringLiteral("%{message}"));
        qInstallMessageHandler(ksMessageHandler);
        qDebug() << "debug text";
        qCDebug(logTestCategory) << "category debug text";
        qInfo() << "info text";
        qInstallMessageHandler(m_testHandler);

        const QByteArray data = readAll(todaysFile(m_dir->path()));
        // The category's message contains the same words, so one check covers both debug calls.
        // The check after it shows that the file was written at all.
        QVERIFY(!data.contains("debug text"));
        QVERIFY(data.contains("info text"));
    }

    void bannerAtEveryStart()
    {
        // The second start appends to the same day's file and leaves the first banner in place:
        // three records each, six in total.
        initLogsHandler();
        initLogsHandler();
        qInstallMessageHandler(m_testHandler);

        const QStringList lines = records(todaysFile(m_dir->path()));
        QCOMPARE(lines.size(), 6);
        const QRegularExpression pattern(recordPattern);
        // A banner opens with a ruler of 100 hyphens, at index 0 for the first start and at index
        // 3 for the second.
        for (int start : {0, 3}) {
            QCOMPARE(pattern.match(lines.at(start)).captured(5), QString(100, QLatin1Char('-')));
            const QString session = pattern.match(lines.at(start + 1)).captured(5);
            QVERIFY2(
                QRegularExpression(QStringLiteral("^New program session started on  \"[^\"]+\"  \\.\\.\\.$"))
                    .match(session)
                    .hasMatch(),
                qPrintable(session));
            QCOMPARE(pattern.match(lines.at(start + 2)).captured(5),
                     QStringLiteral("Program version:  %1 , assembly date:  %2   %3")
                         .arg(QString::fromUtf8(ProgramInfo::version()),
                              QString::fromUtf8(ProgramInfo::compileDate()),
                              QString::fromUtf8(ProgramInfo::compileTime())));
        }
    }

    void recordsFollowTheDate()
    {
        qSetMessagePattern(QStringLiteral("%{message}"));
        qInstallMessageHandler(ksMessageHandler);
        // The two times lie two milliseconds apart, across the end of a month, so the date has to
        // be looked at for each record and not once at start.
        VaroClock::setNow(QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59, 999)));
        qInfo() << "before midnight";
        VaroClock::setNow(QDateTime(QDate(2026, 4, 1), QTime(0, 0, 0, 1)));
        qInfo() << "after midnight";
        qInstallMessageHandler(m_testHandler);

        QCOMPARE(records(m_dir->filePath(QStringLiteral("logs/report_26_03_31.txt"))),
                 QStringList{QStringLiteral("before midnight")});
        QCOMPARE(records(m_dir->filePath(QStringLiteral("logs/report_26_04_01.txt"))),
                 QStringList{QStringLiteral("after midnight")});
    }

    void deletedFolderComesBack()
    {
        // writeLogMessage() is called directly, without a handler or a pattern, so the text given
        // is the whole record.
        writeLogMessage(QStringLiteral("first"));
        QVERIFY(QDir(m_dir->filePath(QStringLiteral("logs"))).removeRecursively());
        // A handle kept on the removed file would take this write without an error and the record
        // would be lost, so the folder and the file have to be made anew.
        writeLogMessage(QStringLiteral("second"));
        QCOMPARE(records(todaysFile(m_dir->path())), QStringList{QStringLiteral("second")});
    }

    void impossibleFolderIsReportedOnStandardOutput()
    {
        // A file where the folder should be: works for root too, which no permission bit stops.
        QFile blocker(m_dir->filePath(QStringLiteral("logs")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QTemporaryDir outputDir;
        const QString outputPath = outputDir.filePath(QStringLiteral("stdout.txt"));
        std::fflush(stdout);
        // Same order as in standardOutputOf(): save the descriptor, redirect, write, flush,
        // restore.
        const int savedStdout = ::dup(STDOUT_FILENO);
        QVERIFY(std::freopen(qPrintable(outputPath), "w", stdout));
        writeLogMessage(QStringLiteral("lost record"));
        writeLogMessage(QStringLiteral("another lost record"));
        std::fflush(stdout);
        ::dup2(savedStdout, STDOUT_FILENO);
        ::close(savedStdout);

        const QByteArray output = readAll(outputPath);
        // Both failed writes make a report of their own, ending in a space and CR LF. The lost
        // text itself stays out of the output.
        QVERIFY2(output.count(" \r\n") == 2, output.constData());
        QVERIFY(!output.contains("lost record"));
        // The file standing in the way must be neither removed nor replaced.
        QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("logs"))).isFile());
    }

    void recordsFromThreadsStayWhole()
    {
        initLogsHandler();
        const int threads = 4;
        const int perThread = 200;
        QList<LoggingThread*> running;
        for (int i = 0; i < threads; ++i) {
            running.append(new LoggingThread(i, perThread));
            running.last()->start();
        }
        for (LoggingThread* thread : running) {
            // A deadlock in the handler shows as a failure after 30 seconds. The wait also has to
            // come before the delete, since destroying a QThread that still runs aborts the
            // program.
            QVERIFY(thread->wait(30000));
            delete thread;
        }
        qInstallMessageHandler(m_testHandler);

        const QStringList lines = records(todaysFile(m_dir->path()));
        // Three banner records and 4 times 200 from the threads make 803; a lost record or one
        // split in two changes the number.
        QCOMPARE(lines.size(), 3 + threads * perThread);
        const QRegularExpression pattern(recordPattern);
        const QRegularExpression body(QStringLiteral("^thread \\d message \\d+ x{200}$"));
        // Starts after the banner. The anchored patterns reject a record with a piece of another
        // in it; the order between threads is left open.
        for (int i = 3; i < lines.size(); ++i) {
            const QRegularExpressionMatch match = pattern.match(lines.at(i));
            QVERIFY2(match.hasMatch() && body.match(match.captured(5)).hasMatch(), qPrintable(lines.at(i)));
        }
    }

    void plantedFileIsNotWrittenThrough_data()
    {
        QTest::addColumn<int>("daysAhead");
        QTest::addColumn<QString>("planted");
        // The second column steers the test: "link" also creates the target file, and a text that
        // starts with "pipe" makes a named pipe.
        QTest::newRow("today's file, a link to a file") << 0 << "link";
        QTest::newRow("tomorrow's file, a link to a file") << 1 << "link";
        QTest::newRow("today's file, a link to nothing yet") << 0 << "dangling link";
        // Opening a pipe for writing with no reader blocks, or fails at once when opened
        // non-blocking. With a reader, as in the next row, the open can succeed, so the type of
        // the file has to be looked at.
        QTest::newRow("today's file, a named pipe") << 0 << "pipe";
        QTest::newRow("today's file, a named pipe somebody reads") << 0 << "pipe read";
    }

    void plantedFileIsNotWrittenThrough()
    {
        QFETCH(int, daysAhead);
        QFETCH(QString, planted);
        const QDate today(2026, 5, 12);
        VaroClock::setNow(QDateTime(today, QTime(23, 59)));
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("logs")));
        // With one day ahead, a record has already gone to today's file, so the planted link is
        // met at the daily switch and not at the first write.
        if (daysAhead > 0)
            writeLogMessage(QStringLiteral("before"));
        const QDate day = today.addDays(daysAhead);
        const QString path = dayFile(m_dir->path(), day);
        // The file another account would have the program write: its own, outside the log folder.
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("victim"));
        if (planted == QLatin1String("link")) {
            QFile victim(target);
            QVERIFY(victim.open(QIODevice::WriteOnly));
            victim.write("untouched\n");
            victim.close();
        }
        const bool isPipe = planted.startsWith(QLatin1String("pipe"));
        int reader = -1;
        if (isPipe) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
            if (planted == QLatin1String("pipe read")) {
                // Without O_NONBLOCK this open would wait for a writer and the test would hang.
                reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
                QVERIFY(reader >= 0);
            }
        } else {
            QVERIFY(QFile::link(target, path));
        }

        VaroClock::setNow(QDateTime(day, QTime(23, 59, 30)));
        const QByteArray output = standardOutputOf([] { writeLogMessage(QStringLiteral("secret record")); });

        // The report has to name the file and the reason, but not the text of the refused record.
        QVERIFY2(output.contains(QFile::encodeName(path)), output.constData());
        QVERIFY2(output.contains(isPipe ? "not a plain file" : "symbolic link"), output.constData());
        QVERIFY(!output.contains("secret record"));
        if (reader >= 0) {
            char buffer[64];
            // Zero means end of file: nothing was sent and no writer is left. A writer still
            // holding the pipe open would give -1, and text sent into it a positive count.
            QCOMPARE(::read(reader, buffer, sizeof buffer), ssize_t(0));
            ::close(reader);
        }
        if (planted == QLatin1String("link"))
            QCOMPARE(readAll(target), QByteArray("untouched\n"));
        else if (planted == QLatin1String("dangling link"))
            QVERIFY(!QFileInfo::exists(target));
        // Once the planted thing is gone, the day's records go to a file of the log's own.
        QVERIFY(QFile::remove(path));
        // The refusal must not stick: the next write makes a plain file under the same name.
        writeLogMessage(QStringLiteral("after"));
        QCOMPARE(records(path), QStringList{QStringLiteral("after")});
        if (daysAhead > 0)
            QCOMPARE(records(dayFile(m_dir->path(), today)), QStringList{QStringLiteral("before")});
    }

    void madeForTheProgramsGroupOnly()
    {
        // No umask to hide a mode that is too wide.
        ::umask(0);
        // This one write makes both the folder and the file.
        writeLogMessage(QStringLiteral("first"));
        struct stat folder;
        struct stat file;
        QCOMPARE(::stat(QFile::encodeName(m_dir->filePath(QStringLiteral("logs"))).constData(), &folder), 0);
        QCOMPARE(::stat(QFile::encodeName(todaysFile(m_dir->path())).constData(), &file), 0);
        // The mask drops the file type and keeps the permission, set-id and sticky bits, so an
        // extra one of these fails too. The group may work in the folder but only read the file;
        // others get nothing.
        QCOMPARE(folder.st_mode & 07777, mode_t(0770));
        QCOMPARE(file.st_mode & 07777, mode_t(0640));
    }

    void dayFileKeepsToItsBound_data()
    {
        QTest::addColumn<int>("bound");
        QTest::addColumn<int>("written");
        // A record is 102 characters plus CR LF, 104 bytes. A bound of 4000 therefore keeps 38 of
        // the 60 records (3952 bytes), and a bound of 2000 keeps 19 of the 500 (1976 bytes).
        QTest::newRow("a few over") << 4000 << 60;
        QTest::newRow("many over") << 2000 << 500;
    }

    void dayFileKeepsToItsBound()
    {
        QFETCH(int, bound);
        QFETCH(int, written);
        qSetMessagePattern(QStringLiteral("%{message}"));
        setLogsDayBound(bound);
        const QDate day(2026, 5, 12);
        VaroClock::setNow(QDateTime(day, QTime(12, 0)));
        const QString record = QStringLiteral("record %1 ") + QString(90, QLatin1Char('x'));
        for (int i = 0; i < written; ++i)
            writeLogMessage(record.arg(i, 4, 10, QLatin1Char('0')));

        const QStringList lines = records(dayFile(m_dir->path(), day));
        QVERIFY(lines.size() >= 2);
        const QStringList kept = lines.mid(0, lines.size() - 1);
        // The records kept are the earliest, in order and without gaps; later ones are dropped and
        // do not replace older ones.
        for (int i = 0; i < kept.size(); ++i)
            QCOMPARE(kept.at(i), record.arg(i, 4, 10, QLatin1Char('0')));
        // One line says so, and the file ends with it: a record of 100 bytes more would not have fitted.
        QVERIFY2(lines.last().contains(QStringLiteral("reached its bound of %1 bytes").arg(bound)),
                 qPrintable(lines.last()));
        const qint64 size = QFileInfo(dayFile(m_dir->path(), day)).size();
        // The closing line and its CR LF are taken off first, because that note may go beyond the
        // bound.
        QVERIFY(size - (lines.last().toUtf8().size() + 2) <= bound);
        QVERIFY(size - (lines.last().toUtf8().size() + 2) + 102 > bound);

        VaroClock::setNow(QDateTime(day.addDays(1), QTime(0, 0, 1)));
        writeLogMessage(QStringLiteral("next day"));
        const QStringList next = records(dayFile(m_dir->path(), day.addDays(1)));
        // The new day's file opens with the number of records lost the day before: 60 - 38 = 22 in
        // the first row, 500 - 19 = 481 in the second.
        QCOMPARE(next.size(), 2);
        QVERIFY2(next.first().contains(QStringLiteral("%1 records were dropped from report_26_05_12.txt")
                                           .arg(written - kept.size())),
                 qPrintable(next.first()));
        QCOMPARE(next.last(), QStringLiteral("next day"));
    }

private:
    // initTestCase() replaces this value with the mask of the process.
    mode_t m_umask = 022;
    QtMessageHandler m_testHandler = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestLogsHandler)
#include "tst_logshandler.moc"
