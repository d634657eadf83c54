/*
 * Plays one guard's working day on the live scene and takes a captioned picture at its main
 * points. run() chains the steps, and each leaves behind what a later one needs: the driver, the
 * signed-in guard, the visitor's name, the issued card, the open page. A step acts through clicks,
 * key presses and simulated devices, then waits for the scene or its objects to reach the expected
 * state before it goes on. The first failure ends the chain and its reason stays in failure_.
 */
#include "demowalkthrough.h"

#include "guestgroupobject.h"
#include "guestmemosecurityobject.h"
#include "scenesignin.h"
#include "securityqmlapp.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPrinterInfo>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextStream>

namespace {
// The demo's visitor with an approved memo for today, as the device simulator knows his passport.
const QString visitor = QStringLiteral("ivanov");

// Makes scene text fit for a one-line message or caption: "a\n  b" becomes "a b".
QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
}

// Qt::endl flushes, so a line appears while the walk is still going on, also when the output is
// piped.
void say(const QString& line)
{
    QTextStream out(stdout);
    out << line << Qt::endl;
}
} // namespace

DemoWalkthrough::DemoWalkthrough(const Options& options)
    : options_(options)
    , number_(options.firstNumber)
{}

// The driver was given the engine and window that program_ owns, so it goes first, whatever the
// order in which the members are declared.
DemoWalkthrough::~DemoWalkthrough()
{
    driver_.reset();
}

// Keeps the first reason and ignores later ones, because a helper close to the trouble reports
// before the step that called it. Returning false lets a caller report and leave in one statement.
bool DemoWalkthrough::fail(const QString& why)
{
    if (failure_.isEmpty())
        failure_ = why;
    return false;
}

// The order is part of the logic and && stops at the first false. takeCardBack() needs the card
// and name from issuePass(), and letGroupOutFromList() starts from the guests page that
// takeCardBack() opened.
bool DemoWalkthrough::run()
{
    return start() && signIn() && issuePass() && letGroupIn() && showGroupInJournal() && takeCardBack() &&
           letGroupOutFromList();
}

bool DemoWalkthrough::start()
{
    // Port 0 leaves the program to start its own services. The choice has to be made before
    // start(), which reads the ports first.
    if (options_.httpPort != 0)
        program_.useRunningServices(options_.httpPort, options_.wsPort, options_.devicesPort);
    QString error;
    if (!program_.start(&error))
        return fail(QStringLiteral("the workstation did not start: %1").arg(error));
    driver_ = std::make_unique<SceneDriver>(program_.engine());
    driver_->setWindow(program_.window());
    // A missing context property and an object of another class both end as null here, which the
    // check below reports.
    memo_ = qobject_cast<GuestMemoVezudedeObject*>(program_.engine()
                                                       ->rootContext()
                                                       ->contextProperty(QStringLiteral("guestMemoObject"))
                                                       .value<QObject*>());
    const QJsonArray temporaryCards = program_.demo().value(QLatin1String("temporary_card_uids")).toArray();
    // The first card of the post is out with a visitor already; the last one is free.
    temporaryCardUid_ = temporaryCards.last().toInteger();
    if (!memo_ || temporaryCardUid_ == 0)
        return fail(QStringLiteral("the scene has no memo object or the demo no temporary card"));
    return true;
}

// Takes the next number even if no picture comes of it, so numbers follow the order of the steps.
// A missing picture or captions file does not fail the walk; the caption still goes to the output.
void DemoWalkthrough::shot(const QString& name, const QString& caption)
{
    // Dialogs open with a transition and photos load in the background: a few frames and a moment let the
    // picture settle before it is taken.
    QQuickWindow* window = program_.window();
    for (int frame = 0; frame < 2; ++frame) {
        // The spy is there before the frame is asked for, so a quick swap is not missed. Each wait
        // ends after 2 s at the latest, so a window that draws nothing delays the shot by about 4
        // s and does not hang it.
        QSignalSpy frames(window, &QQuickWindow::frameSwapped);
        window->update();
        frames.wait(2000);
    }
    QTest::qWait(400);
    // The number is padded to two digits: 3 and "memo" give "03-memo".
    const QString fileName = QStringLiteral("%1-%2").arg(number_++, 2, 10, QLatin1Char('0')).arg(name);
    const QString path = driver_->screenshot(fileName);
    if (path.isEmpty()) {
        say(QStringLiteral("demo: %1").arg(caption));
        return;
    }
    // Opened for appending, so the captions of a walk that continues the numbering in the same
    // folder are added to those already there. A line reads "03-memo.png: " and the caption.
    QFile captions(QDir(options_.screenshotDir).filePath(QStringLiteral("captions.txt")));
    if (captions.open(QIODevice::Append | QIODevice::Text))
        captions.write(QStringLiteral("%1.png: %2\n").arg(fileName, caption).toUtf8());
    say(QStringLiteral("demo: screenshot %1: %2").arg(path, caption));
}

// Searches inside one dialog because keys repeat between dialogs: groupStepButton is used in both
// headerGroupWindow and listGroupWindow, and cardCaption in the memo dialog and the withdrawal
// dialog.
QObject* DemoWalkthrough::inDialog(const char* dialogKey, const char* key) const
{
    return driver_->findIn(driver_->find(QString::fromLatin1(dialogKey)), QString::fromLatin1(key));
}

bool DemoWalkthrough::clickIn(const char* dialogKey, const char* key)
{
    return driver_->click(qobject_cast<QQuickItem*>(inDialog(dialogKey, key)));
}

bool DemoWalkthrough::presentCard(qint64 uid)
{
    // fail() runs only when no reader took the card. Its reason names the card, so callers simply
    // return false.
    return program_.presentCard(uid) || fail(QStringLiteral("the card %1 reached no reader").arg(uid));
}

// Gives failure messages the reason shown to the guard. A popup that is hidden may still hold an
// earlier text, so its text counts only while it is visible.
QString DemoWalkthrough::memoPopupText() const
{
    QObject* popup = inDialog("headerMemoWindow", "memoMessage");
    return popup && popup->property("visible").toBool() ? popup->property("messageText").toString()
                                                        : QStringLiteral("no message shown");
}

bool DemoWalkthrough::signIn()
{
    // Only a guard signed in by card or finger may issue passes and run groups.
    SceneSignIn signIn(program_, *driver_);
    // byCard() ends an open session first, so with services that were already running the walk
    // still begins with a fresh sign-in.
    if (!signIn.byCard(1))
        return fail(QStringLiteral("the guard's card did not sign the guard in: %1").arg(signIn.failure()));
    say(QStringLiteral("demo: the guard %1 signed in by card on the walk-through's workstation")
            .arg(program_.app()->fio()));
    return true;
}

// Takes the visitor from passport to issued card: document wait, memo dialog, consent, card, save.
// Success is checked in two places, the caption the guard reads and the calls the server counted,
// and the step ends only when the memo dialog has closed.
bool DemoWalkthrough::issuePass()
{
    if (!driver_->click(driver_->item(QStringLiteral("issuePassButton"))) ||
        !driver_->waitOpened(QStringLiteral("headerWaitDocument")))
        return fail(QStringLiteral("the pass button opened no document wait"));
    shot(
        QStringLiteral("wait-document"),
        QStringLiteral("\"Выдать пропуск\": the workstation waits for the visitor's identity document on the "
                       "scanner or for the QR code of a memo"));

    if (!program_.scanDocument(visitor))
        return fail(QStringLiteral("the passport on the scanner reached no reader"));
    // One dialog must close and the other open. Waiting for both keeps the next lookups and
    // pictures from catching the change halfway.
    if (!driver_->waitOpened(QStringLiteral("headerWaitDocument"), false) ||
        !driver_->waitOpened(QStringLiteral("headerMemoWindow")))
        return fail(QStringLiteral("the scanned passport opened no memo dialog"));
    // Kept for the end of the step, where this same dialog is expected to close.
    QObject* memoDialog = driver_->find(QStringLiteral("headerMemoWindow"));
    if (!SceneDriver::waitUntil([this] { return memo_->state() == GuestMemoVezudedeObject::MemoLoadedState; },
                                10000))
        return fail(QStringLiteral("the memo did not load"));
    // Loaded does not mean allowed: a memo can arrive with an error or without the right to a
    // temporary card, and its own error text then explains the failure.
    if (memo_->isErrorMemo() || !memo_->canCreateTemporaryCard())
        return fail(QStringLiteral("the memo allows no temporary pass: %1").arg(oneLine(memo_->memoError())));
    // The name without the date of birth that follows it.
    visitorName_ = memo_->clientFio().section(QRegularExpression(QStringLiteral("\\d")), 0, 0).simplified();
    shot(
        QStringLiteral("memo"),
        QStringLiteral("the passport of %1 on the scanner: the memo dialog shows his memo for today (\"%2\") "
                       "with the purpose and the employee responsible, and the actions the post may take")
            .arg(visitorName_, oneLine(memo_->memoTitle())));

    // Comes before the card because it ends with the card dialog open and waiting.
    if (!consentBeforeCard())
        return false;

    // The count is taken before the card is shown, since the server may have counted earlier
    // saves. If it is 4 here, it must be exactly 5 afterwards; a second save would fail the check
    // as well.
    const int saveCalls = program_.server()
                              .control(QStringLiteral("/control/guest_memo_calls"), {}, false)
                              .value(QLatin1String("save_calls"))
                              .toInt();
    if (!presentCard(temporaryCardUid_))
        return false;
    QObject* caption = inDialog("headerMemoWindow", "cardCaption");
    const QString issued = QStringLiteral("Верификация карты прошла успешно");
    // Compares only the beginning, as the caption may go on after this phrase. The property is
    // read afresh at each look.
    if (!SceneDriver::waitUntil([&] { return caption->property("text").toString().startsWith(issued); },
                                10000))
        return fail(QStringLiteral("the temporary card was not taken: %1")
                        .arg(oneLine(caption->property("text").toString())));
    shot(
        QStringLiteral("pass-issued"),
        QStringLiteral("the temporary card %1 on the reader: the pass is issued on the server and the dialog "
                       "tells the guard to hand the card over (leaving with it works only through the card "
                       "collector); the dialogs close by themselves 3 s later")
            .arg(temporaryCardUid_));
    const QJsonObject calls =
        program_.server().control(QStringLiteral("/control/guest_memo_calls"), {}, false);
    // The caption shows only what the scene believes; this confirms that one save arrived and
    // carried this card. The server reports the uid as text, so the number is turned into a string
    // for the comparison.
    if (calls.value(QLatin1String("save_calls")).toInt() != saveCalls + 1 ||
        calls.value(QLatin1String("last_save_params"))
                .toObject()
                .value(QLatin1String("temporary_card_uid"))
                .toString() != QString::number(temporaryCardUid_))
        return fail(QStringLiteral("the server got no save of the memo with the temporary card"));
    // The dialog closes by itself about 3 s after the save, so 6 s leave room for a slow machine
    // without a click that would hide a broken timer.
    if (!SceneDriver::waitOpened(memoDialog, false, 6000))
        return fail(QStringLiteral("the memo dialog did not close after the save"));
    return true;
}

// Leads to the open card dialog by one of two ways, depending on whether the machine has a default
// printer. In both, the temporary card button first brings up the print dialog, and true means
// that the card dialog is open.
bool DemoWalkthrough::consentBeforeCard()
{
    QObject* printDialog = inDialog("headerMemoWindow", "printDialog");
    QObject* cardWindow = inDialog("headerMemoWindow", "memoCardWindow");
    if (!clickIn("headerMemoWindow", "temporaryCardButton") || !SceneDriver::waitOpened(printDialog))
        return fail(
            QStringLiteral("the temporary card button asked for no consent: %1").arg(memoPopupText()));

    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    // A null printer means that the system has no default one; pressing the print button would
    // then lead nowhere, so the hand-signed consent is taken instead.
    if (!printer.isNull()) {
        shot(QStringLiteral("print-dialog"),
             QStringLiteral("\"Выдать временный пропуск\": no consent of this visitor is on file, so the "
                            "workstation asks to print the personal-data consent first"));
        if (!clickIn("headerMemoWindow", "printButton") || !SceneDriver::waitOpened(cardWindow))
            return fail(QStringLiteral("the consent was not printed: %1").arg(memoPopupText()));
        // Asks the memo object too, because the card dialog being open does not by itself show
        // that the consent was recorded.
        if (!memo_->isPrivateDataConsentPrinted())
            return fail(QStringLiteral("the memo does not count the consent as printed"));
        say(QStringLiteral("demo: the consent form went to the default printer \"%1\"")
                .arg(printer.printerName()));
        shot(QStringLiteral("card-dialog"),
             QStringLiteral("\"Распечатать\": the consent form went to the default printer \"%1\" for the "
                            "visitor to sign and its box is ticked; the card dialog waits for the temporary "
                            "card")
                 .arg(printer.printerName()));
        return true;
    }

    say(QStringLiteral(
        "demo: this machine has no default printer, so the guard takes a consent signed by hand "
        "instead of printing one"));
    shot(QStringLiteral("print-dialog"),
         QStringLiteral(
             "\"Выдать временный пропуск\": no consent of this visitor is on file, so the workstation "
             "asks to print the personal-data consent first (this machine has no printer)"));
    // Escape goes to the window and dismisses the print dialog, which has to be gone before the
    // consent box beneath it can be clicked.
    QTest::keyClick(program_.window(), Qt::Key_Escape);
    if (!SceneDriver::waitOpened(printDialog, false))
        return fail(QStringLiteral("the print dialog did not close"));
    auto* handWritten = qobject_cast<QQuickItem*>(inDialog("headerMemoWindow", "memoPrivateConsent"));
    // Waits for the memo to take the tick, not just for the click to land, since the next press of
    // the card button depends on it.
    if (!driver_->click(handWritten) ||
        !SceneDriver::waitUntil([this] { return memo_->isPrivateDataConsentHandWrited(); }))
        return fail(QStringLiteral("the hand-written consent box did not take"));
    // The same button as before, but with the consent given it opens the card dialog and not the
    // print dialog.
    if (!clickIn("headerMemoWindow", "temporaryCardButton") || !SceneDriver::waitOpened(cardWindow))
        return fail(QStringLiteral("the card dialog did not open: %1").arg(memoPopupText()));
    shot(QStringLiteral("card-dialog"),
         QStringLiteral(
             "without a printer the guard ticks the box of a consent signed by hand; the card dialog "
             "waits for the temporary card"));
    return true;
}

// Fills in the group dialog, starts the entry and follows the guests until the last has passed.
// The dialog's GuestGroupObject tells the phase and the realCount control the guests counted so
// far; groupStepButton both starts the entry and, once it has ended, closes the dialog.
bool DemoWalkthrough::letGroupIn()
{
    if (!driver_->click(driver_->item(QStringLiteral("startGroupButton"))) ||
        !driver_->waitOpened(QStringLiteral("headerGroupWindow")))
        return fail(QStringLiteral("the group button opened no group dialog"));
    QObject* groupDialog = driver_->find(QStringLiteral("headerGroupWindow"));
    // The cast gives null if the property is missing or holds another class; that is checked below
    // together with the controls.
    auto* group = qobject_cast<GuestGroupObject*>(groupDialog->property("groupObject").value<QObject*>());
    auto itemIn = [&](const char* key) {
        return qobject_cast<QQuickItem*>(inDialog("headerGroupWindow", key));
    };
    QQuickItem* responsible = itemIn("groupResponsibleCombo");
    QQuickItem* checkPoint = itemIn("groupCheckPointCombo");
    QQuickItem* headCount = itemIn("groupHeadCount");
    QQuickItem* realCount = itemIn("groupRealCount");
    QQuickItem* step = itemIn("groupStepButton");
    if (!group || !responsible || !checkPoint || !headCount || !realCount || !step)
        return fail(QStringLiteral("the group dialog lacks a control"));

    // The purpose narrows the people offered as responsible: their list loads again before one is chosen.
    if (!driver_->chooseRow(itemIn("groupPurposeCombo"), 1))
        return fail(QStringLiteral("no visit purpose for groups could be chosen"));
    // Loading has to be over before a row is chosen, or the new list could replace the row just
    // picked.
    QObject* people = responsible->property("model").value<QObject*>();
    if (!SceneDriver::waitUntil([people] { return !people->property("isLoading").toBool(); }, 10000) ||
        !driver_->chooseRow(responsible, 1))
        return fail(QStringLiteral("no responsible employee could be chosen"));
    // The post's own group gate is chosen when the dialog opens.
    if (checkPoint->property("currentIndex").toInt() <= 0 && !driver_->chooseRow(checkPoint, 1))
        return fail(QStringLiteral("no gate could be chosen"));
    // The click gives the field the keyboard focus, without which the key presses below would go
    // elsewhere.
    if (!driver_->click(headCount))
        return fail(QStringLiteral("the head count is not on screen"));
    // One press for each guest works only if the field starts at 0 and counts by one. The check
    // after the loop catches a different start or an upper limit below the group's size.
    for (int member = 0; member < options_.groupSize; ++member)
        QTest::keyClick(program_.window(), Qt::Key_Up);
    if (headCount->property("value").toInt() != options_.groupSize)
        return fail(QStringLiteral("the head count did not take %1").arg(options_.groupSize));
    shot(QStringLiteral("group-dialog"),
         QStringLiteral(
             "\"Запустить группу\": the guard chooses the visit purpose, the employee responsible for "
             "the group, the gate (\"%1\") and the number of guests, %2")
             .arg(oneLine(checkPoint->property("displayText").toString()))
             .arg(options_.groupSize));

    // The state is awaited besides the click, because a refused start leaves the button clicked
    // and the reason in lastError().
    if (!driver_->click(step) ||
        !SceneDriver::waitUntil([group] { return group->groupState() == GuestGroupObject::GroupStartEnter; }))
        return fail(QStringLiteral("the entry did not start: %1").arg(group->lastError()));
    // A group of 5 gives 2. For a group of 1 the division gives 0, which qMax raises to 1, so that
    // the picture shows at least one guest through.
    const int half = qMax(1, options_.groupSize / 2);
    // At least, not exactly: the count may go past the half between two looks.
    if (!SceneDriver::waitUntil([&] { return realCount->property("value").toInt() >= half; }, 15000))
        return fail(QStringLiteral("nobody of the group passed the turnstile"));
    shot(QStringLiteral("group-entering"),
         QStringLiteral("the group starts: the turnstile lets the guests in one by one and \"Вошли через "
                        "турникет\" rises with each of them, here with part of the group through"));
    // The limit grows with the group, 2 s for each guest and 10 s on top, so 5 guests get 20 s. No
    // click ends the entry; the state changes after the last passage.
    if (!SceneDriver::waitUntil([group] { return group->groupState() == GuestGroupObject::GroupEndEnter; },
                                options_.groupSize * 2000 + 10000))
        return fail(QStringLiteral("the entry did not end: %1 of %2 passed")
                        .arg(group->realCount())
                        .arg(options_.groupSize));
    shot(QStringLiteral("group-entered"),
         QStringLiteral(
             "all %1 guests are in: the entry has ended by itself when the last one passed, and the "
             "button now closes the dialog")
             .arg(group->realCount()));
    if (!driver_->click(step) || !SceneDriver::waitOpened(groupDialog, false))
        return fail(QStringLiteral("the group dialog did not close"));
    return true;
}

// Comes right after the entry, while its events are recent. True means that the page is on screen;
// what it lists is left to the picture.
bool DemoWalkthrough::showGroupInJournal()
{
    if (!driver_->click(driver_->item(QStringLiteral("pageButtonPrefix"), QStringLiteral("1"))) ||
        !SceneDriver::waitUntil([this] { return driver_->isShown(QStringLiteral("journalPage")); }))
        return fail(QStringLiteral("the journal page did not open"));
    shot(
        QStringLiteral("group-in-journal"),
        QStringLiteral("the journal: in the column of the group gate each guest's passage and the end of the "
                       "entry; the large card names the group's responsible employee and how many passed"));
    return true;
}

// Finds the pass issued earlier in the guests page's table, withdraws it from its row and shows
// the same card to the reader. The model tells which row holds the pass, and the driver tells
// whether that row's cell has been drawn.
bool DemoWalkthrough::takeCardBack()
{
    // The suffix picks one of several items with the same key prefix: page button 3, then tab 0.
    // The page stays open for letGroupOutFromList().
    if (!driver_->click(driver_->item(QStringLiteral("pageButtonPrefix"), QStringLiteral("3"))) ||
        !driver_->click(driver_->item(QStringLiteral("guestTabPrefix"), QStringLiteral("0"))))
        return fail(QStringLiteral("the issued passes are not on screen"));
    QObject* table = driver_->find(QStringLiteral("temporaryCardTable"));
    auto* model = table ? table->property("model").value<QAbstractItemModel*>() : nullptr;
    if (!model)
        return fail(QStringLiteral("the guests page has no pass table"));
    // The roles are looked up by name because their numbers belong to the model; key() searches
    // the role table backwards, from name to number.
    const int textRole = model->roleNames().key("cardData");
    const int activeRole = model->roleNames().key("isCardActive");
    const QString surname = visitorName_.section(QLatin1Char(' '), 0, 0);
    // Needs the surname and an active card, so a pass that the same visitor has already given back
    // is passed over. It is searched again at each look, as rows can arrive or move while the list
    // loads; -1 means not found.
    auto passRow = [&] {
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(textRole).toString().startsWith(surname) && index.data(activeRole).toBool())
                return row;
        }
        return -1;
    };
    // The rows come with the list's reply; the table makes their cells in its next polish, which may come a
    // turn of the event loop later.
    auto cellOf = [&](int row) {
        return row < 0 ? nullptr
                       : driver_->shownItem(QStringLiteral("temporaryCardCellPrefix"),
                                            QStringLiteral("%1_1").arg(row));
    };
    // The result is not used: the two checks after it tell a pass missing from the list from one
    // that is listed but not drawn.
    SceneDriver::waitUntil([&] { return cellOf(passRow()) != nullptr; }, 10000);
    // Fixed from here on, because the names of the cells below are built from this row number.
    const int row = passRow();
    if (row < 0)
        return fail(QStringLiteral("the pass of %1 is not in the list").arg(visitorName_));
    if (!driver_->click(cellOf(row)))
        return fail(QStringLiteral("the pass of %1 is in the list but not on screen").arg(visitorName_));
    // Cells are named by row and column, so for row 2 this looks in cell 2_5 for its action; the
    // click above went to cell 2_1.
    auto* action = qobject_cast<QQuickItem*>(driver_->findIn(
        driver_->find(QStringLiteral("temporaryCardCellPrefix"), QStringLiteral("%1_5").arg(row)),
        QStringLiteral("temporaryCardCellPrefix"), QStringLiteral("action")));
    // The action shows only once its row is chosen. The null test keeps a cell that was not found
    // from being used and turns it into this failure.
    if (!SceneDriver::waitUntil([action] { return action && action->isVisible(); }))
        return fail(QStringLiteral("the chosen pass offers no withdrawal"));
    shot(QStringLiteral("issued-passes"),
         QStringLiteral(
             "later, the visitor hands the card back: on the guests page, \"Выданные пропуска\" lists "
             "the temporary passes out in the building; the guard chooses %1 and the row offers "
             "\"Забрать пропуск\"")
             .arg(visitorName_));

    QObject* cardWindow = driver_->find(QStringLiteral("withdrawCardWindow"));
    if (!driver_->click(action) || !SceneDriver::waitOpened(cardWindow))
        return fail(QStringLiteral("the withdrawal opened no card dialog"));
    shot(QStringLiteral("withdraw-wait"),
         QStringLiteral("\"Забрать пропуск\": the card dialog waits for the card the visitor handed back"));
    // Shown only after the dialog has opened, so the reading meets a dialog that waits for it. It
    // is the card that issuePass() gave out.
    if (!presentCard(temporaryCardUid_))
        return false;
    QObject* caption = driver_->findIn(cardWindow, QStringLiteral("cardCaption"));
    const QString withdrawn = QStringLiteral("Пропуск у клиента аннулирован");
    if (!SceneDriver::waitUntil(
            [&] { return caption && caption->property("text").toString().startsWith(withdrawn); }, 10000))
        return fail(QStringLiteral("the card was not taken back: %1")
                        .arg(caption ? oneLine(caption->property("text").toString()) : QString()));
    shot(QStringLiteral("pass-withdrawn"),
         QStringLiteral(
             "the card %1 on the reader: the pass is cancelled on the server and the card may go to "
             "the next visitor; the dialog closes by itself 3 s later")
             .arg(temporaryCardUid_));
    if (!SceneDriver::waitOpened(cardWindow, false, 6000))
        return fail(QStringLiteral("the card dialog did not close after the withdrawal"));
    return true;
}

// Starts on the guests page, which must still be open, and switches to its second tab. It picks
// the demo's group by its data, finds the row by id, opens the group from there and begins its
// exit. The walk ends with the exit under way and the dialog open.
bool DemoWalkthrough::letGroupOutFromList()
{
    // The demo's group that came in earlier in the day, taken up from the list of groups.
    QString groupId;
    QString purpose;
    const QJsonArray groups = program_.demo().value(QLatin1String("guest_groups")).toArray();
    for (const QJsonValue& group : groups) {
        // The loop runs to the end, so if several groups match, the last one is used.
        if (group.toObject().value(QLatin1String("check_point_event_type_id")).toInt() == 19) {
            groupId = group.toObject().value(QLatin1String("id")).toString();
            purpose = group.toObject().value(QLatin1String("visit_purpose_name")).toString();
        }
    }
    if (groupId.isEmpty())
        return fail(QStringLiteral("the demo has no group in the building"));
    if (!driver_->click(driver_->item(QStringLiteral("guestTabPrefix"), QStringLiteral("1"))))
        return fail(QStringLiteral("the guest groups are not on screen"));
    QObject* table = driver_->find(QStringLiteral("groupTable"));
    auto* model = table ? table->property("model").value<QAbstractItemModel*>() : nullptr;
    if (!model)
        return fail(QStringLiteral("the guests page has no group table"));
    const int idRole = model->roleNames().key("groupId");
    // The model may give the id in braces while the demo's has none, so "{ab}" has to match "ab".
    // The braces come off a copy, and the model's data stays as it is.
    auto groupRow = [&] {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0)
                    .data(idRole)
                    .toString()
                    .remove(QLatin1Char('{'))
                    .remove(QLatin1Char('}')) == groupId)
                return row;
        }
        return -1;
    };
    auto cellOf = [&](int row) {
        return row < 0
                   ? nullptr
                   : driver_->shownItem(QStringLiteral("groupCellPrefix"), QStringLiteral("%1_1").arg(row));
    };
    // The wait's result is ignored here as well; a missing row and a cell that cannot be clicked
    // share one message below.
    SceneDriver::waitUntil([&] { return cellOf(groupRow()) != nullptr; }, 10000);
    const int row = groupRow();
    if (row < 0 || !driver_->click(cellOf(row)))
        return fail(QStringLiteral("the group \"%1\" is not in the list on screen").arg(purpose));
    auto* action = qobject_cast<QQuickItem*>(
        driver_->findIn(driver_->find(QStringLiteral("groupCellPrefix"), QStringLiteral("%1_5").arg(row)),
                        QStringLiteral("groupCellPrefix"), QStringLiteral("action")));
    if (!SceneDriver::waitUntil([action] { return action && action->isVisible(); }))
        return fail(QStringLiteral("the group in the building offers no exit"));
    // The dialog object exists before it is opened, so its group is fetched and checked ahead of
    // the click that opens it.
    QObject* groupDialog = driver_->find(QStringLiteral("listGroupWindow"));
    auto* group =
        groupDialog ? qobject_cast<GuestGroupObject*>(groupDialog->property("groupObject").value<QObject*>())
                    : nullptr;
    if (!group || !driver_->click(action) || !SceneDriver::waitOpened(groupDialog))
        return fail(QStringLiteral("\"Выпустить группу\" opened no group dialog"));
    // The dialog opens before its group has loaded. Only this state shows that the group is ready
    // to leave, so the step button is not pressed earlier.
    if (!SceneDriver::waitUntil(
            [group] { return group->groupState() == GuestGroupObject::GroupRestartExit; }))
        return fail(QStringLiteral("the group was not loaded: %1").arg(group->lastError()));
    shot(QStringLiteral("group-exit-dialog"),
         QStringLiteral("at the end of the day the group \"%1\" leaves: \"Группы посетителей\" lists it as "
                        "\"В здании\", and \"Выпустить группу\" in its row opens it with its own purpose and "
                        "responsible employee")
             .arg(purpose));
    if (!clickIn("listGroupWindow", "groupStepButton") ||
        !SceneDriver::waitUntil([group] { return group->groupState() == GuestGroupObject::GroupStartExit; }))
        return fail(QStringLiteral("the exit did not start: %1").arg(group->lastError()));
    // Two guests out are enough to show the count rising; the exit is not followed to its end, so
    // nothing after this may expect the group to be gone.
    if (!SceneDriver::waitUntil([group] { return group->realExitCount() >= 2; }, 15000))
        return fail(QStringLiteral("nobody of the group left through the turnstile"));
    shot(QStringLiteral("group-leaving"),
         QStringLiteral("the exit has begun: the turnstile lets the guests out and \"Вышли через турникет\" "
                        "counts them"));
    return true;
}
