// The main window of the workstation as a guard uses it: the real scene and the real program objects against
// the stand-in server and the device simulator, driven by mouse and key events on items found by their names.
// The functions run in order on one program: signed out, sign-in refused and granted, the session notice, the
// default page, a lost connection, and last the F5 reload.
#include "checkedcall.h"
#include "scenedriver.h"
#include "sceneprogram.h"
#include "scenesignin.h"
#include "securityqmlapp.h"
#include "testtimeout.h"
#include "varoudlreader.h"
#include "varovezudedeapisettings.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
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
} // namespace

// A clock started by a signal of a QML object, for signals only reachable by name.
class SignalClock : public QObject
{
    Q_OBJECT

public:
    QElapsedTimer clock;

public slots:
    void start()
    {
        if (!clock.isValid())
            clock.start();
    }
};

class TestSceneWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsWithOnlyWhatItShows();
    void alertMakesItsSoundWhenFirstRaised();
    void signedOutShowsOnlySignIn();
    void refusedPinShowsServerText();
    void secondRefusalReplacesText();
    void refusedPinsPauseTheKeypad();
    void keypadPinSignsIn();
    void signOutLink();
    void cardSignsIn();
    void scannedDocumentOpensMemo();
    void clockOpensCalendar();
    void bannerAndErrorsFromTheApplication();
    void pageButtonsAndDefaultPageAfterInactivity();
    void sessionNoticeClickSignsOut();
    void sessionNoticeClosesItself();
    void documentIgnoredWhileSignedOut();
    void disconnectKeepsGuardSignedIn();
    void closeRefusedWhenNotAccepted();
    void f5SignsOutAndReloads();
    void cleanupTestCase();

private:
    void resize(int width, int height);
    void screenshots(const QString& state);
    // A popup's screenshot once its opening transition is over and drawn.
    void screenshotOpened(const char* popupKey, const QString& name);
    QString errorText() const;
    QString unusedPin() const;

    SceneProgram program_;
    std::unique_ptr<SceneDriver> driver_;
    std::unique_ptr<SceneSignIn> signIn_;
};

void TestSceneWindow::initTestCase()
{
    QString error;
    QVERIFY2(program_.start(&error), qPrintable(error));
    driver_ = std::make_unique<SceneDriver>(program_.engine());
    driver_->setWindow(program_.window());
    signIn_ = std::make_unique<SceneSignIn>(program_, *driver_);
    QVERIFY(driver_->find("mainWindow"));
    // The scene's own objects all answer to their names.
    for (const char* key : {"header", "footer", "pageStack", "signInPanel", "disconnectedPanel",
                            "errorDialog", "sessionNotice", "pinField"})
        QVERIFY2(driver_->find(QString::fromLatin1(key)), key);
}

void TestSceneWindow::startsWithOnlyWhatItShows()
{
    // The page shown is there; the other pages, the header's dialogs and the calendar come when first opened.
    QCOMPARE(program_.settings()->defaultPageIndex(), 0);
    QTRY_VERIFY(driver_->isShown("journalPage"));
    for (const char* key :
         {"guestsPage", "peoplePage", "headerWaitDocument", "headerMemoWindow", "headerGroupWindow",
          "headerCheckPointWindow", "calendarPopup", "calendar", "alertSound"})
        QVERIFY2(!driver_->find(QString::fromLatin1(key)), key);
}

void TestSceneWindow::alertMakesItsSoundWhenFirstRaised()
{
    QVERIFY(!driver_->find("alertSound"));
    QVERIFY(QMetaObject::invokeMethod(program_.app(), "alertFound"));
    QObject* sound = driver_->find("alertSound");
    QVERIFY(sound);
    QVERIFY(sound->property("source").toUrl().toString().endsWith(QLatin1String("/sounds/alert.wav")));
    // Its sound is read (SoundEffect.Ready), also where no sound device plays it.
    QTRY_COMPARE(sound->property("status").toInt(), 2);
    // A later alert finds the same one.
    QVERIFY(QMetaObject::invokeMethod(program_.app(), "alertFound"));
    QCOMPARE(driver_->find("alertSound"), sound);
}

void TestSceneWindow::cleanupTestCase()
{
    signIn_.reset();
    driver_.reset();
}

void TestSceneWindow::resize(int width, int height)
{
    QVERIFY2(driver_->resizeWindow(width, height),
             qPrintable(QStringLiteral("%1x%2").arg(width).arg(height)));
}

void TestSceneWindow::screenshots(const QString& state)
{
    for (const ScreenSize& size : screenSizes) {
        VARO_CHECKED(resize(size.width, size.height));
        // The bars follow the window's height.
        const bool tall = size.height > 900;
        QTRY_COMPARE(driver_->item("header")->height(), tall ? 100.0 : 70.0);
        QTRY_COMPARE(driver_->item("footer")->height(), tall ? 80.0 : 50.0);
        driver_->screenshot(QStringLiteral("main-%1-%2x%3").arg(state).arg(size.width).arg(size.height));
    }
    VARO_CHECKED(resize(1024, 768));
}

void TestSceneWindow::screenshotOpened(const char* popupKey, const QString& name)
{
    QObject* popup = driver_->find(QString::fromLatin1(popupKey));
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());
    QSignalSpy frames(program_.window(), &QQuickWindow::frameSwapped);
    program_.window()->update();
    QVERIFY(frames.wait(5000));
    driver_->screenshot(name);
}

QString TestSceneWindow::errorText() const
{
    return driver_->find("errorDialog")->property("messageText").toString();
}

QString TestSceneWindow::unusedPin() const
{
    QStringList used{program_.demo().value("service_pin").toString()};
    for (const QJsonValue guard : program_.demo().value("guards").toArray())
        used.append(guard.toObject().value("pin").toString());
    for (int n = 9999; n > 0; --n) {
        const QString pin = QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
        if (!used.contains(pin))
            return pin;
    }
    return QString();
}

void TestSceneWindow::signedOutShowsOnlySignIn()
{
    VezudedeQmlApp* app = program_.app();
    QVERIFY(!app->isAuthorized());
    QTRY_VERIFY(driver_->isShown("signInPanel"));
    QVERIFY(!driver_->isShown("disconnectedPanel"));
    QVERIFY(!driver_->item("header")->isEnabled());
    QVERIFY(!driver_->item("footer")->isEnabled());
    QCOMPARE(program_.window()->title(),
             QStringLiteral("Арм охранника в.") + QStringLiteral(VARO_TEST_PROJECT_VERSION));
    // The default page of the service settings is shown from the start.
    const int defaultPage = program_.settings()->defaultPageIndex();
    QCOMPARE(driver_->find("pageStack")->property("currentIndex").toInt(), defaultPage);
    QCOMPARE(driver_->find("footer")->property("currentButton").toInt(), defaultPage + 1);
    VARO_CHECKED(screenshots(QStringLiteral("signed-out")));
}

void TestSceneWindow::refusedPinShowsServerText()
{
    QSignalSpy auth(program_.app(), &VaroQmlApp::auth);
    QVERIFY2(signIn_->typePin(unusedPin()), qPrintable(signIn_->failure()));
    QVERIFY(auth.wait(10000));
    QCOMPARE(auth.first().at(0).toBool(), false);
    QTRY_VERIFY(driver_->isShown("errorDialog"));
    QCOMPARE(errorText(), QStringLiteral("Неверный ПИН-код"));
    VARO_CHECKED(screenshotOpened("errorDialog", QStringLiteral("main-sign-in-refused-1024x768")));
    QCOMPARE(driver_->find("pinField")->property("text").toString(), QString());
    QVERIFY(!program_.app()->isAuthorized());
    // The dialog goes away by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!driver_->isShown("errorDialog"), 6000);
}

void TestSceneWindow::secondRefusalReplacesText()
{
    const QJsonObject noRight = program_.demo().value("no_right_client").toObject();
    QSignalSpy auth(program_.app(), &VaroQmlApp::auth);
    QVERIFY2(signIn_->typePin(unusedPin()), qPrintable(signIn_->failure()));
    QVERIFY(auth.wait(10000));
    QTRY_VERIFY(driver_->isShown("errorDialog"));
    QVERIFY(program_.presentCard(noRight.value("card_uid").toInteger()));
    QTRY_COMPARE_WITH_TIMEOUT(auth.size(), 2, 10000);
    QVERIFY(driver_->isShown("errorDialog"));
    QVERIFY2(errorText().startsWith(QStringLiteral("У ")), qPrintable(errorText()));
    QVERIFY(errorText().contains(noRight.value("surname").toString()));
    QVERIFY(!program_.app()->isAuthorized());
    QTRY_VERIFY_WITH_TIMEOUT(!driver_->isShown("errorDialog"), 6000);
}

void TestSceneWindow::refusedPinsPauseTheKeypad()
{
    // Wrong PINs until the keypad pauses: the third refusal in a row at the latest.
    QObject* pauseText = driver_->find("pinPauseText");
    QVERIFY(pauseText);
    QSignalSpy auth(program_.app(), &VaroQmlApp::auth);
    for (int tries = 0; tries < 3 && !pauseText->property("visible").toBool(); ++tries) {
        const qsizetype before = auth.size();
        QVERIFY2(signIn_->typePin(unusedPin()), qPrintable(signIn_->failure()));
        QTRY_COMPARE_WITH_TIMEOUT(auth.size(), before + 1, 10000);
        QCOMPARE(auth.last().at(0).toBool(), false);
    }
    QTRY_VERIFY(pauseText->property("visible").toBool());
    const int seconds = program_.app()->pinPauseSeconds();
    QVERIFY(seconds > 0);
    QVERIFY2(pauseText->property("text").toString().startsWith(
                 QStringLiteral("ПИН-код неверен несколько раз подряд. Следующий можно ввести через ")),
             qPrintable(pauseText->property("text").toString()));
    QTRY_VERIFY_WITH_TIMEOUT(!driver_->isShown("errorDialog"), 6000);
    VARO_CHECKED(screenshots(QStringLiteral("sign-in-paused")));

    // The keys rest: a click on a digit types nothing.
    QQuickItem* key = driver_->item("pinKeyPrefix", QStringLiteral("5"));
    QVERIFY(key);
    QVERIFY(!key->isEnabled());
    QTest::mouseClick(program_.window(), Qt::LeftButton, {},
                      key->mapToScene(QPointF(key->width() / 2, key->height() / 2)).toPoint());
    QCOMPARE(driver_->find("pinField")->property("text").toString(), QString());

    // A card is never held up, and a guard signed in ends the pause.
    QVERIFY2(signIn_->byCard(1), qPrintable(signIn_->failure()));
    QCOMPARE(program_.app()->pinPauseSeconds(), 0);
    QVERIFY2(signIn_->signOut(), qPrintable(signIn_->failure()));
    QVERIFY(!pauseText->property("visible").toBool());
    QVERIFY(key->isEnabled());
}

void TestSceneWindow::keypadPinSignsIn()
{
    QVERIFY2(signIn_->byPin(1), qPrintable(signIn_->failure()));
    QTRY_VERIFY(!driver_->isShown("signInPanel"));
    QVERIFY(driver_->item("header")->isEnabled());
    QVERIFY(driver_->item("footer")->isEnabled());
    const QJsonObject guard = program_.guard(1);
    const QString operatorText = driver_->find("headerOperator")->property("text").toString();
    QVERIFY2(operatorText.startsWith(QStringLiteral("Вход выполнен: ") + guard.value("surname").toString()),
             qPrintable(operatorText));
    QVERIFY(driver_->isShown("signOutLink"));
    // The people count of the header comes from the statistics and takes the plural rule.
    const QString inside = driver_->find("headerInside")->property("text").toString();
    QVERIFY2(inside.startsWith(QStringLiteral("Внутри: <b>")), qPrintable(inside));
    VARO_CHECKED(screenshots(QStringLiteral("signed-in")));
}

void TestSceneWindow::signOutLink()
{
    QVERIFY(program_.app()->isAuthorized());
    QSignalSpy closed(program_.app(), &VaroQmlApp::sessionClosed);
    // A click on the word, where the text has its link, as the guard clicks it.
    QQuickItem* link = driver_->item("signOutLink");
    QVERIFY(link && link->isVisible());
    QPointF onLink(-1, -1);
    for (qreal y = 1; y < link->height() && onLink.x() < 0; y += 2) {
        for (qreal x = link->width() - 1; x > 0 && onLink.x() < 0; x -= 2) {
            QString href;
            QVERIFY(QMetaObject::invokeMethod(link, "linkAt", Q_RETURN_ARG(QString, href), Q_ARG(qreal, x),
                                              Q_ARG(qreal, y)));
            if (href == QLatin1String("signout"))
                onLink = QPointF(x, y);
        }
    }
    QVERIFY2(onLink.x() >= 0, "no point of the sign-out label holds its link");
    QTest::mouseClick(program_.window(), Qt::LeftButton, Qt::NoModifier, link->mapToScene(onLink).toPoint());
    QTRY_VERIFY(closed.size() >= 1);
    QVERIFY(!program_.app()->isAuthorized());
    QTRY_VERIFY(driver_->isShown("signInPanel"));
}

void TestSceneWindow::cardSignsIn()
{
    QVERIFY(!program_.app()->isAuthorized());
    QVERIFY2(signIn_->byCard(1), qPrintable(signIn_->failure()));
    QTRY_VERIFY(!driver_->isShown("signInPanel"));
}

void TestSceneWindow::scannedDocumentOpensMemo()
{
    QVERIFY(program_.app()->isAuthorized());
    QVERIFY(!driver_->find("headerMemoWindow"));
    QVERIFY(driver_->click(driver_->item("issuePassButton")));
    QTRY_VERIFY(driver_->find("headerWaitDocument") &&
                driver_->find("headerWaitDocument")->property("opened").toBool());
    const QStringList visitors = program_.demoVisitors();
    QVERIFY(!visitors.isEmpty());
    QVERIFY(program_.scanDocument(visitors.first()));
    // The memo dialog, made for this first document, opens with it and the document dialog goes.
    QTRY_VERIFY_WITH_TIMEOUT(driver_->isShown("headerMemoWindow"), 5000);
    QTRY_VERIFY(!driver_->isShown("headerWaitDocument"));
    QObject* memo = driver_->find("headerMemoWindow");
    QTRY_VERIFY_WITH_TIMEOUT(memo->property("isLoaded").toBool(), 10000);
    QVERIFY(QMetaObject::invokeMethod(memo, "close"));
    QTRY_VERIFY(!driver_->isShown("headerMemoWindow"));
}

void TestSceneWindow::clockOpensCalendar()
{
    QVERIFY(program_.app()->isAuthorized());
    QVERIFY(!driver_->isShown("calendar"));
    QVERIFY(driver_->click(driver_->item("clockLabel")));
    QTRY_VERIFY(driver_->isShown("calendar"));
    VARO_CHECKED(screenshotOpened("calendarPopup", QStringLiteral("main-calendar-1024x768")));
    QVERIFY(driver_->click(driver_->item("dateLabel")));
    QTRY_VERIFY(!driver_->isShown("calendar"));
}

void TestSceneWindow::bannerAndErrorsFromTheApplication()
{
    QVERIFY(program_.app()->isAuthorized());
    QVERIFY(QMetaObject::invokeMethod(program_.app(), "showEasterEgg",
                                      Q_ARG(QString, QStringLiteral("С праздником!"))));
    QTRY_VERIFY(driver_->isShown("banner"));
    QCOMPARE(driver_->find("banner")->property("text").toString(), QStringLiteral("С праздником!"));
    QTRY_VERIFY_WITH_TIMEOUT(!driver_->isShown("banner"), 7000);

    // An evacuation the server refuses: the stand-in offers a reason its store does not know, the guard
    // chooses it on the people page and holds the button, and the server's answer is shown.
    QVERIFY(!program_.server()
                 .control(QStringLiteral("/control/codifier_reply"),
                          {{"entity", "evacuation_type"},
                           {"result", QJsonArray{QJsonObject{{"id", 77}, {"name", "Учебная тревога"}}}},
                           {"count", 1}})
                 .isEmpty());
    const auto cannedReasons = qScopeGuard([this] {
        program_.server().control(QStringLiteral("/control/codifier_reply"),
                                  {{"entity", "evacuation_type"}, {"clear", true}});
    });
    QVERIFY(driver_->click(driver_->item("pageButtonPrefix", QStringLiteral("4"))));
    QTRY_VERIFY(driver_->isShown("peoplePage"));
    QQuickItem* panel = driver_->itemIn(driver_->item("peoplePage"), "statisticPanel");
    QVERIFY(panel);
    QVERIFY(driver_->click(driver_->itemIn(panel, "clearBuildingButton")));
    QVERIFY(driver_->waitOpened(QStringLiteral("evacuationDialog")));
    QQuickItem* reason = driver_->item("evacuationReason");
    QTRY_COMPARE(reason->property("count").toInt(), 2);
    QVERIFY(driver_->chooseRow(reason, 1));
    QCOMPARE(reason->property("currentValue").toInt(), 77);
    QQuickItem* confirm = driver_->item("evacuationConfirm");
    const QPoint centre = confirm->mapToScene(QPointF(confirm->width() / 2, confirm->height() / 2)).toPoint();
    QTest::mousePress(program_.window(), Qt::LeftButton, Qt::NoModifier, centre);
    QVERIFY(driver_->waitOpened(QStringLiteral("evacuationDialog"), false, testTimeout(10000)));
    QTest::mouseRelease(program_.window(), Qt::LeftButton, Qt::NoModifier, centre);
    const QString refused =
        QStringLiteral("Ошибка эвакуации: Unknown evacuation type (Неизвестная причина эвакуации (77))");
    QTRY_VERIFY_WITH_TIMEOUT(driver_->isShown("errorDialog"), testTimeout(5000));
    QCOMPARE(errorText(), refused);
    QTRY_VERIFY_WITH_TIMEOUT(!driver_->isShown("errorDialog"), 6000);
    QVERIFY(driver_->click(driver_->item("pageButtonPrefix", QStringLiteral("1"))));
    QTRY_VERIFY(driver_->isShown("journalPage"));
}

void TestSceneWindow::pageButtonsAndDefaultPageAfterInactivity()
{
    QVERIFY(program_.app()->isAuthorized());
    VezudedeQmlApp* app = program_.app();
    const int defaultPage = program_.settings()->defaultPageIndex();
    const int otherButton = defaultPage == 2 ? 4 : 3;
    const char* otherPage = otherButton == 3 ? "guestsPage" : "peoplePage";
    QVERIFY(!driver_->find(QString::fromLatin1(otherPage)));
    // The keys page is never reached from the bar.
    for (int button = 1; button <= 4; ++button)
        QVERIFY(driver_->item("pageButtonPrefix", QString::number(button)));
    QVERIFY(!driver_->item("pageButtonPrefix", QStringLiteral("2"))->isEnabled());
    // No key desk in the local settings: the keys page is the empty pane.
    QVERIFY(!program_.keyDesk());
    QVERIFY(driver_->find("keyEmptyPage"));
    QVERIFY(!driver_->find("keyDeskPage"));

    const auto restore = qScopeGuard([app, previous = app->maxDefaultPageTimeoutMs()] {
        app->setMaxDefaultPageTimeoutMs(previous);
        app->updateSessionTime();
    });
    // Long enough for the other page to be made and shown first, also in a slower build.
    app->setMaxDefaultPageTimeoutMs(testTimeout(800));
    QSignalSpy defaultPageTimeout(app, &VezudedeQmlApp::defaultPageTimeout);
    QVERIFY(driver_->click(driver_->item("pageButtonPrefix", QString::number(otherButton))));
    QCOMPARE(driver_->find("pageStack")->property("currentIndex").toInt(), otherButton - 1);
    QCOMPARE(driver_->find("footer")->property("currentButton").toInt(), otherButton);
    QTRY_VERIFY(driver_->isShown(QString::fromLatin1(otherPage)));
    QQuickItem* pageShown = driver_->item(QString::fromLatin1(otherPage));
    // Without activity the default page comes back.
    QVERIFY(!defaultPageTimeout.isEmpty() || defaultPageTimeout.wait(testTimeout(5000)));
    QTRY_COMPARE(driver_->find("pageStack")->property("currentIndex").toInt(), defaultPage);
    QCOMPARE(driver_->find("footer")->property("currentButton").toInt(), defaultPage + 1);
    // A page once made stays, hidden, for the next time.
    QCOMPARE(driver_->item(QString::fromLatin1(otherPage)), pageShown);
    QVERIFY(!pageShown->isVisible());
}

void TestSceneWindow::sessionNoticeClickSignsOut()
{
    QVERIFY(program_.app()->isAuthorized());
    QSignalSpy closed(program_.app(), &VaroQmlApp::sessionClosed);
    QVERIFY(QMetaObject::invokeMethod(program_.app(), "sessionTimeout"));
    QTRY_VERIFY(driver_->isShown("sessionNotice"));
    QVERIFY(program_.app()->isAuthorized());
    VARO_CHECKED(screenshotOpened("sessionNotice", QStringLiteral("main-session-notice-1024x768")));
    // A click anywhere closes the notice early; that signs out as well.
    QTest::mouseClick(program_.window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 300));
    QTRY_VERIFY(!driver_->isShown("sessionNotice"));
    QVERIFY(closed.size() >= 1);
    QVERIFY(!program_.app()->isAuthorized());
}

void TestSceneWindow::sessionNoticeClosesItself()
{
    QVERIFY2(signIn_->byPin(1), qPrintable(signIn_->failure()));
    // The real session timer: one second without activity.
    VezudedeQmlApp* app = program_.app();
    const auto restore =
        qScopeGuard([app, previous = app->maxSessionTimeout()] { app->setMaxSessionTimeout(previous); });
    // Timed from the notice's own start (its clock starts as it is about to show) to the sign-out itself, not
    // from when the polling below sees them: a slow frame delays the polling, not the notice's clock, and the
    // first opening of the notice, which makes its items, may take a while after its clock has started.
    SignalClock shown;
    QVERIFY(connect(driver_->find("sessionNotice"), SIGNAL(aboutToShow()), &shown, SLOT(start())));
    qint64 signedOutAfter = -1;
    QObject context;
    connect(app, &VaroQmlApp::isAuthorizedChanged, &context, [&] {
        if (!app->isAuthorized() && shown.clock.isValid() && signedOutAfter < 0)
            signedOutAfter = shown.clock.elapsed();
    });
    program_.app()->setMaxSessionTimeout(1);
    QTRY_VERIFY_WITH_TIMEOUT(driver_->isShown("sessionNotice"), testTimeout(5000));
    QVERIFY(program_.app()->isAuthorized());
    QTRY_VERIFY_WITH_TIMEOUT(!program_.app()->isAuthorized(), testTimeout(6000));
    QVERIFY2(signedOutAfter >= 2500,
             qPrintable(QStringLiteral("the notice stays about 3000 ms, not %1").arg(signedOutAfter)));
    QTRY_VERIFY_WITH_TIMEOUT(!driver_->isShown("sessionNotice"), testTimeout(5000));
}

void TestSceneWindow::documentIgnoredWhileSignedOut()
{
    QVERIFY(!program_.app()->isAuthorized());
    // A scanner left listening (the document dialog was open when the session ended) reads a document.
    VaroUdlReader* scanner = VaroUdlReader::instance();
    QVERIFY(scanner->currentUdlReader() >= 0);
    scanner->startListen();
    const QStringList visitors = program_.demoVisitors();
    QVERIFY(!visitors.isEmpty());
    QSignalSpy scanned(scanner, &VaroUdlReader::readerDataChanged);
    QTRY_VERIFY_WITH_TIMEOUT(program_.scanDocument(visitors.first()), 10000);
    QVERIFY(scanned.size() > 0 || scanned.wait(5000));
    scanner->stopListen();
    // No pass dialog opens over the sign-in panel for whoever stands at the post.
    const QList<QObject*> children = driver_->find("header")->findChildren<QObject*>();
    for (QObject* child : children) {
        if (child->inherits("QQuickPopup"))
            QVERIFY2(!child->property("visible").toBool(), child->metaObject()->className());
    }
    QVERIFY(driver_->isShown("signInPanel"));
}

void TestSceneWindow::disconnectKeepsGuardSignedIn()
{
    QVERIFY2(signIn_->byPin(1), qPrintable(signIn_->failure()));
    program_.server().stop();
    QVERIFY(program_.waitServerConnected(false));
    QTRY_VERIFY(driver_->isShown("disconnectedPanel"));
    QVERIFY(!driver_->isShown("signInPanel"));
    QVERIFY(!driver_->item("header")->isEnabled());
    QVERIFY(!driver_->item("footer")->isEnabled());
    QTRY_VERIFY(!program_.app()->lastServerError().isEmpty());
    QTRY_VERIFY(driver_->isShown("disconnectedError"));
    VARO_CHECKED(screenshots(QStringLiteral("disconnected")));

    QVERIFY2(program_.server().restart(), qPrintable(program_.server().errorString()));
    QVERIFY(program_.waitServerConnected(true, 30000));
    QTRY_VERIFY(!driver_->isShown("disconnectedPanel"));
    QVERIFY(program_.app()->isAuthorized());
    QVERIFY(!driver_->isShown("signInPanel"));
    QVERIFY(driver_->item("header")->isEnabled());
}

void TestSceneWindow::closeRefusedWhenNotAccepted()
{
    VaroVezudedeApiSettings* settings = program_.settings();
    const auto restore =
        qScopeGuard([settings, accept = settings->isAcceptClose()] { settings->setIsAcceptClose(accept); });
    settings->setIsAcceptClose(false);
    program_.window()->close();
    QVERIFY(program_.window()->isVisible());
    QVERIFY(program_.app()->isAuthorized());
}

void TestSceneWindow::f5SignsOutAndReloads()
{
    QVERIFY(program_.app()->isAuthorized());
    QVERIFY(program_.settings()->isAcceptClose());
    QPointer<QQuickWindow> oldWindow = program_.window();
    const int windows = program_.windowCount();
    // F5 is a window shortcut: it reaches the active window only. A post's window manager activates the
    // full-screen window; a virtual X server has none, and an earlier popup may have had the focus, so the
    // window asks for it as a window manager would give it.
    oldWindow->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(oldWindow, testTimeout(5000)));
    QTest::keyClick(oldWindow, Qt::Key_F5);
    QVERIFY(!program_.app()->isAuthorized());
    // The closed window is destroyed, so it no longer reacts to the program beside the new one.
    QTRY_VERIFY(oldWindow.isNull());
    QCOMPARE(program_.windowCount(), windows);
    QVERIFY(QTest::qWaitForWindowExposed(program_.window(), 10000));
    driver_->setWindow(program_.window());
    QTRY_VERIFY(driver_->isShown("signInPanel"));
}

int main(int argc, char* argv[])
{
    SceneDriver::selectPlatform();
    QGuiApplication application(argc, argv);
    TestSceneWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scenewindow.moc"
