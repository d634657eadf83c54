// The guest memo object against the stand-in server and the device simulator: documents scanned for real,
// memos loaded over HTTP, the server's verdict turned into the dialog's texts, saving the pass and what the
// server's store makes of it.

#include "apihttpclient.h"
#include "guestmemosecurityobject.h"
#include "jsonrpctestclient.h"
#include "securityqmlapp.h"
#include "syntheticfinger.h"
#include "templatecreatorobject.h"
#include "testtimeout.h"
#include "varobaseapiobject.h"
#include "varoclock.h"
#include "varoudl.h"
#include "varoudlreader.h"
#include "visitordatafolder.h"
#include "workstationfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUrlQuery>

namespace {
// Compared as exact text, line break included. decisionTable() expects this title in each row
// without a memo, also when the client is already known or holds a card: then the warning or the
// error tells of the client, and the title stays this one.
const QString notFoundTitle =
    QStringLiteral("Внимание! Клиент не найден в списке утвержденных посетителей.\n"
                   "Чтобы выдать пропуск нужно выбрать ответственное лицо и указать цель визита.");
// Reaches the dialog through memoError(), not through the warning. It is what a fresh load says of
// a visitor who holds a card, and also what a memo shows right after a successful save with a
// temporary card, so isErrorMemo() is true there although the save went well.
const QString cardInHand = QStringLiteral("Клиенту выдан временный пропуск");

// Days counted from the program's clock, which the test pins: a run across midnight sees one day.
QString isoDay(int days)
{
    // The sign picks the side of the validity bound: isoDay(-1) as date_end is a pass that ended
    // yesterday, isoDay(0) one that still holds today, which is the edge the decision table
    // checks.
    return VaroClock::today().addDays(days).toString(Qt::ISODate);
}

// A visitor nobody has seen yet; `key` keeps the numbers apart between rows.
QJsonObject newDocument(int key)
{
    // With key 1 the surname ends in the letter U+0431, the series is "4611" and the number
    // "910001". The surname repeats after 30 keys, since key % 30 keeps the letter within the
    // Russian alphabet, but the number does not: key 31 gives the surname of key 1 with "910031".
    // The series stays four digits long up to key 89.
    return QJsonObject{{"surname", QStringLiteral("Тестов%1").arg(QChar(0x0430 + key % 30))},
                       {"name", "Семён"},
                       {"patromic", "Ильич"},
                       {"birthdate", "1979-03-08"},
                       {"doc_type_id", 1},
                       {"doc_ser", QStringLiteral("46%1").arg(10 + key)},
                       {"doc_num", QStringLiteral("9%1").arg(10000 + key)},
                       {"doc_date", "2015-06-01"},
                       {"name_vp", "ОВД района Тестовый"},
                       {"doc_podr", "770-111"}};
}

// The text a scanner types for `latin` when the keyboard is in the Russian layout.
QString typedInCyrillicLayout(const QString& latin)
{
    // The program's own table leads from the typed character to the Latin one, so it is turned
    // round here and the text follows whatever the program maps. Should two typed characters lead
    // to the same Latin one, the later insert wins, and either still decodes back to it.
    const QHash<QChar, QChar> recode = VaroQmlApp::makeQrRecodeHash();
    QHash<QChar, QChar> reverse;
    for (auto it = recode.constBegin(); it != recode.constEnd(); ++it)
        reverse.insert(it.value(), it.key());
    QString typed = latin;
    // Characters without an entry in the table are passed through as they are, by the default
    // value of the lookup.
    for (QChar& character : typed)
        character = reverse.value(character, character);
    return typed;
}
} // namespace

// The server, the device simulator and the signed-in application live for the whole run, while
// init() makes a new memo object for every function and data row. What a row stores on the server
// stays there, so rows take a new document from m_visitorKey and a new card from
// freeTemporaryCard() instead of tidying up. A row either scans a document and calls
// fillLastFromUdl() or loads by memo id, waits with waitLoaded(), then saves and compares the
// texts with what the server recorded.
class TestGuestMemo : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before everything else; when a check in here fails, Qt Test runs none of the test
    // functions. The building id is read from the demo data only after the fixture has started,
    // and it is given to the application before the guard signs in.
    void initTestCase()
    {
        // The program's clock stands still at noon of the day the run began: the dates the test writes and
        // the day the program compares them with stay one day, also in a run across midnight. (The stand-in's
        // own dates are the machine's and only ever later.)
        VaroClock::setNow(QDateTime(QDate::currentDate(), QTime(12, 0)));
        QString error;
        QVERIFY2(m_fixture.start(&error), qPrintable(error));
        // A server that stops answering ends a request within this time.
        VaroBaseApiObject::setDefaultTimeout(testTimeout(2000));
        m_buildingId = QUuid::fromString(m_fixture.demo().value(QLatin1String("building_id")).toString());
        VaroUdlReader::instance()->startListen();
        m_app.reset(new VezudedeQmlApp);
        // The memo object takes the building from this application: fillUrl() expects the id set
        // here as building_id, and saveParams() expects the application's clientId() among the
        // parameters of the save.
        QVERIFY(m_app->fillSettings());
        m_app->setCurrentBuildingId(m_buildingId);
        QVERIFY(WorkstationFixture::signInByPin(*m_app, m_fixture.guard(1).value("pin").toString()));
    }

    // The clock is set through a static call and so does not end with an object of this test; a
    // null QDateTime takes the place of the noon set in initTestCase().
    void cleanupTestCase() { VaroClock::setNow(QDateTime()); }

    // Runs before every function and every data row. The server comes first: a row may leave a
    // fault without a count behind, as slowServerIsWaitedFor() does, and the sign-in and the
    // requests that follow would meet it.
    void init()
    {
        QVERIFY(m_fixture.server().resume());
        // Saving needs a guard on duty; a session left idle ends by itself.
        if (m_app->isAuthorized())
            m_app->updateSessionTime();
        else
            QVERIFY(WorkstationFixture::signInByPin(*m_app, m_fixture.guard(1).value("pin").toString()));
        // A new object starts without a memo, cards, consents or a photo folder, so rows do not
        // depend on their order. The application is handed over as a plain pointer, and m_app
        // outlives the memo.
        m_memo.reset(new GuestMemoVezudedeObject);
        m_memo->setQmlApplicationObject(m_app.get());
    }

    // Runs after a failed check as well, which is why the timeouts and the folders are put back
    // here and not at the end of the functions that change them.
    void cleanup()
    {
        m_memo.reset();
        // slowServerIsWaitedFor(), silentSave() and saveParams() set other read and write bounds
        // for the whole program. Without this line the next rows would wait with those.
        VaroBaseApiObject::setDefaultTimeout(testTimeout(2000));
        // The print folder beside the executable comes before the built-in forms. Left in place,
        // it would make workingFolderIsNotSearched() and printThroughQueue() find the file written
        // by formSearchOrder() where they expect the resource.
        for (const QString& path : std::as_const(m_cleanupPaths))
            QDir(path).removeRecursively();
        m_cleanupPaths.clear();
    }

    // Each row pairs one visitor text with one document text, though the two are built
    // independently. Rows differ in which parts are empty, because the separators and line breaks
    // depend on that.
    void textRules_data()
    {
        QTest::addColumn<QStringList>("parts"); // surname, name, patromic, birth date text ("-" none)
        QTest::addColumn<QString>("visitor");
        QTest::addColumn<QStringList>("doc"); // type, series, number, expiry, authority, issue date, code
        QTest::addColumn<QString>("document");

        const QStringList passport = {"Паспорт", "4510", "123456", "", "ОУФМС", "2012-05-20", "770-001"};
        QTest::newRow("all parts")
            << QStringList{"Иванов", "Пётр", "Сергеевич", "12.04.1985"}
            << "Иванов Пётр Сергеевич 12.04.1985 д.р." << passport
            << "Паспорт 4510 № 123456\nВыдан: ОУФМС\nДата выдачи: 20.05.2012\nКод подразделения: 770-001";
        // Without a series the number sign stands directly before the number, "№533112233", while
        // with one there is a space, "4510 № 123456". The end date is added to the first line only
        // when there is one.
        QTest::newRow("surname only, no series")
            << QStringList{"Smith", "", "", "-"} << "Smith"
            << QStringList{"Паспорт", "", "533112233", "2029-01-14", "United Kingdom", "2019-01-15", ""}
            << "Паспорт №533112233, дата окончания действия: 14.01.2029\nВыдан: United Kingdom\nДата выдачи: "
               "15.01.2019";
        // An issue date without an authority keeps the issuer's line as a bare "Выдан:" with no
        // space after it, so the date is still on the third line.
        QTest::newRow("birth date only") << QStringList{"", "", "", "01.02.2003"} << "01.02.2003 д.р."
                                         << QStringList{"Паспорт", "4510", "123456", "", "", "2012-05-20", ""}
                                         << "Паспорт 4510 № 123456\nВыдан:\nДата выдачи: 20.05.2012";
        // The department code belongs to the issuer's part: with neither authority nor issue date,
        // 500-112 is left out and the text ends after the number.
        QTest::newRow("code without issuer or date")
            << QStringList{"Петрова", "Анна", "", "-"} << "Петрова Анна"
            << QStringList{"Паспорт", "4615", "654321", "", "", "", "500-112"} << "Паспорт 4615 № 654321";
        // The number decides about the whole document text: without it the result is empty,
        // although type, series, authority, date and code are given.
        QTest::newRow("no number") << QStringList{"", "", "", "-"} << ""
                                   << QStringList{"Паспорт", "4615", "", "", "ОВД", "2012-05-20", "500-112"}
                                   << "";
    }

    // Both functions are static and are called without a memo. A birth date of "-" turns into the
    // flag false, so visitorText() must ignore the text itself; an empty date string becomes an
    // invalid QDate, which stands for a date the document does not have.
    void textRules()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, visitor);
        QFETCH(QStringList, doc);
        QFETCH(QString, document);
        QCOMPARE(GuestMemoVezudedeObject::visitorText(parts.at(0), parts.at(1), parts.at(2),
                                                      parts.at(3) != "-", parts.at(3)),
                 visitor);
        QCOMPARE(GuestMemoVezudedeObject::documentText(doc.at(0), doc.at(1), doc.at(2),
                                                       QDate::fromString(doc.at(3), Qt::ISODate), doc.at(4),
                                                       QDate::fromString(doc.at(5), Qt::ISODate), doc.at(6)),
                 document);
    }

    // Pairs of properties that pull each other along. The dialog may set them in any order, so the
    // object itself has to keep them consistent, and the cases below try both directions.
    void setterInvariants()
    {
        GuestMemoVezudedeObject& memo = *m_memo;
        QSignalSpy hasPhoto(&memo, &GuestMemoVezudedeObject::hasPhotoChanged);
        memo.setPhotoUrl(QUrl("http://server/photo/1.png"));
        QVERIFY(memo.hasPhoto());
        memo.setPhotoUrl(QUrl("http://server/photo/2.png"));
        // The signal belongs to the flag, not to the address: the first URL turns it from false to
        // true, the second changes only the picture, so the count stays at one.
        QCOMPARE(hasPhoto.count(), 1);
        memo.setPhotoUrl(QUrl());
        QVERIFY(!memo.hasPhoto());
        memo.setClientResponsinblePhoto(QUrl("http://server/photo/3.png"));
        QVERIFY(memo.clientResponsinbleHasPhoto());
        memo.setMemoClientId(QUuid::createUuid());
        QVERIFY(memo.hasMemoClient());
        memo.setMemoClientId(QUuid());
        QVERIFY(!memo.hasMemoClient());

        // A pass is either temporary or the client's own. Setting one card clears the other, in
        // both directions, so that a save cannot carry two.
        memo.setTemporaryCardUid("0007700001");
        memo.setConstantCardUid("0004600001");
        QCOMPARE(memo.temporaryCardUid(), QString());
        memo.setTemporaryCardUid("0007700002");
        QCOMPARE(memo.constantCardUid(), QString());
        // Emptying a card is no choice of the other kind: the constant card is empty already, and
        // setting it empty must leave the temporary one alone.
        memo.setConstantCardUid(QString());
        QCOMPARE(memo.temporaryCardUid(), QStringLiteral("0007700002"));

        // The two ways of saving without a card exclude each other, and the last one switched on
        // wins.
        memo.setIsNeedOnlyExtend(true);
        memo.setIsNeedOnlySaveClient(true);
        QVERIFY(!memo.isNeedOnlyExtend());
        memo.setIsNeedOnlyExtend(true);
        QVERIFY(!memo.isNeedOnlySaveClient());

        // Consent to biometric data includes consent to personal data, so switching the first on
        // sets the second. The reverse does not follow: taking the biometric consent back leaves
        // the personal one as it was.
        memo.setHasBiometricDataConsent(true);
        QVERIFY(memo.hasPrivateDataConsent());
        memo.setHasBiometricDataConsent(false);
        QVERIFY(memo.hasPrivateDataConsent());

        // clear() goes back to the state before any load, which is NotFilledState and not
        // MemoLoadedState. The save-only switch, the card and the consent set above must go too,
        // or they would pass to the next visitor.
        memo.clear();
        QCOMPARE(memo.state(), GuestMemoVezudedeObject::NotFilledState);
        QCOMPARE(memo.memoTitle(), QStringLiteral("Служебная записка не загружена"));
        QVERIFY(!memo.isNeedOnlyExtend() && memo.temporaryCardUid().isEmpty() &&
                !memo.hasPrivateDataConsent());
    }

    // The address is built from whatever the memo was last filled by. A memo id and the data of a
    // document are two separate questions to the server, so the parameters of one must not turn up
    // in the other.
    void fillUrl()
    {
        const QUuid memoId = QUuid::createUuid();
        m_memo->fillByMemoId(memoId);
        QUrlQuery query(m_memo->createFillUrl());
        QCOMPARE(m_memo->createFillUrl().path(), QStringLiteral("/api/1.0/guest_memo_detail/"));
        // queryItems() is a list, so this compares the order of the parameters as well as their
        // names and values. The ids are written without braces.
        QCOMPARE(query.queryItems(),
                 (QList<QPair<QString, QString>>{{"building_id", m_buildingId.toString(QUuid::WithoutBraces)},
                                                 {"memo_id", memoId.toString(QUuid::WithoutBraces)}}));
        // The first load has to end before the second begins; otherwise waitLoaded() further down
        // would be about two requests at once.
        QVERIFY(waitLoaded());

        QVERIFY(scan("smith"));
        m_memo->fillLastFromUdl();
        query = QUrlQuery(m_memo->createFillUrl());
        // The same object was filled by id a moment ago, yet memo_id is gone. The birth date goes
        // out in ISO form, 1980-02-29, while clientFio() shows the same day as 29.02.1980.
        QCOMPARE(query.queryItems(),
                 (QList<QPair<QString, QString>>{{"building_id", m_buildingId.toString(QUuid::WithoutBraces)},
                                                 {"doc_num", "533112233"},
                                                 {"surname", "Smith"},
                                                 {"name", "John"},
                                                 {"birthdate", "1980-02-29"}}));
        QVERIFY(waitLoaded());
        // What the server received is what the URL said.
        const QJsonObject asked = calls().value("last_detail_params").toObject();
        QCOMPARE(asked.value("doc_num").toString(), QStringLiteral("533112233"));
        QVERIFY(!asked.contains("memo_id"));
        QCOMPARE(m_memo->clientFio(), QStringLiteral("Smith John 29.02.1980 д.р."));
        QVERIFY(m_memo->photoUrl().isLocalFile());
        QVERIFY(QFileInfo(m_memo->photoUrl().toLocalFile()).isFile());
        QCOMPARE(
            QFileInfo(m_memo->photoUrl().toLocalFile()).dir().entryList(QDir::Dirs | QDir::NoDotAndDotDot),
            {});
        // A passport photo: in a folder of the object's own that only this user may enter.
        const QFileInfo photoDir(QFileInfo(m_memo->photoUrl().toLocalFile()).absolutePath());
        QVERIFY(photoDir.absoluteFilePath() != QDir::currentPath());
        // Only the bits for group and others are kept by the mask, so an empty result means that
        // neither can read the folder or enter it, whatever the owner may do.
        QCOMPARE(photoDir.permissions() &
                     (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
                 QFile::Permissions());
        // The path has to be copied before the reset, since the address goes away with the object.
        // Deleting the object must take both the photo and its folder from the disk, without
        // clear() or forgetDocumentPhoto() being called.
        const QString photoPath = m_memo->photoUrl().toLocalFile();
        m_memo.reset();
        QVERIFY(!QFileInfo::exists(photoPath) && !QFileInfo::exists(photoDir.absoluteFilePath()));
        m_memo.reset(new GuestMemoVezudedeObject);
    }

    // The passport photo is on disk while its memo is open, in this run's private folder: gone when the
    // memo is closed, and when the next memo starts.
    void photoLeavesTheDiskWithTheMemo_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("memo closed") << "close";
        QTest::newRow("next memo started") << "clear";
        QTest::newRow("next document scanned") << "scan";
    }

    // Path and folder are noted while the memo is open, because each of the three endings changes
    // photoUrl(). Afterwards the disk is asked, not the object.
    void photoLeavesTheDiskWithTheMemo()
    {
        QFETCH(QString, end);
        QVERIFY(scan("smith"));
        m_memo->fillLastFromUdl();
        QVERIFY(waitLoaded());
        const QString photo = m_memo->photoUrl().toLocalFile();
        QVERIFY2(QFileInfo(photo).isFile(), qPrintable(photo));
        // The slash is part of the comparison: a folder whose name merely begins like the run's
        // folder would pass without it.
        QVERIFY2(photo.startsWith(VisitorDataFolder::runPath() + QLatin1Char('/')), qPrintable(photo));
        const QString folder = QFileInfo(photo).absolutePath();

        if (end == QLatin1String("close")) {
            m_memo->forgetDocumentPhoto();
        } else if (end == QLatin1String("clear")) {
            m_memo->clear();
        } else {
            QVERIFY(scan("kuznetsova"));
            m_memo->fillLastFromUdl();
            QVERIFY(waitLoaded());
        }
        QVERIFY(!QFileInfo::exists(photo));
        QVERIFY(!QFileInfo::exists(folder));
        // The next visitor may have a photo on the server; none of the last one's stays.
        QVERIFY(!m_memo->photoUrl().isLocalFile());
        // After another scan the address may lead to the next visitor's photo on the server, so
        // there it is enough that it is no local file. After closing or clearing it has to be
        // empty.
        if (end != QLatin1String("scan"))
            QCOMPARE(m_memo->photoUrl(), QUrl());
    }

    // The same document is scanned three times with one memo object, and between the scans the
    // folder of its photo is first deleted and then replaced by a link. The object must check the
    // folder anew for each photo and not rely on having made it once.
    void photoFolderMadeAgainWhenGone()
    {
        QVERIFY(scan("smith"));
        m_memo->fillLastFromUdl();
        QVERIFY(waitLoaded());
        const QString firstFolder = QFileInfo(m_memo->photoUrl().toLocalFile()).absolutePath();
        QVERIFY(QFileInfo(firstFolder).isDir());

        // A cleaner of temporary files takes the folder: the next document's photo gets a new one.
        QVERIFY(QDir(firstFolder).removeRecursively());
        QVERIFY(scan("smith"));
        m_memo->fillLastFromUdl();
        QVERIFY(waitLoaded());
        QVERIFY(m_memo->hasPhoto());
        const QFileInfo photo(m_memo->photoUrl().toLocalFile());
        QVERIFY2(photo.isFile(), qPrintable(photo.absoluteFilePath()));
        // The file is read as an image, since a file that merely exists could be empty or cut
        // short.
        QVERIFY(!QImage(photo.absoluteFilePath()).isNull());
        QCOMPARE(QFileInfo(photo.absolutePath()).permissions() &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                      QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
        // The new photo lies under another path: the lost folder is not made again at the old one.
        QVERIFY(!QFileInfo::exists(firstFolder));

        // Something else put at the path since, here a link to a folder of someone's: not written into, not
        // removed.
        const QString secondFolder = photo.absolutePath();
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        QVERIFY(QDir(secondFolder).removeRecursively());
        QVERIFY(QFile::link(elsewhere.path(), secondFolder));
        // QFile::remove() takes the link away, not the folder it points to. The guard runs when
        // the function ends, on a failed check too, so no link stays in the run's folder.
        const auto unlink = qScopeGuard([secondFolder] { QFile::remove(secondFolder); });
        QVERIFY(scan("smith"));
        m_memo->fillLastFromUdl();
        QVERIFY(waitLoaded());
        QVERIFY(m_memo->hasPhoto());
        QVERIFY(QFileInfo(m_memo->photoUrl().toLocalFile()).isFile());
        // A photo written through the link would have an address that begins with the second
        // folder's path, so the prefix shows that a third folder was made. That the link's target
        // is still empty proves the same from the other side.
        QVERIFY(!m_memo->photoUrl().toLocalFile().startsWith(secondFolder + QLatin1Char('/')));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        // The object is deleted while the link is still there, to see that its clean-up leaves
        // alone what it did not make: the path must still be a link afterwards.
        m_memo.reset();
        QVERIFY(QFileInfo(secondFolder).isSymLink());
        m_memo.reset(new GuestMemoVezudedeObject);
    }

    // A document without a number is turned down inside fillLastFromUdl() itself: the state is
    // MemoLoadedState at once, with nothing to wait for, and the error is set.
    void documentWithoutNumber()
    {
        QVERIFY(scan("nonumber"));
        // Read before the refused load and compared after a good one. With the counter at n, the
        // refusal must add nothing and the load by id one, so n + 1 is expected.
        const int before = calls().value("detail_calls").toInt();
        m_memo->fillLastFromUdl();
        QCOMPARE(m_memo->state(), GuestMemoVezudedeObject::MemoLoadedState);
        QVERIFY(m_memo->isErrorMemo());
        QCOMPARE(m_memo->memoError(), QStringLiteral("Некорректный документ!"));
        QVERIFY(!m_memo->hasPhoto());
        // A later load of the same object answered: had the first gone out, the server counted two.
        m_memo->fillByMemoId(QUuid::fromString(memoOfIvanov()));
        QVERIFY(waitLoaded());
        QCOMPARE(calls().value("detail_calls").toInt(), before + 1);
    }

    // The letters in the row names are three facts about the visitor: a memo was found, a
    // temporary card is in hand, the client is known. A dash means that the third no longer
    // matters: both such rows have a known client, and still no warning is expected, because the
    // card in hand is reported instead.
    void decisionTable_data()
    {
        QTest::addColumn<QJsonObject>("visitor"); // /control/guest_visitor without the document
        QTest::addColumn<bool>("byDocument");
        QTest::addColumn<QJsonObject>("rights");
        QTest::addColumn<QString>("title"); // "found", "found alone" or the exact text
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("warning");

        const QJsonObject memo{{"memo", QJsonObject{{"state", 2}}}};
        QTest::newRow("F F F") << QJsonObject() << true << QJsonObject() << notFoundTitle << ""
                               << "";
        // The fingers 0, 5, 5 are counted by kind: one right thumb and two left ones, three in
        // all. The pass ended yesterday, so the text also says that a temporary pass cancels the
        // client's other rights.
        QTest::newRow("F F T expired, cards and fingers")
            << QJsonObject{{"client", QJsonObject{{"date_end", isoDay(-1)},
                                                  {"cards", 2},
                                                  {"fingers", QJsonArray{0, 5, 5}},
                                                  {"private_consent", true}}}}
            << true << QJsonObject() << notFoundTitle << ""
            << "Найден существующий клиент с недействующим пропуском.\nПри выдачи временного пропуска все "
               "остальные "
               "права клиента будут аннулированы.\n У клиента зарегистрировано карт: 2, отпечатков пальцев: "
               "3\n"
               "(Большой палец правой руки: 1, Большой палец левой руки: 2)\n"
               "Подписано только согласие на обработку персональных данных";
        // The client's pass is valid until today, but the card in hand comes first: it fills the
        // error and leaves the warning empty. The title is still that of a visitor without a memo.
        QTest::newRow("F T -") << QJsonObject{{"client", QJsonObject{{"date_end", isoDay(0)}}},
                                              {"temporary_card", true}}
                               << true << QJsonObject() << notFoundTitle << cardInHand << "";
        QTest::newRow("T F F") << memo << false << QJsonObject() << "found"
                               << ""
                               << "";
        // A copy of the memo row: inserting the client here leaves `memo` as it is for the rows
        // that share it.
        QJsonObject knownToday = memo;
        knownToday.insert("client",
                          QJsonObject{{"date_end", isoDay(0)}, {"cards", 2}, {"biometric_consent", true}});
        // A pass that ends today still counts as valid, so the text lacks the words about
        // cancelled rights. Biometric consent is reported together with the personal one, no list
        // of fingers follows a count of 0, and the missing right to create templates adds the last
        // line.
        QTest::newRow("T F T valid today, no templates, template right off")
            << knownToday << false << QJsonObject{{"can_create_template", false}} << "found"
            << ""
            << "Найден существующий клиент.\n У клиента зарегистрировано карт: 2, отпечатков пальцев: 0\n"
               "Согласие на обработку биометрических и персональных данных подписано\n"
               "Зарегистрировать новый отпечаток можно только в бюро пропусков!";
        QJsonObject inHand = memo;
        inHand.insert("client", QJsonObject{{"date_end", isoDay(3)}});
        inHand.insert("temporary_card", true);
        // "found alone" is the title without the line that allows the pass: the memo is found, but
        // the card in hand stands in the way of a second one.
        QTest::newRow("T T -") << inHand << true << QJsonObject() << "found alone" << cardInHand << "";
    }

    // Builds the visitor of the row on the server, loads the memo by document or by id and
    // compares the texts and flags the dialog shows.
    void decisionTable()
    {
        QFETCH(QJsonObject, visitor);
        QFETCH(bool, byDocument);
        QFETCH(QJsonObject, rights);
        QFETCH(QString, title);
        QFETCH(QString, error);
        QFETCH(QString, warning);

        // The demo's rights come back once the memo is loaded, and when a check fails before that.
        const auto restore = qScopeGuard([this] { setRights(QJsonObject()); });
        setRights(rights);
        const QJsonObject document = newDocument(++m_visitorKey);
        visitor.insert("document", document);
        const QJsonObject made = m_fixture.server().control("/control/guest_visitor", visitor);
        // With the document as its only key the visitor has neither memo, client nor card, and an
        // empty answer is accepted. In the other rows an empty answer means that the server did
        // not take the visitor.
        QVERIFY2(visitor.size() == 1 || !made.isEmpty(), qPrintable(m_fixture.server().errorString()));
        if (byDocument) {
            QVERIFY(m_fixture.scanDocument(document));
            // The scan comes in through the reader on its own time. Filling before the number has
            // arrived would ask about the document of an earlier row.
            QTRY_COMPARE(VaroUdlReader::instance()->lastReaderData()->docNum(),
                         document.value("doc_num").toString());
            m_memo->fillLastFromUdl();
        } else {
            m_memo->fillByMemoId(QUuid::fromString(made.value("memo_id").toString()));
        }
        // Checked without waiting: the state has to change within the call, because waitLoaded()
        // would otherwise be content with the state of an earlier load.
        QCOMPARE(m_memo->state(), GuestMemoVezudedeObject::LoadMemoInfoState);
        QVERIFY(waitLoaded());
        setRights(QJsonObject());

        // The number and date of the memo are given by the server, so the title is put together
        // from its answer. In the rows without a memo the column holds the finished text.
        if (title.startsWith("found")) {
            QString expected =
                QStringLiteral(
                    "Клиент найден в списке утвержденных посетителей. Служебная записка №%1 от %2.")
                    .arg(made.value("note_num").toString(),
                         QDate::fromString(made.value("note_date").toString(), Qt::ISODate)
                             .toString("dd.MM.yyyy"));
            if (title == "found")
                expected += "\nВыдать пропуск разрешено";
            QCOMPARE(m_memo->memoTitle(), expected);
            QCOMPARE(m_memo->clientResponsibleId(),
                     QUuid::fromString(made.value("client_responsible_id").toString()));
            QCOMPARE(m_memo->visitPurposeId(),
                     QUuid::fromString(made.value("guest_visit_purpose_id").toString()));
            QCOMPARE(m_memo->visitPurpose(), QStringLiteral("Переговоры"));
            QVERIFY(m_memo->clientResponsinbleHasPhoto());
            // Two line breaks, so the responsible person is shown in three lines.
            QCOMPARE(m_memo->clientResponsible().count('\n'), 2);
        } else {
            QCOMPARE(m_memo->memoTitle(), title);
            QVERIFY(m_memo->visitPurposeId().isNull() && m_memo->clientResponsible().isEmpty());
        }
        // The error text and the flag go together, and an error is what blocks a temporary card. A
        // warning does not: in the row with the expired pass canCreateTemporaryCard() is still
        // true.
        QCOMPARE(m_memo->isErrorMemo(), !error.isEmpty());
        QCOMPARE(m_memo->memoError(), error);
        QCOMPARE(m_memo->memoWarning(), warning);
        QCOMPARE(m_memo->hasMemoClient(), visitor.contains("client"));
        QCOMPARE(m_memo->canCreateTemporaryCard(), error.isEmpty());
        if (!byDocument) {
            // Loaded by memo id: the visitor's texts come from the server's memo.
            QCOMPARE(m_memo->clientFio(),
                     document.value("surname").toString() + " Семён Ильич 08.03.1979 д.р.");
            QVERIFY(m_memo->document().startsWith(
                QStringLiteral("Паспорт гражданина РФ %1 № %2")
                    .arg(document.value("doc_ser").toString(), document.value("doc_num").toString())));
        }
    }

    // Each row names a fault, how many requests it hits and the text the guard reads.
    // `answeredSave` marks the faults in which the server does answer the save, if wrongly; only
    // those are also tried on a save.
    void replyFailures_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("unknownMemo");
        QTest::addColumn<bool>("answeredSave");
        QTest::addColumn<QString>("text");

        QTest::newRow("error object with HTTP 500")
            << int(AppServerProcess::Fault::Error) << 1 << false << true
            << "Сервер приложений временно не может выполнить запрос";
        // The text takes in the JSON parser's own message and the position at which it gave up, so
        // this row depends on the exact body the server cuts short.
        QTest::newRow("truncated JSON") << int(AppServerProcess::Fault::Malformed) << 1 << false << true
                                        << "Ошибка разбора ответа: unterminated object (позиция 37)";
        // A save without an answer is settled by reading the memo back (silentSave); here only the fill.
        QTest::newRow("server stops answering") << int(AppServerProcess::Fault::Silent) << 1 << false << false
                                                << "Сервер приложений не ответил вовремя";
        // The network stack sends a request again twice when the connection breaks before the answer.
        QTest::newRow("connection closed") << int(AppServerProcess::Fault::Disconnect) << 3 << false << false
                                           << "Нет связи с сервером приложений";
        // No fault is set here: the server works, and a random id makes it answer that there is no
        // such memo.
        QTest::newRow("memo the server does not know")
            << int(AppServerProcess::Fault::None) << 0 << true << false << "Служебная записка не найдена";
    }

    // Tries a failing save on a good memo first and a failing load second, because they end
    // differently: the save leaves the memo usable and reports through saved(), the load turns the
    // memo itself into an error.
    void replyFailures()
    {
        QFETCH(int, fault);
        QFETCH(int, count);
        QFETCH(bool, unknownMemo);
        QFETCH(bool, answeredSave);
        QFETCH(QString, text);

        // A memo on show, then the save fails the same way: reported once, the memo stays as it was.
        const QJsonObject made = addVisitor(QJsonObject{{"memo", QJsonObject{{"state", 2}}}});
        m_memo->fillByMemoId(QUuid::fromString(made.value("memo_id").toString()));
        QVERIFY(waitLoaded());
        const QString title = m_memo->memoTitle();
        if (answeredSave) {
            // The free card is asked from the server before the fault is set; asked afterwards,
            // that request could meet the fault meant for the save.
            m_memo->setTemporaryCardUid(freeTemporaryCard());
            QSignalSpy saved(m_memo.get(), &GuestMemoVezudedeObject::saved);
            QVERIFY(m_fixture.server().setFault(AppServerProcess::Fault(fault), count,
                                                AppServerProcess::Channel::Http));
            QVERIFY(m_memo->saveMemo(nullptr));
            // saveMemo() changes the state before it returns, so waitLoaded() below waits for the
            // answer to the save and not for the load that went before.
            QCOMPARE(m_memo->state(), GuestMemoVezudedeObject::MemoSavingState);
            QVERIFY(waitLoaded());
            QCOMPARE(saved.count(), 1);
            QCOMPARE(saved.at(0).at(0).toBool(), false);
            QCOMPARE(saved.at(0).at(1).toString(), text);
            QCOMPARE(m_memo->memoTitle(), title);
            QVERIFY(!m_memo->isErrorMemo());
        }

        // The fill request.
        QVERIFY(m_fixture.server().resume());
        if (fault != int(AppServerProcess::Fault::None))
            QVERIFY(m_fixture.server().setFault(AppServerProcess::Fault(fault), count,
                                                AppServerProcess::Channel::Http));
        m_memo->fillByMemoId(unknownMemo ? QUuid::createUuid()
                                         : QUuid::fromString(made.value("memo_id").toString()));
        QVERIFY(waitLoaded());
        QVERIFY(m_memo->isErrorMemo());
        QCOMPARE(m_memo->memoError(), text);
        // A failed load keeps the title that is shown while a memo is being filled; the title of
        // the memo loaded before must not stay beside the error.
        QCOMPARE(m_memo->memoTitle(), QStringLiteral("Заполнение служебной записки"));
    }

    // The order in which texts are looked for: the description first, then the message, and a
    // fixed text when both are empty, so that the guard is not shown an empty error.
    void errorObjectTexts_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("text");

        QTest::newRow("description") << "Refused"
                                     << "Пропуск не выдаётся"
                                     << "Пропуск не выдаётся";
        QTest::newRow("message only") << "Пропуск не выдаётся"
                                      << ""
                                      << "Пропуск не выдаётся";
        QTest::newRow("no texts") << ""
                                  << ""
                                  << "Неизвестная ошибка";
    }

    void errorObjectTexts()
    {
        QFETCH(QString, message);
        QFETCH(QString, description);
        QFETCH(QString, text);

        // A count of 1 lets exactly the next memo request fail. That is why the same memo loads
        // without an error the second time, and why the failure is ordered again before the save.
        const QJsonObject failure{{"message", message}, {"description", description}, {"count", 1}};
        QVERIFY(!m_fixture.server().control("/control/guest_memo_failure", failure).isEmpty());
        const QJsonObject made = addVisitor(QJsonObject{{"memo", QJsonObject{{"state", 2}}}});
        m_memo->fillByMemoId(QUuid::fromString(made.value("memo_id").toString()));
        QVERIFY(waitLoaded());
        QCOMPARE(m_memo->memoError(), text);
        QVERIFY(m_memo->isErrorMemo());

        // The same for a save of a memo that loaded.
        m_memo->fillByMemoId(QUuid::fromString(made.value("memo_id").toString()));
        QVERIFY(waitLoaded());
        QVERIFY(!m_memo->isErrorMemo());
        QVERIFY(!m_fixture.server().control("/control/guest_memo_failure", failure).isEmpty());
        // Saving only the client needs no card, so the request goes out and the error comes from
        // the server, not from the checks before sending.
        m_memo->setIsNeedOnlySaveClient(true);
        QSignalSpy saved(m_memo.get(), &GuestMemoVezudedeObject::saved);
        QVERIFY(m_memo->saveMemo(nullptr));
        QVERIFY(waitLoaded());
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.at(0).at(1).toString(), text);
        // Takes back whatever is left of the ordered failure, so that it cannot hit a later row;
        // an answer without "count" means that the server did not understand the request.
        QVERIFY(
            m_fixture.server().control("/control/guest_memo_failure", {{"clear", true}}).contains("count"));
    }

    // Two loads overlap, and the older one is answered last. The object has to go by which request
    // an answer belongs to, not by the order of arrival, or the dialog would show the visitor the
    // guard has already moved on from.
    void supersededReply()
    {
        const QJsonObject first = addVisitor(QJsonObject{{"memo", QJsonObject{{"state", 2}}}});
        const QJsonObject second = addVisitor(QJsonObject{{"memo", QJsonObject{{"state", 2}}}});
        // The fault is good for one request and holds it back for 800 ms, so it falls on the first
        // memo while the second is answered without delay.
        QVERIFY(m_fixture.server().setFault(AppServerProcess::Fault::Slow, 1, AppServerProcess::Channel::Http,
                                            800));
        m_memo->fillByMemoId(QUuid::fromString(first.value("memo_id").toString()));
        // Set up between the two loads, yet it misses nothing: replies finish in the event loop,
        // which does not run before waitLoaded().
        QSignalSpy finished(ApiHttpClient::instance()->manager(), &QNetworkAccessManager::finished);
        m_memo->fillByMemoId(QUuid::fromString(second.value("memo_id").toString()));
        QVERIFY(waitLoaded());
        QVERIFY(m_memo->memoTitle().contains(second.value("note_num").toString()));
        // One finished reply at this point is the second memo's; the first is still on its way, so
        // what follows really is about a late answer.
        QCOMPARE(finished.count(), 1);

        QSignalSpy titles(m_memo.get(), &GuestMemoVezudedeObject::memoTitleChanged);
        QSignalSpy states(m_memo.get(), &GuestMemoVezudedeObject::stateChanged);
        // Waits for the late reply itself. Only after it has arrived do the empty spies mean that
        // it was ignored, since neither the title nor the state was set again, even to the same
        // value.
        QVERIFY(finished.wait(5000));
        QCOMPARE(titles.count(), 0);
        QCOMPARE(states.count(), 0);
        QVERIFY(m_memo->memoTitle().contains(second.value("note_num").toString()));
    }

    // A server that takes its time within the bounds: each step reports what the server said, a save is
    // waited for (busy, a waiting text) and takes no second save, and the server receives it once.
    void slowServerIsWaitedFor()
    {
        const QJsonObject made = addVisitor(QJsonObject{{"memo", QJsonObject{{"state", 2}}}});
        const QString noteNum = made.value("note_num").toString();
        const QString card = freeTemporaryCard();
        // The delay of 1500 ms lies below these bounds, so each request is slow but not timed out.
        // The short bound from init and cleanup would leave too little room.
        ApiHttpClient::setReadTimeout(testTimeout(5000));
        ApiHttpClient::setWriteTimeout(testTimeout(5000));
        // A count of 0 sets no limit: the fault holds until init() of the next row calls resume().
        // The card was fetched above, before the delays began.
        QVERIFY(m_fixture.server().setFault(AppServerProcess::Fault::Slow, 0, AppServerProcess::Channel::Http,
                                            1500));

        // addVisitor() has already raised the key, so the same key builds the document of the very
        // visitor who has the memo.
        QVERIFY(scan(newDocument(m_visitorKey)));
        m_memo->fillLastFromUdl();
        QVERIFY(m_memo->isBusy());
        QVERIFY(waitLoaded(10000));
        QVERIFY2(!m_memo->isErrorMemo(), qPrintable(m_memo->memoError()));
        QVERIFY(m_memo->memoTitle().contains(noteNum));

        m_memo->clear();
        m_memo->fillByQrCode(QStringLiteral(R"({"id": "%1"})").arg(made.value("memo_id").toString()));
        QVERIFY(waitLoaded(10000));
        QVERIFY2(!m_memo->isErrorMemo(), qPrintable(m_memo->memoError()));
        QVERIFY(m_memo->memoTitle().contains(noteNum));
        // The server does not know this visitor as a client yet. The id seen at saved(true) below
        // can therefore only come from the save.
        QVERIFY(!m_memo->hasMemoClient());

        const int savesBefore = calls().value("save_calls").toInt();
        m_memo->setTemporaryCardUid(card);
        QSignalSpy saved(m_memo.get(), &GuestMemoVezudedeObject::saved);
        QSignalSpy errors(m_memo.get(), &GuestMemoVezudedeObject::error);
        // What a handler of saved(true) sees: the dialog opens the checkpoint for this client.
        QUuid clientAtSaved;
        // The id is read inside the handler, at the moment of the signal: it has to be in place
        // before saved(true) is emitted, and reading it after the wait would not show that.
        connect(m_memo.get(), &GuestMemoVezudedeObject::saved, this, [this, &clientAtSaved](bool isOk) {
            if (isOk)
                clientAtSaved = m_memo->memoClientId();
        });
        QVERIFY(m_memo->saveMemo(nullptr));
        QVERIFY(m_memo->isBusy());
        QVERIFY(!m_memo->waitText().isEmpty());
        // Refused because the first save is still running: the call returns false and raises one
        // error, and the count at the end shows that nothing went out for it.
        QVERIFY(!m_memo->saveMemo(nullptr));
        QCOMPARE(errors.count(), 1);
        QVERIFY(saved.wait(testTimeout(10000)));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.at(0).at(0).toBool(), true);
        QVERIFY(!m_memo->isBusy());
        QCOMPARE(m_memo->waitText(), QString());
        QCOMPARE(clientAtSaved, serverClientOf(made.value("memo_id").toString()));
        // Needed beside the comparison above, as serverClientOf() gives a null id when the server
        // has none, and two null ids would be equal.
        QVERIFY(!clientAtSaved.isNull());

        // A later request of the same object answered: nothing else of the save can arrive after it.
        m_memo->fillByMemoId(QUuid::fromString(made.value("memo_id").toString()));
        QVERIFY(waitLoaded(10000));
        QCOMPARE(calls().value("save_calls").toInt(), savesBefore + 1);
    }

    // A save the server takes but never answers: after the write bound the memo is read back; a pass issued
    // since is the success, none a failure, and a read that cannot tell either the unknown outcome, after
    // which the next save reads first and issues nothing twice.
    void silentSave_data()
    {
        QTest::addColumn<int>("silentCount"); // 0: the read back is silent too
        QTest::addColumn<bool>("refusedCard");
        QTest::addColumn<bool>("isOk");
        QTest::addColumn<QString>("text");
        QTest::newRow("the server issued the pass") << 1 << false << true << QString();
        QTest::newRow("the server refused it") << 1 << true << false
                                               << "Сервер приложений не ответил вовремя, и пропуск не "
                                                  "выдан.\nСохраните ещё раз: сервер не выдаст "
                                                  "второй пропуск, даже если первое сохранение дойдёт позже.";
        QTest::newRow("the server cannot tell")
            << 0 << false << false
            << "Сервер приложений не ответил вовремя, и узнать, выдан ли пропуск, не удалось.\nПрежде чем "
               "сохранять ещё раз, посмотрите в списке служебных записок, выдан ли пропуск: повторное "
               "сохранение сначала спросит сервер и второй пропуск не выдаст.";
    }

    // The save runs into its write bound, the read back may run into the read bound, and one
    // saved() signal has to come of it, with a text that tells the guard whether to save again.
    void silentSave()
    {
        QFETCH(int, silentCount);
        QFETCH(bool, refusedCard);
        QFETCH(bool, isOk);
        QFETCH(QString, text);
        const QJsonObject made = addVisitor(QJsonObject{{"memo", QJsonObject{{"state", 2}}}});
        const QString memoId = made.value("memo_id").toString();
        const QString card = refusedCard ? QStringLiteral("0000000999") : freeTemporaryCard();
        m_memo->fillByMemoId(QUuid::fromString(memoId));
        QVERIFY(waitLoaded());
        // Both bounds are short, so that the two timeouts in a row, about 3000 ms before scaling,
        // fit well within the 10000 ms allowed for the signal.
        ApiHttpClient::setReadTimeout(testTimeout(1500));
        ApiHttpClient::setWriteTimeout(testTimeout(1500));
        const int savesBefore = calls().value("save_calls").toInt();
        QVERIFY(m_fixture.server().setFault(AppServerProcess::Fault::Silent, silentCount,
                                            AppServerProcess::Channel::Http));
        m_memo->setTemporaryCardUid(card);
        QSignalSpy saved(m_memo.get(), &GuestMemoVezudedeObject::saved);
        QUuid clientAtSaved;
        connect(m_memo.get(), &GuestMemoVezudedeObject::saved, this, [this, &clientAtSaved](bool ok) {
            if (ok)
                clientAtSaved = m_memo->memoClientId();
        });
        QVERIFY(m_memo->saveMemo(nullptr));
        QVERIFY(saved.wait(testTimeout(10000)));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.at(0).at(0).toBool(), isOk);
        QCOMPARE(saved.at(0).at(1).toString(), text);
        QCOMPARE(m_memo->state(), GuestMemoVezudedeObject::MemoLoadedState);
        // The server must speak again before its counters are read, and the retry at the end needs
        // it too.
        QVERIFY(m_fixture.server().resume());
        // The counter went up although no answer came: the server did receive the save, and the
        // object did not send it again by itself.
        QCOMPARE(calls().value("save_calls").toInt(), savesBefore + 1);
        // The text about the card in hand comes from the memo as read back, and so does the
        // client's id; the save itself brought neither.
        if (isOk) {
            QCOMPARE(clientAtSaved, serverClientOf(memoId));
            QCOMPARE(m_memo->memoError(), QStringLiteral("Клиенту выдан временный пропуск"));
        }
        // A count other than 0 means that the outcome is known and the case is closed. Only the
        // unknown one goes on to a second save by the guard.
        if (silentCount != 0)
            return;
        // The retry after the unknown outcome: the memo first, and the pass the server did issue is found.
        saved.clear();
        QVERIFY(m_memo->saveMemo(nullptr));
        QVERIFY(saved.wait(testTimeout(10000)));
        QCOMPARE(saved.at(0).at(0).toBool(), true);
        // The second saveMemo() ends in saved(true), yet the number of saves on the server is
        // still one: the object asked about the memo, found the pass and sent nothing more.
        QCOMPARE(calls().value("save_calls").toInt(), savesBefore + 1);
        const QJsonArray passes = get(QStringLiteral("/api/1.0/guest_temporary_cards/?zone_id=%1")
                                          .arg(m_buildingId.toString(QUuid::WithoutBraces)));
        int issued = 0;
        // Counts the passes that carry this memo's id in the server's own list. One means that the
        // silent save issued the pass and the retry did not add another.
        for (const QJsonValue& row : passes)
            issued += row.toObject().value("memo_id").toString() == memoId ? 1 : 0;
        QCOMPARE(issued, 1);
    }

    // A code that cannot be used always makes an error memo. The error signal is raised in
    // addition only for text that is no JSON at all, as the last column shows; well-formed JSON
    // with the wrong content gives none.
    void qrCodes_data()
    {
        QTest::addColumn<QString>("pattern"); // %1: the memo id without braces
        QTest::addColumn<bool>("loads");
        QTest::addColumn<int>("errors");

        QTest::newRow("id without braces") << R"({"id": "%1"})" << true << 0;
        QTest::newRow("id with braces and other keys") << R"({"id": "{%1}", "note": 117})" << true << 0;
        // A marker and not a pattern: qrCodes() builds the text for it with
        // typedInCyrillicLayout().
        QTest::newRow("typed in the Cyrillic layout") << "cyrillic" << true << 0;
        QTest::newRow("not JSON") << "memo %1" << false << 1;
        QTest::newRow("array") << R"(["%1"])" << false << 0;
        QTest::newRow("object without id") << R"({"memo_id": "%1"})" << false << 0;
        QTest::newRow("id not a uuid") << R"({"id": "117"})" << false << 0;
    }

    // Each row has a real memo behind it, also those that must not load it, so that "not found" on
    // the server cannot be mistaken for a code that was turned down.
    void qrCodes()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, loads);
        QFETCH(int, errors);

        const QJsonObject made = addVisitor(QJsonObject{{"memo", QJsonObject{{"state", 2}}}});
        const QString id = made.value("memo_id").toString();
        const QString qrCode = pattern == "cyrillic"
                                   ? typedInCyrillicLayout(QStringLiteral(R"({"id":"%1"})").arg(id))
                                   : pattern.arg(id);
        QSignalSpy errorSpy(m_memo.get(), &GuestMemoVezudedeObject::error);
        m_memo->clear();
        m_memo->fillByQrCode(qrCode);
        if (loads) {
            // The id is known as soon as fillByQrCode() returns, before the server has answered;
            // braces and the keyboard layout must be gone from it by then.
            QCOMPARE(m_memo->loadedMemoId(), QUuid::fromString(id));
            QVERIFY(waitLoaded());
            QVERIFY(m_memo->memoTitle().contains(made.value("note_num").toString()));
            QVERIFY(!m_memo->isErrorMemo());
        } else {
            // No waiting here: a bad code is settled within the call, without a request.
            QCOMPARE(m_memo->state(), GuestMemoVezudedeObject::MemoLoadedState);
            QVERIFY(m_memo->isErrorMemo());
            QCOMPARE(m_memo->memoError(), QStringLiteral("Некорректный qr код"));
        }
        QCOMPARE(errorSpy.count(), errors);
    }

    // The checks run in a fixed order and stop at the first that fails. The function therefore
    // supplies one missing piece at a time and expects the next complaint: loaded memo, no error,
    // purpose, responsible person, card.
    void saveChecks()
    {
        QSignalSpy errors(m_memo.get(), &GuestMemoVezudedeObject::error);
        const int savesAtStart = calls().value("save_calls").toInt();
        // What reached the server is compared at the end, behind a later request of the same object.
        const auto refusal = [&]() {
            // Takes the message out of the spy, so that the next call cannot return an old one.
            // "sent" is returned when the save went out, or when it was refused without a message,
            // and matches none of the expected texts.
            const bool sent = m_memo->saveMemo(nullptr);
            return !sent && !errors.isEmpty() ? errors.takeLast().at(0).toString() : QString("sent");
        };
        QCOMPARE(refusal(), QStringLiteral("Служебная записка еще не загружена!"));
        // An empty object has no memo id, so this leaves a loaded memo with an error. That is a
        // different refusal from that of a memo that is not loaded at all.
        m_memo->fillByQrCode("{}");
        QCOMPARE(refusal(), QStringLiteral("Некорректные служебные записки нельзя сохранять"));

        // The server has not heard of this document, so no purpose and no responsible person come
        // with the memo; both have to be entered, as at the post.
        QVERIFY(scan(newDocument(++m_visitorKey)));
        m_memo->fillLastFromUdl();
        QVERIFY(waitLoaded());
        QCOMPARE(refusal(), QStringLiteral("Не заполнена цель визита"));
        m_memo->setVisitPurposeId(QUuid::createUuid());
        QCOMPARE(refusal(), QStringLiteral("Не указан ответственный"));
        m_memo->setClientResponsibleId(QUuid::createUuid());
        QCOMPARE(refusal(), QStringLiteral("Не указан пропуск"));
        // An enrolment that has not ended is nothing to save.
        TemplateCreatorObject enrolment;
        // The state is set by hand to the middle of an enrolment. saveMemo() must then treat the
        // enrolment as absent and ask for a card, just as it did with nullptr.
        enrolment.setState(TemplateCreatorObject::GetRightThumbRecheckState);
        QVERIFY(!m_memo->saveMemo(&enrolment));
        QCOMPARE(errors.takeLast().at(0).toString(), QStringLiteral("Не указан пропуск"));
        QCOMPARE(m_memo->state(), GuestMemoVezudedeObject::MemoLoadedState);

        // In flight, a second save is refused and nothing goes twice.
        m_memo->setIsNeedOnlySaveClient(true);
        QVERIFY(m_memo->saveMemo(nullptr));
        QCOMPARE(refusal(), QStringLiteral("Служебная записка еще не загружена!"));
        QVERIFY(waitLoaded());
        // The barrier: a load of the same object answered after every save it could have sent.
        m_memo->fillByMemoId(QUuid::fromString(memoOfIvanov()));
        QVERIFY(waitLoaded());
        QCOMPARE(calls().value("save_calls").toInt(), savesAtStart + 1);
    }

    // One row for each way to end a visit at the post. The second column decides whether the save
    // names the memo by its id or by the data of the document.
    void saveParams_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("byDocument");

        QTest::newRow("temporary card, memo by id") << "temporary" << false;
        QTest::newRow("own card, from the document") << "own" << true;
        QTest::newRow("extend") << "extend" << false;
        QTest::newRow("save only, from the document") << "saveOnly" << true;
        QTest::newRow("stand-in enrolment with a temporary card") << "templates" << false;
        QTest::newRow("templates of a real enrolment, from the document") << "enrolled" << true;
    }

    // Compares the parameters the server received with the choices made on the object. Several are
    // checked for being absent, not for being false, since a key that is sent at all may mean
    // something to the server.
    void saveParams()
    {
        QFETCH(QString, action);
        QFETCH(bool, byDocument);

        const QJsonObject document = newDocument(++m_visitorKey);
        QJsonObject visitor{{"document", document}, {"memo", QJsonObject{{"state", 2}}}};
        // These two get a client whose pass ended five days ago, so a warning stands before the
        // save. What is left of it afterwards is checked at the end of the function.
        if (action == "extend" || action == "temporary")
            visitor.insert("client", QJsonObject{{"date_end", isoDay(-5)}, {"cards", 1}});
        const QJsonObject made = m_fixture.server().control("/control/guest_visitor", visitor);
        QVERIFY(!made.isEmpty());
        if (byDocument) {
            QVERIFY(scan(document));
            m_memo->fillLastFromUdl();
        } else {
            m_memo->fillByMemoId(QUuid::fromString(made.value("memo_id").toString()));
        }
        QVERIFY(waitLoaded());
        QVERIFY(!m_memo->isErrorMemo());
        QCOMPARE(m_memo->memoWarning().isEmpty(), !visitor.contains("client"));

        TemplateCreatorObject enrolment;
        const QString temporaryCard = freeTemporaryCard();
        if (action == "temporary" || action == "templates")
            m_memo->setTemporaryCardUid(temporaryCard);
        else if (action == "own")
            m_memo->setConstantCardUid(QStringLiteral("000%1").arg(5500000 + m_visitorKey));
        else if (action == "extend")
            m_memo->setIsNeedOnlyExtend(true);
        else if (action == "saveOnly")
            m_memo->setIsNeedOnlySaveClient(true);
        // Only fingers, qualities and the final state are set, so the enrolment counts as finished
        // but has no template data. The qualities cover both cases of the choice between two
        // takes: 71 against 64, and 55 against 55.
        if (action == "templates") {
            enrolment.setFirstFingerType(Varo::LeftThumb);
            enrolment.setSecondFingerType(Varo::RightThumb);
            enrolment.setFirstFingerQuality(71);
            enrolment.setFirstFingerRecheckQuality(64);
            enrolment.setSecondFingerQuality(55);
            enrolment.setSecondFingerRecheckQuality(55);
            enrolment.setState(TemplateCreatorObject::TemplateCreatedState);
        }
        if (action == "enrolled") {
            // Both thumbs taken twice through the template plug-in, as at the post.
            const QString person = QStringLiteral("visitor%1").arg(m_visitorKey);
            // The server matches each take against every finger it holds: the program's own read bound, not
            // the short one this test gives a silent server (cleanup() sets that again).
            ApiHttpClient::setReadTimeout(testTimeout(15000));
            enrolment.start();
            // The order is fixed by the enrolment: left thumb, the same again as recheck, then the
            // right one twice. The second number picks another take of the same finger.
            for (const auto& take :
                 {qMakePair(QString("-left-thumb"), 0), qMakePair(QString("-left-thumb"), 1),
                  qMakePair(QString("-right-thumb"), 0), qMakePair(QString("-right-thumb"), 1)}) {
                enrolment.onNewTemplateReaded(SyntheticFinger::bmp(person + take.first, take.second));
                // Each take is accepted once the server has checked whose finger it is.
                QTRY_VERIFY_WITH_TIMEOUT(!enrolment.isChecking(), testTimeout(15000));
            }
            QVERIFY2(enrolment.state() == TemplateCreatorObject::TemplateCreatedState,
                     qPrintable(enrolment.stateText()));
            m_memo->setIsBiometricDataConsentHandWrited(true);
        }
        const bool withTemplates = action == "templates" || action == "enrolled";
        m_memo->setIsPrivateDataConsentPrinted(true);

        QSignalSpy saved(m_memo.get(), &GuestMemoVezudedeObject::saved);
        // The enrolment is passed in every row, also where it was never started;
        // need_save_template and the missing list of templates show below that it is then left
        // out.
        QVERIFY(m_memo->saveMemo(&enrolment));
        QVERIFY(waitLoaded());
        QCOMPARE(saved.count(), 1);
        // The stand-in enrolment holds no templates, which the server refuses to keep.
        if (action == "templates")
            QCOMPARE(saved.at(0).at(1).toString(), QStringLiteral("Пустой шаблон отпечатка пальца"));
        else
            QVERIFY2(saved.at(0).at(0).toBool(), qPrintable(saved.at(0).at(1).toString()));

        // The server notes the parameters before it judges them, so they can be compared in the
        // row it refuses as well.
        const QJsonObject params = calls().value("last_save_params").toObject();
        QCOMPARE(params.value("building_id").toString(), m_buildingId.toString(QUuid::WithoutBraces));
        QCOMPARE(params.value("vezudede_id").toString(), m_app->clientId().toString(QUuid::WithoutBraces));
        // Memo id and document data exclude each other: a memo found by a scanned document is
        // saved under doc_num and the names, one opened by id under memo_id.
        QCOMPARE(params.contains("memo_id"), !byDocument);
        QCOMPARE(params.contains("doc_num"), byDocument);
        if (byDocument)
            QCOMPARE(params.value("surname").toString(), document.value("surname").toString());
        else
            QCOMPARE(params.value("memo_id").toString(), made.value("memo_id").toString());
        QCOMPARE(params.value("client_responsible_id").toString(),
                 made.value("client_responsible_id").toString());
        QCOMPARE(params.value("guest_visit_purpose_id").toString(),
                 made.value("guest_visit_purpose_id").toString());
        QCOMPARE(params.value("private_data_consent_printed"), QJsonValue(true));
        QCOMPARE(params.value("private_data_consent_hand_writed"), QJsonValue(false));
        QCOMPARE(params.value("biometric_data_consent_printed"), QJsonValue(false));
        QCOMPARE(params.value("biometric_data_consent_hand_writed"), QJsonValue(action == "enrolled"));
        QCOMPARE(params.value("need_save_template"), QJsonValue(withTemplates));
        QCOMPARE(params.contains("temporary_card_uid"), action == "temporary" || action == "templates");
        QCOMPARE(params.contains("constant_card_uid"), action == "own");
        QCOMPARE(params.value("need_only_extend_client").toBool(), action == "extend");
        QCOMPARE(params.contains("need_only_extend_client"), action == "extend");
        QCOMPARE(params.contains("need_only_save_client"), action == "saveOnly");
        QCOMPARE(params.contains("templates"), withTemplates);
        if (action == "enrolled") {
            // Of each finger the better take; equal qualities send the recheck.
            const QJsonArray templates = params.value("templates").toArray();
            const bool firstTake = enrolment.firstFingerQuality() > enrolment.firstFingerRecheckQuality();
            const bool secondTake = enrolment.secondFingerQuality() > enrolment.secondFingerRecheckQuality();
            const QJsonObject first = templates.at(0).toObject();
            const QJsonObject second = templates.at(1).toObject();
            // Templates travel as Base64 text. The quality beside a template has to belong to the
            // same take, so both are compared by the same condition.
            QCOMPARE(first.value("template").toString().toLatin1(),
                     (firstTake ? enrolment.firstTemplate() : enrolment.firstTemplateRecheck()).toBase64());
            QCOMPARE(first.value("quality").toInt(),
                     firstTake ? enrolment.firstFingerQuality() : enrolment.firstFingerRecheckQuality());
            QCOMPARE(
                second.value("template").toString().toLatin1(),
                (secondTake ? enrolment.secondTemplate() : enrolment.secondTemplateRecheck()).toBase64());
            QCOMPARE(second.value("quality").toInt(),
                     secondTake ? enrolment.secondFingerQuality() : enrolment.secondFingerRecheckQuality());
            // The two entries name the template type under different keys, template_type_id in the
            // first and template_type in the second. The server receives them that way, and the
            // next block makes sure that neither entry has both.
            QCOMPARE(first.value("template_type_id").toInt(), enrolment.templateType());
            QCOMPARE(second.value("template_type").toInt(), enrolment.templateType());
            // The server keeps them: the visitor is known now with two templates and both consents.
            QVERIFY2(m_memo->memoWarning().contains("отпечатков пальцев: 2"),
                     qPrintable(m_memo->memoWarning()));
            QVERIFY(m_memo->hasBiometricDataConsent());
            // A later take of the stored thumb is the visitor's: the next enrolment of it is refused.
            const QByteArray later =
                SyntheticFinger::bmp(QStringLiteral("visitor%1-right-thumb").arg(m_visitorKey), 3);
            const QJsonObject lookup{
                {"jsonrpc", "2.0"},
                {"id", "1"},
                {"method", "find_client"},
                {"params", QJsonObject{{"identity_type", 2},
                                       {"identity_data", QString::fromLatin1(later.toBase64())}}}};
            // Sent to the server directly, past the memo object, so the answer speaks of what the
            // server stored and not of what the program remembers.
            const AppServerProcess::HttpReply found = m_fixture.server().http(
                "POST", "/api/1.0/find_client/", QJsonDocument(lookup).toJson(QJsonDocument::Compact));
            QVERIFY2(QJsonDocument::fromJson(found.body)["result"]["is_client_finded"].toBool(),
                     found.body.constData());
        }
        if (action == "templates") {
            const QJsonArray templates = params.value("templates").toArray();
            QCOMPARE(templates.size(), 2);
            const QJsonObject first = templates.at(0).toObject();
            const QJsonObject second = templates.at(1).toObject();
            QCOMPARE(first.value("num_finger").toInt(), int(Varo::LeftThumb));
            // 71 is the first take, being better than the recheck with 64. The right thumb has 55
            // in both takes, so its entry shows 55 whichever was sent.
            QCOMPARE(first.value("quality").toInt(), 71);
            QVERIFY(first.contains("template_type_id") && !first.contains("template_type"));
            QCOMPARE(second.value("num_finger").toInt(), int(Varo::RightThumb));
            QCOMPARE(second.value("quality").toInt(), 55);
            QVERIFY(second.contains("template_type") && !second.contains("template_type_id"));
            QCOMPARE(first.value("template_source_id").toInt(), 4);
        }
        // The save's answer is the memo as issued.
        QCOMPARE(m_memo->hasMemoClient(), action != "templates");
        QCOMPARE(m_memo->state(), GuestMemoVezudedeObject::MemoLoadedState);
        QCOMPARE(m_memo->hasPrivateDataConsent(), action != "templates");
        if (action == "temporary") {
            // A card in hand leaves no note on the known client.
            QCOMPARE(m_memo->memoError(), cardInHand);
            QCOMPARE(m_memo->memoWarning(), QString());
        } else if (action != "templates") {
            QVERIFY(!m_memo->isErrorMemo());
            // The full stop matters: for a pass that has ended the sentence goes on with other
            // words at this point. In the "extend" row it shows that the pass that ended five days
            // ago is valid again.
            QVERIFY(m_memo->memoWarning().startsWith("Найден существующий клиент."));
        }
    }

    // Follows one pass all the way: the save, the notifications to other clients, the memo's state
    // and the holder of the card on the server, and the next load of the same visitor. It uses a
    // visitor of the demo data, whose memo stays issued afterwards.
    void savedMemoIssuesPass()
    {
        JsonRpcTestClient listener;
        QVERIFY(listener.open(m_fixture.server().wsUrl()));
        // Subscribed before the save, since notifications go out while it is handled and a later
        // listener would wait in vain.
        QVERIFY(listener.subscribe({"guest_memo_changed", "guest_temporary_card_changed"}));

        QVERIFY(scan("ivanov"));
        m_memo->fillLastFromUdl();
        QVERIFY(waitLoaded());
        QVERIFY(m_memo->memoTitle().endsWith("Выдать пропуск разрешено"));
        const QString memoId = memoOfIvanov();
        QVERIFY(!memoId.isEmpty());
        const QString card = freeTemporaryCard();
        m_memo->setTemporaryCardUid(card);
        QSignalSpy saved(m_memo.get(), &GuestMemoVezudedeObject::saved);
        QVERIFY(m_memo->saveMemo(nullptr));
        QVERIFY(saved.wait(5000));
        QVERIFY2(saved.at(0).at(0).toBool(), qPrintable(saved.at(0).at(1).toString()));

        QVERIFY(listener.waitForNotification("guest_memo_changed"));
        QVERIFY(listener.waitForNotification("guest_temporary_card_changed"));
        const QString zone = m_buildingId.toString(QUuid::WithoutBraces);
        const QJsonArray memoRow =
            get(QStringLiteral("/api/1.0/guest_memos/?zone_id=%1&id=%2").arg(zone, memoId));
        QCOMPARE(memoRow.size(), 1);
        // Asked from the list of memos by zone and id, so the state is the stored one and not what
        // the memo object shows.
        QCOMPARE(memoRow.at(0).toObject().value("guest_memo_state_id").toInt(), int(Varo::PassageIssued));
        const QJsonArray cards = get(QStringLiteral("/api/1.0/guest_temporary_cards/?zone_id=%1").arg(zone));
        bool isHeld = false;
        // The list gives the card as a number, while the object was given ten digits with leading
        // zeros; as numbers the two compare equal. Card, surname and the active mark must be found
        // in one and the same row.
        for (const QJsonValue& row : cards)
            isHeld = isHeld || (row.toObject().value("card_uid").toInteger() == card.toLongLong() &&
                                row.toObject().value("surname").toString() == QStringLiteral("Иванов") &&
                                row.toObject().value("is_active").toBool());
        QVERIFY(isHeld);

        // The same visitor again: the card is in hand now, and the memo says so.
        m_memo->clear();
        // There is no new scan here: clear() empties the memo, but the reader keeps its last
        // document, and the fill starts from that.
        m_memo->fillLastFromUdl();
        QVERIFY(waitLoaded());
        QCOMPARE(m_memo->memoError(), cardInHand);
        QVERIFY(!m_memo->canCreateTemporaryCard());
    }

    // The server refuses a card that has an owner, and its text names card and owner. The refusal
    // has to be complete: the memo must not be marked as issued on the way.
    void cardOfSomeoneElse()
    {
        const QJsonObject made = addVisitor(QJsonObject{{"memo", QJsonObject{{"state", 2}}}});
        m_memo->fillByMemoId(QUuid::fromString(made.value("memo_id").toString()));
        QVERIFY(waitLoaded());
        QSignalSpy saved(m_memo.get(), &GuestMemoVezudedeObject::saved);
        // The first guard's own card.
        m_memo->setConstantCardUid(m_fixture.guard(1).value("card_number").toString());
        QVERIFY(m_memo->saveMemo(nullptr));
        QVERIFY(waitLoaded());
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.at(0).at(0).toBool(), false);
        QCOMPARE(saved.at(0).at(1).toString(), QStringLiteral("Карта %1 уже выдана: Смирнов А.П.")
                                                   .arg(m_fixture.guard(1).value("card_number").toString()));
        // Nothing was issued: the memo is still approved, not issued.
        const QJsonArray memoRow =
            get(QStringLiteral("/api/1.0/guest_memos/?zone_id=%1&id=%2")
                    .arg(m_buildingId.toString(QUuid::WithoutBraces), made.value("memo_id").toString()));
        QCOMPARE(memoRow.at(0).toObject().value("guest_memo_state_id").toInt(), int(Varo::MemoApproved));
    }

    // Covers the two reasons for not printing a consent form: no document that belongs to this
    // memo, and no printer to send it to.
    void printRefusals()
    {
        QSignalSpy errors(m_memo.get(), &GuestMemoVezudedeObject::error);
        // A memo opened by id is never printed from a document scanned earlier.
        QVERIFY(scan("ivanov"));
        const QJsonObject made = addVisitor(QJsonObject{{"memo", QJsonObject{{"state", 2}}}});
        m_memo->fillByMemoId(QUuid::fromString(made.value("memo_id").toString()));
        QVERIFY(waitLoaded());
        // The reader still holds the document scanned above, but the memo was opened by id and
        // belongs to another visitor. Printing now would put the wrong person's data on the form.
        QVERIFY(!m_memo->printPrivateDataConsent());
        QCOMPARE(errors.takeFirst().at(0).toString(),
                 QStringLiteral("Паспорт не отсканирован.\n Согласие необходимо заполнить вручную!"));

        // The same document, this time as the one the memo was filled from, so printing gets past
        // the first check and reaches the choice of a printer.
        m_memo->fillLastFromUdl();
        QVERIFY(waitLoaded());
        // No default printer: the guard is told which printers there are.
        qputenv("LPDEST", "NoSuchPrinter");
        const bool printed = m_memo->printBiometricDataConsent();
        qunsetenv("LPDEST");
        QVERIFY(!printed);
        QCOMPARE(errors.count(), 1);
        const QString text = errors.takeFirst().at(0).toString();
        QVERIFY2(text.startsWith(QStringLiteral("Не задан принтер по умолчанию.\n Доступные принтеры:\n ")),
                 qPrintable(text));
        QVERIFY2(text.contains(qEnvironmentVariable("VARO_TEST_PRINTER", "PDF")), qPrintable(text));
    }

    // Goes up through the places a form can come from. The resource is the last resort, the print
    // folder beside the executable comes before it, and the folder of a local main scene comes
    // before both.
    void formSearchOrder()
    {
        const QString name = QStringLiteral("privateDataConsent");
        QCOMPARE(m_memo->printFormsFile(name), QStringLiteral(":/privateDataConsent"));
        QVERIFY(QFile(":/biometricDataConsent").open(QIODevice::ReadOnly));
        // The resource is known by the form's name only.
        QTest::ignoreMessage(QtWarningMsg, "Не найдена печатная форма privateDataConsent.HTML");
        QCOMPARE(m_memo->printFormsFile(name + ".HTML"), QString());

        // Beside the executable, then beside a local main scene.
        const QString printDir = QCoreApplication::applicationDirPath() + "/print";
        QVERIFY(QDir().mkpath(printDir));
        // Noted for cleanup() before the file is written, so the folder is removed even if one of
        // the next checks fails.
        m_cleanupPaths.append(printDir);
        QVERIFY(writeFile(printDir + "/privateDataConsent.html", "<p>beside the program :surname:</p>"));
        QCOMPARE(m_memo->printFormsFile(name), printDir + "/privateDataConsent.html");
        // The suffix is compared without regard to case: asked for ".HTML", the search finds the
        // ".html" file and does not add a second suffix.
        QCOMPARE(m_memo->printFormsFile(name + ".HTML"), printDir + "/privateDataConsent.html");
        // A scene from the resources has no folder on the disk, so the print folder keeps its
        // place.
        m_memo->setMainQmlUrl(QUrl("qrc:/qml/main.qml"));
        QCOMPARE(m_memo->printFormsFile(name), printDir + "/privateDataConsent.html");

        QTemporaryDir scene;
        QVERIFY(writeFile(scene.filePath("main.qml"), "import QtQuick\nItem {}\n"));
        QVERIFY(writeFile(scene.filePath("privateDataConsent.html"), "<p>beside the scene</p>"));
        m_memo->setMainQmlUrl(QUrl::fromLocalFile(scene.filePath("main.qml")));
        QCOMPARE(m_memo->printFormsFile(name),
                 QFileInfo(scene.filePath("privateDataConsent.html")).absoluteFilePath());
        // Each form is searched for by itself: neither folder has this one, so it still comes from
        // the resource although the other form was found beside the scene.
        QCOMPARE(m_memo->printFormsFile("biometricDataConsent"), QStringLiteral(":/biometricDataConsent"));

        // A form that cannot be read is reported, nothing is printed.
        QVERIFY(QFile::remove(scene.filePath("privateDataConsent.html")));
        // A folder in place of the form is found by name but cannot be opened for reading. The
        // search must not move on quietly to the next place: the print folder holds a usable form,
        // and yet the error names the path beside the scene.
        QVERIFY(QDir().mkpath(scene.filePath("privateDataConsent.html")));
        QVERIFY(scan("ivanov"));
        m_memo->fillLastFromUdl();
        QVERIFY(waitLoaded());
        QSignalSpy errors(m_memo.get(), &GuestMemoVezudedeObject::error);
        QVERIFY(!m_memo->printPrivateDataConsent());
        QCOMPARE(errors.count(), 1);
        QVERIFY2(errors.at(0).at(0).toString().startsWith(
                     QStringLiteral("Ошибка при открытии файла %1 на чтение (")
                         .arg(scene.filePath("privateDataConsent.html"))),
                 qPrintable(errors.at(0).at(0).toString()));
    }

    // A scene from the resources (or none given) has no folder of its own, and the working folder (the
    // guard's home in the kiosk session) is not one of the program's: a form planted there is never taken.
    void workingFolderIsNotSearched_data()
    {
        QTest::addColumn<QUrl>("mainQmlUrl");
        QTest::newRow("scene from the resources") << QUrl("qrc:/qml/main.qml");
        QTest::newRow("no scene address") << QUrl();
        QTest::newRow("scene in another folder") << QUrl::fromLocalFile("/nonexistent-scene/main.qml");
    }

    // The forms in the working folder have the right names, so a search by relative path would
    // find them. The results are compared with what the built-in places give.
    void workingFolderIsNotSearched()
    {
        QFETCH(QUrl, mainQmlUrl);
        QTemporaryDir home;
        QVERIFY(writeFile(home.filePath("privateDataConsent.html"), "<p>planted :surname:</p>"));
        QVERIFY(writeFile(home.filePath("biometricDataConsent.html"), "<p>planted :surname:</p>"));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(home.path()));
        // The working folder belongs to the whole process. The guard is declared after `home` and
        // so runs before it: the process leaves the folder first, and then the folder is deleted.
        const auto restore = qScopeGuard([&before] { QDir::setCurrent(before); });
        m_memo->setMainQmlUrl(mainQmlUrl);
        // One warning is expected, for the name with the suffix; the other form is found in the
        // resources without a message.
        QTest::ignoreMessage(QtWarningMsg, "Не найдена печатная форма biometricDataConsent.html");
        const QString privateForm = m_memo->printFormsFile("privateDataConsent");
        const QString biometricForm = m_memo->printFormsFile("biometricDataConsent.html");
        QCOMPARE(privateForm, QStringLiteral(":/privateDataConsent"));
        // With the suffix the resource is not found either: nothing, rather than the planted file.
        QCOMPARE(biometricForm, QString());
    }

    // The rows give a document, the pieces that must be on paper and those that must not. The
    // second list catches placeholders that were not replaced and spellings that were not changed.
    void formText_data()
    {
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("absent");

        QTest::newRow("capitals from the scanner")
            << QJsonObject{{"surname", "ПЕТРОВСКАЯ"},  {"name", "анна"},
                           {"patromic", "ВИКТОРОВНА"}, {"doc_type_id", 1},
                           {"doc_ser", "77ав"},        {"doc_num", "12ab34"},
                           {"doc_date", "2016-02-11"}, {"name_vp", "ГУ МВД России по г. Москве"}}
            << QStringList{"Я, Петровская Анна Викторовна, паспорт серии 77АВ № 12AB34, выдан ГУ МВД России "
                           "по г. "
                           "Москве, дата выдачи 11.02.2016",
                           "А.В. Петровская"}
            << QStringList{":surname:", ":fio:", "ПЕТРОВСКАЯ"};
        // Missing parts become lines to fill in by hand: eight underscores for the series, fifty
        // for the issuer, a pattern for the date. The missing patronymic leaves its space before
        // the comma, and the signature has one initial instead of two.
        QTest::newRow("no series, issuer, date or patronymic")
            << QJsonObject{{"surname", "smith"},
                           {"name", "JOHN"},
                           {"doc_type_id", 5},
                           {"doc_num", "533112233"}}
            << QStringList{"Я, Smith John , паспорт серии ________ № 533112233, выдан " + QString(50, '_') +
                               ", дата выдачи ____.____.________",
                           "J. Smith"}
            << QStringList{":doc_ser:", ":patromic:"};
        // A name keeps its first character and the rest is made small. Here the first character is
        // "<", so "<b>Тест</b>" becomes "<b>тест</b>". The tags are still to be read on paper,
        // which shows that the values are escaped before they go into the HTML.
        QTest::newRow("markup in the document stays text")
            << QJsonObject{{"surname", "<b>Тест</b>"},
                           {"name", "Ян"},
                           {"doc_num", "1"},
                           {"name_vp", "ОВД & Co"}}
            << QStringList{"<b>тест</b>", "ОВД & Co"} << QStringList{};
    }

    // Needs no memo from the server: replaceUdlParams() works from the document last scanned. Both
    // forms are run through the same expectations, so they have to share the wording of this part.
    void formText()
    {
        QFETCH(QJsonObject, document);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, absent);

        QVERIFY(scan(document));
        for (const QString& form :
             {QStringLiteral("privateDataConsent"), QStringLiteral("biometricDataConsent")}) {
            QFile file(m_memo->printFormsFile(form));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = pdfText(m_memo->replaceUdlParams(QString::fromUtf8(file.readAll())));
            for (const QString& part : expected)
                QVERIFY2(text.contains(part), qPrintable(part + " not in: " + text));
            for (const QString& part : absent)
                QVERIFY2(!text.contains(part), qPrintable(part + " in: " + text));
            // Each form is known by its own phrase. The phrases do not contain each other, as the
            // word for biometric stands in the middle, so two swapped files would be noticed.
            QVERIFY(text.contains(form == "privateDataConsent"
                                      ? "на обработку персональных данных"
                                      : "на обработку биометрических персональных данных"));
        }
    }

    // Prints through the real queue of the system, so it needs CUPS with a printer that writes PDF
    // files into the PDF folder in the user's home, and the tools lpstat and pdfinfo.
    void printThroughQueue()
    {
        const QString outDir = QDir::homePath() + "/PDF";
        // Files and jobs that are there already are noted first: only what is new may be counted,
        // opened and deleted below, since the folder belongs to the user.
        const QStringList before = QDir(outDir).entryList({"*.pdf"}, QDir::Files);
        const int completedBefore = completedJobs();
        QVERIFY(scan("petrova"));
        m_memo->fillLastFromUdl();
        QVERIFY(waitLoaded());
        QSignalSpy errors(m_memo.get(), &GuestMemoVezudedeObject::error);
        // The log names the form each time, by the file or resource it was read from.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral(
                                            "^consent form privateDataConsent from :/privateDataConsent sent "
                                            "to printer \\S+")));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral(
                                            "^consent form biometricDataConsent from :/biometricDataConsent "
                                            "sent to printer \\S+")));
        QVERIFY(m_memo->printPrivateDataConsent());
        QVERIFY(m_memo->printBiometricDataConsent());
        QCOMPARE(errors.count(), 0);
        // Printing returns as soon as the job is handed over. The queue is therefore polled until
        // two more jobs are complete, and the files are looked for after that.
        QTRY_COMPARE_WITH_TIMEOUT(completedJobs(), completedBefore + 2, 20000);
        QStringList made;
        QTRY_VERIFY_WITH_TIMEOUT(
            (made = QDir(outDir).entryList({"*.pdf"}, QDir::Files), made.size() >= before.size() + 2), 10000);
        for (const QString& name : made) {
            if (before.contains(name))
                continue;
            QProcess info;
            info.start("pdfinfo", {QDir(outDir).filePath(name)});
            QVERIFY(info.waitForFinished(10000));
            QVERIFY2(info.readAllStandardOutput().contains("Pages:"), qPrintable(name));
            // The queue writes into the printing user's home: take our forms away again.
            QFile::remove(QDir(outDir).filePath(name));
        }
    }

private:
    // A short write counts as a failure, and the file is closed when the function returns, before
    // the caller uses it.
    static bool writeFile(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    }

    // The form as the guard would get it on paper, read back from a PDF written by Qt itself.
    QString pdfText(const QString& html)
    {
        // The temporary folder lives until the function returns, so the PDF is there while
        // pdftotext reads it, and is gone afterwards.
        QTemporaryDir dir;
        const QString path = dir.filePath("form.pdf");
        QTextDocument document;
        document.setHtml(html);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        document.print(&printer);
        QProcess text;
        // The last argument sends the text to standard output. When the tool is missing or too
        // slow the result is empty, and the checks for expected pieces fail.
        text.start("pdftotext", {"-enc", "UTF-8", path, "-"});
        if (!text.waitForFinished(10000))
            return QString();
        // simplified() turns line breaks and runs of spaces into single spaces. The expected
        // pieces can so be written as one line, wherever the page happens to wrap them.
        return QString::fromUtf8(text.readAllStandardOutput()).simplified();
    }

    // lpstat prints one line for a job, so the line breaks are the number of completed jobs. -1
    // stands for a tool that is missing or did not end in time.
    static int completedJobs()
    {
        QProcess lpstat;
        lpstat.start("lpstat", {"-W", "completed", "-o", qEnvironmentVariable("VARO_TEST_PRINTER", "PDF")});
        if (!lpstat.waitForFinished(10000))
            return -1;
        return int(lpstat.readAllStandardOutput().count('\n'));
    }

    // True at once when the state is MemoLoadedState already, so it belongs right after a call
    // that has left that state. An error memo is loaded too; whether the load went well has to be
    // asked separately. The time is scaled by testTimeout().
    bool waitLoaded(int timeoutMs = 8000)
    {
        return QTest::qWaitFor([this] { return m_memo->state() == GuestMemoVezudedeObject::MemoLoadedState; },
                               testTimeout(timeoutMs));
    }

    // The spy is set up before the scan, because the reader may report while scanDocument() is
    // still running: then the count is above zero, and waiting for another signal would fail.
    bool scan(const QString& visitor)
    {
        QSignalSpy changed(VaroUdlReader::instance(), &VaroUdlReader::readerDataChanged);
        return m_fixture.scanDocument(visitor) && (changed.count() > 0 || changed.wait(testTimeout(5000)));
    }

    // The same for a document made up by a test, as newDocument() gives it, instead of one the
    // simulator knows by name.
    bool scan(const QJsonObject& document)
    {
        QSignalSpy changed(VaroUdlReader::instance(), &VaroUdlReader::readerDataChanged);
        return m_fixture.scanDocument(document) && (changed.count() > 0 || changed.wait(testTimeout(5000)));
    }

    // Raises the key first, so m_visitorKey afterwards belongs to the visitor just made, and
    // newDocument(m_visitorKey) gives the same document again. An empty object is returned when
    // the server did not take the visitor; the ids are then null and the load fails.
    QJsonObject addVisitor(QJsonObject visitor)
    {
        visitor.insert("document", newDocument(++m_visitorKey));
        return m_fixture.server().control("/control/guest_visitor", visitor);
    }

    // Applies to the whole server from the next load on, and an empty object brings back the
    // demo's rights. The answer is not looked at; decisionTable() would notice a missing right in
    // the warning.
    void setRights(const QJsonObject& rights)
    {
        m_fixture.server().control("/control/service_settings",
                                   QJsonObject{{"settings", QJsonObject{{"guest_memo_rights", rights}}}});
    }

    // The visitor's client id as the server holds it for the memo.
    QUuid serverClientOf(const QString& memoId)
    {
        const auto reply = m_fixture.server().http(
            "GET", QStringLiteral("/api/1.0/guest_memo_detail/?memo_id=%1&building_id=%2")
                       .arg(memoId, m_buildingId.toString(QUuid::WithoutBraces)));
        // Any missing step, from a failed request to a memo without a client, ends in a null id,
        // so callers that need a client have to check for that as well.
        return QUuid::fromString(QJsonDocument::fromJson(reply.body)
                                     .object()
                                     .value("result")
                                     .toObject()
                                     .value("memo_client_id")
                                     .toString());
    }

    // The counters run on from row to row, so callers read them before and after and compare the
    // difference. The last_ entries hold the parameters of the latest request of their kind.
    QJsonObject calls() { return m_fixture.server().control("/control/guest_memo_calls", {}, false); }

    // Asks the server directly, past the program. A failed request and an empty list look the same
    // here; callers compare the size or search for a row.
    QJsonArray get(const QString& pathAndQuery)
    {
        const auto reply = m_fixture.server().http("GET", pathAndQuery);
        return QJsonDocument::fromJson(reply.body).object().value("result").toArray();
    }

    // A card of the temporary pool that nobody holds and no earlier case of this test has used.
    QString freeTemporaryCard()
    {
        // Starts from the cards handed out earlier and adds those the server lists as active. Both
        // are needed: a card given to a row whose save was refused is not held on the server, and
        // a card held by a demo visitor is not in m_usedCards.
        QSet<qint64> held = m_usedCards;
        const QJsonArray cards = get(QStringLiteral("/api/1.0/guest_temporary_cards/?zone_id=%1")
                                         .arg(m_buildingId.toString(QUuid::WithoutBraces)));
        for (const QJsonValue& row : cards) {
            if (row.toObject().value("is_active").toBool())
                held.insert(row.toObject().value("card_uid").toInteger());
        }
        const QJsonArray range = m_fixture.demo().value("temporary_card_uids").toArray();
        // Both ends of the range belong to the pool. The card is marked as used when it is handed
        // out, whether or not a save follows, and is padded to ten digits: 7700003 becomes
        // "0007700003". When the pool is used up the result is empty, which a save treats as no
        // card.
        for (qint64 uid = range.at(0).toInteger(); uid <= range.at(1).toInteger(); ++uid) {
            if (!held.contains(uid)) {
                m_usedCards.insert(uid);
                return QString::number(uid).rightJustified(10, '0');
            }
        }
        return QString();
    }

    // A memo that is known to exist from the start. Besides savedMemoIssuesPass() it serves as the
    // barrier load in documentWithoutNumber() and saveChecks(), where any memo that answers would
    // do.
    QString memoOfIvanov()
    {
        const QJsonArray memos = m_fixture.demo().value("visitor_memos").toArray();
        for (const QJsonValue& memo : memos) {
            if (memo.toObject().value("doc_num").toString() == "123456")
                return memo.toObject().value("memo_id").toString();
        }
        return QString();
    }

    // Members are destroyed in reverse order, so the memo goes before the application it points
    // to, and both go before the fixture with the server they talk to. Keep that order when adding
    // members.
    WorkstationFixture m_fixture;
    std::unique_ptr<VezudedeQmlApp> m_app;
    std::unique_ptr<GuestMemoVezudedeObject> m_memo;
    QUuid m_buildingId;
    // Only ever raised, because the server remembers the documents of earlier rows.
    int m_visitorKey = 0;
    QSet<qint64> m_usedCards;
    // Folders a function made outside a temporary one; cleanup() deletes them with all they
    // contain and empties the list.
    QStringList m_cleanupPaths;
};

// The variant with a GUI application, which the forms need: pdfText() lays out a QTextDocument and
// prints it with QPrinter.
QTEST_MAIN(TestGuestMemo)
#include "tst_guestmemo.moc"
