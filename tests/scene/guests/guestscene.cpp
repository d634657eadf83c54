/*
 * Drives the running scene the way a guard does: finds items by key through driver_, sends mouse
 * and key events to the program's window and waits until the scene shows the result. startScene()
 * builds driver_ and signIn_ on the started program, and helpers that use them work only until
 * stopScene(). Most steps report failure by returning false, while resize() and screenshots() fail
 * the running test themselves.
 */
#include "guestscene.h"

#include "checkedcall.h"

#include "scenesignin.h"

#include <QDeadlineTimer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

// The order matters: the driver needs the engine of a started program, and the sign-in needs the
// driver. error must not be null, as a failed sign-in writes to it unchecked.
bool GuestScene::startScene(QString* error)
{
    if (!program_.start(error))
        return false;
    driver_ = std::make_unique<SceneDriver>(program_.engine());
    driver_->setWindow(program_.window());
    signIn_ = std::make_unique<SceneSignIn>(program_, *driver_);
    resize(1024, 768);
    // QVERIFY2 inside resize() returns only from resize(), so its failure is picked up here; the
    // reason is already in the test log and error stays unset.
    if (QTest::currentTestFailed())
        return false;
    if (!signInByCard(1)) {
        *error = signIn_->failure();
        return false;
    }
    return true;
}

void GuestScene::stopScene()
{
    // signIn_ was built on *driver_, so it goes first. Both resets do nothing on a null pointer,
    // so this also works after a start that failed early.
    signIn_.reset();
    driver_.reset();
}

QObject* GuestScene::inDialog(const char* dialogKey, const char* key) const
{
    QObject* dialog = driver_->find(QString::fromLatin1(dialogKey));
    // Names the missing dialog, so that a failed lookup of the item can be traced to it.
    if (!dialog)
        qWarning() << "no dialog" << dialogKey;
    return driver_->findIn(dialog, QString::fromLatin1(key));
}

QQuickItem* GuestScene::itemInDialog(const char* dialogKey, const char* key) const
{
    return qobject_cast<QQuickItem*>(inDialog(dialogKey, key));
}

bool GuestScene::clickIn(const char* dialogKey, const char* key) const
{
    return driver_->click(itemInDialog(dialogKey, key));
}

void GuestScene::typeText(const QString& text) const
{
    for (const QChar character : text) {
        // Qt's key codes for Latin letters and digits equal the upper-case character: "a" is sent
        // as Key_A (0x41) with the text "a". No Shift is sent, so the case is carried by the text
        // alone.
        const auto key = Qt::Key(character.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Click, program_.window(), key, QString(character), Qt::NoModifier);
    }
}

void GuestScene::pressReturn() const
{
    QTest::keyClick(program_.window(), Qt::Key_Return);
}

bool GuestScene::waitFrame() const
{
    return driver_->waitFrame();
}

// The key goes to the window, not to the popup, so another popup that takes Escape first leaves
// this one open and the wait fails.
bool GuestScene::pressEscape(QObject* popup) const
{
    QTest::keyClick(program_.window(), Qt::Key_Escape);
    return SceneDriver::waitOpened(popup, false);
}

bool GuestScene::signInByCard(int guard)
{
    if (signIn_->byCard(guard))
        return true;
    qWarning().noquote() << signIn_->failure();
    return false;
}

bool GuestScene::signInByPin(int guard)
{
    if (signIn_->byPin(guard))
        return true;
    qWarning().noquote() << signIn_->failure();
    return false;
}

// Returns nothing, so a caller has to look for the failure itself, with VARO_CHECKED or
// QTest::currentTestFailed().
void GuestScene::resize(int width, int height)
{
    QVERIFY2(driver_->resizeWindow(width, height),
             qPrintable(QStringLiteral("%1x%2").arg(width).arg(height)));
}

void GuestScene::screenshots(const QString& name)
{
    // Without the folder the window is not resized at all, so ordinary runs skip the extra frames.
    if (qEnvironmentVariableIsEmpty("VARO_SCREENSHOT_DIR"))
        return;
    // The small size comes last, which leaves the window at the size startScene() gave it.
    for (const QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
        VARO_CHECKED(resize(size.width(), size.height()));
        // Popups and tables follow the new size in the next polish; give the scene two frames.
        for (int frame = 0; frame < 2; ++frame) {
            // The spy exists before update() asks for a frame, so the swap cannot be missed;
            // without update() an idle window may draw none.
            QSignalSpy frames(program_.window(), &QQuickWindow::frameSwapped);
            program_.window()->update();
            QVERIFY(frames.wait(5000));
        }
        QTest::qWait(300);
        driver_->screenshot(QStringLiteral("guests-%1-%2x%3").arg(name).arg(size.width()).arg(size.height()));
    }
}

bool GuestScene::setServiceSetting(const QString& key, const QJsonValue& value)
{
    const QJsonObject answer = program_.server().control(QStringLiteral("/control/service_settings"),
                                                         {{"settings", QJsonObject{{key, value}}}});
    return !answer.isEmpty();
}

// Walks the item tree with a list instead of recursion. isVisible() also takes the parents into
// account, so buttons in a hidden table are not counted.
int GuestScene::visibleActions(const char* cellPrefixKey) const
{
    // Table cells live in the visual tree only.
    const QString name = driver_->name(QString::fromLatin1(cellPrefixKey)) + QStringLiteral("action");
    int count = 0;
    QList<QQuickItem*> pending{program_.window()->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeLast();
        if (item->objectName() == name && item->isVisible())
            ++count;
        pending.append(item->childItems());
    }
    return count;
}

bool GuestScene::showGuestsTab(int tab) const
{
    if (!driver_->click(driver_->item("pageButtonPrefix", QStringLiteral("3"))))
        return false;
    QQuickItem* page = driver_->item("guestsPage");
    QDeadlineTimer deadline(5000);
    // The page is looked up again in each round, since it may not exist yet right after the click.
    while (!(page && page->isVisible()) && !deadline.hasExpired()) {
        QTest::qWait(20);
        page = driver_->item("guestsPage");
    }
    if (!driver_->click(driver_->item("guestTabPrefix", QString::number(tab))))
        return false;
    return page && page->property("currentViewIndex").toInt() == tab;
}

bool GuestScene::openMemoByScannedCode(const QString& typed)
{
    // The waiting dialog has to be open before typing, because the keys go to whatever has the
    // focus in the window.
    if (!driver_->click(driver_->item("issuePassButton")) ||
        !driver_->waitOpened(QStringLiteral("headerWaitDocument")))
        return false;
    typeText(typed);
    pressReturn();
    return driver_->waitOpened(QStringLiteral("headerWaitDocument"), false) &&
           driver_->waitOpened(QStringLiteral("headerMemoWindow"));
}

// Takes the same path as openMemoByScannedCode(), but the input comes from the document scanner
// instead of the keyboard.
bool GuestScene::openMemoByDocument(const QString& visitor)
{
    if (!driver_->click(driver_->item("issuePassButton")) ||
        !driver_->waitOpened(QStringLiteral("headerWaitDocument")))
        return false;
    if (!program_.scanDocument(visitor))
        return false;
    return driver_->waitOpened(QStringLiteral("headerWaitDocument"), false) &&
           driver_->waitOpened(QStringLiteral("headerMemoWindow"));
}

QObject* GuestScene::memoObject() const
{
    return program_.engine()
        ->rootContext()
        ->contextProperty(QStringLiteral("guestMemoObject"))
        .value<QObject*>();
}

// The state changes before the dialog is redrawn, hence the extra frame. The memo object has to
// exist, as it is read without a null check.
bool GuestScene::waitMemoLoaded() const
{
    QObject* memo = memoObject();
    // 2: MemoLoadedState
    return SceneDriver::waitUntil([memo] { return memo->property("state").toInt() == 2; }, 10000) &&
           waitFrame();
}

// A dialog already closed counts as success, so this can be called without knowing whether it is
// open.
bool GuestScene::closeMemo()
{
    if (driver_->isShown("headerMemoWindow") && !clickIn("headerMemoWindow", "closeMemoButton"))
        return false;
    return driver_->waitOpened(QStringLiteral("headerMemoWindow"), false);
}

QJsonObject GuestScene::memoCalls()
{
    return program_.server().control(QStringLiteral("/control/guest_memo_calls"), {}, false);
}
