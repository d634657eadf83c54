// The checkpoint journal page and the people-in-building page as a guard uses them: the real scene and the
// real program objects against the stand-in server, driven by mouse and key events on items found by their
// names. The functions run in order on one program: signed out, then the journal, then the people page and
// last the clearing of the building after an evacuation.
#include "checkedcall.h"
#include "checkpointjournalapimodel.h"
#include "clientinzonesapimodel.h"
#include "scenedriver.h"
#include "sceneprogram.h"
#include "scenesignin.h"
#include "securityqmlapp.h"
#include "testtimeout.h"
#include "varoclientlocationstatistic.h"
#include "varovezudedeapisettings.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {
struct ScreenSize
{
    int width;
    int height;
};
const ScreenSize screenSizes[] = {{1024, 768}, {1280, 1024}, {1920, 1080}};

// ListView.Contain
constexpr int positionContain = 4;

} // namespace

class TestSceneJournal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clickUnderSignInPanelChangesNothing();
    void threeGroupsGiveThreeTitledColumns();
    void newestStaysInViewUnlessAnOlderIsCurrent();
    void statisticPanelFollowsSettings();
    void groupMemberCardNamesTheGroupEvent();
    void journalScreenshots();
    void firstLetterAndTypeFiltersClearEachOther();
    void cameraIconOpensPhoto();
    void lastEvacuationLine();
    void peopleScreenshots();
    void evacuationWithoutReasonSendsNothing();
    void releaseBeforeThreeSecondsDoesNothing();
    void confirmedClearingReachesServer();
    void cleanupTestCase();

private:
    void resize(int width, int height);
    bool waitFrame();
    QQuickItem* page(const char* key) const;
    QQuickItem* column(int index) const;
    CheckPointJournalApiModel* journal(int column) const;
    QQuickItem* journalRow(int column, int row) const;
    QQuickItem* peopleStatistic(const QString& button) const;
    ClientInZonesApiModel* people() const;
    QQuickItem* letters() const;
    QObject* evacuationDialog() const;
    int evacuationCalls();
    bool holdConfirm(int ms, bool stalled = false);
    bool waitPeopleLoaded();

    SceneProgram program_;
    // The server's evacuation count before a hold released too early.
    int callsBeforeShortHold_ = -1;
    std::unique_ptr<SceneDriver> driver_;
    std::unique_ptr<SceneSignIn> signIn_;
};

void TestSceneJournal::initTestCase()
{
    QString error;
    QVERIFY2(program_.start(&error), qPrintable(error));
    driver_ = std::make_unique<SceneDriver>(program_.engine());
    driver_->setWindow(program_.window());
    signIn_ = std::make_unique<SceneSignIn>(program_, *driver_);
    VARO_CHECKED(resize(1024, 768));
    QVERIFY(page("journalPage"));
    // The journal is the demo post's default page.
    QCOMPARE(driver_->find("pageStack")->property("currentIndex").toInt(), 0);
}

void TestSceneJournal::cleanupTestCase()
{
    program_.server().control(QStringLiteral("/control/statistic"), {{"clear", true}});
    signIn_.reset();
    driver_.reset();
}

void TestSceneJournal::resize(int width, int height)
{
    QVERIFY2(driver_->resizeWindow(width, height),
             qPrintable(QStringLiteral("%1x%2").arg(width).arg(height)));
}

bool TestSceneJournal::waitFrame()
{
    return driver_->waitFrame();
}

QQuickItem* TestSceneJournal::page(const char* key) const
{
    return driver_->item(QString::fromLatin1(key));
}

QQuickItem* TestSceneJournal::column(int index) const
{
    return driver_->item("journalColumnPrefix", QString::number(index));
}

CheckPointJournalApiModel* TestSceneJournal::journal(int index) const
{
    QQuickItem* view = column(index);
    return view ? qobject_cast<CheckPointJournalApiModel*>(view->property("journalModel").value<QObject*>())
                : nullptr;
}

QQuickItem* TestSceneJournal::journalRow(int columnIndex, int row) const
{
    return driver_->itemIn(column(columnIndex), "journalRowPrefix", QString::number(row));
}

QQuickItem* TestSceneJournal::peopleStatistic(const QString& button) const
{
    QQuickItem* panel = driver_->itemIn(page("peoplePage"), "statisticPanel");
    return button.isEmpty() ? panel : driver_->itemIn(panel, "statisticButtonPrefix", button);
}

ClientInZonesApiModel* TestSceneJournal::people() const
{
    QQuickItem* view = driver_->item("peopleView");
    return view ? qobject_cast<ClientInZonesApiModel*>(view->property("peopleModel").value<QObject*>())
                : nullptr;
}

QQuickItem* TestSceneJournal::letters() const
{
    return driver_->item("firstLetters");
}

QObject* TestSceneJournal::evacuationDialog() const
{
    return driver_->find("evacuationDialog");
}

int TestSceneJournal::evacuationCalls()
{
    return program_.server()
        .control(QStringLiteral("/control/evacuations"), {}, false)
        .value("calls")
        .toInt();
}

bool TestSceneJournal::waitPeopleLoaded()
{
    ClientInZonesApiModel* model = people();
    if (!model)
        return false;
    return SceneDriver::waitUntil([model] { return !model->isLoading() && model->pendingRowRequests() == 0; },
                                  10000);
}

// Holds the reset button of the evacuation dialog down for ms milliseconds of real time. A stalled hold keeps
// the GUI thread busy meanwhile, as a loaded machine would: no timer of the scene runs until the release.
bool TestSceneJournal::holdConfirm(int ms, bool stalled)
{
    QQuickItem* button = driver_->item("evacuationConfirm");
    if (!button || !button->isVisible())
        return false;
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mousePress(program_.window(), Qt::LeftButton, Qt::NoModifier, centre);
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < ms) {
        if (!stalled)
            QTest::qWait(20);
    }
    QTest::mouseRelease(program_.window(), Qt::LeftButton, Qt::NoModifier, centre);
    return true;
}

void TestSceneJournal::clickUnderSignInPanelChangesNothing()
{
    QVERIFY(!program_.app()->isAuthorized());
    QTRY_VERIFY(driver_->isShown("signInPanel"));
    QVERIFY(driver_->isShown("pageInputBlocker"));
    // The journal fills behind the panel all the same.
    QTRY_VERIFY_WITH_TIMEOUT(journal(0) && journal(0)->count() > 3, 10000);
    QQuickItem* view = column(0);
    QCOMPARE(view->property("currentIndex").toInt(), 0);
    // The third row of the first column lies beside the panel, at the left edge of the page.
    QQuickItem* row = journalRow(0, 2);
    QVERIFY(row);
    QPointF onRow = row->mapToScene(QPointF(20, row->height() / 2));
    QQuickItem* panel = driver_->item("signInPanel");
    QVERIFY(onRow.x() < panel->mapToScene(QPointF(0, 0)).x());
    QTest::mouseClick(program_.window(), Qt::LeftButton, Qt::NoModifier, onRow.toPoint());
    // The click is delivered at once; a frame later the scene shows whatever it did.
    QVERIFY(waitFrame());
    QCOMPARE(view->property("currentIndex").toInt(), 0);
    QVERIFY(!view->property("isReturnTimerRunning").toBool());
    // The statistics panel beside the journal is greyed out until somebody signs in.
    QQuickItem* statistic = driver_->itemIn(page("journalPage"), "statisticPanel");
    QVERIFY(statistic);
    QVERIFY(!statistic->isEnabled());

    QVERIFY2(signIn_->byPin(1), qPrintable(signIn_->failure()));
    // The long default session time of a test: the page steps below take longer than the demo's minutes.
    program_.app()->setMaxSessionTimeout(3600);
    QTRY_VERIFY(!driver_->isShown("pageInputBlocker"));
    QVERIFY(statistic->isEnabled());
    // Now the same click reaches the row.
    // The rows may have moved while the journal loaded: the same row, where it is now.
    onRow = row->mapToScene(QPointF(20, row->height() / 2));
    QTest::mouseClick(program_.window(), Qt::LeftButton, Qt::NoModifier, onRow.toPoint());
    QTRY_COMPARE(view->property("currentIndex").toInt(), 2);
    QVERIFY(view->property("isReturnTimerRunning").toBool());
    QVERIFY(driver_->click(journalRow(0, 0)));
    QCOMPARE(view->property("currentIndex").toInt(), 0);
}

void TestSceneJournal::threeGroupsGiveThreeTitledColumns()
{
    const AppServerProcess::HttpReply reply =
        program_.server().http("GET", QStringLiteral("/api/1.0/check_point_groups/?service_id=%1")
                                          .arg(program_.demo().value("service_id").toString()));
    const QJsonArray groups =
        QJsonDocument::fromJson(reply.body).object().value(QLatin1String("result")).toArray();
    QCOMPARE(groups.size(), 3);
    QTRY_COMPARE(page("journalPage")->property("columnCount").toInt(), 3);
    qreal left = -1;
    for (int i = 0; i < 3; ++i) {
        QQuickItem* view = column(i);
        QVERIFY(view);
        const QJsonObject group = groups.at(i).toObject();
        QCOMPARE(view->property("checkPointGroupName").toString(), group.value("name").toString());
        // Side by side, left to right in the server's order, each with its own events.
        const qreal x = view->mapToScene(QPointF(0, 0)).x();
        QVERIFY(x > left);
        left = x;
        QTRY_VERIFY_WITH_TIMEOUT(journal(i)->count() > 0, 10000);
        const QVariantList ids = journal(i)->checkPointIdList().toList();
        QCOMPARE(ids.size(), group.value("check_point_id_list").toArray().size());
    }
}

void TestSceneJournal::newestStaysInViewUnlessAnOlderIsCurrent()
{
    VaroEventJournalSettings* settings = program_.settings()->eventJournalSettings();
    const auto restore = qScopeGuard(
        [settings, timeout = settings->maxEventTimeout()] { settings->setMaxEventTimeout(timeout); });
    settings->setMaxEventTimeout(2);
    QQuickItem* view = column(0);
    CheckPointJournalApiModel* model = journal(0);
    QVERIFY(model->count() >= 6);
    const QString firstTurnstile = model->checkPointIds().first().toString(QUuid::WithoutBraces);
    const QString guardCard = program_.guard(2).value("card_uid").toVariant().toString();

    // The newest event current: a new one takes its place.
    QCOMPARE(view->property("currentIndex").toInt(), 0);
    QPointer<QQuickItem> previous = journalRow(0, 0);
    QSignalSpy inserted(model, &CheckPointJournalApiModel::newDataInserted);
    QVERIFY(
        !program_.server().passage({{"card_uid", guardCard}, {"check_point_id", firstTurnstile}}).isEmpty());
    QVERIFY(inserted.wait(10000));
    QCOMPARE(inserted.first().at(0).toInt(), 0);
    // The view moves to it on its next turn: the new row, not the one it pushed down, is the current one.
    QTRY_VERIFY(journalRow(0, 0) && journalRow(0, 0) != previous.data() &&
                journalRow(0, 0)->property("isActive").toBool());
    QCOMPARE(view->property("currentIndex").toInt(), 0);
    QVERIFY(previous && !previous->property("isActive").toBool());

    // The guard looks at the fifth event: it stays current while a new one arrives above it.
    QObject* list = driver_->itemIn(view, "journalList");
    QVERIFY(
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 4), Q_ARG(int, positionContain)));
    QVERIFY(waitFrame());
    QQuickItem* fifth = journalRow(0, 4);
    QVERIFY(fifth);
    QVERIFY(driver_->click(fifth));
    QCOMPARE(view->property("currentIndex").toInt(), 4);
    const QString looked = model->get(4).value("eventId").toString();
    inserted.clear();
    QVERIFY(
        !program_.server().passage({{"card_uid", guardCard}, {"check_point_id", firstTurnstile}}).isEmpty());
    QVERIFY(inserted.wait(10000));
    QTRY_COMPARE(view->property("currentIndex").toInt(), 5);
    QCOMPARE(model->get(5).value("eventId").toString(), looked);
    QVERIFY(fifth->property("isActive").toBool());
    QVERIFY(view->property("isReturnTimerRunning").toBool());

    // After maxEventTimeout the newest event is current again.
    QTRY_COMPARE_WITH_TIMEOUT(view->property("currentIndex").toInt(), 0, 8000);
    QVERIFY(!view->property("isReturnTimerRunning").toBool());
    // ...and in sight at the top of the column.
    auto* listItem = qobject_cast<QQuickItem*>(list);
    QTRY_VERIFY2(journalRow(0, 0) && qAbs(journalRow(0, 0)->mapToItem(listItem, QPointF(0, 0)).y()) < 1,
                 qPrintable(QString::number(
                     journalRow(0, 0) ? journalRow(0, 0)->mapToItem(listItem, QPointF(0, 0)).y() : -1.0)));
}

void TestSceneJournal::statisticPanelFollowsSettings()
{
    VaroEventJournalSettings* settings = program_.settings()->eventJournalSettings();
    QQuickItem* statistic = driver_->itemIn(page("journalPage"), "statisticPanel");
    QVERIFY(statistic->isVisible());
    const qreal columnWidth = column(0)->width();
    const auto restore = qScopeGuard([settings] { settings->setIsShowStatistic(true); });
    settings->setIsShowStatistic(false);
    QTRY_VERIFY(!statistic->isVisible());
    // The columns take the room.
    QTRY_VERIFY(column(0)->width() > columnWidth + 50);
    QVERIFY(waitFrame());
    driver_->screenshot(QStringLiteral("journal-without-statistic-1024x768"));
    settings->setIsShowStatistic(true);
    QTRY_VERIFY(statistic->isVisible());
    // The journal page's panel only shows: no indicators, no clear button, a line click filters nothing.
    QVERIFY(!driver_->itemIn(statistic, "clearBuildingButton")->isVisible());
    QQuickItem* visitors = driver_->itemIn(statistic, "statisticButtonPrefix", "visitors");
    QVERIFY(!visitors->property("checkable").toBool());
}

void TestSceneJournal::groupMemberCardNamesTheGroupEvent()
{
    // The gate's column: a member of a group passing is told as the group's entry, not as a pass.
    CheckPointJournalApiModel* model = journal(2);
    QVERIFY(model);
    const QString gate = model->checkPointIds().first().toString(QUuid::WithoutBraces);
    const AppServerProcess::HttpReply reply = program_.server().http(
        "GET", QStringLiteral("/api/1.0/check_point_journal/?check_point_id=%1&limit=50").arg(gate));
    QString groupId;
    for (const QJsonValue& event : QJsonDocument::fromJson(reply.body).object().value("result").toArray()) {
        if (groupId.isEmpty())
            groupId = event.toObject().value("guest_group_id").toString();
    }
    QVERIFY2(!groupId.isEmpty(), reply.body.constData());
    QSignalSpy inserted(model, &CheckPointJournalApiModel::newDataInserted);
    QVERIFY(!program_.server().passage({{"guest_group_id", groupId}, {"check_point_id", gate}}).isEmpty());
    QVERIFY(inserted.wait(10000));
    QCOMPARE(inserted.first().at(0).toInt(), 0);
    const QVariantMap event = model->get(0);
    QCOMPARE(event.value("eventTypeId").toInt(), 17);
    QTRY_VERIFY(journalRow(2, 0) && journalRow(2, 0)->property("isActive").toBool());
    QQuickItem* card = journalRow(2, 0);
    QVERIFY(card->property("photoDetailText").toString().startsWith(QStringLiteral("Группа гостей")));
    const QString footer = card->property("footerDetailText").toString();
    QVERIFY2(footer.startsWith(QStringLiteral("Начат вход группы гостей\n")), qPrintable(footer));
}

void TestSceneJournal::journalScreenshots()
{
    // An event of every kind at the first column: refused, temporary card, goods carried out.
    CheckPointJournalApiModel* model = journal(0);
    const QString firstTurnstile = model->checkPointIds().first().toString(QUuid::WithoutBraces);
    QSignalSpy inserted(model, &CheckPointJournalApiModel::newDataInserted);
    program_.server().passage({{"card_uid", program_.demo().value("unknown_card_uid").toInteger()},
                               {"check_point_id", firstTurnstile}});
    program_.server().passage({{"client_id", program_.guard(1).value("client_id").toString()},
                               {"check_point_id", firstTurnstile},
                               {"direction", "out"},
                               {"is_can_move_tangible", true}});
    program_.server().passage(
        {{"client_id", program_.guard(1).value("client_id").toString()}, {"check_point_id", firstTurnstile}});
    QTRY_VERIFY_WITH_TIMEOUT(inserted.size() >= 3 && model->pendingRowRequests() == 0, 10000);
    bool refused = false;
    bool tangible = false;
    for (int row = 0; row < model->count(); ++row) {
        const QVariantMap values = model->get(row);
        refused = refused || !values.value("isConfirmed").toBool();
        tangible = tangible || values.value("isCanMoveTangible").toBool();
    }
    QVERIFY(refused && tangible);
    for (const ScreenSize& size : screenSizes) {
        VARO_CHECKED(resize(size.width, size.height));
        QTRY_VERIFY(journalRow(0, 0) && journalRow(0, 0)->height() == 360);
        // New rows slide in: the picture is taken once every column's newest row has come to rest on top.
        for (int i = 0; i < 3; ++i) {
            QQuickItem* list = driver_->itemIn(column(i), "journalList");
            QTRY_VERIFY(list && journalRow(i, 0) &&
                        qAbs(journalRow(i, 0)->mapToItem(list, QPointF(0, 0)).y()) < 1);
        }
        QVERIFY(waitFrame());
        driver_->screenshot(QStringLiteral("journal-%1x%2").arg(size.width).arg(size.height));
    }
    VARO_CHECKED(resize(1024, 768));
}

void TestSceneJournal::firstLetterAndTypeFiltersClearEachOther()
{
    QVERIFY(driver_->click(driver_->item("pageButtonPrefix", QStringLiteral("4"))));
    QTRY_VERIFY(page("peoplePage")->isVisible());
    ClientInZonesApiModel* model = people();
    QVERIFY(model);
    QVERIFY(model->isAutoUpdate());
    QQuickItem* caption = driver_->item("peopleCaption");
    // Shown with all staff, wherever they are.
    QTRY_COMPARE(caption->property("text").toString(), QStringLiteral("Сотрудники"));
    QVERIFY(peopleStatistic("allStaff")->property("checked").toBool());
    QVERIFY(waitPeopleLoaded());
    QTRY_VERIFY(model->count() > 0);
    QCOMPARE(model->isLoadOnlyInBuilding(), false);
    for (int row = 0; row < model->count(); ++row)
        QCOMPARE(model->get(row).value("clientTypeId").toInt(), 7);

    // A letter lists the people whose surname starts with it.
    QTRY_VERIFY(letters()->property("count").toInt() > 2);
    QQuickItem* letterList = letters();
    QString letter;
    QQuickItem* letterButton = nullptr;
    for (const QString& candidate : {QStringLiteral("К"), QStringLiteral("С"), QStringLiteral("М")}) {
        letterButton = driver_->itemIn(letterList, "firstLetterPrefix", candidate);
        if (letterButton) {
            letter = candidate;
            break;
        }
    }
    QVERIFY(letterButton);
    QVERIFY(driver_->click(letterButton));
    QVERIFY(letterList->property("viewCurrentIndex").toInt() >= 0);
    QCOMPARE(model->surnameFilter(), letter);
    QVERIFY(waitPeopleLoaded());
    QTRY_VERIFY(model->count() > 0);
    for (int row = 0; row < model->count(); ++row)
        QVERIFY(model->get(row).value("fullName").toString().startsWith(letter));

    // Typing in the filter takes the letter's place.
    QQuickItem* filter = driver_->item("peopleFilter");
    QVERIFY(driver_->click(filter));
    QTRY_VERIFY(filter->hasActiveFocus());
    const QString prefix = model->get(0).value("fullName").toString().left(2);
    for (const QChar character : prefix)
        QTest::sendKeyEvent(QTest::Click, program_.window(), Qt::Key_unknown, QString(character),
                            Qt::NoModifier);
    QTRY_COMPARE(filter->property("text").toString() + filter->property("preeditText").toString(), prefix);
    QCOMPARE(letterList->property("viewCurrentIndex").toInt(), -1);
    QTRY_COMPARE(model->surnameFilter(), prefix);
    QVERIFY(waitPeopleLoaded());
    for (int row = 0; row < model->count(); ++row)
        QVERIFY(model->get(row).value("fullName").toString().startsWith(prefix));
    // Enter gives the focus back.
    QTest::keyClick(program_.window(), Qt::Key_Return);
    QTRY_VERIFY(!filter->hasActiveFocus());

    // A type line clears the filter text and the letter: visitors inside.
    QVERIFY(driver_->click(letterButton));
    QVERIFY(letterList->property("viewCurrentIndex").toInt() >= 0);
    QVERIFY(driver_->click(peopleStatistic("visitors")));
    QCOMPARE(filter->property("text").toString(), QString());
    QCOMPARE(letterList->property("viewCurrentIndex").toInt(), -1);
    QCOMPARE(caption->property("text").toString(), QStringLiteral("Посетители"));
    QCOMPARE(model->surnameFilter(), QString());
    QCOMPARE(model->isLoadOnlyInBuilding(), true);
    QCOMPARE(letterList->property("clientTypeList").toList(), program_.statistic()->allGuestTypeList());
    QVERIFY(waitPeopleLoaded());
    QTRY_VERIFY(model->count() > 0);
    for (int row = 0; row < model->count(); ++row) {
        const QVariantMap values = model->get(row);
        QCOMPARE(values.value("clientTypeId").toInt(), 33);
        QCOMPARE(values.value("clientStateType").toInt(), int(ClientInZonesApiModel::ClientInBuilding));
    }

    // Staff inside: every row inside the building.
    QVERIFY(driver_->click(peopleStatistic("staffInside")));
    QCOMPARE(caption->property("text").toString(), QStringLiteral("Сотрудники в здании"));
    QVERIFY(waitPeopleLoaded());
    QTRY_VERIFY(model->count() > 0);
    for (int row = 0; row < model->count(); ++row) {
        const QVariantMap values = model->get(row);
        QCOMPARE(values.value("clientTypeId").toInt(), 7);
        QCOMPARE(values.value("clientStateType").toInt(), int(ClientInZonesApiModel::ClientInBuilding));
    }

    // The temporary-card line lists the visitors inside.
    QVERIFY(driver_->click(peopleStatistic("temporaryCards")));
    QCOMPARE(caption->property("text").toString(), QStringLiteral("По временным пропускам"));
    QVERIFY(waitPeopleLoaded());
    QTRY_VERIFY(model->count() > 0);
    for (int row = 0; row < model->count(); ++row)
        QCOMPARE(model->get(row).value("clientTypeId").toInt(), 33);
    QVERIFY(model->count() >= program_.statistic()->tempGuestCardsCount());

    // Back to all people inside for the pictures.
    QVERIFY(driver_->click(peopleStatistic("all")));
    QCOMPARE(caption->property("text").toString(), QStringLiteral("Люди в здании"));
    QVERIFY(waitPeopleLoaded());
}

void TestSceneJournal::cameraIconOpensPhoto()
{
    ClientInZonesApiModel* model = people();
    QObject* photo = driver_->find("peoplePhotoWindow");
    QVERIFY(model && photo);
    QVERIFY(waitPeopleLoaded());
    QTRY_VERIFY(model->count() > 0);
    // The table draws its rows a moment after the model has them, and the list changes as people pass: wait
    // until one of the first rows with a photo is drawn as the model has it now. A table that keeps showing
    // another photo than its model's is the fault this test is for.
    int row = -1;
    QUrl expected;
    QQuickItem* camera = nullptr;
    const bool drawn = QTest::qWaitFor(
        [&] {
            row = -1;
            for (int i = 0; i < qMin(model->count(), 8) && row < 0; ++i) {
                if (!model->get(i).value("photoUrl").toString().isEmpty())
                    row = i;
            }
            if (row < 0)
                return false;
            expected = model->get(row).value("photoUrl").toUrl();
            camera = driver_->shownItem("peopleCameraPrefix", QString::number(row));
            return camera && camera->isVisible() &&
                   QUrl(camera->parentItem()->property("photo").toString()) == expected;
        },
        testTimeout(10000));
    QVERIFY2(drawn,
             qPrintable(QStringLiteral("the table never showed the people list as the model had it: row "
                                       "%1 of %2, camera %3 with %4 for %5")
                            .arg(row)
                            .arg(model->count())
                            .arg(camera ? QStringLiteral("shown") : QStringLiteral("not shown"),
                                 camera ? camera->parentItem()->property("photo").toString() : QString(),
                                 expected.toString())));
    // The window shows the photo of the row as it stood when clicked, whatever the list does afterwards.
    QVERIFY(driver_->click(camera));
    QTRY_VERIFY(photo->property("opened").toBool());
    QCOMPARE(photo->property("imageSource").toUrl(), expected);
    QVERIFY(waitFrame());
    driver_->screenshot(QStringLiteral("people-photo-1024x768"));
    VARO_CHECKED(resize(1920, 1080));
    driver_->screenshot(QStringLiteral("people-photo-1920x1080"));
    VARO_CHECKED(resize(1024, 768));
    // A click on the picture closes it.
    QTest::mouseClick(program_.window(), Qt::LeftButton, Qt::NoModifier,
                      program_.window()->contentItem()->boundingRect().center().toPoint());
    QTRY_VERIFY(!photo->property("visible").toBool());
}

void TestSceneJournal::lastEvacuationLine()
{
    QQuickItem* line = peopleStatistic("lastEvacuation");
    QVERIFY(line);
    // The demo building was evacuated three days ago.
    QTRY_VERIFY(program_.statistic()->lastClearTime().isValid());
    QTRY_VERIFY(line->isVisible());
    const QString text = line->property("text").toString();
    QVERIFY2(
        text.startsWith(
            QStringLiteral("<b>на момент эвакуации: %1</b>").arg(program_.statistic()->lastClearCount())),
        qPrintable(text));
    QVERIFY2(text.contains(program_.statistic()->lastClearTime().toString(QStringLiteral("dd.MM.yy hh:mm"))),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("<br/>групп: 1<br/>клиентов в группах: 18")));

    // A building never evacuated: no line.
    AppServerProcess& server = program_.server();
    QVERIFY(!server
                 .control(QStringLiteral("/control/statistic"),
                          {{"path", "last_evacuation"}, {"rows", QJsonArray()}})
                 .isEmpty());
    program_.statistic()->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!program_.statistic()->lastClearTime().isValid(), 10000);
    QTRY_VERIFY(!line->isVisible());
    QVERIFY(!server.control(QStringLiteral("/control/statistic"), {{"path", "last_evacuation"}}).isEmpty());
    program_.statistic()->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), 10000);
}

void TestSceneJournal::peopleScreenshots()
{
    for (const ScreenSize& size : screenSizes) {
        VARO_CHECKED(resize(size.width, size.height));
        QVERIFY(waitPeopleLoaded());
        QVERIFY(waitFrame());
        driver_->screenshot(QStringLiteral("people-%1x%2").arg(size.width).arg(size.height));
    }
    VARO_CHECKED(resize(1024, 768));
}

void TestSceneJournal::evacuationWithoutReasonSendsNothing()
{
    const int calls = evacuationCalls();
    QVERIFY(driver_->click(driver_->itemIn(peopleStatistic(QString()), "clearBuildingButton")));
    QObject* dialog = evacuationDialog();
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Подтверждение эвакуации"));
    QQuickItem* reason = driver_->item("evacuationReason");
    QTRY_VERIFY(reason->property("count").toInt() > 1);
    QCOMPARE(reason->property("currentIndex").toInt(), 0);
    QCOMPARE(reason->property("displayText").toString(), QStringLiteral("Выберите причину эвакуации: "));
    QVERIFY(waitFrame());
    driver_->screenshot(QStringLiteral("evacuation-dialog-1024x768"));

    // Held long enough while the scene could not tick: the release still counts the whole hold.
    QVERIFY(holdConfirm(3300, true));
    QObject* error = driver_->find("evacuationError");
    QTRY_VERIFY(error->property("visible").toBool());
    QCOMPARE(error->property("messageText").toString(), QStringLiteral("Не указана причина эвакуации!!!"));
    QCOMPARE(error->property("title").toString(), QStringLiteral("Ошибка"));
    QVERIFY(waitFrame());
    driver_->screenshot(QStringLiteral("evacuation-no-reason-1024x768"));
    // The error closes by itself, and the dialog stays for the guard to choose.
    QTRY_VERIFY_WITH_TIMEOUT(!error->property("visible").toBool(), testTimeout(3000));
    QVERIFY(dialog->property("opened").toBool());
    QCOMPARE(evacuationCalls(), calls);
}

void TestSceneJournal::releaseBeforeThreeSecondsDoesNothing()
{
    QObject* dialog = evacuationDialog();
    QVERIFY(dialog->property("opened").toBool());
    QQuickItem* reason = driver_->item("evacuationReason");
    reason->setProperty("currentIndex", 1);
    callsBeforeShortHold_ = evacuationCalls();
    QVERIFY(holdConfirm(1500));
    QVERIFY(dialog->property("opened").toBool());
    QVERIFY(!driver_->find("evacuationError")->property("visible").toBool());
    QCOMPARE(dialog->property("holdProgress").toReal(), 0.0);
    // The release ended the hold: no press time is left for a later tick to count on, so nothing can come of
    // it. The server's count is checked after the next test's full hold, the one evacuation it gets.
    QCOMPARE(driver_->item("evacuationConfirm")->property("pressedAt").toDouble(), 0.0);
}

void TestSceneJournal::confirmedClearingReachesServer()
{
    VaroClientLocationStatistic* statistic = program_.statistic();
    QObject* dialog = evacuationDialog();
    QQuickItem* reason = driver_->item("evacuationReason");
    reason->setProperty("currentIndex", 2);
    const int reasonId = reason->property("currentValue").toInt();
    QVERIFY(reasonId > 0);
    const int calls = callsBeforeShortHold_ >= 0 ? callsBeforeShortHold_ : evacuationCalls();
    QTRY_VERIFY(statistic->stuffCount() > 0);
    const QDateTime before = statistic->lastClearTime();

    QVERIFY(holdConfirm(3300));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(evacuationCalls(), calls + 1, 10000);
    const QJsonObject evacuations =
        program_.server().control(QStringLiteral("/control/evacuations"), {}, false);
    QCOMPARE(evacuations.value("last_params").toObject().value("evacuation_type_id").toInt(), reasonId);
    const QJsonObject record = evacuations.value("evacuations").toArray().first().toObject();

    // The counts follow the server: nobody inside, and the line tells about this evacuation.
    QTRY_COMPARE_WITH_TIMEOUT(statistic->stuffCount(), 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(statistic->studentCount(), 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(statistic->allGuestCount(), 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(statistic->lastClearTime() > before, 10000);
    QCOMPARE(statistic->lastClearCount(),
             record.value("last_client_count").toInt() + record.value("last_groups_client_count").toInt());
    const QString text = peopleStatistic("lastEvacuation")->property("text").toString();
    QVERIFY2(
        text.startsWith(QStringLiteral("<b>на момент эвакуации: %1</b>").arg(statistic->lastClearCount())),
        qPrintable(text));
    QTRY_VERIFY(peopleStatistic("staffInside")->property("text").toString().contains(QStringLiteral(": 0<")));
    // The server's answers have come back since: one evacuation, this one, since the short hold before.
    QCOMPARE(evacuationCalls(), calls + 1);
}

int main(int argc, char* argv[])
{
    SceneDriver::selectPlatform();
    QGuiApplication application(argc, argv);
    TestSceneJournal test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scenejournal.moc"
