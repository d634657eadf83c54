// The guests side of the workstation as a guard uses it: the header's pass, group and checkpoint dialogs, the
// guests page with its three lists, and the dialogs they open, on the real scene and the real program objects
// against the stand-in server and the device simulator. Driven by mouse clicks, key presses (a scanner that
// types like a keyboard, in either keyboard layout) and the simulator's cards and documents. The functions
// run in order on one program.
#include "apihttpclient.h"
#include "checkedcall.h"
#include "demodocuments.h"
#include "guestscene.h"
#include "securityqmlapp.h"
#include "syntheticfinger.h"
#include "testtimeout.h"
#include "varovezudedeapisettings.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// What a keyboard-wedge scanner types for Latin text when the workstation's keyboard is in the Russian
// layout: the characters of the same keys.
QString typedInCyrillicLayout(const QString& latin)
{
    // Both strings list the keys in the same order, the 47 unshifted ones first and then the same
    // 47 with Shift held, so one index names one key in both layouts. A change to one string needs
    // the same change at the same place in the other, or the characters after it come out shifted.
    static const QString keys = QStringLiteral("`1234567890-=qwertyuiop[]asdfghjkl;'\\zxcvbnm,./"
                                               "~!@#$%^&*()_+QWERTYUIOP{}ASDFGHJKL:\"|ZXCVBNM<>?");
    static const QString cyrillic = QStringLiteral("ё1234567890-=йцукенгшщзхъфывапролджэ\\ячсмитьбю."
                                                   "Ё!\"№;%:?*()_+ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭ/ЯЧСМИТЬБЮ,");
    QString typed;
    for (const QChar character : latin) {
        // indexOf finds the Latin character's key and the same index gives the Cyrillic character:
        // the start of a code, {"id":", becomes ХЭшвЭЖЭ, while digits and the minus map to
        // themselves. A character on neither key row, such as a space, gives -1 and is passed
        // through unchanged.
        const qsizetype key = keys.indexOf(character);
        typed.append(key >= 0 ? cyrillic.at(key) : character);
    }
    return typed;
}

} // namespace

class TestSceneGuests : public QObject, private GuestScene
{
    Q_OBJECT

private slots:
    void initTestCase();
    void checkPointDialogLetsGuestIn();
    void checkPointRefusedUnderPin();
    void qrWaitIgnoresOneCharacter();
    void qrMemoTypedInCyrillicLayoutLoadsTwice();
    void unreadableQrCodeSaysSo();
    void pinGuardCannotAct();
    void typicalPassIssue();
    void memoWithoutPurposeAndResponsible();
    void biometricFormFailingOpensNoEnrolment();
    void extensionWithoutEnrolment();
    void slowSaveShowsTheWait();
    void enrolmentOfTwoThumbs();
    void enrolmentsShowTheirOwnTakes();
    void postWithoutReadersLetsVisitorIn();
    void memoListActionOnlyInSelectedRow();
    void cleanupTestCase();

private:
    QJsonObject checkPointCalls();
    QString memoQrCode(const QString& visitorSurname) const;
    // The header's pass button, then the QR code typed by the scanner in the Cyrillic layout.
    bool openMemoByQr(const QString& qrCode);
    QString memoMessageText() const;
    // The photo window has loaded its picture (until then it says it is getting it).
    static bool photoShown(QObject* photoWindow);
    // A visitor with a memo for today and both consents on file, whose thumbs may be enrolled here.
    QString enrolableVisitorQr(const QString& surname, const QString& docNum);
    // The picture of a finger box of the enrolment dialog as the window draws it, once it is loaded.
    QImage shownTake(const char* photoKey);
    // What the same picture item draws for the bytes the reader delivered for a take: a fresh address, so
    // nothing cached stands in for it.
    QImage drawnTake(const char* photoKey, const QByteArray& bmp);
    QQuickItem* takeImage(const char* photoKey) const;
    static QImage grab(QQuickItem* item);

    // Holds the picture files that drawnTake writes. The directory and its files are removed
    // together with the test object.
    QTemporaryDir takesDir_;
    // Grows with each file written, so the names run take1.bmp, take2.bmp and on, and no two
    // reference pictures share an address.
    int drawnTakes_ = 0;
};

void TestSceneGuests::initTestCase()
{
    // startScene reports the reason of a failure through this string. When initTestCase fails, Qt
    // Test runs none of the test functions, so this text is what explains the empty run.
    QString error;
    QVERIFY2(startScene(&error), qPrintable(error));
}

void TestSceneGuests::cleanupTestCase()
{
    stopScene();
}

QJsonObject TestSceneGuests::checkPointCalls()
{
    // The reply carries the running count under "calls" and the parameters of the latest request
    // under "last_params". Tests use the count to prove that a request was or was not sent, and
    // the parameters to see which checkpoint and client it named.
    return program_.server().control(QStringLiteral("/control/check_point"), {}, false);
}

QString TestSceneGuests::memoQrCode(const QString& visitorSurname) const
{
    // Takes the first demo memo with this surname in state 2, the approved one, and wraps its id
    // in the JSON that a pass's QR code carries. With no such memo the result is an empty string,
    // which a caller has to rule out before typing it, since it would scan as nothing.
    for (const QJsonValue value : program_.demo().value("visitor_memos").toArray()) {
        const QJsonObject memo = value.toObject();
        if (memo.value("surname").toString() == visitorSurname &&
            memo.value("guest_memo_state_id").toInt() == 2)
            return QStringLiteral("{\"id\":\"%1\"}").arg(memo.value("memo_id").toString());
    }
    return QString();
}

QString TestSceneGuests::memoMessageText() const
{
    return inDialog("headerMemoWindow", "memoMessage")->property("messageText").toString();
}

bool TestSceneGuests::photoShown(QObject* photoWindow)
{
    // Only the direct children of the window's content are looked at, and status 1 is Image.Ready.
    // A window without content counts as not shown yet, so the function can be polled while the
    // picture is still loading.
    const auto* content = photoWindow->property("contentItem").value<QQuickItem*>();
    if (!content)
        return false;
    for (const QQuickItem* child : content->childItems()) {
        if (child->inherits("QQuickImage") && child->property("status").toInt() == 1)
            return true;
    }
    return false;
}

QString TestSceneGuests::enrolableVisitorQr(const QString& surname, const QString& docNum)
{
    // The visitor is created on the server through its control address, so the test needs no
    // earlier visit to set one up. Both consents are marked as given; without the biometric one
    // the fingerprint button would ask for the printed form before the enrolment.
    const QJsonObject visitor = program_.server().control(
        QStringLiteral("/control/guest_visitor"),
        {{"document", QJsonObject{{"surname", surname},
                                  {"name", "Анна"},
                                  {"patromic", "Павловна"},
                                  {"doc_type_id", 1},
                                  {"doc_ser", "4013"},
                                  {"doc_num", docNum}}},
         {"client", QJsonObject{{"private_consent", true}, {"biometric_consent", true}}},
         {"memo", QJsonObject{}}});
    // A reply without a memo id means the visitor was not made. The server's reason goes to the
    // log and the caller gets an empty string to check.
    if (!visitor.contains("memo_id")) {
        qWarning().noquote() << program_.server().errorString();
        return QString();
    }
    return QStringLiteral("{\"id\":\"%1\"}").arg(visitor.value("memo_id").toString());
}

QQuickItem* TestSceneGuests::takeImage(const char* photoKey) const
{
    // photoKey is the object name of the finger box inside the memo dialog, for example
    // templateFirstPhoto. Null means that the box itself was not found.
    QQuickItem* photo = itemInDialog("headerMemoWindow", photoKey);
    if (!photo)
        return nullptr;
    // The photo's own picture, not its shadow: the image that shows the photo's source.
    const QUrl source = photo->property("imageSource").toUrl();
    // Walks the box's items level by level, taking from the front of the list and adding children
    // at its end. Matching the source as well as the type is what tells the print apart from other
    // images in the box.
    QList<QQuickItem*> pending = photo->childItems();
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->inherits("QQuickImage") && item->property("source").toUrl() == source)
            return item;
        pending.append(item->childItems());
    }
    return nullptr;
}

QImage TestSceneGuests::grab(QQuickItem* item)
{
    // Grabbing is asynchronous: the picture is filled in when the window next renders. A null
    // result means that the grab could not even be started, for instance for an item that is in no
    // window.
    const QSharedPointer<QQuickItemGrabResult> result = item->grabToImage();
    if (!result)
        return QImage();
    // The spy is set up before the frame is asked for, so the signal cannot slip by between the
    // two. The explicit update matters because an idle scene may draw no further frame, and the
    // wait would then run out.
    QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
    item->window()->update();
    if (result->image().isNull() && !ready.wait(testTimeout(5000)))
        return QImage();
    // Both sides of a comparison go through this one format, so == between two grabs compares
    // their pixels and is not upset by a difference in storage format.
    return result->image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage TestSceneGuests::shownTake(const char* photoKey)
{
    // The image is looked up by its current source and then awaited, since a grab taken before
    // loading ends would hold an empty box. A null image stands for a missing box, a picture that
    // never got ready or a failed grab, and the caller has to test for it.
    QQuickItem* image = takeImage(photoKey);
    // 1: Image.Ready
    if (!image || !SceneDriver::waitUntil([image] { return image->property("status").toInt() == 1; }))
        return QImage();
    return grab(image);
}

QImage TestSceneGuests::drawnTake(const char* photoKey, const QByteArray& bmp)
{
    // The reference copies its size and scaling from the item on screen, so that item must exist
    // first. Comparing the raw bitmap with the grab would not do, as the dialog draws the print
    // scaled.
    QQuickItem* shown = takeImage(photoKey);
    if (!shown || !takesDir_.isValid())
        return QImage();
    const QString path = takesDir_.filePath(QStringLiteral("take%1.bmp").arg(++drawnTakes_));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bmp) != bmp.size())
        return QImage();
    // Closed before the image is created, so that buffered bytes are on disk when the picture is
    // read from the file.
    file.close();
    QQmlComponent component(program_.engine());
    // Loading is synchronous and bypasses the picture cache, so the image is either ready or
    // failed as soon as the component is complete. That is why its status can be read further down
    // without waiting.
    component.setData("import QtQuick\nImage { cache: false; asynchronous: false }", QUrl());
    // The properties are set before the component completes, so the picture is loaded once with
    // its final size and source. The unique_ptr owns the item and removes it from the scene when
    // the function returns, after the grab has been made.
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{"width", shown->width()},
                                               {"height", shown->height()},
                                               {"fillMode", shown->property("fillMode")},
                                               {"smooth", shown->property("smooth")},
                                               {"sourceSize", shown->property("sourceSize")},
                                               {"source", QUrl::fromLocalFile(path)}}));
    auto* reference = qobject_cast<QQuickItem*>(object.get());
    if (!reference)
        return QImage();
    // An item can be grabbed only while it belongs to a window, so the reference joins the parent
    // of the image on screen. There it also gets the same surroundings for drawing, and the
    // negative z keeps it beneath its siblings.
    reference->setParentItem(shown->parentItem());
    reference->setZ(-1);
    return reference->property("status").toInt() == 1 ? grab(reference) : QImage();
}

bool TestSceneGuests::openMemoByQr(const QString& qrCode)
{
    // Callers pass the code in Latin, as printed on the pass, and it is turned here into what the
    // keyboard would deliver. The memo object therefore has to undo the layout before it can parse
    // the JSON.
    return openMemoByScannedCode(typedInCyrillicLayout(qrCode));
}

void TestSceneGuests::checkPointDialogLetsGuestIn()
{
    // The rest of the function relies on a guard being signed in. Checking it here separates a
    // failed sign-in from a failure of the dialog.
    QVERIFY(program_.app()->isAuthorized());
    const int callsBefore = checkPointCalls().value("calls").toInt();
    QVERIFY(driver_->click(driver_->item("checkPointsButton")));
    QVERIFY(driver_->waitOpened(QStringLiteral("headerCheckPointWindow")));
    QObject* dialog = driver_->find("headerCheckPointWindow");
    // The post's default checkpoint is chosen on opening.
    QObject* combo = inDialog("headerCheckPointWindow", "checkPointCombo");
    QVERIFY(combo);
    // The combo box gets its value some time after the dialog opens, hence the retry. Braces are
    // stripped from its id because the settings side is written without them, and the same id in
    // two notations would otherwise compare as different.
    QTRY_COMPARE(combo->property("currentValue").toString().remove('{').remove('}'),
                 program_.settings()->defaultCheckPointId().toString(QUuid::WithoutBraces));
    VARO_CHECKED(screenshots(QStringLiteral("checkpoint-dialog")));

    QVERIFY(clickIn("headerCheckPointWindow", "openEnterButton"));
    QObject* message = inDialog("headerCheckPointWindow", "checkPointMessage");
    QVERIFY(SceneDriver::waitOpened(message));
    QCOMPARE(message->property("messageText").toString(), QStringLiteral("Можно входить"));
    QCOMPARE(message->property("title").toString(), QStringLiteral("Открыто"));
    VARO_CHECKED(screenshots(QStringLiteral("checkpoint-opened")));
    // Read after the message is shown, so the request has been answered by then. One more call
    // than before shows that a single click opened the checkpoint once.
    const QJsonObject calls = checkPointCalls();
    QCOMPARE(calls.value("calls").toInt(), callsBefore + 1);
    QCOMPARE(calls.value("last_params").toObject().value("check_point_id").toString().remove('{').remove('}'),
             program_.settings()->defaultCheckPointId().toString(QUuid::WithoutBraces));
    // Nobody in particular is let in from the header.
    QVERIFY(!calls.value("last_params").toObject().contains("client_id"));
    // Nothing here closes the message: the test waits for it to go away by itself. The dialog
    // underneath stays open and has to be closed explicitly, so that the next test starts from a
    // bare page.
    QVERIFY(SceneDriver::waitOpened(message, false));
    QMetaObject::invokeMethod(dialog, "close");
    QVERIFY(SceneDriver::waitOpened(dialog, false));
}

void TestSceneGuests::checkPointRefusedUnderPin()
{
    QVERIFY(signInByPin(1));
    // The refusal depends on this setting, so it is checked first. With the permission switched
    // on, the click would open the checkpoint and the test would fail with a misleading message.
    QVERIFY(!program_.settings()->canOpenCheckPointByPinCode());
    const int callsBefore = checkPointCalls().value("calls").toInt();
    QVERIFY(driver_->click(driver_->item("checkPointsButton")));
    QVERIFY(driver_->waitOpened(QStringLiteral("headerCheckPointWindow")));
    QObject* dialog = driver_->find("headerCheckPointWindow");
    QVERIFY(clickIn("headerCheckPointWindow", "openExitButton"));
    QObject* message = inDialog("headerCheckPointWindow", "checkPointMessage");
    QVERIFY(SceneDriver::waitOpened(message));
    QCOMPARE(message->property("messageText").toString(),
             QStringLiteral("Нельзя управлять проходными при авторизации по пин-коду"));
    VARO_CHECKED(screenshots(QStringLiteral("checkpoint-pin-refused")));
    // The count has not moved, so the refusal was made in the program and no request reached the
    // server.
    QCOMPARE(checkPointCalls().value("calls").toInt(), callsBefore);
    QVERIFY(SceneDriver::waitOpened(message, false));
    QMetaObject::invokeMethod(dialog, "close");
    QVERIFY(SceneDriver::waitOpened(dialog, false));
    // Leaves the shared program signed in by card, as the following tests need: under a PIN,
    // issuing a pass or enrolling is refused.
    QVERIFY(signInByCard(1));
}

void TestSceneGuests::qrWaitIgnoresOneCharacter()
{
    QVERIFY(driver_->click(driver_->item("issuePassButton")));
    QVERIFY(driver_->waitOpened(QStringLiteral("headerWaitDocument")));
    QObject* waitDialog = driver_->find("headerWaitDocument");
    QCOMPARE(inDialog("headerWaitDocument", "documentCaption")->property("text").toString(),
             QStringLiteral("Расположите документ удостоверяющий личность на сканирующем устройстве или "
                            "отсканируйте QR-код"));
    VARO_CHECKED(screenshots(QStringLiteral("wait-document")));
    // A keyboard scanner has no address of its own; its characters go to whichever item has the
    // focus. If the hidden input did not hold it, the code would be typed into nothing.
    QCOMPARE(program_.window()->activeFocusItem(), itemInDialog("headerWaitDocument", "documentWedge"));
    // Taken before the stray character, so the later comparison covers both inputs. Had the single
    // "x" also started a request, the count would be two higher instead of one.
    const int detailCalls = memoCalls().value("detail_calls").toInt();
    typeText(QStringLiteral("x"));
    pressReturn();
    // One character followed by Return is not treated as a code, so the dialog goes on waiting. A
    // code accepted here would have closed it.
    QVERIFY(waitDialog->property("visible").toBool());
    // Then a whole code through the same scanner: the one memo that opens is that code's, and the server was
    // asked once.
    typeText(memoQrCode(QStringLiteral("Smith")));
    pressReturn();
    QVERIFY(driver_->waitOpened(QStringLiteral("headerWaitDocument"), false));
    QVERIFY(driver_->waitOpened(QStringLiteral("headerMemoWindow")));
    QVERIFY(waitMemoLoaded());
    QCOMPARE(memoCalls().value("detail_calls").toInt(), detailCalls + 1);
    // The id is parsed back out of the QR text and compared with the one the server was asked for.
    // This shows that the earlier "x" was not left in the input in front of the code.
    QCOMPARE(memoCalls().value("last_detail_params").toObject().value("memo_id").toString(),
             QJsonDocument::fromJson(memoQrCode(QStringLiteral("Smith")).toUtf8())
                 .object()
                 .value("id")
                 .toString());
    QVERIFY(!memoObject()->property("isErrorMemo").toBool());
    QVERIFY(closeMemo());
}

void TestSceneGuests::qrMemoTypedInCyrillicLayoutLoadsTwice()
{
    const QString qrCode = memoQrCode(QStringLiteral("Smith"));
    QVERIFY2(!qrCode.isEmpty(), "the demo has an approved memo for Smith");
    // The scanner types under the Russian layout: the memo object reads the code back into Latin.
    QVERIFY(typedInCyrillicLayout(qrCode).startsWith(QStringLiteral("Х")));
    for (int time = 1; time <= 2; ++time) {
        // Read anew in each pass. The second opening must raise it again, which proves that the
        // memo is fetched afresh and not shown from what the first opening left behind.
        const int detailCalls = memoCalls().value("detail_calls").toInt();
        QVERIFY(openMemoByQr(qrCode));
        QVERIFY(waitMemoLoaded());
        // On failure the memo's own error text is printed, which says more than a false flag.
        QVERIFY2(!memoObject()->property("isErrorMemo").toBool(),
                 qPrintable(memoObject()->property("memoError").toString()));
        QCOMPARE(memoCalls().value("detail_calls").toInt(), detailCalls + 1);
        QVERIFY2(memoObject()->property("clientFio").toString().startsWith(QStringLiteral("Smith")),
                 qPrintable(memoObject()->property("clientFio").toString()));
        QVERIFY(!memoObject()->property("isErrorMemo").toBool());
        QVERIFY(driver_->find("headerMemoWindow")->property("enabled").toBool());
        // A memo that carries its purpose and responsible shows them as text, without choice boxes.
        QVERIFY(itemInDialog("headerMemoWindow", "memoPurposeText")->isVisible());
        QVERIFY(itemInDialog("headerMemoWindow", "memoResponsibleText")->isVisible());
        QVERIFY(!itemInDialog("headerMemoWindow", "memoPurposeCombo")->isVisible());
        QVERIFY(!itemInDialog("headerMemoWindow", "memoResponsibleCombo")->isVisible());
        if (time == 1)
            VARO_CHECKED(screenshots(QStringLiteral("memo-by-qr")));
        // The dialog has to be closed before the second pass, since opening begins again from the
        // header's pass button.
        QVERIFY(closeMemo());
    }
}

void TestSceneGuests::unreadableQrCodeSaysSo()
{
    // No JSON in either keyboard layout: the memo dialog opens and says why at once.
    const QString code = QStringLiteral("PASS-4711");
    // The unreadable code must be rejected before any request. The count is compared with this
    // value once the error has been shown.
    const int detailCalls = memoCalls().value("detail_calls").toInt();
    QVERIFY(openMemoByQr(code));
    QObject* message = inDialog("headerMemoWindow", "memoMessage");
    QVERIFY(SceneDriver::waitOpened(message));
    QCOMPARE(message->property("title").toString(), QStringLiteral("Ошибка"));
    // The message quotes the raw input, not a converted one: PASS-4711 is typed as ЗФЫЫ-4711, and
    // that is how the text has to end. The start is checked separately because the parser's own
    // wording stands between the two parts.
    const QString text = memoMessageText();
    QVERIFY2(text.startsWith(QStringLiteral("Ошибка при разборе qr-кода ")), qPrintable(text));
    // The code as the scanner typed it.
    QVERIFY2(text.endsWith(QStringLiteral("qr-code: ") + typedInCyrillicLayout(code)), qPrintable(text));
    QCOMPARE(memoObject()->property("memoError").toString(), QStringLiteral("Некорректный qr код"));
    QVERIFY(itemInDialog("headerMemoWindow", "memoError")->isVisible());
    QCOMPARE(memoCalls().value("detail_calls").toInt(), detailCalls);
    VARO_CHECKED(screenshots(QStringLiteral("qr-unreadable")));
    // The message lies over the memo dialog, so it is dismissed first and the memo closed after
    // it.
    QVERIFY(pressEscape(message));
    QVERIFY(closeMemo());
}

void TestSceneGuests::pinGuardCannotAct()
{
    // Opening and reading a memo is still possible under a PIN. The refusal comes only when one of
    // the action buttons is pressed.
    QVERIFY(signInByPin(1));
    QVERIFY(openMemoByQr(memoQrCode(QStringLiteral("Smith"))));
    QVERIFY(waitMemoLoaded());
    // One reading is enough for all three buttons, because none of them may save. The comparison
    // after the loop would catch a save caused by any of them.
    const int saveCalls = memoCalls().value("save_calls").toInt();
    for (const char* button : {"temporaryCardButton", "constantCardButton", "fingerTemplateButton"}) {
        QQuickItem* item = itemInDialog("headerMemoWindow", button);
        // The buttons stay enabled under a PIN, so the guard gets an explanation on pressing one.
        // The second argument names the button in the failure text, as the loop's line number
        // alone would not.
        QVERIFY2(item && item->isEnabled(), button);
        QVERIFY(driver_->click(item));
        QObject* message = inDialog("headerMemoWindow", "memoMessage");
        QVERIFY(SceneDriver::waitOpened(message));
        QCOMPARE(memoMessageText(),
                 QStringLiteral(
                     "Для выдачи пропуска необходимо авторизоваться в АРМ охранника по пальцу или карте"));
        if (qstrcmp(button, "temporaryCardButton") == 0)
            VARO_CHECKED(screenshots(QStringLiteral("memo-pin-refused")));
        // The refusal has to come before each of the three ways onward: the consent form, the card
        // dialog and the enrolment.
        QVERIFY(!inDialog("headerMemoWindow", "printDialog")->property("visible").toBool());
        QVERIFY(!inDialog("headerMemoWindow", "memoCardWindow")->property("visible").toBool());
        QVERIFY(!inDialog("headerMemoWindow", "registryTemplate")->property("visible").toBool());
        // The same message item serves each pass. Left open, it would satisfy the next wait at
        // once, and the next button's refusal would go unproved.
        QMetaObject::invokeMethod(message, "close");
        QVERIFY(SceneDriver::waitOpened(message, false));
    }
    QCOMPARE(memoCalls().value("save_calls").toInt(), saveCalls);
    QVERIFY(closeMemo());
    QVERIFY(signInByCard(1));
}

void TestSceneGuests::typicalPassIssue()
{
    // The whole ordinary path: document, memo, consent form, card, save. The visitor comes from a
    // scanned document because the form is filled from it; a memo opened by QR code cannot print
    // one.
    QVERIFY(openMemoByDocument(QStringLiteral("ivanov")));
    QVERIFY(waitMemoLoaded());
    QVERIFY2(!memoObject()->property("isErrorMemo").toBool(),
             qPrintable(memoObject()->property("memoError").toString()));
    QVERIFY(memoObject()->property("canCreateTemporaryCard").toBool());
    VARO_CHECKED(screenshots(QStringLiteral("memo-by-document")));

    // The visitor's photo shown large, and a click on it closes it again.
    QVERIFY(clickIn("headerMemoWindow", "memoPhoto"));
    QObject* photoWindow = inDialog("headerMemoWindow", "memoPhotoWindow");
    QVERIFY(SceneDriver::waitOpened(photoWindow));
    // The window opens before its picture has arrived, so the photo is awaited separately. Without
    // this the screenshot could show the loading text.
    QTRY_VERIFY(photoShown(photoWindow));
    VARO_CHECKED(screenshots(QStringLiteral("memo-photo")));
    QTest::mouseClick(program_.window(), Qt::LeftButton, Qt::NoModifier,
                      program_.window()->contentItem()->boundingRect().center().toPoint());
    QVERIFY(SceneDriver::waitOpened(photoWindow, false));

    // No consent on file: the form is printed first.
    QVERIFY(clickIn("headerMemoWindow", "temporaryCardButton"));
    QObject* printDialog = inDialog("headerMemoWindow", "printDialog");
    QVERIFY(SceneDriver::waitOpened(printDialog));
    // One print dialog serves both consent forms and this flag tells which is due. A temporary
    // card needs only the personal-data consent.
    QVERIFY(!printDialog->property("isBiometric").toBool());
    VARO_CHECKED(screenshots(QStringLiteral("print-dialog")));
    QVERIFY(clickIn("headerMemoWindow", "printButton"));
    QObject* cardWindow = inDialog("headerMemoWindow", "memoCardWindow");
    // If the card dialog does not open, the likely cause is an error in the memo's message box, so
    // its text is given as the failure reason.
    QVERIFY2(SceneDriver::waitOpened(cardWindow), qPrintable(memoMessageText()));
    QVERIFY(memoObject()->property("isPrivateDataConsentPrinted").toBool());
    QVERIFY(inDialog("headerMemoWindow", "memoPrivateConsent")->property("checked").toBool());
    VARO_CHECKED(screenshots(QStringLiteral("card-dialog")));

    // The last temporary card of the post is free.
    const qint64 cardUid = program_.demo().value("temporary_card_uids").toArray().at(1).toInteger();
    const int saveCalls = memoCalls().value("save_calls").toInt();
    QVERIFY(program_.presentCard(cardUid));
    QObject* caption = inDialog("headerMemoWindow", "cardCaption");
    // Presenting the card starts the check and the save without another click. The caption changes
    // when that has succeeded, which makes it the signal to read the server's counters.
    QTRY_VERIFY_WITH_TIMEOUT(
        caption->property("text").toString().startsWith(QStringLiteral("Верификация карты прошла успешно")),
        10000);
    // Started only once the success has been seen, so it measures slightly less than the real time
    // since the save. That is why the check below asks for 2000 ms and not the full 3000.
    QElapsedTimer sinceSave;
    sinceSave.start();
    const QJsonObject calls = memoCalls();
    QCOMPARE(calls.value("save_calls").toInt(), saveCalls + 1);
    // The card number travels as text, so the expected number is turned into a string as well.
    // Reading it from the demo as a 64-bit integer avoids cutting off a large card number.
    QCOMPARE(calls.value("last_save_params").toObject().value("temporary_card_uid").toString(),
             QString::number(cardUid));
    // The saved visitor's photo on the server is the face of the scanned document.
    QTRY_COMPARE(memoObject()->property("photoUrl").toUrl().scheme(), QStringLiteral("http"));
    // Before the save the photo address points at the scanned picture, so the http scheme marks
    // the switch to the server's copy. Only the path is passed on, because the server object
    // already knows where it listens.
    const AppServerProcess::HttpReply photo =
        program_.server().http("GET", memoObject()->property("photoUrl").toUrl().path());
    const QImage documentPhoto = QImage::fromData(QByteArray::fromBase64(
        DemoDocuments::document(QStringLiteral("ivanov")).value("doc_photo").toString().toLatin1()));
    QVERIFY(!documentPhoto.isNull());
    // Both pictures are decoded and brought to one pixel format before the comparison. It is
    // exact, so the photo has to reach the server and come back without any loss.
    QCOMPARE(QImage::fromData(photo.body).convertToFormat(QImage::Format_ARGB32),
             documentPhoto.convertToFormat(QImage::Format_ARGB32));
    VARO_CHECKED(screenshots(QStringLiteral("card-issued")));

    // Everything closes by itself 3000 ms after the save.
    QObject* memoDialog = driver_->find("headerMemoWindow");
    QTRY_VERIFY_WITH_TIMEOUT(!memoDialog->property("visible").toBool(), 6000);
    QVERIFY2(sinceSave.elapsed() >= 2000, "the success stays on screen for about 3000 ms");
    // The card dialog belongs to the memo dialog and must have gone with it, without a click from
    // the guard.
    QVERIFY(!cardWindow->property("visible").toBool());

    // The pass is issued on the server: the visitor now holds the card.
    const QString memoId = calls.value("last_save_params").toObject().value("memo_id").toString();
    // Opening the same document again asks the server anew. The error about a pass already issued
    // shows that the card was stored there and not only reported on screen.
    QVERIFY(openMemoByDocument(QStringLiteral("ivanov")));
    QVERIFY(waitMemoLoaded());
    QCOMPARE(memoObject()->property("memoError").toString(),
             QStringLiteral("Клиенту выдан временный пропуск"));
    Q_UNUSED(memoId)
    QVERIFY(closeMemo());
}

void TestSceneGuests::memoWithoutPurposeAndResponsible()
{
    // A driving licence that is on no memo: the guard chooses the purpose and the responsible.
    QVERIFY(openMemoByDocument(QStringLiteral("sidorov")));
    QVERIFY(waitMemoLoaded());
    // An empty purpose is what brings up the choice boxes in place of the text fields.
    QCOMPARE(memoObject()->property("visitPurpose").toString(), QString());
    QQuickItem* purposeCombo = itemInDialog("headerMemoWindow", "memoPurposeCombo");
    QQuickItem* responsibleCombo = itemInDialog("headerMemoWindow", "memoResponsibleCombo");
    QVERIFY(purposeCombo->isVisible());
    QVERIFY(responsibleCombo->isVisible());
    QVERIFY(!itemInDialog("headerMemoWindow", "memoPurposeText")->isVisible());
    VARO_CHECKED(screenshots(QStringLiteral("memo-not-found")));

    QObject* message = inDialog("headerMemoWindow", "memoMessage");
    // Nothing is chosen yet, so two things are missing, but only the responsible is reported. The
    // purpose is named on the next try, after the first gap is filled: one message at a time, in
    // this order.
    QVERIFY(clickIn("headerMemoWindow", "temporaryCardButton"));
    QVERIFY(SceneDriver::waitOpened(message));
    QCOMPARE(memoMessageText(), QStringLiteral("Не указан ответственный"));
    QVERIFY(pressEscape(message));
    QVERIFY(driver_->chooseRow(responsibleCombo, 1));
    QVERIFY(clickIn("headerMemoWindow", "temporaryCardButton"));
    QVERIFY(SceneDriver::waitOpened(message));
    QCOMPARE(memoMessageText(), QStringLiteral("Не указана цель визита"));
    QVERIFY(pressEscape(message));
    QVERIFY(driver_->chooseRow(purposeCombo, 1));
    // The purpose narrows the responsible people to those of that purpose.
    QVERIFY(driver_->chooseRow(responsibleCombo, 1));

    // Fingerprints first: the biometric form is asked for, the guard changes their mind.
    QObject* printDialog = inDialog("headerMemoWindow", "printDialog");
    QVERIFY(clickIn("headerMemoWindow", "fingerTemplateButton"));
    QVERIFY(SceneDriver::waitOpened(printDialog));
    QVERIFY(printDialog->property("isBiometric").toBool());
    // Escape leaves the biometric form unprinted. The click that follows must start from a clean
    // choice and not carry on towards the enrolment.
    QVERIFY(pressEscape(printDialog));
    // The temporary card then prints the personal-data form, not the biometric one.
    QVERIFY(clickIn("headerMemoWindow", "temporaryCardButton"));
    QVERIFY(SceneDriver::waitOpened(printDialog));
    // The same dialog was last opened for the biometric form, so the flag has to be set again on
    // each opening. If it were left over, the guard would print the wrong consent.
    QVERIFY(!printDialog->property("isBiometric").toBool());
    QVERIFY(clickIn("headerMemoWindow", "printButton"));
    QObject* cardWindow = inDialog("headerMemoWindow", "memoCardWindow");
    QVERIFY2(SceneDriver::waitOpened(cardWindow), qPrintable(memoMessageText()));
    QVERIFY(memoObject()->property("isPrivateDataConsentPrinted").toBool());
    // The form that was cancelled must not count as printed; only the personal-data consent does.
    QVERIFY(!memoObject()->property("isBiometricDataConsentPrinted").toBool());
    QVERIFY(!inDialog("headerMemoWindow", "registryTemplate")->property("visible").toBool());
    // The choices went to the memo.
    QVERIFY(!memoObject()->property("clientResponsibleId").toUuid().isNull());
    QVERIFY(!memoObject()->property("visitPurposeId").toUuid().isNull());
    // Stops before a card is presented, so no pass is issued to this visitor.
    QVERIFY(pressEscape(cardWindow));
    QVERIFY(closeMemo());
}

void TestSceneGuests::biometricFormFailingOpensNoEnrolment()
{
    // A memo opened by its QR code has no scanned passport to fill the form from.
    QVERIFY(openMemoByQr(memoQrCode(QStringLiteral("Smith"))));
    QVERIFY(waitMemoLoaded());
    // A precondition: with the consent already on file, the fingerprint button would skip the form
    // and the failing print would never be reached.
    QVERIFY(!memoObject()->property("hasBiometricDataConsent").toBool());
    QObject* printDialog = inDialog("headerMemoWindow", "printDialog");
    QVERIFY(clickIn("headerMemoWindow", "fingerTemplateButton"));
    QVERIFY(SceneDriver::waitOpened(printDialog));
    QVERIFY(printDialog->property("isBiometric").toBool());
    QVERIFY(clickIn("headerMemoWindow", "printButton"));
    QObject* message = inDialog("headerMemoWindow", "memoMessage");
    QVERIFY(SceneDriver::waitOpened(message));
    QCOMPARE(memoMessageText(),
             QStringLiteral("Паспорт не отсканирован.\n Согласие необходимо заполнить вручную!"));
    // A form that could not be printed must lead nowhere: neither the enrolment nor the card
    // dialog opens, and neither consent is marked as printed. Otherwise prints could be taken
    // without a signed consent.
    QVERIFY(!inDialog("headerMemoWindow", "registryTemplate")->property("visible").toBool());
    QVERIFY(!inDialog("headerMemoWindow", "memoCardWindow")->property("visible").toBool());
    QVERIFY(!memoObject()->property("isBiometricDataConsentPrinted").toBool());
    QVERIFY(!memoObject()->property("isPrivateDataConsentPrinted").toBool());
    QVERIFY(pressEscape(message));
    QVERIFY(closeMemo());
}

void TestSceneGuests::extensionWithoutEnrolment()
{
    // A visitor whose pass ended yesterday and who holds a card; the post may enrol no fingerprints.
    const QJsonObject visitor = program_.server().control(
        QStringLiteral("/control/guest_visitor"),
        {{"document", QJsonObject{{"surname", "Орлов"},
                                  {"name", "Виктор"},
                                  {"patromic", "Ильич"},
                                  {"doc_type_id", 1},
                                  {"doc_ser", "4011"},
                                  {"doc_num", "900001"}}},
         {"client",
          QJsonObject{{"cards", 1}, {"date_end", QDate::currentDate().addDays(-1).toString(Qt::ISODate)}}},
         {"memo", QJsonObject{}}});
    QVERIFY2(visitor.contains("memo_id"), qPrintable(program_.server().errorString()));
    // Set up before the right is taken away, since a failed QVERIFY returns from the function at
    // once. The guard then still restores the rights, and later tests can enrol fingerprints.
    const auto restore =
        qScopeGuard([this] { setServiceSetting(QStringLiteral("guest_memo_rights"), QJsonObject{}); });
    QVERIFY(
        setServiceSetting(QStringLiteral("guest_memo_rights"), QJsonObject{{"can_create_template", false}}));

    QVERIFY(openMemoByQr(QStringLiteral("{\"id\":\"%1\"}").arg(visitor.value("memo_id").toString())));
    QVERIFY(waitMemoLoaded());
    // The two rights are independent: the visitor can be extended although the post may not enrol.
    // The disabled button shows that the setting has reached the dialog.
    QVERIFY(!memoObject()->property("canCreateTemplate").toBool());
    QVERIFY(memoObject()->property("canExtendClient").toBool());
    QVERIFY(!itemInDialog("headerMemoWindow", "fingerTemplateButton")->isEnabled());
    QObject* message = inDialog("headerMemoWindow", "memoMessage");

    // A save the server refuses says why and leaves the memo open for another try.
    const QString refusal = QStringLiteral("Сервер не смог сохранить заявку");
    // A count of 1 makes the server refuse just the next save, so the second click on the same
    // button can succeed with no further setup.
    QVERIFY(
        !program_.server()
             .control(QStringLiteral("/control/guest_memo_failure"), {{"description", refusal}, {"count", 1}})
             .isEmpty());
    QVERIFY(clickIn("headerMemoWindow", "extendPassageButton"));
    QVERIFY(SceneDriver::waitOpened(message));
    QCOMPARE(message->property("title").toString(), QStringLiteral("Ошибка"));
    QCOMPARE(memoMessageText(), refusal);
    VARO_CHECKED(screenshots(QStringLiteral("save-failed")));
    QVERIFY(pressEscape(message));
    // After the refusal the memo has to be usable again before the next click; the dialog must not
    // have closed as it does after a success.
    QVERIFY(waitMemoLoaded());
    QVERIFY(driver_->find("headerMemoWindow")->property("visible").toBool());

    // Read after the refused attempt, so that only the successful save is counted.
    const int saveCalls = memoCalls().value("save_calls").toInt();
    QVERIFY(clickIn("headerMemoWindow", "extendPassageButton"));
    QVERIFY(SceneDriver::waitOpened(message));
    QElapsedTimer sinceSave;
    sinceSave.start();
    QCOMPARE(message->property("title").toString(), QStringLiteral("Продлено"));
    QCOMPARE(memoMessageText(),
             QStringLiteral("Действие существующиего пропуска продлено.\nКлиент может пройти в здание."));
    const QJsonObject calls = memoCalls();
    QCOMPARE(calls.value("save_calls").toInt(), saveCalls + 1);
    // Tells the server to move the end date and nothing more: no new card and no fingerprints are
    // part of this save.
    QCOMPARE(calls.value("last_save_params").toObject().value("need_only_extend_client").toBool(), true);
    QVERIFY(!inDialog("headerMemoWindow", "registryTemplate")->property("visible").toBool());
    VARO_CHECKED(screenshots(QStringLiteral("extended")));
    QTRY_VERIFY_WITH_TIMEOUT(!driver_->find("headerMemoWindow")->property("visible").toBool(), 6000);
    QVERIFY2(sinceSave.elapsed() >= 2000, "the memo stays about 3000 ms after the save");
}

void TestSceneGuests::slowSaveShowsTheWait()
{
    // A visitor whose pass lapsed yesterday: extending it is one save, straight from the memo dialog.
    const QJsonObject visitor = program_.server().control(
        QStringLiteral("/control/guest_visitor"),
        {{"document", QJsonObject{{"surname", "Медленнов"},
                                  {"name", "Пётр"},
                                  {"patromic", "Ильич"},
                                  {"doc_type_id", 1},
                                  {"doc_ser", "4013"},
                                  {"doc_num", "900003"}}},
         {"client",
          QJsonObject{{"cards", 1}, {"date_end", QDate::currentDate().addDays(-1).toString(Qt::ISODate)}}},
         {"memo", QJsonObject{}}});
    QVERIFY2(visitor.contains("memo_id"), qPrintable(program_.server().errorString()));
    // Covers the rights, the server's slowness and the write timeout. The timeout is set by a
    // static call and would otherwise stay in force for each later test in the process.
    const auto restore = qScopeGuard([this] {
        setServiceSetting(QStringLiteral("guest_memo_rights"), QJsonObject{});
        program_.server().resume();
        ApiHttpClient::setWriteTimeout(0);
    });
    QVERIFY(
        setServiceSetting(QStringLiteral("guest_memo_rights"), QJsonObject{{"can_create_template", false}}));
    QVERIFY(openMemoByQr(QStringLiteral("{\"id\":\"%1\"}").arg(visitor.value("memo_id").toString())));
    QVERIFY(waitMemoLoaded());
    QQuickItem* waitText = itemInDialog("headerMemoWindow", "memoWaitText");
    // The text has to be hidden before the save, or its appearance later would prove nothing.
    QVERIFY(!waitText->isVisible());

    // The server answers the save after 6 s, well within the write bound.
    ApiHttpClient::setWriteTimeout(testTimeout(30000));
    QVERIFY(
        program_.server().setFault(AppServerProcess::Fault::Slow, 1, AppServerProcess::Channel::Http, 6000));
    // Kept for the end of the test, where one more save than this must have arrived in spite of
    // the extra click.
    const int saveCalls = memoCalls().value("save_calls").toInt();
    QQuickItem* extend = itemInDialog("headerMemoWindow", "extendPassageButton");
    QVERIFY(clickIn("headerMemoWindow", "extendPassageButton"));
    // The wait text comes first without a number of seconds and is later replaced by one with it,
    // so the two stages are awaited separately. A text such as "Ожидание ответа сервера
    // приложений: 2 с" matches the pattern.
    QTRY_VERIFY(waitText->isVisible());
    // From 2 s on the text says how long the server has been awaited.
    QTRY_VERIFY_WITH_TIMEOUT(
        QRegularExpression(QStringLiteral("^Ожидание ответа сервера приложений: \\d+ с$"))
            .match(waitText->property("text").toString())
            .hasMatch(),
        testTimeout(5000));
    VARO_CHECKED(screenshots(QStringLiteral("save-waiting")));
    // A second save cannot start: the button takes no click while the first is out; nor does a press beside
    // the dialog close it before the answer is shown.
    QVERIFY(!extend->isEnabled());
    QTest::mouseClick(program_.window(), Qt::LeftButton, Qt::NoModifier,
                      extend->mapToScene(QPointF(extend->width() / 2, extend->height() / 2)).toPoint());
    QTest::mouseClick(program_.window(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    QVERIFY(driver_->find("headerMemoWindow")->property("visible").toBool());

    QObject* message = inDialog("headerMemoWindow", "memoMessage");
    // The limit leaves room for the rest of the 6 s delay. The message appearing is also the sign
    // that the save was answered.
    QTRY_VERIFY_WITH_TIMEOUT(message->property("visible").toBool(), testTimeout(15000));
    QCOMPARE(message->property("title").toString(), QStringLiteral("Продлено"));
    QVERIFY(!waitText->isVisible());
    // The server's count is read after the answer to the one save: a second would have come before it.
    QCOMPARE(memoCalls().value("save_calls").toInt(), saveCalls + 1);
    QTRY_VERIFY_WITH_TIMEOUT(!driver_->find("headerMemoWindow")->property("visible").toBool(), 6000);
}

void TestSceneGuests::enrolmentOfTwoThumbs()
{
    // A visitor known from an earlier visit, both consents on file: the fingerprint button goes straight to
    // the enrolment.
    const QJsonObject visitor = program_.server().control(
        QStringLiteral("/control/guest_visitor"),
        {{"document", QJsonObject{{"surname", "Лебедева"},
                                  {"name", "Анна"},
                                  {"patromic", "Сергеевна"},
                                  {"doc_type_id", 1},
                                  {"doc_ser", "4012"},
                                  {"doc_num", "900002"}}},
         {"client", QJsonObject{{"private_consent", true}, {"biometric_consent", true}}},
         {"memo", QJsonObject{}}});
    // Without a memo id there is no code to scan, and the server's own reason is printed in place
    // of a later failure to open the memo.
    QVERIFY2(visitor.contains("memo_id"), qPrintable(program_.server().errorString()));
    const QString qrCode = QStringLiteral("{\"id\":\"%1\"}").arg(visitor.value("memo_id").toString());
    QVERIFY(openMemoByQr(qrCode));
    QVERIFY(waitMemoLoaded());
    QVERIFY(memoObject()->property("canCreateTemplate").toBool());
    // With this consent on file no form is printed. If it were missing, the print dialog would
    // open and the wait for the enrolment would fail.
    QVERIFY(memoObject()->property("hasBiometricDataConsent").toBool());

    QVERIFY(clickIn("headerMemoWindow", "fingerTemplateButton"));
    QObject* enrolment = inDialog("headerMemoWindow", "registryTemplate");
    QVERIFY(SceneDriver::waitOpened(enrolment));
    // The object behind the dialog that collects the takes. Its quality and similarity values are
    // read directly, while the guard's instructions are checked through the caption.
    QObject* creator = enrolment->property("templateObject").value<QObject*>();
    QVERIFY(creator);
    QObject* caption = inDialog("headerMemoWindow", "templateStateText");
    QQuickItem* button = itemInDialog("headerMemoWindow", "templateButton");
    // Reads the caption anew on each call, since it changes after each finger; a string fetched
    // once would go stale.
    const auto captionText = [caption] {
        return caption->property("text").toString();
    };
    QCOMPARE(captionText(), QStringLiteral("Приложите <b>большой</b> палец <b>левой</b> руки"));
    QCOMPARE(button->property("text").toString(), QStringLiteral("Закрыть"));

    // A smudged take is refused and the same thumb is asked for again.
    QVERIFY(program_.presentVisitorFinger(QStringLiteral("smudged")));
    QTRY_VERIFY_WITH_TIMEOUT(captionText().startsWith(QStringLiteral("Недостаточное качество отпечатка")),
                             10000);
    // A refused take leaves no quality behind, so the enrolment still stands at its first step.
    QCOMPARE(creator->property("firstFingerQuality").toInt(), 0);
    // The refusal keeps its three lines.
    QCOMPARE(captionText().count(QStringLiteral("<br/>")), 2);
    VARO_CHECKED(screenshots(QStringLiteral("enrolment-refused")));

    // One step of the enrolment: which thumb is presented, which of its takes, and the caption
    // expected once it has been accepted.
    struct Take
    {
        const char* preset;
        int take;
        const char* next;
    };
    // Each thumb is taken twice. The first left take asks for the left again, the second moves on
    // to the right, and the fourth take ends with both prints received.
    const Take takes[] = {
        {"left", 0, "Приложите <b>большой</b> палец <b>левой</b> руки еще раз"},
        {"left", 1, "Приложите <b>большой</b> палец <b>правой</b> руки"},
        {"right", 0, "Приложите <b>большой</b> палец <b>правой</b> руки еще раз"},
        {"right", 1, "Отпечатки пальцев получены"},
    };
    for (const Take& take : takes) {
        QVERIFY(program_.presentVisitorFinger(QString::fromLatin1(take.preset), take.take));
        // Waiting for the caption also paces the loop: the next finger is presented only after the
        // last one has been dealt with. Two in quick succession could be taken as one step.
        QTRY_COMPARE_WITH_TIMEOUT(captionText(), QString::fromUtf8(take.next), 10000);
    }
    // Each thumb's value has to be at least 50 after its second take. The takes differ, so a
    // perfect match is not asked for.
    QVERIFY(creator->property("firstFingerSimilary").toInt() >= 50);
    QVERIFY(creator->property("secondFingerSimilary").toInt() >= 50);
    // The same button read "Закрыть" at the start. With both thumbs complete it saves instead, so
    // its label is checked before the click.
    QCOMPARE(button->property("text").toString(), QStringLiteral("Сохранить"));
    VARO_CHECKED(screenshots(QStringLiteral("enrolment")));

    // Saving sends both thumbs' templates with the memo; the dialog says so and everything closes.
    const int saveCalls = memoCalls().value("save_calls").toInt();
    QVERIFY(driver_->click(button));
    QTRY_COMPARE_WITH_TIMEOUT(captionText(), QStringLiteral("Отпечатки пальцев сохранены"), 10000);
    const QJsonObject params = memoCalls().value("last_save_params").toObject();
    QCOMPARE(memoCalls().value("save_calls").toInt(), saveCalls + 1);
    QCOMPARE(params.value("need_save_template").toBool(), true);
    const QJsonArray templates = params.value("templates").toArray();
    QCOMPARE(templates.size(), 2);
    // The order is fixed, 5 and then 0, so templates that were swapped or sent twice for one
    // finger would fail here.
    QCOMPARE(templates.at(0).toObject().value("num_finger").toInt(), 5);
    QCOMPARE(templates.at(1).toObject().value("num_finger").toInt(), 0);
    for (const QJsonValue value : templates)
        QVERIFY(!value.toObject().value("template").toString().isEmpty());
    // The enrolment closes by itself, and the memo dialog beneath must be gone by then as well.
    QTRY_VERIFY_WITH_TIMEOUT(!enrolment->property("visible").toBool(), 6000);
    QVERIFY(!driver_->find("headerMemoWindow")->property("visible").toBool());

    // Read back: the server now knows the visitor's two thumbs.
    QVERIFY(openMemoByQr(qrCode));
    QVERIFY(waitMemoLoaded());
    QVERIFY2(
        memoObject()->property("memoWarning").toString().contains(QStringLiteral("отпечатков пальцев: 2")),
        qPrintable(memoObject()->property("memoWarning").toString()));
    QVERIFY(closeMemo());
}

void TestSceneGuests::enrolmentsShowTheirOwnTakes()
{
    // Two visitors enrolled one after the other at the same post: the first take of each is written under the
    // same name, and each dialog must show its own visitor's print. Each has thumbs of their own, which no
    // client holds (a thumb an earlier test saved with a memo is refused as another client's).
    struct Visitor
    {
        const char* surname;
        const char* docNum;
        const char* finger;
        int take;
    };
    const Visitor visitors[] = {{"Морозова", "900003", "morozova", 0}, {"Зайцева", "900004", "zaytseva", 2}};
    // Null during the first pass, so the check that the prints differ takes effect only from the
    // second visitor on.
    QImage previous;
    for (const Visitor& visitor : visitors) {
        const QString qrCode =
            enrolableVisitorQr(QString::fromUtf8(visitor.surname), QString::fromLatin1(visitor.docNum));
        QVERIFY(!qrCode.isEmpty());
        QVERIFY(openMemoByQr(qrCode));
        QVERIFY(waitMemoLoaded());
        QVERIFY(memoObject()->property("canCreateTemplate").toBool());
        QVERIFY(clickIn("headerMemoWindow", "fingerTemplateButton"));
        QObject* enrolment = inDialog("headerMemoWindow", "registryTemplate");
        QVERIFY(SceneDriver::waitOpened(enrolment));
        QObject* creator = enrolment->property("templateObject").value<QObject*>();
        const QString finger = QString::fromLatin1(visitor.finger);
        QVERIFY(program_.presentVisitorFinger(QStringLiteral("left"), visitor.take, finger));
        // State 2 is reached after the first accepted take. Grabbing the box earlier could catch
        // it empty or still showing the previous visitor.
        QTRY_COMPARE_WITH_TIMEOUT(creator->property("state").toInt(), 2, testTimeout(10000));

        // The grab is what the guard sees; the expected picture is drawn from the bytes the
        // simulator delivers for this finger and take, such as "morozova-left-thumb" with take 0.
        // Both go through the same kind of item, so equal bytes give equal pixels.
        const QImage shown = shownTake("templateFirstPhoto");
        const QImage expected = drawnTake(
            "templateFirstPhoto", SyntheticFinger::bmp(finger + QStringLiteral("-left-thumb"), visitor.take));
        // Two null images compare as equal, so without this check a failed grab on both sides
        // would pass for a match.
        QVERIFY(!shown.isNull() && !expected.isNull());
        // The two visitors' prints look different, so a stale picture would show.
        if (!previous.isNull())
            QVERIFY(expected != previous);
        QVERIFY2(shown == expected, visitor.surname);
        previous = expected;

        // Only one take has been made, so the button closes the enrolment without saving. Neither
        // visitor's thumb is stored on the server.
        QVERIFY(clickIn("headerMemoWindow", "templateButton"));
        QVERIFY(SceneDriver::waitOpened(enrolment, false));
        QVERIFY(closeMemo());
    }
}

void TestSceneGuests::postWithoutReadersLetsVisitorIn()
{
    // The old value is captured before the setting changes. The program learns of the change a
    // little later, so the guard waits for it to arrive; the next test would otherwise begin at a
    // post that still seems to have no readers.
    const auto restore = qScopeGuard([this, hadReaders = program_.settings()->hasReaders()] {
        setServiceSetting(QStringLiteral("has_readers"), hadReaders);
        if (!QTest::qWaitFor([&] { return program_.settings()->hasReaders() == hadReaders; }, 5000))
            qWarning() << "the post's readers setting did not come back";
    });
    QVERIFY(setServiceSetting(QStringLiteral("has_readers"), false));
    // The memo dialog chooses its buttons by this setting, so it has to have reached the program
    // before the memo is opened.
    QTRY_VERIFY_WITH_TIMEOUT(!program_.settings()->hasReaders(), 5000);
    // A known visitor: the checkpoint opens for them straight away.
    QVERIFY(openMemoByDocument(QStringLiteral("petrova")));
    QVERIFY(waitMemoLoaded());
    QVERIFY(memoObject()->property("hasMemoClient").toBool());
    // Without readers a card could not be presented, so the card button gives way to one that
    // opens the checkpoint.
    QVERIFY(!itemInDialog("headerMemoWindow", "temporaryCardButton")->isVisible());
    QVERIFY(itemInDialog("headerMemoWindow", "openCheckPointButton")->isVisible());
    VARO_CHECKED(screenshots(QStringLiteral("memo-without-readers")));
    QVERIFY(clickIn("headerMemoWindow", "openCheckPointButton"));
    QObject* checkPointWindow = inDialog("headerMemoWindow", "memoCheckPointWindow");
    QVERIFY(SceneDriver::waitOpened(checkPointWindow));
    const int callsBefore = checkPointCalls().value("calls").toInt();
    QVERIFY(clickIn("headerMemoWindow", "openEnterButton"));
    // The header's checkpoint dialog has a message of the same name, so the search is confined to
    // this window.
    QObject* message = driver_->findIn(checkPointWindow, QStringLiteral("checkPointMessage"));
    QVERIFY(SceneDriver::waitOpened(message));
    QCOMPARE(message->property("messageText").toString(), QStringLiteral("Можно входить"));
    const QJsonObject calls = checkPointCalls();
    QCOMPARE(calls.value("calls").toInt(), callsBefore + 1);
    // Unlike an opening from the header, this request names the visitor. Both sides are compared
    // as QUuid, so braces in the text make no difference.
    QCOMPARE(QUuid::fromString(calls.value("last_params").toObject().value("client_id").toString()),
             memoObject()->property("memoClientId").toUuid());
    QVERIFY(SceneDriver::waitOpened(message, false));
    QVERIFY(pressEscape(checkPointWindow));
    QVERIFY(closeMemo());
}

void TestSceneGuests::memoListActionOnlyInSelectedRow()
{
    // The memo list is reached through the page button with key 3 and then the tab with key 2. The
    // table exists only once its page has been made.
    QVERIFY(driver_->click(driver_->item("pageButtonPrefix", QStringLiteral("3"))));
    QVERIFY(driver_->click(driver_->item("guestTabPrefix", QStringLiteral("2"))));
    QObject* table = driver_->find("memoTable");
    QVERIFY(table);
    QAbstractItemModel* model = table->property("model").value<QAbstractItemModel*>();
    QVERIFY(model);
    QTRY_VERIFY_WITH_TIMEOUT(model->rowCount() > 0, 10000);
    // The table makes its cells in the polish after the rows come; a page just made has not had it yet.
    QTRY_VERIFY(driver_->shownItem("memoCellPrefix", QStringLiteral("0_0")));
    // The role is looked up by name, so the test does not depend on the number the model gives it.
    const int stateRole = model->roleNames().key("guestMemoStateId");
    int openRow = -1;
    int issuedRow = -1;
    // Picks the first row with an issued memo, state 3, and the first with any other state. Rows
    // without a cell on screen are skipped, because the mouse could not reach them.
    for (int row = 0; row < model->rowCount(); ++row) {
        if (!driver_->shownItem("memoCellPrefix", QStringLiteral("%1_0").arg(row)))
            continue;
        const bool issued = model->index(row, 0).data(stateRole).toInt() == 3;
        if (issued && issuedRow < 0)
            issuedRow = row;
        if (!issued && openRow < 0)
            openRow = row;
    }
    QVERIFY(openRow >= 0);
    QVERIFY(issuedRow >= 0);
    // With no row selected, no action may be visible in any row.
    QCOMPARE(visibleActions("memoCellPrefix"), 0);
    VARO_CHECKED(screenshots(QStringLiteral("tab-memos")));

    QVERIFY(driver_->click(driver_->shownItem("memoCellPrefix", QStringLiteral("%1_1").arg(issuedRow))));
    // The expected number is 0 both before and after the click, so a retrying comparison would
    // pass at once. Waiting for a frame gives a wrongly shown action time to appear.
    QVERIFY(waitFrame());
    QCOMPARE(visibleActions("memoCellPrefix"), 0);
    QVERIFY(driver_->click(driver_->shownItem("memoCellPrefix", QStringLiteral("%1_1").arg(openRow))));
    // Selecting the other row has to bring up exactly one action, its own. Here the number
    // changes, so retrying is enough.
    QTRY_COMPARE(visibleActions("memoCellPrefix"), 1);
    // The action sits in column 5 of the selected row, and the button is searched for inside that
    // cell, so that another row's button cannot be taken for it.
    QQuickItem* action = driver_->shownItem("memoCellPrefix", QStringLiteral("%1_5").arg(openRow));
    QVERIFY(action);
    QQuickItem* button = qobject_cast<QQuickItem*>(
        driver_->findIn(action, QStringLiteral("memoCellPrefix"), QStringLiteral("action")));
    QVERIFY(button && button->isVisible());
    QCOMPARE(button->property("text").toString(), QStringLiteral("Выдать пропуск"));
    VARO_CHECKED(screenshots(QStringLiteral("tab-memos-selected")));

    QVERIFY(driver_->click(button));
    // The list opens a memo window of its own, separate from the header's, so it is found, awaited
    // and closed under its own name.
    QObject* memoWindow = driver_->find("listMemoWindow");
    QVERIFY(SceneDriver::waitOpened(memoWindow));
    QVERIFY(waitMemoLoaded());
    QVERIFY(memoWindow->property("visible").toBool());
    QMetaObject::invokeMethod(memoWindow, "close");
    QVERIFY(SceneDriver::waitOpened(memoWindow, false));
}

int main(int argc, char* argv[])
{
    // The platform plugin is chosen while QGuiApplication is being constructed, so this call has
    // to come before it.
    SceneDriver::selectPlatform();
    QGuiApplication application(argc, argv);
    // Created after the application and therefore destroyed before it, which Qt objects that use
    // the scene depend on.
    TestSceneGuests test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sceneguests.moc"
