/*
 * Takes a guest group through entry and exit, one server request at a time. Each step is checked,
 * posted with the group's data, and changes groupState_ only once the server is known to have done
 * it. When a step gets no answer, the group's record is read and its last event shows whether the
 * step took place. requestKind_, settle_ and unsettled_ carry this between calls, because loads,
 * steps and settling reads all end in onReplyFinished(). A started step also creates the watcher,
 * whose notifications raise the passage counts and can end the step.
 */
#include "guestgroupobject.h"

#include "apilatestrequest.h"
#include "apimodelvalues.h"
#include "apireplyreader.h"
#include "jsonrpcrequest.h"
#include "logtext.h"
#include "propertysetter.h"
#include "variantops.h"
#include "varobaseapiobject.h"
#include "varowebsocketnotifywatcher.h"

#include <QDebug>
#include <QNetworkReply>
#include <QUrlQuery>

namespace {
const QString journalChanged = QStringLiteral("check_point_journal_changed");

// The restart kinds share the server method of the matching start, and GroupClear and GroupFill
// both name the read. A value outside the enumerators gives an empty name, which createUrl() tests
// for.
QString methodOf(GuestGroupObject::GuestGroupState kind)
{
    switch (kind) {
    case GuestGroupObject::GroupClear:
    case GuestGroupObject::GroupFill:
        return QStringLiteral("guest_group");
    case GuestGroupObject::GroupStartEnter:
    case GuestGroupObject::GroupRestartEnter:
        return QStringLiteral("start_enter_guest_group");
    case GuestGroupObject::GroupEndEnter:
        return QStringLiteral("stop_enter_guest_group");
    case GuestGroupObject::GroupStartExit:
    case GuestGroupObject::GroupRestartExit:
        return QStringLiteral("start_exit_guest_group");
    case GuestGroupObject::GroupEndExit:
        return QStringLiteral("stop_exit_guest_group");
    }
    return QString();
}

// A missing key, a value that is not a string or malformed text gives a null QUuid, not an error,
// so callers must test or compare the result.
QUuid uuidOf(const QJsonObject& object, const QString& key)
{
    return QUuid::fromString(object.value(key).toString());
}

// Text that cannot be turned into a date and time gives an invalid QDateTime, and
// makeGuestGroupObject() then leaves that field out.
QDateTime dateTimeOf(const QJsonObject& object, const QString& key)
{
    return ks::variantops::castVariant(object.value(key).toString(), ks::DateTimeField, false, QString(),
                                       QString())
        .toDateTime();
}
} // namespace

GuestGroupObject::GuestGroupObject(QObject* parent)
    : QObject(parent)
    , stateText_(tr("Новая группа гостей"))
    , request_(new ApiLatestRequest(this))
{
    connect(request_, &ApiLatestRequest::finished, this, &GuestGroupObject::onReplyFinished);
    connect(request_, &ApiLatestRequest::sslErrors, this, &GuestGroupObject::onSslErrors);
    // isBusy() and waitText() read straight from request_, so its change signals must be passed on
    // or bindings to these properties would go stale.
    connect(request_, &ApiLatestRequest::activeChanged, this, &GuestGroupObject::busyChanged);
    connect(request_, &ApiLatestRequest::waitTextChanged, this, &GuestGroupObject::waitTextChanged);
}

bool GuestGroupObject::isBusy() const
{
    return request_->isActive();
}

QString GuestGroupObject::waitText() const
{
    return request_->waitText();
}

GuestGroupObject::~GuestGroupObject() = default;

// Sets the state, then its text, and only then emits groupStateChanged(), so a handler of that
// signal reads a text that matches the state. Setting the current state again emits nothing.
void GuestGroupObject::setGroupState(GuestGroupState state)
{
    if (groupState_ == state)
        return;
    groupState_ = state;
    switch (state) {
    case GroupClear:
        setStateText(tr("Новая группа гостей"));
        break;
    case GroupFill:
        setStateText(tr("Группа гостей"));
        break;
    case GroupStartEnter:
        setStateText(tr("Начат вход группы гостей на объект"));
        break;
    case GroupEndEnter:
        setStateText(tr("Группа гостей вошла"));
        break;
    case GroupStartExit:
        setStateText(tr("Начат выход группы гостей с объекта"));
        break;
    case GroupEndExit:
        setStateText(tr("Группа гостей вышла"));
        break;
    case GroupRestartEnter:
        setStateText(tr("Продолжить вход группы гостей на объект"));
        break;
    case GroupRestartExit:
        setStateText(tr("Продолжить выход группы гостей с объекта"));
        break;
    }
    emit groupStateChanged();
}

void GuestGroupObject::setStateText(const QString& stateText)
{
    varo::setProperty(this, stateText_, stateText, &GuestGroupObject::stateTextChanged);
}

void GuestGroupObject::setVezudedeId(const QUuid& id)
{
    varo::setProperty(this, vezudedeId_, id, &GuestGroupObject::vezudedeIdChanged);
}

void GuestGroupObject::setBuildingId(const QUuid& id)
{
    varo::setProperty(this, buildingId_, id, &GuestGroupObject::buildingIdChanged);
}

void GuestGroupObject::setGuestGroupId(const QUuid& id)
{
    varo::setProperty(this, guestGroupId_, id, &GuestGroupObject::guestGroupIdChanged);
}

void GuestGroupObject::setGuestVisitPurposeId(const QUuid& id)
{
    varo::setProperty(this, guestVisitPurposeId_, id, &GuestGroupObject::guestVisitPurposeIdChanged);
}

void GuestGroupObject::setResponsibleId(const QUuid& id)
{
    varo::setProperty(this, responsibleId_, id, &GuestGroupObject::responsibleIdChanged);
}

void GuestGroupObject::setGuestVisitPurposeName(const QString& name)
{
    varo::setProperty(this, guestVisitPurposeName_, name, &GuestGroupObject::guestVisitPurposeNameChanged);
}

void GuestGroupObject::setResponsibleName(const QString& name)
{
    varo::setProperty(this, responsibleName_, name, &GuestGroupObject::responsibleNameChanged);
}

void GuestGroupObject::setGuestCount(int count)
{
    varo::setProperty(this, guestCount_, count, &GuestGroupObject::guestCountChanged);
}

void GuestGroupObject::setCreatedDateTime(const QDateTime& time)
{
    varo::setProperty(this, createdDateTime_, time, &GuestGroupObject::createdDateTimeChanged);
}

void GuestGroupObject::setEnterEventTime(const QDateTime& time)
{
    varo::setProperty(this, enterEventTime_, time, &GuestGroupObject::enterEventTimeChanged);
}

void GuestGroupObject::setExitEventTime(const QDateTime& time)
{
    varo::setProperty(this, exitEventTime_, time, &GuestGroupObject::exitEventTimeChanged);
}

void GuestGroupObject::setCheckPointId(const QUuid& id)
{
    varo::setProperty(this, checkPointId_, id, &GuestGroupObject::checkPointIdChanged);
}

void GuestGroupObject::setRealCount(int count)
{
    varo::setProperty(this, realCount_, count, &GuestGroupObject::realCountChanged);
}

void GuestGroupObject::setRealExitCount(int count)
{
    varo::setProperty(this, realExitCount_, count, &GuestGroupObject::realExitCountChanged);
}

// A non-empty text also emits saved(false, …), so one call here reports a failed step or load
// completely. The signal goes out even when the text equals the previous one, so a repeated
// failure is heard again, and it goes out before lastError_ changes, so handlers should use the
// text they are given.
void GuestGroupObject::setLastError(const QString& lastError)
{
    if (!lastError.isEmpty())
        emit saved(false, lastError);
    varo::setProperty(this, lastError_, lastError, &GuestGroupObject::lastErrorChanged);
}

// Resets the group's own data but keeps checkPointId_. applyLoaded() does not write that either,
// so steps on a loaded group use the checkpoint set beforehand.
void GuestGroupObject::clear()
{
    setGroupState(GroupClear);
    setGuestGroupId(QUuid());
    setResponsibleId(QUuid());
    setResponsibleName(QString());
    setGuestVisitPurposeName(QString());
    setVezudedeId(QUuid());
    setBuildingId(QUuid());
    setGuestVisitPurposeId(QUuid());
    setCreatedDateTime(QDateTime());
    setEnterEventTime(QDateTime());
    setExitEventTime(QDateTime());
    setGuestCount(0);
    setRealCount(0);
    setRealExitCount(0);
}

QUrl GuestGroupObject::createUrl(GuestGroupState kind) const
{
    QUrl url = JsonRpcRequest::globalApplicationServiceHttpUrl();
    const QString method = methodOf(kind);
    if (method.isEmpty())
        return url;
    QUrlQuery query;
    // Only a read names the group in the query; a step carries the id in its posted body.
    if (kind == GroupClear || kind == GroupFill)
        query.addQueryItem(QStringLiteral("id"), guestGroupId_.toString(QUuid::WithoutBraces));
    return VaroBaseApiObject::createApiUrl(method, query);
}

// Not const: the first call for a new group gives it an id and a creation time. Later calls keep
// both, so a repeated step names the same group and its record can be found after a lost answer.
QJsonObject GuestGroupObject::makeGuestGroupObject()
{
    if (guestGroupId_.isNull()) {
        setGuestGroupId(QUuid::createUuid());
        setCreatedDateTime(QDateTime::currentDateTime());
    }
    const auto json = [](const QVariant& value) {
        return JsonRpcMessage::variantToJsonValue(value);
    };
    QJsonObject group;
    group.insert(QStringLiteral("id"), json(guestGroupId_));
    // From here on, null ids, invalid times and a zero guest count are omitted, so the server
    // receives only fields that have a value.
    if (!vezudedeId_.isNull())
        group.insert(QStringLiteral("vezudede_id"), json(vezudedeId_));
    if (!buildingId_.isNull())
        group.insert(QStringLiteral("building_id"), json(buildingId_));
    if (!responsibleId_.isNull())
        group.insert(QStringLiteral("client_responsible_group_id"), json(responsibleId_));
    if (!checkPointId_.isNull())
        group.insert(QStringLiteral("check_point_id"), json(checkPointId_));
    // The creation time is sent whole and also split: for a group made at 09:30, group_created
    // holds day and time, group_created_date the day and group_created_time 09:30.
    if (createdDateTime_.isValid()) {
        group.insert(QStringLiteral("group_created"), json(createdDateTime_));
        group.insert(QStringLiteral("group_created_date"), json(createdDateTime_.date()));
        group.insert(QStringLiteral("group_created_time"), json(createdDateTime_.time()));
    }
    if (guestCount_ > 0)
        group.insert(QStringLiteral("guest_count"), guestCount_);
    if (enterEventTime_.isValid())
        group.insert(QStringLiteral("enter_event_time"), json(enterEventTime_));
    if (exitEventTime_.isValid())
        group.insert(QStringLiteral("exit_event_time"), json(exitEventTime_));
    if (!guestVisitPurposeId_.isNull())
        group.insert(QStringLiteral("guest_visit_purpose_id"), json(guestVisitPurposeId_));
    return group;
}

// Holds what all four steps need. The responsible person and the guest count are not tested here,
// because ending a step does not depend on them. The first missing value is reported through
// setLastError().
bool GuestGroupObject::checkData()
{
    if (vezudedeId_.isNull()) {
        setLastError(tr("Не указан сотрудник охраны"));
        return false;
    }
    if (checkPointId_.isNull()) {
        setLastError(tr("Не указана проходная"));
        return false;
    }
    if (buildingId_.isNull()) {
        setLastError(tr("Не указано здание"));
        return false;
    }
    if (guestVisitPurposeId_.isNull()) {
        setLastError(tr("Не указана цель визита группы"));
        return false;
    }
    return true;
}

// Returning true means only that the request was sent; the result comes later through saved().
bool GuestGroupObject::loadData(const QUuid& id)
{
    // A step under way keeps its group: its answer is still to be taken and shown.
    if (request_->isActive()) {
        setLastError(tr("Дождитесь ответа сервера приложений на предыдущий шаг группы"));
        return false;
    }
    // Runs before the id is tested, so a call with a null id leaves an empty group and not the
    // previous one.
    clear();
    // An unsettled step belongs to the group being left. If it were kept, the same step on the new
    // group would begin with a needless read.
    settle_ = Settle::None;
    unsettled_ = GroupClear;
    if (id.isNull()) {
        setLastError(tr("Не указан идентификатор группы клиентов"));
        return false;
    }
    // Must come before createUrl(), which takes the id for the query from guestGroupId_.
    setGuestGroupId(id);
    requestKind_ = GroupFill;
    if (!request_->get(createUrl(requestKind_))) {
        setLastError(tr("Запрос не был отправлен"));
        return false;
    }
    return true;
}

// Common entry of the four steps. True means that a request is on its way, either the step itself
// or the read that precedes its repeat.
bool GuestGroupObject::post(GuestGroupState kind)
{
    if (request_->isActive()) {
        setLastError(tr("Дождитесь ответа сервера приложений на предыдущий шаг группы"));
        return false;
    }
    // Written only after the busy check, because the reply still awaited is interpreted by
    // requestKind_.
    requestKind_ = kind;
    // A step whose last try got no answer: the record says first whether the server did it.
    if (unsettled_ == kind && readRecord(true))
        return true;
    // Also reached when the read could not be sent; send() then resets the settle_ value that
    // readRecord() left behind.
    return send();
}

// Takes the step from requestKind_, so post() and onRecordRead() can both use it without passing
// the kind along.
bool GuestGroupObject::send()
{
    const GuestGroupState kind = requestKind_;
    // Without this reset the step's own reply would be taken for a record read.
    settle_ = Settle::None;
    JsonRpcRequest request;
    request.setMethod(methodOf(kind));
    request.setParams(makeGuestGroupObject());
    if (!request_->post(createUrl(kind), request)) {
        setLastError(tr("Запрос не был отправлен"));
        return false;
    }
    return true;
}

bool GuestGroupObject::startEnter()
{
    if (!checkData())
        return false;
    // GroupRestartEnter is the state of a loaded group whose entry has not ended; it is posted as
    // an ordinary start. A refused start leaves the state unchanged, so it can be tried again.
    if (groupState_ != GroupClear && groupState_ != GroupRestartEnter) {
        setLastError(tr("Начать вход можно только в новой группе!"));
        return false;
    }
    // The responsible person is required only to start an entry or an exit, which is why
    // checkData() does not ask for one.
    if (checkPointId_.isNull() || responsibleId_.isNull()) {
        setLastError(tr("Не указана проходная или ответственный"));
        return false;
    }
    if (guestCount_ < 1) {
        setLastError(tr("Не указано количество гостей"));
        return false;
    }
    return post(GroupStartEnter);
}

bool GuestGroupObject::stopEnter()
{
    if (!checkData())
        return false;
    // A group loaded in the middle of its entry is in GroupRestartEnter, so startEnter() has to
    // succeed again before the entry can be ended.
    if (groupState_ != GroupStartEnter) {
        setLastError(tr("Завершить вход можно только если он начался"));
        return false;
    }
    return post(GroupEndEnter);
}

bool GuestGroupObject::startExit()
{
    if (!checkData())
        return false;
    // applyLoaded() gives GroupRestartExit to a group that has entered or begun to leave. A group
    // whose entry ended in this object is in GroupEndEnter and must be loaded again before it can
    // leave.
    if (groupState_ != GroupFill && groupState_ != GroupRestartExit) {
        setLastError(tr("Начать выход группы можно только если группа уже создана"));
        return false;
    }
    if (checkPointId_.isNull() || responsibleId_.isNull()) {
        setLastError(tr("Не указана проходная или ответственный"));
        return false;
    }
    return post(GroupStartExit);
}

bool GuestGroupObject::stopExit()
{
    if (!checkData())
        return false;
    // As with entry, a group loaded halfway through its exit needs startExit() first.
    if (groupState_ != GroupStartExit) {
        setLastError(tr("Завершить выход группы можно только группа начала выходить"));
        return false;
    }
    return post(GroupEndExit);
}

// Sets settle_ before sending, so that onReplyFinished() hands the reply to onRecordRead().
// requestKind_ stays as it is, because it still names the step being settled. False means that the
// read was not sent.
bool GuestGroupObject::readRecord(bool thenSend)
{
    settle_ = thenSend ? Settle::ReadThenSend : Settle::Read;
    return request_->get(createUrl(GroupFill));
}

void GuestGroupObject::onReplyFinished(QNetworkReply* reply)
{
    const ApiReplyReader reader = ApiReplyReader::fromReply(reply);
    // Has to come first: during a settling read requestKind_ still names a write, so the tests
    // below would take the record for the step's reply.
    if (settle_ != Settle::None) {
        // A new group the server refuses to know was never started: that is an answer too.
        const bool isUnknownGroup = reader.isError() && !reader.isUnanswered() &&
                                    reader.httpStatus() == 200 && requestKind_ == GroupStartEnter;
        onRecordRead(reader.payload().toObject(), !reader.isError(), isUnknownGroup);
        return;
    }
    const bool isWrite = requestKind_ != GroupClear && requestKind_ != GroupFill;
    // Tested before isError(), since a step without an answer may have been carried out and must
    // not be reported as failed yet.
    if (isWrite && reader.isUnanswered()) {
        qWarning().noquote() << "guest group step" << methodOf(requestKind_)
                             << "unanswered:" << reader.message()
                             << "- reading the group to learn what became of it";
        // Set before the read, so that if the read fails too, the next try of this step starts by
        // reading the record.
        unsettled_ = requestKind_;
        if (!readRecord(false))
            setLastError(unknownOutcomeText());
        return;
    }
    // Any answer, even a refusal, settles the step, so a repeat can be posted directly.
    if (isWrite)
        unsettled_ = GroupClear;
    if (reader.isError()) {
        qWarning().noquote() << "guest group request failed:" << LogText::maskedCards(reader.message())
                             << LogText::maskedCards(reader.description());
        setLastError(reader.errorText());
        return;
    }
    if (!isWrite) {
        applyLoaded(reader.payload().toObject());
    } else {
        // The state moves only here, after a confirmed step, which is why a failed one can be
        // repeated from the same state.
        setGroupState(requestKind_);
        if (requestKind_ == GroupStartEnter || requestKind_ == GroupStartExit)
            createWatcher();
    }
    emit saved(true, QString());
}

QString GuestGroupObject::unknownOutcomeText()
{
    return tr("Сервер приложений не ответил вовремя, и узнать, выполнен ли шаг группы, не удалось.\nПрежде "
              "чем повторять, посмотрите состояние группы в списке групп гостей: повтор шага сначала спросит "
              "сервер о ней.");
}

// Decides from the group's record what became of a step that got no answer: unknown still, not
// done, or done. Only the first outcome keeps unsettled_ set, so that the next try reads again.
void GuestGroupObject::onRecordRead(const QJsonObject& group, bool isRead, bool isUnknownGroup)
{
    // Copied before the reset, because the reply has been used up and send() or a signal handler
    // may start the next request from here.
    const bool thenSend = settle_ == Settle::ReadThenSend;
    settle_ = Settle::None;
    // The record must carry this group's id. An empty payload gives a null id and so counts as
    // unread, not as a group without events.
    if (!isUnknownGroup && (!isRead || uuidOf(group, QStringLiteral("id")) != guestGroupId_)) {
        qWarning().noquote() << "guest group" << guestGroupId_.toString(QUuid::WithoutBraces).left(8)
                             << "could not be read back";
        setLastError(unknownOutcomeText());
        return;
    }
    // An unknown group or a record without an event gives 0. That value must differ from the event
    // constants, or a step that never started would look done.
    const int event = isUnknownGroup ? 0 : group.value(QStringLiteral("check_point_event_type_id")).toInt(0);
    // The events at or past the step: the step is done (the turnstile may have ended it since).
    QList<int> done;
    // For GroupEndEnter, a record showing ExitStartedEvent means the entry has ended, as leaving
    // comes later; one showing EnterStartedEvent is not in the list, so the step was not done.
    switch (requestKind_) {
    case GroupStartEnter:
        done = {EnterStartedEvent, EnterEndedEvent, ExitStartedEvent, ExitEndedEvent};
        break;
    case GroupEndEnter:
        done = {EnterEndedEvent, ExitStartedEvent, ExitEndedEvent};
        break;
    case GroupStartExit:
        done = {ExitStartedEvent, ExitEndedEvent};
        break;
    case GroupEndExit:
        done = {ExitEndedEvent};
        break;
    default:
        break;
    }
    if (!done.contains(event)) {
        // The user has already asked for the repeat, so it is posted at once. Without thenSend the
        // user is told to repeat it.
        if (thenSend) {
            send();
            return;
        }
        // The step is now known not to have happened, so the next try can skip the read.
        unsettled_ = GroupClear;
        qWarning().noquote() << "guest group step" << methodOf(requestKind_) << "not done on the server";
        setLastError(tr("Сервер приложений не ответил вовремя, и шаг группы не выполнен.\nПовторите его."));
        return;
    }
    unsettled_ = GroupClear;
    qInfo().noquote() << "guest group step" << methodOf(requestKind_) << "found done on the server";
    setGroupState(requestKind_);
    if (requestKind_ == GroupStartEnter || requestKind_ == GroupStartExit)
        createWatcher();
    // The end may have been recorded before the watcher could report it, so it is taken from the
    // record. With GroupStartEnter and EnterEndedEvent the state goes to GroupStartEnter and then
    // to GroupEndEnter, and listeners see both changes.
    if (requestKind_ == GroupStartEnter && event == EnterEndedEvent)
        setGroupState(GroupEndEnter);
    else if (requestKind_ == GroupStartExit && event == ExitEndedEvent)
        setGroupState(GroupEndExit);
    emit saved(true, QString());
}

// Fills the object from a loaded record. The real passage counts are not read from it; they stay
// at the zero set by clear() until notifications raise them.
void GuestGroupObject::applyLoaded(const QJsonObject& group)
{
    setGuestGroupId(uuidOf(group, QStringLiteral("id")));
    setVezudedeId(uuidOf(group, QStringLiteral("vezudede_id")));
    setBuildingId(uuidOf(group, QStringLiteral("building_id")));
    // Names first: a dialog shows them as soon as it hears of the ids.
    setResponsibleName(ApiModelValues::fullName(group, QStringLiteral("responsible_")));
    setGuestVisitPurposeName(group.value(QStringLiteral("visit_purpose_name")).toString());
    setResponsibleId(uuidOf(group, QStringLiteral("client_responsible_group_id")));
    setGuestCount(group.value(QStringLiteral("guest_count")).toInt(0));
    setGuestVisitPurposeId(uuidOf(group, QStringLiteral("guest_visit_purpose_id")));
    setEnterEventTime(dateTimeOf(group, QStringLiteral("enter_event_time")));
    setExitEventTime(dateTimeOf(group, QStringLiteral("exit_event_time")));
    setCreatedDateTime(dateTimeOf(group, QStringLiteral("group_created")));
    // Turns the last event into the state that permits the next step. After EnterEndedEvent or
    // ExitStartedEvent startExit() is accepted, and after ExitEndedEvent no step is.
    switch (group.value(QStringLiteral("check_point_event_type_id")).toInt(0)) {
    case ExitStartedEvent:
    case EnterEndedEvent:
        setGroupState(GroupRestartExit);
        break;
    case ExitEndedEvent:
        setGroupState(GroupEndExit);
        break;
    // Covers a started entry as well as a record without an event; both let startEnter() run.
    default:
        setGroupState(GroupRestartEnter);
        break;
    }
}

// Only logs. Calling ignoreSslErrors() here would let the request go on in spite of a certificate
// error.
void GuestGroupObject::onSslErrors(QNetworkReply* reply, QList<QSslError> errors)
{
    for (const QSslError& error : std::as_const(errors))
        qWarning().noquote() << "TLS error on" << VaroBaseApiObject::loggableUrl(reply->url())
                             << error.errorString();
}

void GuestGroupObject::createWatcher()
{
    // One watcher serves all later steps and groups of this object. A second one would deliver
    // each notification twice.
    if (watcher_)
        return;
    watcher_ = new VaroWebSocketNotifyWatcher(this);
    watcher_->subscribeToNotification(journalChanged);
    connect(watcher_, &VaroWebSocketNotifyWatcher::notification, this, &GuestGroupObject::onNotification);
}

void GuestGroupObject::onNotification(QString name, QJsonObject payload)
{
    if (name != journalChanged || !payload.contains(QLatin1String("guest_group_id")))
        return;
    const QUuid groupId = uuidOf(payload, QStringLiteral("guest_group_id"));
    // A passage of nobody's group names no group; it must not match a group not made yet.
    if (groupId.isNull())
        return;
    // The subscription is to the whole journal, so passages of other groups are expected here and
    // get only a debug line.
    if (groupId != guestGroupId_) {
        qDebug().noquote() << QStringLiteral("Не совпадают группы гостей в событии %1 и объекте %2")
                                  .arg(groupId.toString(), guestGroupId_.toString());
        return;
    }
    // The count belongs to the exit or the entry according to the current state and is ignored in
    // other states. It can only grow: after 3 and 5, a late notification with 4 leaves 5.
    if (payload.contains(QLatin1String("guest_group_real_count"))) {
        const int count = payload.value(QStringLiteral("guest_group_real_count")).toInt();
        if (groupState_ == GroupStartExit && count > realExitCount_)
            setRealExitCount(count);
        else if (groupState_ == GroupStartEnter && count > realCount_)
            setRealCount(count);
    }
    // Handled after the count, because one notification may carry both. If the state changed
    // first, it would no longer be a start state and the last passage would not be counted. This
    // also ends a step without stopEnter() or stopExit().
    const int eventType = payload.value(QStringLiteral("check_point_event_type_id")).toInt();
    if (eventType == EnterEndedEvent)
        setGroupState(GroupEndEnter);
    else if (eventType == ExitEndedEvent)
        setGroupState(GroupEndExit);
}
