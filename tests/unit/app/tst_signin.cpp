// Guard sign-in and the operator session, against the stand-in server and the device simulator: the three
// kinds of sign-in granted and refused, what a read does while a sign-in is pending or a guard is signed in,
// a lost or foreign reply, sign-in without a connection, signing out, the session timer and the test card,
// and the keypad's pause after refused PINs.

#include "pinattemptlimiter.h"
#include "securityqmlapp.h"
#include "settingshandler.h"
#include "testtimeout.h"
#include "varocardreader.h"
#include "varoclock.h"
#include "varofingerreader.h"
#include "workstationfixture.h"

#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestSignIn : public QObject
{
    Q_OBJECT

private slots:
    // The server and the device simulator are started once for the class. If this fails, Qt Test
    // runs none of the test functions, and the fixture's own error text says why.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_fixture.start(&error), qPrintable(error));
    }

    void init()
    {
        // A failed check leaves a test function at once, possibly with a server fault still set.
        // Resuming here, before the connection is awaited, keeps that fault out of the next test.
        QVERIFY(m_fixture.server().resume());
        QVERIFY(m_fixture.waitConnected());
        // The banner countdown shows on the day before its date.
        VaroClock::setNow(QDateTime(QDate(2026, 5, 15), QTime(9, 0)));
        // With a new object, the signed-in guard, the held closes and the shortened time-outs of
        // the previous test are gone. It has to exist before the settings are filled and the
        // connection is awaited, since both belong to it.
        m_app.reset(new VezudedeQmlApp);
        QVERIFY(m_app->fillSettings());
        QTRY_VERIFY(m_app->isServerConnected());
        // Settings start the session timer; from a sign-out on it runs only while a guard works.
        m_app->closeSession();
        // Several tests check that a sign-in starts the timer, which proves something only if it
        // was stopped before.
        QVERIFY(!m_app->isSessionTimerActive());
    }

    void cleanup()
    {
        // The application object goes first, so the settings file is rewritten and reloaded with
        // no object of the finished test alive.
        m_app.reset();
        // A null array means that the test left the settings file alone. Otherwise the saved text
        // is written back with nothing appended, and clearing the array makes the next change save
        // the file afresh.
        if (!m_settingsBefore.isNull()) {
            QVERIFY(writeDebugSettings(QByteArray()));
            m_settingsBefore.clear();
        }
        // A null date-time takes the place of the fixed one, so the date set in init does not
        // outlive the test.
        VaroClock::setNow(QDateTime());
    }

    // The meaning of the credential depends on the kind: a card number in decimal, a key that
    // clientId() understands for a finger, or the digits of a PIN. An empty clientKey stands for a
    // null client id.
    void signIn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("credential");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("fio");
        QTest::addColumn<int>("authType");
        QTest::addColumn<QString>("clientKey");

        QJsonObject demo = m_fixture.demo();
        const QJsonArray guards = demo.value(QLatin1String("guards")).toArray();
        // Guards are counted from one here and from zero in the array, so card(1) reads element 0
        // and card(6) element 5. toInteger() keeps the full 64 bits of a card number.
        const auto card = [&](int guard) {
            return QString::number(
                guards.at(guard - 1).toObject().value(QLatin1String("card_uid")).toInteger());
        };
        const QString noRightCard = QString::number(demo.value(QLatin1String("no_right_client"))
                                                        .toObject()
                                                        .value(QLatin1String("card_uid"))
                                                        .toInteger());

        QTest::newRow("card, guard") << "card" << card(1) << true << "Смирнов А.П."
                                     << int(VaroQmlApp::CardAuth) << "guard1";
        QTest::newRow("card, person without the right")
            << "card" << noRightCard << false << "Покровский Н.А." << int(VaroQmlApp::NotAuth) << "no_right";
        // A refusal of a known person still carries the name and the client id; what stays unset
        // is the authorization type. The unknown card below leaves both the name and the id empty.
        QTest::newRow("card, blocked guard")
            << "card" << card(6) << false << "Павлов С.И." << int(VaroQmlApp::NotAuth) << "guard6";
        QTest::newRow("card, unknown")
            << "card" << QString::number(demo.value(QLatin1String("unknown_card_uid")).toInteger()) << false
            << QString() << int(VaroQmlApp::NotAuth) << QString();
        QTest::newRow("finger, guard")
            << "finger"
            << "guard1" << true << "Смирнов А.П." << int(VaroQmlApp::FingerAuth) << "guard1";
        QTest::newRow("finger, person without the right")
            << "finger"
            << "no_right" << false << "Покровский Н.А." << int(VaroQmlApp::NotAuth) << "no_right";
        // The PIN has to travel as text: turned into a number, 0042 would become 42 and lose its
        // leading zeros.
        QTest::newRow("PIN with leading zeros")
            << "pin"
            << "0042" << true << "Кузнецова М.В." << int(VaroQmlApp::PinCodeAuth) << "guard2";
        // The PIN of the post belongs to no person. The sign-in is granted with a fixed caption
        // for the name and a null client id, so a null id does not mean that nobody is signed in.
        QTest::newRow("PIN of the post") << "pin" << demo.value(QLatin1String("service_pin")).toString()
                                         << true << "ПИН-код" << int(VaroQmlApp::PinCodeAuth) << QString();
        // Element 4 of the array is guard5, whose name and id come back with the refusal.
        QTest::newRow("PIN, guard of another post")
            << "pin" << guards.at(4).toObject().value(QLatin1String("pin")).toString() << false
            << "Морозов И.Н." << int(VaroQmlApp::NotAuth) << "guard5";
        QTest::newRow("PIN, wrong") << "pin"
                                    << "1111" << false << QString() << int(VaroQmlApp::NotAuth) << QString();
    }

    // Runs one row through the whole sign-in and compares the signal, the properties of the
    // application object and the request as the server received it.
    void signIn()
    {
        QFETCH(QString, kind);
        QFETCH(QString, credential);
        QFETCH(bool, granted);
        QFETCH(QString, fio);
        QFETCH(int, authType);
        QFETCH(QString, clientKey);

        // The spies are attached before the read is presented, so a quick reply cannot slip by
        // uncounted.
        QSignalSpy authSpy(m_app.get(), &VaroQmlApp::auth);
        QSignalSpy bannerSpy(m_app.get(), &VaroQmlApp::showEasterEgg);
        QSignalSpy authorizedSpy(m_app.get(), &VaroQmlApp::isAuthorizedChanged);
        const int registrations = m_fixture.sessionCalls(QStringLiteral("register_client_session"));

        if (kind == QLatin1String("card")) {
            QVERIFY(m_fixture.presentCard(credential.toLongLong()));
        } else if (kind == QLatin1String("finger")) {
            // The simulated finger image is made from the person's client id, written without
            // braces, so the key from the table is first resolved to that id.
            QVERIFY(m_fixture.presentFinger(
                m_fixture.fingerImage(clientId(credential).toString(QUuid::WithoutBraces), 0)));
        } else {
            // The return value is false even for a PIN that will be granted: the verdict comes
            // later, through the auth signal.
            QVERIFY(!m_app->authByPin(credential));
        }

        QTRY_COMPARE_WITH_TIMEOUT(authSpy.count(), 1, 10000);
        // The first comparison ends as soon as one signal has come. The barrier gives a second one
        // time to arrive, and the repeated count shows that there was none.
        QVERIFY(m_fixture.barrier());
        QCOMPARE(authSpy.count(), 1);
        // Refused rows are counted as well: the server decides, so each row costs exactly one
        // registration request.
        QCOMPARE(m_fixture.sessionCalls(QStringLiteral("register_client_session")), registrations + 1);
        QCOMPARE(authSpy.at(0).at(0).toBool(), granted);
        QVERIFY2(!authSpy.at(0).at(1).toString().isEmpty(), "the server's word reaches the scene");

        QCOMPARE(m_app->isAuthorized(), granted);
        // A refusal must not announce a change of authorization, because the state was false
        // before and stays false.
        QCOMPARE(authorizedSpy.count(), granted ? 1 : 0);
        QCOMPARE(int(m_app->authType()), authType);
        QCOMPARE(m_app->fio(), fio);
        // Compared in refused rows too, where a person the server recognised is still identified
        // by id.
        QCOMPARE(m_app->clientId(), clientKey.isEmpty() ? QUuid() : clientId(clientKey));
        QCOMPARE(m_app->isSessionTimerActive(), granted);
        QVERIFY(!m_app->isSignInPending());
        // The banner belongs to a granted sign-in. With the clock set in init to 15 May 2026, one
        // day is left, hence the 1 in the text below.
        QCOMPARE(bannerSpy.count(), granted ? 1 : 0);
        if (granted)
            QCOMPARE(bannerSpy.at(0).at(0).toString(), QStringLiteral("осталось: 1 д."));

        const QJsonObject registration = m_fixture.lastRegistration();
        QCOMPARE(registration.value(QLatin1String("arm_service_id")).toString(),
                 m_fixture.demo().value(QLatin1String("service_uuid")).toString());
        // The request names the means of sign-in by number: 1 for a card, 2 for a finger, 0 for a
        // PIN.
        QCOMPARE(registration.value(QLatin1String("identity_type")).toInt(), kind == QLatin1String("card") ? 1
                                                                             : kind == QLatin1String("finger")
                                                                                 ? 2
                                                                                 : 0);
    }

    // Three refused PINs in a row: the next PIN waits for a pause, which doubles with each further refusal;
    // a granted sign-in, by any means, starts the count again.
    void refusedPinsPauseTheKeypad()
    {
        // Short enough to wait out in a test, yet long enough for the checks made during the pause
        // to finish before it ends.
        const int firstPauseMs = 1500;
        PinAttemptLimiter* limiter = m_app->pinAttemptLimiter();
        limiter->setFirstPauseMs(firstPauseMs);
        QSignalSpy authSpy(m_app.get(), &VaroQmlApp::auth);
        // True when exactly one more verdict arrives within ten seconds and it is a refusal. A PIN
        // swallowed by the pause produces no verdict, so the helper would then return false and
        // fail the test.
        const auto refusedPin = [&] {
            const int before = authSpy.count();
            m_app->authByPin(QStringLiteral("1111"));
            return QTest::qWaitFor([&] { return authSpy.count() == before + 1; }, 10000) &&
                   !authSpy.last().at(0).toBool();
        };
        QVERIFY(refusedPin());
        QVERIFY(refusedPin());
        // Two refusals cost nothing yet. Both the remaining seconds and the length of the last
        // pause are checked, so a pause that has already ended would be noticed too.
        QCOMPARE(m_app->pinPauseSeconds(), 0);
        QCOMPARE(limiter->lastPauseMs(), 0);
        // Attached after the second refusal, so the changes it counts come from the pause that the
        // third one starts.
        QSignalSpy pauseSpy(m_app.get(), &VaroQmlApp::pinPauseSecondsChanged);
        QVERIFY(refusedPin());
        QCOMPARE(limiter->lastPauseMs(), firstPauseMs);
        // The remaining time is counting down while the test runs, so it is compared with zero and
        // not with an exact number.
        QVERIFY(m_app->pinPauseSeconds() > 0);
        QVERIFY(pauseSpy.count() >= 1);

        // A PIN during the pause goes nowhere, the right one included: the barrier's reply comes after
        // whatever it would have sent.
        const int registrations = m_fixture.sessionCalls(QStringLiteral("register_client_session"));
        // Qt Test fails a function whose announced message does not appear, so this line also
        // checks that the ignored PIN is logged.
        QTest::ignoreMessage(QtInfoMsg, "PIN sign-in ignored: the keypad pauses after refused PINs");
        m_app->authByPin(QStringLiteral("0042"));
        QVERIFY(m_fixture.barrier());
        QCOMPARE(m_fixture.sessionCalls(QStringLiteral("register_client_session")), registrations);
        QVERIFY(!m_app->isSignInPending());
        QVERIFY(!m_app->isAuthorized());

        // The pause runs out by itself; the next refusal brings one twice as long.
        QTRY_COMPARE_WITH_TIMEOUT(m_app->pinPauseSeconds(), 0, 10000);
        QVERIFY(refusedPin());
        // The second pause is 2 * 1500 = 3000 ms: the refusal after the first pause continues the
        // count and does not begin a new one.
        QCOMPARE(limiter->lastPauseMs(), 2 * firstPauseMs);
        QVERIFY(m_app->pinPauseSeconds() > 0);

        // A card is never held up, and its sign-in ends the pause: signed out again, a PIN goes at once.
        QVERIFY(m_fixture.presentCard(m_fixture.guard(1).value(QLatin1String("card_uid")).toInteger()));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->isAuthorized(), 10000);
        QCOMPARE(m_app->pinPauseSeconds(), 0);
        m_app->closeSession();
        // This is the PIN that was ignored during the pause. It gets through because the card
        // sign-in cleared both the pause and the count; with the 3000 ms pause still running it
        // would go nowhere.
        QVERIFY(m_fixture.signInByPin(*m_app, QStringLiteral("0042")));
    }

    // One sign-in at a time: a card read while another waits for its reply is dropped, neither
    // queued nor allowed to replace the first.
    void secondReadWhilePendingSendsNothing()
    {
        QSignalSpy authSpy(m_app.get(), &VaroQmlApp::auth);
        QSignalSpy reads(VaroCardReader::instance(), &VaroCardReader::newCardReaded);
        const int registrations = m_fixture.sessionCalls(QStringLiteral("register_client_session"));
        // The delayed reply keeps the first sign-in pending long enough for the second card to be
        // read in the meantime.
        QVERIFY(m_fixture.server().setFault(AppServerProcess::Fault::Slow, 1,
                                            AppServerProcess::Channel::WebSocket, 2000));

        QVERIFY(m_fixture.presentCard(m_fixture.guard(1).value(QLatin1String("card_uid")).toInteger()));
        QTRY_VERIFY(m_app->isSignInPending());
        // The connection is up here; a read during a pending sign-in is reported with the same
        // text as a read without a connection.
        QTest::ignoreMessage(QtWarningMsg, "Нет соединения с сервером приложений");
        QVERIFY(m_fixture.presentCard(m_fixture.guard(2).value(QLatin1String("card_uid")).toInteger()));
        // Both reads have left the card reader. The single registration counted below is therefore
        // the application's decision and not a card that the simulator failed to deliver.
        QTRY_COMPARE(reads.count(), 2);

        QTRY_COMPARE_WITH_TIMEOUT(authSpy.count(), 1, 10000);
        QVERIFY(m_fixture.barrier());
        QCOMPARE(authSpy.count(), 1);
        QCOMPARE(m_fixture.sessionCalls(QStringLiteral("register_client_session")), registrations + 1);
        // The granted sign-in is that of the first card; the second guard has left no trace in the
        // session.
        QCOMPARE(m_app->clientId(), clientId(QStringLiteral("guard1")));
    }

    // Without a connection a card or a PIN is dropped at once and is not kept for later: no
    // verdict, no pending state, and nothing that hinders a sign-in after the link returns.
    void signInWhileDisconnected()
    {
        QSignalSpy authSpy(m_app.get(), &VaroQmlApp::auth);
        m_fixture.server().stop();
        // The application has to notice the loss first; a card presented earlier could still be
        // taken for a normal sign-in.
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->isServerConnected(), 10000);

        QTest::ignoreMessage(QtWarningMsg, "Нет соединения с сервером приложений");
        QVERIFY(m_fixture.presentCard(m_fixture.guard(1).value(QLatin1String("card_uid")).toInteger()));
        QVERIFY(!m_app->authByPin(QStringLiteral("2580")));
        // Through the connection and back: whatever the card or the PIN started has come to an end.
        QVERIFY(m_fixture.barrier());
        QVERIFY(!m_app->isSignInPending());
        QCOMPARE(authSpy.count(), 0);

        QVERIFY2(m_fixture.server().restart(), qPrintable(m_fixture.server().errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->isServerConnected(), 15000);
        // The same PIN as during the outage now goes through. One verdict in total shows that the
        // earlier attempts were not replayed on reconnection.
        QVERIFY(!m_app->authByPin(QStringLiteral("2580")));
        QTRY_COMPARE_WITH_TIMEOUT(authSpy.count(), 1, 10000);
        QVERIFY(m_app->isAuthorized());
    }

    // When no reply comes, the application ends the attempt itself with a refusal and a text for
    // the guard, and is then ready for the next PIN.
    void lostReplyEndsTheAttempt()
    {
        QSignalSpy authSpy(m_app.get(), &VaroQmlApp::auth);
        // Half a second keeps the test quick and stays far below the five seconds allowed for the
        // verdict.
        m_app->setSignInReplyTimeoutMs(500);
        QVERIFY(m_fixture.server().setFault(AppServerProcess::Fault::Silent, 1,
                                            AppServerProcess::Channel::WebSocket));

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("no reply to the sign-in request")));
        QVERIFY(!m_app->authByPin(QStringLiteral("2580")));
        // Checked before events are processed again: the attempt is pending as soon as authByPin()
        // returns.
        QVERIFY(m_app->isSignInPending());
        QTRY_COMPARE_WITH_TIMEOUT(authSpy.count(), 1, 5000);
        QCOMPARE(authSpy.at(0).at(0).toBool(), false);
        QVERIFY(!authSpy.at(0).at(1).toString().isEmpty());
        QVERIFY(!m_app->isSignInPending());
        QVERIFY(!m_app->isAuthorized());

        QVERIFY(m_fixture.server().resume());
        QVERIFY(!m_app->authByPin(QStringLiteral("2580")));
        // The spy keeps counting from the start of the test, so 2 means the refusal after the
        // time-out plus this granted sign-in.
        QTRY_COMPARE_WITH_TIMEOUT(authSpy.count(), 2, 10000);
        QVERIFY(m_app->isAuthorized());
    }

    void brokenAndForeignRepliesNeverSignIn_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("malformed reply") << int(AppServerProcess::Fault::Malformed);
        QTest::newRow("error reply") << int(AppServerProcess::Fault::Error);
        QTest::newRow("connection dropped") << int(AppServerProcess::Fault::Disconnect);
    }

    // Whatever goes wrong with the reply, the attempt ends in one refusal and leaves neither a
    // signed-in guard nor a pending state.
    void brokenAndForeignRepliesNeverSignIn()
    {
        QFETCH(int, fault);
        QSignalSpy authSpy(m_app.get(), &VaroQmlApp::auth);
        // Shorter than the ten seconds allowed for the verdict, so a fault that is resolved only
        // by the time-out still ends within the wait.
        m_app->setSignInReplyTimeoutMs(3000);
        // A reply nobody waits for, with an id of its own.
        QVERIFY(m_fixture.barrier());
        // The barrier's reply came while no sign-in was pending, and it must not be mistaken for a
        // verdict.
        QCOMPARE(authSpy.count(), 0);

        QVERIFY(m_fixture.server().setFault(AppServerProcess::Fault(fault), 1,
                                            AppServerProcess::Channel::WebSocket));
        QVERIFY(!m_app->authByPin(QStringLiteral("2580")));
        QTRY_COMPARE_WITH_TIMEOUT(authSpy.count(), 1, 10000);
        QCOMPARE(authSpy.at(0).at(0).toBool(), false);
        QVERIFY(!m_app->isAuthorized());
        QVERIFY(!m_app->isSignInPending());
        QVERIFY(m_fixture.server().resume());
    }

    // Once a guard works, cards and fingers belong to visitors. They are passed on through the
    // program's own signals and no longer start a sign-in.
    void readsGoToTheProgramWhileSignedIn()
    {
        // Signed in before the spies are attached, so the verdict of this sign-in does not count
        // below.
        QVERIFY(m_fixture.signInByPin(*m_app, QStringLiteral("2580")));
        QSignalSpy cards(m_app.get(), &VezudedeQmlApp::newCardReaded);
        QSignalSpy images(m_app.get(), &VezudedeQmlApp::newTemplateReaded);
        QSignalSpy authSpy(m_app.get(), &VaroQmlApp::auth);
        const int registrations = m_fixture.sessionCalls(QStringLiteral("register_client_session"));
        // A new period does not touch the running timer. Finding 60000 in the timer further down
        // therefore proves that the card restarted it.
        m_app->setMaxDefaultPageTimeoutMs(60000);

        const qint64 visitorCard =
            m_fixture.demo().value(QLatin1String("temporary_card_uids")).toArray().at(0).toInteger();
        QVERIFY(m_fixture.presentCard(visitorCard));
        QTRY_COMPARE(cards.count(), 1);
        QCOMPARE(cards.at(0).at(0).toLongLong(), visitorCard);
        // A card counts as activity: the default page waits the full period again.
        QCOMPARE(m_app->defaultPageTimerInterval(), 60000);

        const QByteArray image =
            m_fixture.fingerImage(clientId(QStringLiteral("guard1")).toString(QUuid::WithoutBraces), 5);
        QVERIFY(!image.isEmpty());
        QVERIFY(m_fixture.presentFinger(image));
        QTRY_COMPARE(images.count(), 1);
        // The image has to reach the program byte for byte as the simulated reader delivered it.
        QCOMPARE(images.at(0).at(0).toByteArray(), image);

        QVERIFY(m_fixture.barrier());
        QCOMPARE(m_fixture.sessionCalls(QStringLiteral("register_client_session")), registrations);
        QCOMPARE(authSpy.count(), 0);
        QVERIFY(m_app->isAuthorized());
    }

    // The scene may ask for a sign-out more than once. Repeated calls are harmless to the server,
    // which receives one close.
    void closeSessionTwiceSendsOneClose()
    {
        QVERIFY(m_fixture.signInByPin(*m_app, QStringLiteral("1357")));
        QSignalSpy closed(m_app.get(), &VaroQmlApp::sessionClosed);
        QSignalSpy clientIdSpy(m_app.get(), &VaroQmlApp::clientIdChanged);
        const int closes = m_fixture.sessionCalls(QStringLiteral("close_client_session"));
        // Taken as a baseline because the server's store may hold sessions left open by earlier
        // tests.
        const int openSessions = m_fixture.server().state().value(QLatin1String("open_sessions")).toInt();

        m_app->closeSession();
        m_app->closeSession();
        QVERIFY(m_fixture.barrier());
        QCOMPARE(m_fixture.sessionCalls(QStringLiteral("close_client_session")), closes + 1);
        // Each call tells the scene that the session is closed, but the client id changes once: on
        // the second call it is already null.
        QCOMPARE(closed.count(), 2);
        QCOMPARE(clientIdSpy.count(), 1);
        QVERIFY(!m_app->isAuthorized());
        QCOMPARE(m_app->authType(), VaroQmlApp::NotAuth);
        QVERIFY(m_app->fio().isEmpty());
        QVERIFY(!m_app->isSessionTimerActive());
        QCOMPARE(m_fixture.server().state().value(QLatin1String("open_sessions")).toInt(), openSessions - 1);
    }

    // A guard who signs out, or whose session runs out, while the link is down: the scene's sign-out cannot
    // reach the server then; the close is sent once the link is back, and only once.
    void sessionEndedWhileTheLinkIsDownIsClosedWhenItIsBack_data()
    {
        QTest::addColumn<bool>("timedOut");
        QTest::newRow("sign-out") << false;
        QTest::newRow("session ran out") << true;
    }

    // The close is held in the application object while the link is down and leaves the hold once
    // it has been delivered.
    void sessionEndedWhileTheLinkIsDownIsClosedWhenItIsBack()
    {
        QFETCH(bool, timedOut);
        QVERIFY(m_fixture.signInByPin(*m_app, QStringLiteral("1357")));
        const int openSessions = m_fixture.server().state().value(QLatin1String("open_sessions")).toInt();
        // The session must be in the server's store before the stop, or there would be nothing to
        // close after the restart.
        QVERIFY(openSessions >= 1);
        m_fixture.server().stop();
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->isServerConnected(), testTimeout(10000));
        // Setting the time-out to one second restarts the session timer, so the session runs out
        // while the server is away.
        if (timedOut) {
            QSignalSpy timeouts(m_app.get(), &VaroQmlApp::sessionTimeout);
            m_app->setMaxSessionTimeout(1);
            QVERIFY(timeouts.wait(testTimeout(3000)));
        }
        // The scene's answer to the sign-out link and to the end-of-session notice alike.
        m_app->closeSession();
        QVERIFY(!m_app->isAuthorized());
        // One close is held in both rows, however the session came to its end.
        QCOMPARE(m_app->heldSessionCloseCount(), 1);

        QVERIFY2(m_fixture.server().restart(), qPrintable(m_fixture.server().errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->isServerConnected(), testTimeout(15000));
        QVERIFY(m_fixture.barrier());
        // The restarted server counts from nothing; its store still held the open session.
        QCOMPARE(m_fixture.sessionCalls(QStringLiteral("close_client_session")), 1);
        QCOMPARE(m_fixture.server().state().value(QLatin1String("open_sessions")).toInt(), openSessions - 1);
        QCOMPARE(m_app->heldSessionCloseCount(), 0);

        // Another outage and return send nothing again.
        QSignalSpy link(m_app.get(), &VaroQmlApp::isServerConnectedChanged);
        QVERIFY(m_fixture.server().dropWebSockets() > 0);
        // The link must change at least twice, down and up again. Checking the connected state
        // alone could succeed before the drop was noticed.
        QTRY_VERIFY_WITH_TIMEOUT(link.count() >= 2 && m_app->isServerConnected(), testTimeout(10000));
        QVERIFY(m_fixture.barrier());
        QCOMPARE(m_fixture.sessionCalls(QStringLiteral("close_client_session")), 1);
    }

    // A close whose reply is lost with the link may have been taken by the server (here it was): it is never
    // sent a second time, and the post does not wait for it.
    void aCloseThatMayHaveReachedTheServerIsNotSentAgain()
    {
        QVERIFY(m_fixture.signInByPin(*m_app, QStringLiteral("1357")));
        const int closes = m_fixture.sessionCalls(QStringLiteral("close_client_session"));
        const int openSessions = m_fixture.server().state().value(QLatin1String("open_sessions")).toInt();
        // The server takes the next request and drops the connection in place of a reply, so the
        // application cannot tell whether the close was carried out.
        QVERIFY(m_fixture.server().setFault(AppServerProcess::Fault::Disconnect, 1,
                                            AppServerProcess::Channel::WebSocket));
        QSignalSpy link(m_app.get(), &VaroQmlApp::isServerConnectedChanged);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "closing the operator session: no confirmation from the server")));
        m_app->closeSession();
        QTRY_VERIFY_WITH_TIMEOUT(link.count() >= 2 && m_app->isServerConnected(), testTimeout(10000));
        QVERIFY(m_fixture.server().resume());
        QVERIFY(m_fixture.barrier());
        QCOMPARE(m_fixture.sessionCalls(QStringLiteral("close_client_session")), closes + 1);
        // One open session fewer shows that the server did carry out the close whose confirmation
        // was lost.
        QCOMPARE(m_fixture.server().state().value(QLatin1String("open_sessions")).toInt(), openSessions - 1);
        // A close that was sent is not held, unlike one requested while the link was down, so the
        // reconnection has nothing to send.
        QCOMPARE(m_app->heldSessionCloseCount(), 0);
    }

    // The timer runs from sign-in to sign-out, and activity extends it but does not start it. The
    // time-out is set in seconds, so the wait of 3000 ms leaves room for a period of 1.
    void sessionTimer()
    {
        QSignalSpy timeouts(m_app.get(), &VaroQmlApp::sessionTimeout);
        // Activity while nobody works keeps a stopped timer stopped.
        m_app->updateSessionTime();
        QVERIFY(!m_app->isSessionTimerActive());

        QVERIFY(m_fixture.signInByPin(*m_app, QStringLiteral("2580")));
        QVERIFY(m_app->isSessionTimerActive());
        m_app->setMaxSessionTimeout(1);
        QVERIFY(timeouts.wait(3000));
        // The time-out only tells the scene; signing out is the scene's answer.
        QVERIFY(m_app->isAuthorized());
        m_app->closeSession();
        QVERIFY(!m_app->isSessionTimerActive());

        // A server setting restarts the timer even with nobody signed in.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("session time-out of 0 s ignored")));
        m_app->setMaxSessionTimeout(0);
        // The refused zero leaves the earlier value of 1 in force.
        QCOMPARE(m_app->maxSessionTimeout(), 1);
        m_app->setMaxSessionTimeout(45);
        QVERIFY(m_app->isSessionTimerActive());
    }

    // The test card takes the path of a real one: a sign-in while nobody is signed in, a card for
    // the program afterwards.
    void testCard()
    {
        // As in a build made for tests (VARO_DEBUG_AUTO_CARD).
        m_app->setDebugCardAllowed(true);
        QSignalSpy cards(m_app.get(), &VezudedeQmlApp::newCardReaded);
        // Zero means that no test card is set, so presenting it starts nothing.
        m_app->setDebugCardNumber(0);
        m_app->testDebugCardNumber();
        QVERIFY(!m_app->isSignInPending());

        m_app->setDebugCardNumber(m_fixture.guard(3).value(QLatin1String("card_uid")).toInteger());
        m_app->testDebugCardNumber();
        // No wait is needed: the test card is handled within the call, without the card reader in
        // between.
        QVERIFY(m_app->isSignInPending());
        QTRY_VERIFY_WITH_TIMEOUT(m_app->isAuthorized(), 10000);
        QCOMPARE(m_fixture.lastRegistration().value(QLatin1String("card_type")).toInt(),
                 int(Varo::DebugCard));

        m_app->testDebugCardNumber();
        // A count of one also shows that the first presentation, which signed the guard in, was
        // not passed on as a visitor's card.
        QCOMPARE(cards.count(), 1);
        QCOMPARE(cards.at(0).at(1).value<Varo::VaroCardType>(), Varo::DebugCard);
        QCOMPARE(cards.at(0).at(2).toString(), QStringLiteral("debug"));
    }

    // [debug] local_auto_card as read from the settings: a warning each time it is set, and a sign-in only in
    // a build made for tests. The full card number never reaches the log.
    void testCardOnlyInATestBuild_data()
    {
        QTest::addColumn<bool>("testBuild");
        QTest::addColumn<bool>("isSet");
        QTest::addColumn<bool>("signsIn");
        QTest::newRow("test build, card set") << true << true << true;
        QTest::newRow("package build, card set") << false << true << false;
        QTest::newRow("test build, not set") << true << false << false;
        QTest::newRow("package build, not set") << false << false << false;
    }

    // Two warnings are expected when a card is set: one while the settings are filled and one when
    // the card is presented. Both are checked by their text, which shows at most the end of the
    // card number.
    void testCardOnlyInATestBuild()
    {
        QFETCH(bool, testBuild);
        QFETCH(bool, isSet);
        QFETCH(bool, signsIn);
        const qint64 card = m_fixture.guard(3).value(QLatin1String("card_uid")).toInteger();
        // A warning may show the last four digits, which are enough to tell which card is set.
        const QString lastDigits = QString::number(card).right(4);
        if (isSet)
            QVERIFY(writeDebugSettings(QStringLiteral("[debug]\nlocal_auto_card=%1\n").arg(card).toUtf8()));
        // A full card number in a warning fails the test.
        QTest::failOnWarning(QRegularExpression(QString::number(card)));

        // The object made in init has already taken the old settings, so a new one is built after
        // the file has been changed. Whether the card is allowed has to be set before
        // fillSettings() reads it.
        m_app.reset(new VezudedeQmlApp);
        m_app->setDebugCardAllowed(testBuild);
        if (!isSet)
            QTest::failOnWarning(QRegularExpression(QStringLiteral("local_auto_card")));
        else if (testBuild)
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(QStringLiteral("^\\[debug\\] local_auto_card is set: test "
                                                                "card \\S*%1 is presented")
                                                     .arg(lastDigits)));
        else
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                                   "^\\[debug\\] local_auto_card is set and ignored")));
        QVERIFY(m_app->fillSettings());
        QTRY_VERIFY(m_app->isServerConnected());
        // Signed out as in init, because filling the settings has started the session timer.
        m_app->closeSession();

        if (isSet)
            QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression(testBuild
                                       ? QStringLiteral("^test card \\S*%1 of \\[debug\\] local_auto_card "
                                                        "presented")
                                             .arg(lastDigits)
                                       : QStringLiteral("^test card of \\[debug\\] local_auto_card not "
                                                        "presented")));
        const int registrations = m_fixture.sessionCalls(QStringLiteral("register_client_session"));
        m_app->testDebugCardNumber();
        // Whether the card was taken shows at once; the barrier and the count below confirm it on
        // the server's side, with one registration for an allowed card and none otherwise.
        QCOMPARE(m_app->isSignInPending(), signsIn);
        QVERIFY(m_fixture.barrier());
        QCOMPARE(m_fixture.sessionCalls(QStringLiteral("register_client_session")),
                 registrations + (signsIn ? 1 : 0));
        if (signsIn)
            QTRY_VERIFY_WITH_TIMEOUT(m_app->isAuthorized(), testTimeout(10000));
        else
            QVERIFY(!m_app->isAuthorized());
    }

    // Loading the scene anew must not carry a session over: the guard is signed out and the new
    // scene starts with nobody at work.
    void reloadSignsOut()
    {
        // Declared before the engine and so destroyed after it, which keeps the QML file in place
        // for as long as the engine lives.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("main.qml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nimport QtQuick.Window\nWindow { objectName: \"reloaded\" }\n");
        file.close();
        QQmlApplicationEngine engine;
        m_app->setQmlEngine(&engine);
        m_app->setMainQmlUrl(QUrl::fromLocalFile(path));

        QVERIFY(m_fixture.signInByPin(*m_app, QStringLiteral("2580")));
        QSignalSpy closed(m_app.get(), &VaroQmlApp::sessionClosed);
        m_app->loadQml();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!m_app->isAuthorized());
        QCOMPARE(engine.rootObjects().size(), 1);
        QCOMPARE(engine.rootObjects().first()->objectName(), QStringLiteral("reloaded"));
        // The engine is local and ends with this function, while the application object lives
        // until cleanup. It must let go of the pointer first.
        m_app->setQmlEngine(nullptr);
    }

    void readerErrorsAreLogged()
    {
        // Connected after the application object, so a signal seen here has been logged there.
        QSignalSpy cardErrors(VaroCardReader::instance(), &VaroCardReader::cardReaderError);
        QSignalSpy fingerErrors(VaroFingerReader::instance(), &VaroFingerReader::fingerReaderError);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^card reader error: .*считыватель сломан")));
        QVERIFY(m_fixture.readerError(QStringLiteral("card"), QStringLiteral("считыватель сломан")));
        // The error may arrive while readerError() is still running. wait() reacts to new signals
        // alone, so the count is looked at first.
        QVERIFY(cardErrors.size() > 0 || cardErrors.wait(5000));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^finger reader error: .*сканер сломан")));
        QVERIFY(m_fixture.readerError(QStringLiteral("finger"), QStringLiteral("сканер сломан")));
        QVERIFY(fingerErrors.size() > 0 || fingerErrors.wait(5000));
    }

private:
    // The fixture's settings with `extra` appended; an empty `extra` puts back what they were.
    bool writeDebugSettings(const QByteArray& extra)
    {
        // The original text is read on the first call of a test and reused by later ones, so
        // additions replace one another and do not pile up in the file.
        QFile file(m_fixture.configDir() + QStringLiteral("/settings.ini"));
        if (m_settingsBefore.isNull()) {
            if (!file.open(QIODevice::ReadOnly))
                return false;
            m_settingsBefore = file.readAll();
            file.close();
        }
        const QByteArray text = m_settingsBefore + extra;
        // Truncating matters when the new text is shorter than the old, as it is on restoring. A
        // short write counts as a failure.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            return false;
        file.close();
        // The handler is shared by the whole process and has to read the file again before the
        // next application object asks it for values.
        SettingsHandler::getInstance()->reload();
        return true;
    }

    // Turns a key of the data tables into a client id. Apart from no_right, a key must be the word
    // guard followed by a number from one up: for guard6, mid(5) leaves 6 and guard 6 is looked
    // up.
    QUuid clientId(const QString& key)
    {
        if (key == QLatin1String("no_right"))
            return QUuid::fromString(m_fixture.demo()
                                         .value(QLatin1String("no_right_client"))
                                         .toObject()
                                         .value(QLatin1String("client_id"))
                                         .toString());
        return QUuid::fromString(
            m_fixture.guard(key.mid(5).toInt()).value(QLatin1String("client_id")).toString());
    }

    // Declared first and so destroyed last: the application object cannot outlive the server and
    // the simulator it talks to.
    WorkstationFixture m_fixture;
    std::unique_ptr<VezudedeQmlApp> m_app;
    // The settings text as it was before the test changed it; null as long as nothing has been
    // changed.
    QByteArray m_settingsBefore;
};

QTEST_MAIN(TestSignIn)
#include "tst_signin.moc"
