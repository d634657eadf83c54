// The guests page's two other lists as a guard uses them: temporary passes taken back by their cards, and
// guest groups let in and out through a turnstile, from the header's group dialog and from the group table.
// Also the card dialog's keyboard-wedge input and the tables' layout on a small screen. The real scene and
// program objects against the stand-in server and the device simulator, driven by mouse, keys and device
// events. The functions run in order on one program.
#include "checkedcall.h"
#include "guestscene.h"
#include "securityqmlapp.h"
#include "testtimeout.h"
#include "varoguestsettings.h"

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {
QString plainId(const QVariant& id)
{
    return id.toString().remove('{').remove('}');
}

// The text label inside a table cell (the cell's button draws no text of its own).
QQuickItem* cellLabel(QQuickItem* cell)
{
    auto* content = cell ? cell->property("contentItem").value<QQuickItem*>() : nullptr;
    if (!content)
        return nullptr;
    const QList<QQuickItem*> children = content->childItems();
    for (QQuickItem* child : children) {
        if (child->inherits("QQuickText"))
            return child;
    }
    return nullptr;
}
} // namespace

class TestSceneGroups : public QObject, private GuestScene
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tablesReadableOnSmallScreen_data();
    void tablesReadableOnSmallScreen();
    void withdrawalRetriesUntilTheCardIsTaken_data();
    void withdrawalRetriesUntilTheCardIsTaken();
    void cardDialogWedgeInput_data();
    void cardDialogWedgeInput();
    void sameCardTwiceIsReadOnce();
    void groupDialogChoosesDefaultCheckPoint();
    void groupInAndOut();
    void listGroupsKeepTheirOwnPurpose_data();
    void listGroupsKeepTheirOwnPurpose();
    void groupStepsAfterReconnect();
    void cleanup();
    void cleanupTestCase();

private:
    QAbstractItemModel* tableModel(const char* tableKey) const;
    // Selects the table row whose role has the value (a click on one of its cells); its row number or -1.
    int selectRow(const char* tableKey, const char* cellPrefixKey, const QByteArray& role,
                  const QString& value);
    QQuickItem* rowAction(const char* cellPrefixKey, int row) const;
    // The first row of the pass table whose pass is still held, with its card number.
    int heldPassRow(qint64* cardUid);
    // The withdrawal dialog opened from the row action of the first pass still held; null if it did not open.
    QObject* openWithdrawalOfHeldPass();
    int withdrawalCalls();
    QObject* groupObject(const char* dialogKey) const;
    bool waitGroupState(const char* dialogKey, int state) const;
    QString stepText(const char* dialogKey) const;
    int realCount(const char* dialogKey) const;
    bool realCountShown(const char* dialogKey) const;
    // One member through the turnstile, when the test lets them pass one by one.
    bool passage(const QString& groupId, const char* direction);
    bool setTurnstile(bool automatic);
    // A new group from the header's dialog: purpose, responsible, the default checkpoint, the head count; the
    // entry started. Returns the group's id.
    QString startGroupFromHeader(int guests);
    // Its two halves: the dialog opened with the first purpose and responsible chosen; then the head count
    // set and the entry started.
    bool openNewGroupFromHeader();
    QString startHeaderGroup(int guests);
    QStringList unreadableCells(const char* cellPrefixKey, int rows) const;
    // A group of the stand-in's building in the given last event, with a single purpose of the fixture and
    // one of its responsible people; its id.
    QString makeGroup(int eventType, const QJsonObject& purpose);
    QJsonObject responsibleOf(const QJsonObject& purpose) const;
    QJsonObject purposeNamed(const QString& name) const;
    // The group's record as the stand-in server holds it.
    QJsonObject serverGroup(const QString& groupId);
    // The group table's dialog of a group, opened by the row's action (which must read actionText).
    bool openFromList(const QString& groupId, const QString& actionText);
    // The text a choice box of a dialog shows.
    QString shownText(const char* dialogKey, const char* comboKey) const;
    // The server link dropped by the stand-in and back, and the dialog's lists loaded again after it.
    bool dropLinkAndReload(const char* dialogKey);
};

void TestSceneGroups::initTestCase()
{
    QString error;
    QVERIFY2(startScene(&error), qPrintable(error));
}

void TestSceneGroups::cleanup()
{
    // A failed step leaves its dialog open over the page the next test uses.
    for (const char* key : {"listGroupWindow", "headerGroupWindow", "withdrawCardWindow"}) {
        QObject* dialog = driver_ ? driver_->find(QString::fromLatin1(key)) : nullptr;
        if (dialog && dialog->property("visible").toBool())
            pressEscape(dialog);
    }
}

void TestSceneGroups::cleanupTestCase()
{
    program_.server().control(QStringLiteral("/control/temporary_card_reply"), {{"clear", true}});
    stopScene();
}

QAbstractItemModel* TestSceneGroups::tableModel(const char* tableKey) const
{
    QObject* table = driver_->find(QString::fromLatin1(tableKey));
    return table ? table->property("model").value<QAbstractItemModel*>() : nullptr;
}

int TestSceneGroups::selectRow(const char* tableKey, const char* cellPrefixKey, const QByteArray& role,
                               const QString& value)
{
    QAbstractItemModel* model = tableModel(tableKey);
    if (!model)
        return -1;
    const int roleNumber = model->roleNames().key(role, -1);
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (plainId(model->index(row, 0).data(roleNumber)) != plainId(value))
                continue;
            QQuickItem* cell =
                driver_->shownItem(QString::fromLatin1(cellPrefixKey), QStringLiteral("%1_1").arg(row));
            if (cell && driver_->click(cell))
                return row;
        }
        QTest::qWait(50);
    }
    QStringList values;
    for (int row = 0; row < model->rowCount(); ++row)
        values.append(plainId(model->index(row, 0).data(roleNumber)));
    qWarning() << "no row with" << role << value << "among" << values;
    return -1;
}

QQuickItem* TestSceneGroups::rowAction(const char* cellPrefixKey, int row) const
{
    QQuickItem* cell =
        driver_->shownItem(QString::fromLatin1(cellPrefixKey), QStringLiteral("%1_5").arg(row));
    return qobject_cast<QQuickItem*>(
        driver_->findIn(cell, QString::fromLatin1(cellPrefixKey), QStringLiteral("action")));
}

int TestSceneGroups::heldPassRow(qint64* cardUid)
{
    QAbstractItemModel* model = tableModel("temporaryCardTable");
    if (!model)
        return -1;
    const QHash<int, QByteArray> roles = model->roleNames();
    QDeadlineTimer deadline(10000);
    while (model->rowCount() == 0 && !deadline.hasExpired())
        QTest::qWait(20);
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (!index.data(roles.key("isCardActive")).toBool() ||
            !driver_->shownItem("temporaryCardCellPrefix", QStringLiteral("%1_1").arg(row)))
            continue;
        // The pass list knows the pass; the server's record names its card.
        const QString passId = plainId(index.data(roles.key("cardId")));
        const AppServerProcess::HttpReply reply = program_.server().http(
            "GET", QStringLiteral("/api/1.0/guest_temporary_cards/?zone_id=%1&id=%2")
                       .arg(plainId(program_.demo().value("building_id").toString()), passId));
        const QJsonValue payload = QJsonDocument::fromJson(reply.body).object().value("result");
        const QJsonObject pass = payload.isArray() ? payload.toArray().at(0).toObject() : payload.toObject();
        *cardUid = pass.value("card_uid").toInteger();
        return *cardUid > 0 ? row : -1;
    }
    return -1;
}

QObject* TestSceneGroups::openWithdrawalOfHeldPass()
{
    if (!showGuestsTab(0))
        return nullptr;
    qint64 cardUid = 0;
    int row = -1;
    if (!QTest::qWaitFor([&] { return (row = heldPassRow(&cardUid)) >= 0; }, testTimeout(10000)) ||
        !driver_->click(driver_->shownItem("temporaryCardCellPrefix", QStringLiteral("%1_1").arg(row))))
        return nullptr;
    QQuickItem* action = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                action = rowAction("temporaryCardCellPrefix", row);
                return action && action->isVisible();
            },
            testTimeout(5000)) ||
        !driver_->click(action) || !driver_->waitOpened(QStringLiteral("withdrawCardWindow")))
        return nullptr;
    return driver_->find("withdrawCardWindow");
}

int TestSceneGroups::withdrawalCalls()
{
    return program_.server()
        .control(QStringLiteral("/control/temporary_card_reply"), {})
        .value("calls")
        .toInt();
}

QStringList TestSceneGroups::unreadableCells(const char* cellPrefixKey, int rows) const
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QStringList problems;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < 6; ++column) {
            QQuickItem* cell = driver_->shownItem(QString::fromLatin1(cellPrefixKey),
                                                  QStringLiteral("%1_%2").arg(row).arg(column));
            QQuickItem* label = cellLabel(cell);
            if (!label || !label->isVisible() || cell->y() + cell->height() > cell->parentItem()->height())
                continue;
            const QString text = label->property("text").toString();
            const int words = int(text.split(spaces, Qt::SkipEmptyParts).size());
            const int lines = label->property("lineCount").toInt();
            // Letters of one word on several lines, a text cut off or wider than its cell.
            if (lines > qMax(1, words) || label->property("truncated").toBool() ||
                label->property("contentWidth").toReal() > label->width() + 1)
                problems.append(QStringLiteral("%1,%2 \"%3\": %4 lines in %5 px%6")
                                    .arg(row)
                                    .arg(column)
                                    .arg(text)
                                    .arg(lines)
                                    .arg(label->width())
                                    .arg(label->property("truncated").toBool() ? ", cut" : ""));
        }
    }
    return problems;
}

void TestSceneGroups::tablesReadableOnSmallScreen_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("tableKey");
    QTest::addColumn<QString>("cellPrefixKey");
    QTest::addColumn<QString>("screenshot");
    QTest::newRow("issued passes") << 0 << "temporaryCardTable"
                                   << "temporaryCardCellPrefix"
                                   << "tab-passes";
    QTest::newRow("guest groups") << 1 << "groupTable"
                                  << "groupCellPrefix"
                                  << "tab-groups";
    QTest::newRow("pass requests") << 2 << "memoTable"
                                   << "memoCellPrefix"
                                   << "tab-requests";
}

void TestSceneGroups::tablesReadableOnSmallScreen()
{
    QFETCH(int, tab);
    QFETCH(QString, tableKey);
    QFETCH(QString, cellPrefixKey);
    QFETCH(QString, screenshot);
    QVERIFY(showGuestsTab(tab));
    QAbstractItemModel* model = tableModel(tableKey.toLatin1());
    QVERIFY(model);
    QTRY_VERIFY_WITH_TIMEOUT(model->rowCount() > 2, 10000);
    VARO_CHECKED(screenshots(screenshot));

    // At 1024 x 768 every name, purpose, time and state reads whole, wrapped between words if at all.
    VARO_CHECKED(resize(1024, 768));
    QTRY_VERIFY(driver_->shownItem(cellPrefixKey, QStringLiteral("2_0")));
    QVERIFY(waitFrame());
    const QStringList problems = unreadableCells(cellPrefixKey.toLatin1(), model->rowCount());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
}

void TestSceneGroups::withdrawalRetriesUntilTheCardIsTaken_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("caption");
    // The pass's own card after the server could not take it: held again, it is tried again.
    QTest::newRow("the server says no, the same card again") << "server"
                                                             << "Ошибка при удалении.";
    // Another guest's pass first.
    QTest::newRow("another guest's card, then the right one") << "other card"
                                                              << "не выдавалась этому гостю";
}

void TestSceneGroups::withdrawalRetriesUntilTheCardIsTaken()
{
    QFETCH(QString, failure);
    QFETCH(QString, caption);
    QVERIFY(showGuestsTab(0));
    qint64 cardUid = 0;
    int row = -1;
    QTRY_VERIFY_WITH_TIMEOUT((row = heldPassRow(&cardUid)) >= 0, 10000);
    const QString passId = tableModel("temporaryCardTable")
                               ->index(row, 0)
                               .data(tableModel("temporaryCardTable")->roleNames().key("modelId"))
                               .toString();
    QVERIFY(selectRow("temporaryCardTable", "temporaryCardCellPrefix", "modelId", passId) == row);
    QQuickItem* action = rowAction("temporaryCardCellPrefix", row);
    QTRY_VERIFY(action && action->isVisible());
    QCOMPARE(action->property("text").toString(), QStringLiteral("Забрать пропуск"));
    QVERIFY(driver_->click(action));
    QVERIFY(driver_->waitOpened(QStringLiteral("withdrawCardWindow")));
    QObject* dialog = driver_->find("withdrawCardWindow");
    QObject* captionLabel = inDialog("withdrawCardWindow", "cardCaption");
    QCOMPARE(captionLabel->property("text").toString(),
             QStringLiteral("Приложите к считывателю пропуск\nкоторый вернул посетитель"));
    if (failure == QLatin1String("server"))
        VARO_CHECKED(screenshots(QStringLiteral("wait-card")));

    const int calls = withdrawalCalls();
    if (failure == QLatin1String("server")) {
        program_.server().control(QStringLiteral("/control/temporary_card_reply"), {{"result", false}});
        QVERIFY(program_.presentCard(cardUid));
    } else {
        QVERIFY(
            program_.presentCard(program_.demo().value("temporary_card_uids").toArray().at(1).toInteger()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(captionLabel->property("text").toString().contains(caption), 10000);
    QCOMPARE(withdrawalCalls(), calls + 1);
    // The dialog keeps waiting and the pass is still held.
    QVERIFY(dialog->property("visible").toBool());
    QVERIFY(dialog->property("isWaitCard").toBool());

    QVERIFY(program_.presentCard(cardUid));
    QTRY_COMPARE_WITH_TIMEOUT(
        captionLabel->property("text").toString(),
        QStringLiteral("Пропуск у клиента аннулирован.\nТеперь его можно выдать другому пользователю."),
        10000);
    QCOMPARE(withdrawalCalls(), calls + 2);
    QVERIFY(!dialog->property("isWaitCard").toBool());
    // The list hears of it: the pass is no longer held, so the row offers nothing.
    QAbstractItemModel* model = tableModel("temporaryCardTable");
    const int activeRole = model->roleNames().key("isCardActive");
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (int r = 0; r < model->rowCount(); ++r) {
                const QModelIndex index = model->index(r, 0);
                if (index.data(model->roleNames().key("modelId")).toString() == passId)
                    return !index.data(activeRole).toBool();
            }
            return true;
        }(),
        10000);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), 6000);
    QCOMPARE(visibleActions("temporaryCardCellPrefix"), 0);
}

void TestSceneGroups::cardDialogWedgeInput_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("isCard");
    QTest::addColumn<bool>("isQrCode");
    QTest::newRow("12 characters: a card number") << "000770000199" << true << false;
    QTest::newRow("13 characters: a QR code") << "{\"id\":\"a17\"}x" << false << true;
    QTest::newRow("one character: nothing") << "7" << false << false;
}

void TestSceneGroups::cardDialogWedgeInput()
{
    QFETCH(QString, typed);
    QFETCH(bool, isCard);
    QFETCH(bool, isQrCode);
    QObject* dialog = openWithdrawalOfHeldPass();
    QVERIFY2(dialog, "the withdrawal dialog of a held pass did not open");
    QCOMPARE(program_.window()->activeFocusItem(), itemInDialog("withdrawCardWindow", "cardWedge"));

    QSignalSpy cards(dialog, SIGNAL(newCardReaded(QString)));
    QSignalSpy qrCodes(dialog, SIGNAL(newQrCodeReaded(QString)));
    const int calls = withdrawalCalls();
    typeText(typed);
    pressReturn();
    QCOMPARE(cards.count(), isCard ? 1 : 0);
    if (isCard)
        QCOMPARE(cards.at(0).at(0).toString(), typed);
    QCOMPARE(qrCodes.count(), isQrCode ? 1 : 0);
    if (isQrCode)
        QCOMPARE(qrCodes.at(0).at(0).toString(), typed);
    const auto refusedAsAnotherCard = [this] {
        return inDialog("withdrawCardWindow", "cardCaption")
            ->property("text")
            .toString()
            .contains(QStringLiteral("не выдавалась этому гостю"));
    };
    if (isCard) {
        // The number goes to the server as typed; it is not this pass's card.
        QTRY_VERIFY_WITH_TIMEOUT(refusedAsAnotherCard(), 10000);
        QCOMPARE(withdrawalCalls(), calls + 1);
    } else {
        // Nothing reached the server for those keys: a card number typed after them, whose withdrawal the
        // dialog sends and the server refuses, is the only withdrawal the server has seen once it is answered.
        QVERIFY(!refusedAsAnotherCard());
        typeText(QStringLiteral("000770000199"));
        pressReturn();
        QTRY_VERIFY_WITH_TIMEOUT(refusedAsAnotherCard(), 10000);
        QCOMPARE(withdrawalCalls(), calls + 1);
    }
    QVERIFY(dialog->property("isWaitCard").toBool());
    QVERIFY(pressEscape(dialog));
}

void TestSceneGroups::sameCardTwiceIsReadOnce()
{
    QObject* dialog = openWithdrawalOfHeldPass();
    QVERIFY2(dialog, "the withdrawal dialog of a held pass did not open");
    QSignalSpy cards(dialog, SIGNAL(newCardReaded(QString)));

    // A card lying on the reader is reported again while its withdrawal is still on its way.
    const qint64 otherCard = program_.demo().value("temporary_card_uids").toArray().at(1).toInteger();
    const int calls = withdrawalCalls();
    QVERIFY(
        program_.server().setFault(AppServerProcess::Fault::Slow, 0, AppServerProcess::Channel::Http, 1500));
    QVERIFY(program_.presentCard(otherCard));
    QVERIFY(program_.presentCard(otherCard));
    QVERIFY(program_.server().resume());
    QTRY_VERIFY_WITH_TIMEOUT(inDialog("withdrawCardWindow", "cardCaption")
                                 ->property("text")
                                 .toString()
                                 .contains(QStringLiteral("не выдавалась этому гостю")),
                             10000);
    QCOMPARE(cards.count(), 1);
    QCOMPARE(withdrawalCalls(), calls + 1);
    QVERIFY(pressEscape(dialog));
}

QObject* TestSceneGroups::groupObject(const char* dialogKey) const
{
    QObject* dialog = driver_->find(QString::fromLatin1(dialogKey));
    return dialog ? dialog->property("groupObject").value<QObject*>() : nullptr;
}

bool TestSceneGroups::waitGroupState(const char* dialogKey, int state) const
{
    QObject* object = groupObject(dialogKey);
    QDeadlineTimer deadline(10000);
    while (object && object->property("groupState").toInt() != state && !deadline.hasExpired())
        QTest::qWait(20);
    if (object && object->property("groupState").toInt() != state)
        qWarning() << "group state" << object->property("groupState").toInt() << "not" << state
                   << object->property("lastError").toString();
    return object && object->property("groupState").toInt() == state;
}

QString TestSceneGroups::stepText(const char* dialogKey) const
{
    return inDialog(dialogKey, "groupStepButton")->property("text").toString();
}

int TestSceneGroups::realCount(const char* dialogKey) const
{
    return inDialog(dialogKey, "groupRealCount")->property("value").toInt();
}

bool TestSceneGroups::realCountShown(const char* dialogKey) const
{
    return itemInDialog(dialogKey, "groupRealCount")->isVisible();
}

bool TestSceneGroups::passage(const QString& groupId, const char* direction)
{
    const QJsonObject row = program_.server().passage(
        {{"guest_group_id", plainId(groupId)}, {"direction", QString::fromLatin1(direction)}});
    return !row.isEmpty();
}

bool TestSceneGroups::setTurnstile(bool automatic)
{
    return program_.server()
               .control(QStringLiteral("/control/group_turnstile"),
                        {{"automatic", automatic}, {"interval_ms", 600}})
               .value("automatic")
               .toBool() == automatic;
}

void TestSceneGroups::groupDialogChoosesDefaultCheckPoint()
{
    QVERIFY(driver_->click(driver_->item("startGroupButton")));
    QVERIFY(driver_->waitOpened(QStringLiteral("headerGroupWindow")));
    QObject* dialog = driver_->find("headerGroupWindow");
    // The post's default gate is kept as an id in braces; the gates' list holds plain ids.
    auto* guestSettings = program_.engine()
                              ->rootContext()
                              ->contextProperty(QStringLiteral("guestSettings"))
                              .value<VaroGuestSettings*>();
    QVERIFY(guestSettings);
    const QUuid gate = guestSettings->defaultGroupCheckPointId();
    QVERIFY(!gate.isNull());
    QObject* combo = inDialog("headerGroupWindow", "groupCheckPointCombo");
    QTRY_COMPARE(combo->property("currentValue").toString(), gate.toString(QUuid::WithoutBraces));
    QVariant bracedIndex;
    QVariant plainIndex;
    QVERIFY(QMetaObject::invokeMethod(combo, "varoIndexOfValue", Q_RETURN_ARG(QVariant, bracedIndex),
                                      Q_ARG(QVariant, gate.toString())));
    QVERIFY(QMetaObject::invokeMethod(combo, "varoIndexOfValue", Q_RETURN_ARG(QVariant, plainIndex),
                                      Q_ARG(QVariant, gate.toString(QUuid::WithoutBraces))));
    const int braced = bracedIndex.toInt();
    const int plain = plainIndex.toInt();
    QVERIFY(plain > 0);
    QCOMPARE(braced, plain);
    QCOMPARE(combo->property("currentIndex").toInt(), plain);
    VARO_CHECKED(screenshots(QStringLiteral("group-dialog")));

    // Nothing starts before the responsible is chosen; the pop-up says so.
    QVERIFY(clickIn("headerGroupWindow", "groupStepButton"));
    QObject* message = inDialog("headerGroupWindow", "groupMessage");
    QVERIFY(SceneDriver::waitOpened(message));
    QCOMPARE(message->property("messageText").toString(), QStringLiteral("Не указан ответственный"));
    QCOMPARE(groupObject("headerGroupWindow")->property("groupState").toInt(), 0);
    VARO_CHECKED(screenshots(QStringLiteral("group-refused")));
    QVERIFY(pressEscape(message));
    QVERIFY(pressEscape(dialog));
}

bool TestSceneGroups::openNewGroupFromHeader()
{
    if (!driver_->click(driver_->item("startGroupButton")) ||
        !driver_->waitOpened(QStringLiteral("headerGroupWindow")))
        return false;
    if (!waitGroupState("headerGroupWindow", 0) ||
        stepText("headerGroupWindow") != QStringLiteral("Запустить группу"))
        return false;
    return driver_->chooseRow(itemInDialog("headerGroupWindow", "groupPurposeCombo"), 1) &&
           driver_->chooseRow(itemInDialog("headerGroupWindow", "groupResponsibleCombo"), 1);
}

QString TestSceneGroups::startHeaderGroup(int guests)
{
    // The head count by the spin box's up arrow.
    QObject* headCount = inDialog("headerGroupWindow", "groupHeadCount");
    auto* up = headCount->property("up").value<QObject*>()->property("indicator").value<QQuickItem*>();
    for (int guest = 0; guest < guests; ++guest)
        driver_->click(up);
    if (headCount->property("value").toInt() != guests)
        return QString();
    if (!clickIn("headerGroupWindow", "groupStepButton") || !waitGroupState("headerGroupWindow", 2))
        return QString();
    return plainId(driver_->find("headerGroupWindow")->property("groupId"));
}

QString TestSceneGroups::startGroupFromHeader(int guests)
{
    return openNewGroupFromHeader() ? startHeaderGroup(guests) : QString();
}

void TestSceneGroups::groupInAndOut()
{
    QVERIFY(program_.app()->authType() == VaroQmlApp::CardAuth);

    // Group A from the header: two guests expected; once the turnstile has let one in the guard ends the
    // entry.
    QVERIFY(setTurnstile(true));
    const QString groupA = startGroupFromHeader(2);
    QVERIFY(!groupA.isEmpty());
    QCOMPARE(stepText("headerGroupWindow"), QStringLiteral("Группа вошла"));
    QVERIFY(realCountShown("headerGroupWindow"));
    QTRY_VERIFY_WITH_TIMEOUT(realCount("headerGroupWindow") >= 1, 10000);
    QVERIFY(clickIn("headerGroupWindow", "groupStepButton"));
    QVERIFY(waitGroupState("headerGroupWindow", 3));
    const int enteredA = groupObject("headerGroupWindow")->property("realCount").toInt();
    QCOMPARE(realCount("headerGroupWindow"), enteredA);
    QCOMPARE(stepText("headerGroupWindow"), QStringLiteral("Закрыть окно"));
    QVERIFY(clickIn("headerGroupWindow", "groupStepButton"));
    QVERIFY(driver_->waitOpened(QStringLiteral("headerGroupWindow"), false));

    // Group B from the header: three expected, members let through one by one; after the first the dialog is
    // closed by mistake.
    QVERIFY(setTurnstile(false));
    const QString groupB = startGroupFromHeader(3);
    QVERIFY(!groupB.isEmpty());
    QCOMPARE(realCount("headerGroupWindow"), 0);
    QVERIFY(passage(groupB, "in"));
    QTRY_COMPARE_WITH_TIMEOUT(realCount("headerGroupWindow"), 1, 10000);
    VARO_CHECKED(screenshots(QStringLiteral("group-entering")));
    // Only the turnstile changes the count: the guard's click on its arrow does not.
    QObject* realCountBox = inDialog("headerGroupWindow", "groupRealCount");
    QVERIFY(realCountBox->property("enabled").toBool());
    auto* up = realCountBox->property("up").value<QObject*>()->property("indicator").value<QQuickItem*>();
    const QPointF arrow = up->mapToScene(QPointF(up->width() / 2, up->height() / 2));
    QTest::mouseClick(program_.window(), Qt::LeftButton, Qt::NoModifier, arrow.toPoint());
    QCOMPARE(realCount("headerGroupWindow"), 1);
    QVERIFY(pressEscape(driver_->find("headerGroupWindow")));

    // The group table takes B up again and the turnstile lets the rest in; the server ends the entry.
    QVERIFY(showGuestsTab(1));
    int row = selectRow("groupTable", "groupCellPrefix", "groupId", groupB);
    QVERIFY(row >= 0);
    QQuickItem* action = rowAction("groupCellPrefix", row);
    QTRY_VERIFY(action && action->isVisible());
    QCOMPARE(action->property("text").toString(), QStringLiteral("Впустить группу"));
    QVERIFY(driver_->click(action));
    QVERIFY(driver_->waitOpened(QStringLiteral("listGroupWindow")));
    QVERIFY(waitGroupState("listGroupWindow", 6));
    QCOMPARE(stepText("listGroupWindow"), QStringLiteral("Запустить группу"));
    QVERIFY(clickIn("listGroupWindow", "groupStepButton"));
    QVERIFY(waitGroupState("listGroupWindow", 2));
    QVERIFY(realCountShown("listGroupWindow"));
    QVERIFY(setTurnstile(true));
    QTRY_COMPARE_WITH_TIMEOUT(realCount("listGroupWindow"), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(realCount("listGroupWindow"), 3, 10000);
    QVERIFY(waitGroupState("listGroupWindow", 3));
    QCOMPARE(stepText("listGroupWindow"), QStringLiteral("Закрыть окно"));
    QVERIFY(clickIn("listGroupWindow", "groupStepButton"));
    QVERIFY(driver_->waitOpened(QStringLiteral("listGroupWindow"), false));

    // A leaves through the table's dialog: the count follows those going out until all who came in are out.
    row = selectRow("groupTable", "groupCellPrefix", "groupId", groupA);
    QVERIFY(row >= 0);
    action = rowAction("groupCellPrefix", row);
    QTRY_VERIFY(action && action->isVisible());
    QCOMPARE(action->property("text").toString(), QStringLiteral("Выпустить группу"));
    QVERIFY(driver_->click(action));
    QVERIFY(driver_->waitOpened(QStringLiteral("listGroupWindow")));
    QVERIFY(waitGroupState("listGroupWindow", 7));
    QCOMPARE(stepText("listGroupWindow"), QStringLiteral("Выпустить группу"));
    QVERIFY(clickIn("listGroupWindow", "groupStepButton"));
    QVERIFY(waitGroupState("listGroupWindow", 4));
    QCOMPARE(stepText("listGroupWindow"), QStringLiteral("Группа вышла"));
    QVERIFY(realCountShown("listGroupWindow"));
    VARO_CHECKED(screenshots(QStringLiteral("group-leaving")));
    QTRY_COMPARE_WITH_TIMEOUT(realCount("listGroupWindow"), enteredA, 10000);
    QVERIFY(waitGroupState("listGroupWindow", 5));
    QCOMPARE(stepText("listGroupWindow"), QStringLiteral("Закрыть окно"));
    QVERIFY(clickIn("listGroupWindow", "groupStepButton"));
    QVERIFY(driver_->waitOpened(QStringLiteral("listGroupWindow"), false));

    // A group that has left offers nothing.
    QAbstractItemModel* model = tableModel("groupTable");
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (int r = 0; r < model->rowCount(); ++r) {
                const QModelIndex index = model->index(r, 0);
                if (plainId(index.data(model->roleNames().key("groupId"))) == groupA)
                    return index.data(model->roleNames().key("groupStateId")).toInt() == 20;
            }
            return false;
        }(),
        10000);
    QVERIFY(selectRow("groupTable", "groupCellPrefix", "groupId", groupA) >= 0);
    QVERIFY(waitFrame());
    QCOMPARE(visibleActions("groupCellPrefix"), 0);

    // Nor does any group to a guard signed in by PIN; the same row offers its step again after a card.
    QVERIFY(signInByPin(1));
    QVERIFY(showGuestsTab(1));
    QVERIFY(selectRow("groupTable", "groupCellPrefix", "groupId", groupB) >= 0);
    QVERIFY(waitFrame());
    QCOMPARE(visibleActions("groupCellPrefix"), 0);
    QVERIFY(signInByCard(1));
    QVERIFY(showGuestsTab(1));
    QVERIFY(selectRow("groupTable", "groupCellPrefix", "groupId", groupB) >= 0);
    QTRY_COMPARE(visibleActions("groupCellPrefix"), 1);
}

QJsonObject TestSceneGroups::purposeNamed(const QString& name) const
{
    const QJsonArray purposes = program_.demo().value("visit_purposes").toArray();
    for (const QJsonValue& purpose : purposes) {
        if (purpose.toObject().value("name").toString() == name)
            return purpose.toObject();
    }
    return QJsonObject();
}

QJsonObject TestSceneGroups::responsibleOf(const QJsonObject& purpose) const
{
    const QJsonArray people = program_.demo().value("responsible_people").toArray();
    for (const QJsonValue& person : people) {
        if (person.toObject().value("purpose_id").toString() == purpose.value("id").toString())
            return person.toObject();
    }
    return QJsonObject();
}

QString TestSceneGroups::makeGroup(int eventType, const QJsonObject& purpose)
{
    const QJsonObject gate{
        {"check_point_id", program_.demo().value("check_point_id_list").toArray().last().toString()}};
    QJsonObject body = gate;
    body.insert("guest_count", 5);
    body.insert("real_count", eventType == 0 ? 0 : 5);
    body.insert("check_point_event_type_id", eventType);
    body.insert("guest_visit_purpose_id", purpose.value("id"));
    body.insert("client_responsible_group_id", responsibleOf(purpose).value("id"));
    // Entered by the post's first guard.
    body.insert("vezudede_id", program_.guard(1).value("client_id"));
    return program_.server().control(QStringLiteral("/control/guest_group"), body).value("id").toString();
}

QJsonObject TestSceneGroups::serverGroup(const QString& groupId)
{
    const AppServerProcess::HttpReply reply =
        program_.server().http("GET", QStringLiteral("/api/1.0/guest_group/?id=%1").arg(groupId));
    const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
    return body.contains("result") ? body.value("result").toObject() : body;
}

bool TestSceneGroups::openFromList(const QString& groupId, const QString& actionText)
{
    if (!showGuestsTab(1))
        return false;
    QAbstractItemModel* model = tableModel("groupTable");
    const int idRole = model->roleNames().key("groupId");
    // Other groups' notifications may move the rows between the click on the row and the one on its action:
    // the action is taken only while its row is still the group's.
    QDeadlineTimer deadline(testTimeout(15000));
    QString offered;
    QString seen;
    while (!deadline.hasExpired()) {
        const int row = selectRow("groupTable", "groupCellPrefix", "groupId", groupId);
        QQuickItem* action = nullptr;
        if (row < 0 || !QTest::qWaitFor(
                           [&] {
                               action = rowAction("groupCellPrefix", row);
                               return action && action->isVisible();
                           },
                           testTimeout(5000)))
            continue;
        if (plainId(model->index(row, 0).data(idRole)) != groupId)
            continue;
        offered = action->property("text").toString();
        if (offered != actionText) {
            // What the model and the cell drawing the action each hold, for a failure to say.
            const int stateRole = model->roleNames().key("groupStateId");
            QObject* cell =
                driver_->shownItem(QStringLiteral("groupCellPrefix"), QStringLiteral("%1_5").arg(row));
            const QObject* cellRow = cell ? cell->property("model").value<QObject*>() : nullptr;
            seen = QStringLiteral("model row %1: state %2; cell row %3: group %4, state %5")
                       .arg(row)
                       .arg(model->index(row, 0).data(stateRole).toInt())
                       .arg(cell ? cell->property("row").toInt() : -1)
                       .arg(cellRow ? plainId(cellRow->property("groupId")) : QString())
                       .arg(cellRow ? cellRow->property("groupStateId").toInt() : -1);
            QTest::qWait(50);
            continue;
        }
        return driver_->click(action) && driver_->waitOpened(QStringLiteral("listGroupWindow"));
    }
    qWarning() << "the row of" << groupId << "offers" << offered << "not" << actionText << "-" << seen;
    return false;
}

QString TestSceneGroups::shownText(const char* dialogKey, const char* comboKey) const
{
    auto* combo = itemInDialog(dialogKey, comboKey);
    auto* content = combo ? combo->property("contentItem").value<QQuickItem*>() : nullptr;
    if (!content)
        return QString();
    if (content->inherits("QQuickText"))
        return content->property("text").toString();
    const QList<QQuickItem*> children = content->childItems();
    for (QQuickItem* child : children) {
        if (child->inherits("QQuickText"))
            return child->property("text").toString();
    }
    return QString();
}

bool TestSceneGroups::dropLinkAndReload(const char* dialogKey)
{
    QSignalSpy link(program_.app(), SIGNAL(isServerConnectedChanged()));
    if (program_.server().dropWebSockets() < 1)
        return false;
    // Down, then up again.
    if (!QTest::qWaitFor([&] { return link.count() >= 2; }, testTimeout(15000)) ||
        !program_.waitServerConnected(true)) {
        qWarning() << "the link did not come back:" << link.count() << "changes";
        return false;
    }
    // The dialog's lists loaded again, as a reconnect, a page shown or a notification may have them do.
    for (const char* combo : {"groupPurposeCombo", "groupResponsibleCombo", "groupCheckPointCombo"}) {
        QObject* list = inDialog(dialogKey, combo)->property("model").value<QObject*>();
        QSignalSpy reloaded(list, SIGNAL(refreshed()));
        if (!QMetaObject::invokeMethod(list, "refresh") || !reloaded.wait(testTimeout(10000))) {
            qWarning() << "the list of" << combo << "was not loaded again";
            return false;
        }
    }
    return waitFrame();
}

void TestSceneGroups::listGroupsKeepTheirOwnPurpose_data()
{
    QTest::addColumn<int>("eventType");
    QTest::addColumn<QString>("purposeName");
    QTest::addColumn<QString>("actionText");
    QTest::addColumn<QString>("stepText");
    QTest::addColumn<int>("loadedState");
    QTest::addColumn<int>("steppedState");
    QTest::addColumn<int>("serverEvent");
    // Groups carry single purposes, which the dialog's list of purpose groups does not hold. The demo's own
    // group (in the building) first.
    QTest::newRow("in the building: the demo's group") << 19 << "Олимпиада школьников"
                                                       << "Выпустить группу"
                                                       << "Выпустить группу" << 7 << 4 << 18;
    QTest::newRow("waiting to come in") << 0 << "Экскурсия"
                                        << "Впустить группу"
                                        << "Запустить группу" << 6 << 2 << 17;
    QTest::newRow("coming in") << 17 << "Переговоры"
                               << "Впустить группу"
                               << "Запустить группу" << 6 << 2 << 17;
    QTest::newRow("going out") << 18 << "Доставка оборудования"
                               << "Выпустить группу"
                               << "Выпустить группу" << 7 << 4 << 18;
}

void TestSceneGroups::listGroupsKeepTheirOwnPurpose()
{
    QFETCH(int, eventType);
    QFETCH(QString, purposeName);
    QFETCH(QString, actionText);
    QFETCH(QString, stepText);
    QFETCH(int, loadedState);
    QFETCH(int, steppedState);
    QFETCH(int, serverEvent);
    QVERIFY(setTurnstile(false));
    const QJsonObject purpose = purposeNamed(purposeName);
    QVERIFY2(!purpose.isEmpty(), qPrintable(purposeName));
    QString groupId;
    if (eventType == 19) {
        const QJsonArray groups = program_.demo().value("guest_groups").toArray();
        for (const QJsonValue& group : groups) {
            if (group.toObject().value("visit_purpose_name").toString() == purposeName)
                groupId = group.toObject().value("id").toString();
        }
    } else {
        groupId = makeGroup(eventType, purpose);
    }
    QVERIFY(!groupId.isEmpty());
    const QString responsibleId = serverGroup(groupId).value("client_responsible_group_id").toString();
    QJsonObject responsible;
    for (const QJsonValue& person : program_.demo().value("responsible_people").toArray()) {
        if (person.toObject().value("id").toString() == responsibleId)
            responsible = person.toObject();
    }
    QVERIFY2(!responsible.isEmpty(), "the group's responsible is one of the fixture's");

    QVERIFY(openFromList(groupId, actionText));
    QVERIFY(waitGroupState("listGroupWindow", loadedState));
    QCOMPARE(this->stepText("listGroupWindow"), stepText);
    // The boxes show the group's own purpose and responsible, also once their lists are in.
    QTRY_COMPARE_WITH_TIMEOUT(shownText("listGroupWindow", "groupPurposeCombo"), purposeName,
                              testTimeout(5000));
    QTRY_VERIFY_WITH_TIMEOUT(shownText("listGroupWindow", "groupResponsibleCombo")
                                 .contains(responsible.value("surname").toString()),
                             testTimeout(5000));
    QVERIFY(waitFrame());
    QCOMPARE(shownText("listGroupWindow", "groupPurposeCombo"), purposeName);
    if (eventType == 19)
        VARO_CHECKED(screenshots(QStringLiteral("group-list-exit")));

    QVERIFY(clickIn("listGroupWindow", "groupStepButton"));
    QVERIFY(waitGroupState("listGroupWindow", steppedState));
    const QJsonObject record = serverGroup(groupId);
    QCOMPARE(record.value("check_point_event_type_id").toInt(), serverEvent);
    QCOMPARE(plainId(record.value("guest_visit_purpose_id").toString()), purpose.value("id").toString());
    QCOMPARE(plainId(record.value("client_responsible_group_id").toString()), responsibleId);
    QVERIFY(pressEscape(driver_->find("listGroupWindow")));
}

void TestSceneGroups::groupStepsAfterReconnect()
{
    QVERIFY(setTurnstile(false));
    // A group of the list whose dialog is open while the link drops and its lists load again.
    const QJsonObject purpose = purposeNamed(QStringLiteral("День открытых дверей"));
    QVERIFY(!purpose.isEmpty());
    const QString groupId = makeGroup(19, purpose);
    QVERIFY(!groupId.isEmpty());
    QVERIFY(openFromList(groupId, QStringLiteral("Выпустить группу")));
    QVERIFY(waitGroupState("listGroupWindow", 7));
    QTRY_COMPARE_WITH_TIMEOUT(shownText("listGroupWindow", "groupPurposeCombo"),
                              purpose.value("name").toString(), testTimeout(5000));
    // The responsible as the list shows them (with their department), once the list is in.
    QObject* responsibleBox = inDialog("listGroupWindow", "groupResponsibleCombo");
    QTRY_VERIFY_WITH_TIMEOUT(responsibleBox->property("currentIndex").toInt() > 0, testTimeout(10000));
    QVERIFY(waitFrame());
    const QString responsibleShown = shownText("listGroupWindow", "groupResponsibleCombo");
    QVERIFY(dropLinkAndReload("listGroupWindow"));
    QCOMPARE(shownText("listGroupWindow", "groupPurposeCombo"), purpose.value("name").toString());
    QCOMPARE(shownText("listGroupWindow", "groupResponsibleCombo"), responsibleShown);
    QVERIFY(clickIn("listGroupWindow", "groupStepButton"));
    QVERIFY(waitGroupState("listGroupWindow", 4));
    QCOMPARE(serverGroup(groupId).value("check_point_event_type_id").toInt(), 18);
    QVERIFY(pressEscape(driver_->find("listGroupWindow")));

    // A new group whose purpose and responsible were chosen before the link dropped.
    QVERIFY(openNewGroupFromHeader());
    QObject* purposeBox = inDialog("headerGroupWindow", "groupPurposeCombo");
    responsibleBox = inDialog("headerGroupWindow", "groupResponsibleCombo");
    const QString chosenPurpose = plainId(purposeBox->property("currentValue"));
    const QString chosenResponsible = plainId(responsibleBox->property("currentValue"));
    const QString purposeText = shownText("headerGroupWindow", "groupPurposeCombo");
    const QString responsibleText = shownText("headerGroupWindow", "groupResponsibleCombo");
    QVERIFY(!chosenPurpose.isEmpty() && !chosenResponsible.isEmpty());
    QVERIFY(dropLinkAndReload("headerGroupWindow"));
    QCOMPARE(shownText("headerGroupWindow", "groupPurposeCombo"), purposeText);
    QCOMPARE(shownText("headerGroupWindow", "groupResponsibleCombo"), responsibleText);
    const QString newGroup = startHeaderGroup(2);
    QVERIFY2(!newGroup.isEmpty(),
             qPrintable(groupObject("headerGroupWindow")->property("lastError").toString()));
    const QJsonObject record = serverGroup(newGroup);
    QCOMPARE(record.value("check_point_event_type_id").toInt(), 17);
    QCOMPARE(plainId(record.value("guest_visit_purpose_id").toString()), chosenPurpose);
    QCOMPARE(plainId(record.value("client_responsible_group_id").toString()), chosenResponsible);
    QVERIFY(clickIn("headerGroupWindow", "groupStepButton"));
    QVERIFY(waitGroupState("headerGroupWindow", 3));
    QVERIFY(pressEscape(driver_->find("headerGroupWindow")));

    // A group of the list opened after the link came back.
    const QString laterGroup = makeGroup(19, purpose);
    QVERIFY(dropLinkAndReload("listGroupWindow"));
    QVERIFY(openFromList(laterGroup, QStringLiteral("Выпустить группу")));
    QVERIFY(waitGroupState("listGroupWindow", 7));
    QTRY_COMPARE_WITH_TIMEOUT(shownText("listGroupWindow", "groupPurposeCombo"),
                              purpose.value("name").toString(), testTimeout(5000));
    QVERIFY(clickIn("listGroupWindow", "groupStepButton"));
    QVERIFY(waitGroupState("listGroupWindow", 4));
    QCOMPARE(serverGroup(laterGroup).value("check_point_event_type_id").toInt(), 18);
    QVERIFY(pressEscape(driver_->find("listGroupWindow")));
}

int main(int argc, char* argv[])
{
    SceneDriver::selectPlatform();
    QGuiApplication application(argc, argv);
    TestSceneGroups test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scenegroups.moc"
