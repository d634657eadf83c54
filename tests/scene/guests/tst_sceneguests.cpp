// The guests side of the workstation as a guard uses it: the header's pass, group and checkpoint dialogs, the
// guests page with its three lists, and the dialogs they open, on the real scene and the real program objects
// against the stand-in server and the device simulator. Driven by mouse clicks, key presses (a scanner that
// types like a keyboard, in either keyboard layout) and the simulator's cards and documents. The functions
// run in order on one program.
#include "scenedriver.h"
#include "sceneprogram.h"
#include "securityqmlapp.h"
#include "varovezudedeapisettings.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {
// What a keyboard-wedge scanner types for Latin text when the workstation's keyboard is in the Russian
// layout: the characters of the same keys.
QString typedInCyrillicLayout(const QString& latin)
{
    static const QString keys = QStringLiteral("`1234567890-=qwertyuiop[]asdfghjkl;'\\zxcvbnm,./"
                                               "~!@#$%^&*()_+QWERTYUIOP{}ASDFGHJKL:\"|ZXCVBNM<>?");
    static const QString cyrillic = QStringLiteral("ё1234567890-=йцукенгшщзхъфывапролджэ\\ячсмитьбю."
                                                   "Ё!\"№;%:?*()_+ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭ/ЯЧСМИТЬБЮ,");
    QString typed;
    for (const QChar character : latin) {
        const qsizetype key = keys.indexOf(character);
        typed.append(key >= 0 ? cyrillic.at(key) : character);
    }
    return typed;
}

QObject* findIn(QObject* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const QObjectList children = root->children();
    for (QObject* child : children) {
        if (QObject* found = findIn(child, name))
            return found;
    }
    if (auto* item = qobject_cast<QQuickItem*>(root)) {
        const QList<QQuickItem*> childItems = item->childItems();
        for (QQuickItem* child : childItems) {
            if (child->parent() != root) {
                if (QObject* found = findIn(child, name))
                    return found;
            }
        }
    }
    if (root->inherits("QQuickPopup")) {
        if (auto* content = root->property("contentItem").value<QQuickItem*>()) {
            if (content->parent() != root)
                return findIn(content, name);
        }
    }
    return nullptr;
}
} // namespace

class TestSceneGuests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void checkPointDialogLetsGuestIn();
    void checkPointRefusedUnderPin();
    void qrWaitIgnoresOneCharacter();
    void cleanupTestCase();

private:
    // The named object inside the dialog that the scene names dialogKey (dialogs that exist twice).
    QObject* inDialog(const char* dialogKey, const char* key) const;
    QQuickItem* itemInDialog(const char* dialogKey, const char* key) const;
    bool clickIn(const char* dialogKey, const char* key) const;
    bool waitOpened(QObject* popup, bool opened = true) const;
    void typeText(const QString& text) const;
    void pressReturn() const;
    bool signInByCard(int guard);
    bool signInByPin(int guard);
    // Screenshots of the window with an open dialog, at the two sizes a post has.
    void screenshots(const QString& name);
    void resize(int width, int height);
    QJsonObject checkPointCalls();

    SceneProgram program_;
    std::unique_ptr<SceneDriver> driver_;
};

void TestSceneGuests::initTestCase()
{
    QString error;
    QVERIFY2(program_.start(&error), qPrintable(error));
    driver_ = std::make_unique<SceneDriver>(program_.engine());
    driver_->setWindow(program_.window());
    resize(1024, 768);
    QVERIFY(signInByCard(1));
}

void TestSceneGuests::cleanupTestCase()
{
    driver_.reset();
}

QObject* TestSceneGuests::inDialog(const char* dialogKey, const char* key) const
{
    QObject* dialog = driver_->find(QString::fromLatin1(dialogKey));
    if (!dialog)
        qWarning() << "no dialog" << dialogKey;
    return findIn(dialog, driver_->name(QString::fromLatin1(key)));
}

QQuickItem* TestSceneGuests::itemInDialog(const char* dialogKey, const char* key) const
{
    return qobject_cast<QQuickItem*>(inDialog(dialogKey, key));
}

bool TestSceneGuests::clickIn(const char* dialogKey, const char* key) const
{
    return driver_->click(itemInDialog(dialogKey, key));
}

bool TestSceneGuests::waitOpened(QObject* popup, bool opened) const
{
    if (!popup)
        return false;
    const QString property = opened ? QStringLiteral("opened") : QStringLiteral("visible");
    QDeadlineTimer deadline(5000);
    while (popup->property(property.toLatin1()).toBool() != opened && !deadline.hasExpired())
        QTest::qWait(20);
    return popup->property(property.toLatin1()).toBool() == opened;
}

void TestSceneGuests::typeText(const QString& text) const
{
    for (const QChar character : text) {
        const auto key = Qt::Key(character.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Click, program_.window(), key, QString(character), Qt::NoModifier);
    }
}

void TestSceneGuests::pressReturn() const
{
    QTest::keyClick(program_.window(), Qt::Key_Return);
}

bool TestSceneGuests::signInByCard(int guard)
{
    if (program_.app()->isAuthorized())
        program_.app()->closeSession();
    if (!program_.presentCard(program_.guard(guard).value("card_uid").toInteger()))
        return false;
    QDeadlineTimer deadline(10000);
    while (!program_.app()->isAuthorized() && !deadline.hasExpired())
        QTest::qWait(20);
    return program_.app()->isAuthorized() && program_.app()->authType() == VaroQmlApp::CardAuth;
}

bool TestSceneGuests::signInByPin(int guard)
{
    if (program_.app()->isAuthorized())
        program_.app()->closeSession();
    QTest::qWait(0);
    for (const QChar digit : program_.guard(guard).value("pin").toString()) {
        if (!driver_->click(driver_->item("pinKeyPrefix", QString(digit))))
            return false;
    }
    QDeadlineTimer deadline(10000);
    while (!program_.app()->isAuthorized() && !deadline.hasExpired())
        QTest::qWait(20);
    return program_.app()->isAuthorized() && program_.app()->authType() == VaroQmlApp::PinCodeAuth;
}

void TestSceneGuests::resize(int width, int height)
{
    QQuickWindow* window = program_.window();
    window->showNormal();
    window->setGeometry(0, 0, width, height);
    QTRY_COMPARE_WITH_TIMEOUT(window->size(), QSize(width, height), 5000);
    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    window->update();
    QVERIFY(frames.wait(5000));
}

void TestSceneGuests::screenshots(const QString& name)
{
    if (qEnvironmentVariableIsEmpty("VARO_SCREENSHOT_DIR"))
        return;
    for (const QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
        resize(size.width(), size.height());
        // Popups follow the new size in the next polish; give the scene two frames.
        for (int frame = 0; frame < 2; ++frame) {
            QSignalSpy frames(program_.window(), &QQuickWindow::frameSwapped);
            program_.window()->update();
            QVERIFY(frames.wait(5000));
        }
        QTest::qWait(300);
        driver_->screenshot(QStringLiteral("guests-%1-%2x%3").arg(name).arg(size.width()).arg(size.height()));
    }
}

QJsonObject TestSceneGuests::checkPointCalls()
{
    return program_.server().control(QStringLiteral("/control/check_point"), {}, false);
}

void TestSceneGuests::checkPointDialogLetsGuestIn()
{
    QVERIFY(program_.app()->isAuthorized());
    const int callsBefore = checkPointCalls().value("calls").toInt();
    QObject* dialog = driver_->find("headerCheckPointWindow");
    QVERIFY(driver_->click(driver_->item("checkPointsButton")));
    QVERIFY(waitOpened(dialog));
    // The post's default checkpoint is chosen on opening.
    QObject* combo = inDialog("headerCheckPointWindow", "checkPointCombo");
    QVERIFY(combo);
    QTRY_COMPARE(combo->property("currentValue").toString().remove('{').remove('}'),
                 program_.settings()->defaultCheckPointId().toString(QUuid::WithoutBraces));
    screenshots(QStringLiteral("checkpoint-dialog"));

    QVERIFY(clickIn("headerCheckPointWindow", "openEnterButton"));
    QObject* message = inDialog("headerCheckPointWindow", "checkPointMessage");
    QVERIFY(waitOpened(message));
    QCOMPARE(message->property("messageText").toString(), QStringLiteral("Можно входить"));
    QCOMPARE(message->property("title").toString(), QStringLiteral("Открыто"));
    const QJsonObject calls = checkPointCalls();
    QCOMPARE(calls.value("calls").toInt(), callsBefore + 1);
    QCOMPARE(calls.value("last_params").toObject().value("check_point_id").toString().remove('{').remove('}'),
             program_.settings()->defaultCheckPointId().toString(QUuid::WithoutBraces));
    // Nobody in particular is let in from the header.
    QVERIFY(!calls.value("last_params").toObject().contains("client_id"));
    QVERIFY(waitOpened(message, false));
    QMetaObject::invokeMethod(dialog, "close");
    QVERIFY(waitOpened(dialog, false));
}

void TestSceneGuests::checkPointRefusedUnderPin()
{
    QVERIFY(signInByPin(1));
    QVERIFY(!program_.settings()->canOpenCheckPointByPinCode());
    const int callsBefore = checkPointCalls().value("calls").toInt();
    QObject* dialog = driver_->find("headerCheckPointWindow");
    QVERIFY(driver_->click(driver_->item("checkPointsButton")));
    QVERIFY(waitOpened(dialog));
    QVERIFY(clickIn("headerCheckPointWindow", "openExitButton"));
    QObject* message = inDialog("headerCheckPointWindow", "checkPointMessage");
    QVERIFY(waitOpened(message));
    QCOMPARE(message->property("messageText").toString(),
             QStringLiteral("Нельзя управлять проходными при авторизации по пин-коду"));
    QCOMPARE(checkPointCalls().value("calls").toInt(), callsBefore);
    QVERIFY(waitOpened(message, false));
    QMetaObject::invokeMethod(dialog, "close");
    QVERIFY(waitOpened(dialog, false));
    QVERIFY(signInByCard(1));
}

void TestSceneGuests::qrWaitIgnoresOneCharacter()
{
    QObject* waitDialog = driver_->find("headerWaitDocument");
    QVERIFY(driver_->click(driver_->item("issuePassButton")));
    QVERIFY(waitOpened(waitDialog));
    QCOMPARE(inDialog("headerWaitDocument", "documentCaption")->property("text").toString(),
             QStringLiteral("Расположите документ удостоверяющий личность на сканирующем устройстве или "
                            "отсканируйте QR-код"));
    screenshots(QStringLiteral("wait-document"));
    QCOMPARE(program_.window()->activeFocusItem(), itemInDialog("headerWaitDocument", "documentWedge"));
    typeText(QStringLiteral("x"));
    pressReturn();
    QTest::qWait(100);
    QVERIFY(waitDialog->property("visible").toBool());
    QVERIFY(!driver_->find("headerMemoWindow")->property("visible").toBool());
    QMetaObject::invokeMethod(waitDialog, "close");
    QVERIFY(waitOpened(waitDialog, false));
}

int main(int argc, char* argv[])
{
    SceneDriver::selectPlatform();
    QGuiApplication application(argc, argv);
    TestSceneGuests test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sceneguests.moc"
