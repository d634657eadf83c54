/*
 * Looks a visitor up by memo or identity document, tells the workstation which passes may be
 * issued, and saves the issue. findVisitor fills a Visitor, which detailOf turns into the answer;
 * saving uses the same lookup, then writes client, cards, fingerprints and memo in one
 * transaction, announces them after the commit and answers through detailOf again. Answers to
 * saves are remembered by request id, so a repeated request is not carried out twice. The control
 * routes add visitors, set failures that the next calls give back, and report the counted calls.
 */
#include "guestmemoroutes.h"

#include "changenotifier.h"
#include "demoseeder.h"
#include "httpapi.h"
#include "store.h"
#include "varo.h"
#include "varofinger.h"
#include "websockethub.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
// The client type given to a visitor whom ensureClient puts on file.
constexpr int guestClientType = 33;
// Together with the issued state below, one of the two states in which a memo lets its visitor in.
constexpr int approvedMemo = Varo::MemoApproved;
// Still a valid state for a visit, so a visitor whose pass was issued earlier today is found by
// the same memo again.
constexpr int passIssuedMemo = Varo::PassageIssued;

// These names are at once call parameters, answer keys and memo columns. Their order matters too:
// addVisitor appends the values in this order to an INSERT that lists the same eleven columns, so
// a change here has to be made there as well.
const QStringList documentKeys = {
    QStringLiteral("surname"),   QStringLiteral("name"),        QStringLiteral("patromic"),
    QStringLiteral("birthdate"), QStringLiteral("doc_type_id"), QStringLiteral("doc_ser"),
    QStringLiteral("doc_num"),   QStringLiteral("doc_date"),    QStringLiteral("doc_exp"),
    QStringLiteral("name_vp"),   QStringLiteral("doc_podr")};

// ISO text, year first, so that dates can be compared as plain strings here and in SQL:
// "2025-06-09" sorts before "2025-06-10".
QString today()
{
    return QDate::currentDate().toString(Qt::ISODate);
}

// A null id gives a text of zeros, not an empty one, which is why saveOnce tests isNull() beside
// its lookups.
QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

// Series and numbers are compared the way a person reads them: no blanks, any letter case.
QString normalised(const QString& text)
{
    // simplified() turns tabs and runs of blanks into single spaces, which the next step removes:
    // "ab  12 " becomes "AB12".
    QString result = text.simplified().toUpper();
    result.remove(QLatin1Char(' '));
    return result;
}

// A null or missing value reads as empty text, so two blank fields count as equal.
bool sameText(const QJsonValue& a, const QString& b)
{
    return a.toString().trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Ten decimal digits with leading zeros, as card numbers are stored and shown: 9100012 becomes
// "0009100012".
QString cardText(qint64 uid)
{
    return QStringLiteral("%1").arg(uid, 10, 10, QLatin1Char('0'));
}

ApiResult refused(const QString& message, const QString& description)
{
    return ApiResult::failure(JsonRpcMessage::ServerError, message, description);
}

ApiResult invalid(const QString& description)
{
    return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Invalid params"), description);
}

// Empty or malformed text gives an empty object, so the caller falls back to its defaults and
// needs no error path.
QJsonObject settingsObject(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}
} // namespace

// What is known of one visitor while a call is handled. Memo and client are independent: either
// may be missing, and with both missing it is a first visit without a memo.
struct GuestMemoRoutes::Visitor
{
    QJsonObject memo; // the memo row; empty without one
    // Says more than that a memo was found: its state, its dates and its building must all fit.
    // Saving reuses the memo row when this holds and writes a new one otherwise.
    bool isMemoApproved = false;
    // Empty until the visitor is known as a client; ensureClient fills it for a new one.
    QString clientId;
    QJsonObject document; // the visitor's identity, as the document keys
};

GuestMemoRoutes::GuestMemoRoutes(Store* store, WebSocketHub* hub, QObject* parent)
    : QObject(parent)
    , store_(store)
    , hub_(hub)
{}

// The two workstation methods are reachable through the hub and over HTTP with the same handler;
// the control routes are given to HTTP alone.
void GuestMemoRoutes::install(HttpApi* http)
{
    const auto detailHandler = [this](const ApiCall& call) {
        return detail(call);
    };
    const auto saveHandler = [this](const ApiCall& call) {
        return save(call);
    };
    hub_->addMethod(QStringLiteral("guest_memo_detail"), detailHandler);
    http->addRoute(QStringLiteral("/api/1.0/guest_memo_detail"), detailHandler);
    hub_->addMethod(QStringLiteral("save_guest_memo"), saveHandler);
    http->addRoute(QStringLiteral("/api/1.0/save_guest_memo"), saveHandler);
    http->addRoute(
        QStringLiteral("/control/guest_visitor"), [this](const ApiCall& call) { return addVisitor(call); },
        HttpApi::Access::Control);
    http->addRoute(
        QStringLiteral("/control/guest_memo_failure"),
        [this](const ApiCall& call) { return setFailure(call); }, HttpApi::Access::Control);
    http->addRoute(
        QStringLiteral("/control/guest_memo_calls"), [this](const ApiCall& call) { return calls(call); },
        HttpApi::Access::Control);
}

// Finds a client by document number, active clients first. The number must match exactly apart
// from outer blanks, while the series is compared in normalised form. A series missing on either
// side does not count against a match, so "4510" accepts both "45 10" and an empty one. Without a
// number there is no search.
QString GuestMemoRoutes::clientByDocument(const QString& series, const QString& number) const
{
    if (number.trimmed().isEmpty())
        return QString();
    const QJsonArray rows = store_->all(
        QStringLiteral("SELECT id, doc_ser FROM client WHERE doc_num = ? ORDER BY is_active DESC, id"),
        {number.trimmed()});
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QString rowSeries = row.value(QLatin1String("doc_ser")).toString();
        if (series.isEmpty() || rowSeries.isEmpty() || normalised(rowSeries) == normalised(series))
            return row.value(QLatin1String("id")).toString();
    }
    return QString();
}

// Surname with initials for the guard's message, for example "Ivanov P.S." from surname, name and
// patromic.
QString GuestMemoRoutes::holderName(const QString& clientId) const
{
    const QJsonObject row =
        store_->one(QStringLiteral("SELECT surname, name, patromic FROM client WHERE id = ?"), {clientId});
    QString text = row.value(QLatin1String("surname")).toString();
    const QString name = row.value(QLatin1String("name")).toString();
    const QString patromic = row.value(QLatin1String("patromic")).toString();
    if (!name.isEmpty())
        text += QLatin1Char(' ') + name.left(1) + QLatin1Char('.');
    if (!patromic.isEmpty())
        text += patromic.left(1) + QLatin1Char('.');
    return text;
}

// Fills visitor from the memo named in the call or, without one, from the document fields. A false
// return means that failure is set. True does not promise a find: memo and client may both stay
// empty, which is how a first visit looks.
bool GuestMemoRoutes::findVisitor(const ApiCall& call, const QString& buildingId, Visitor* visitor,
                                  ApiResult* failure) const
{
    const QString memoColumns = QStringLiteral(
        "SELECT id, note_num, note_date, building_id, guest_memo_state_id, memo_client_id, surname, name,"
        " patromic, birthdate, doc_type_id, doc_ser, doc_num, doc_date, doc_exp, name_vp, doc_podr,"
        " client_responsible_id, guest_visit_purpose_id, date_from, date_to FROM guest_memo");
    // A memo id decides alone: the identity is then taken from the memo row and document fields in
    // the same call are not read.
    if (call.has(QStringLiteral("memo_id"))) {
        const QUuid memoId = call.uuid(QStringLiteral("memo_id"));
        if (memoId.isNull()) {
            *failure = invalid(QStringLiteral("Неверный идентификатор служебной записки"));
            return false;
        }
        visitor->memo = store_->one(memoColumns + QStringLiteral(" WHERE id = ?"), {idText(memoId)});
        if (visitor->memo.isEmpty()) {
            *failure =
                refused(QStringLiteral("Memo not found"), QStringLiteral("Служебная записка не найдена"));
            return false;
        }
        // Null columns are copied too; detailOf leaves them out of the answer.
        for (const QString& key : documentKeys)
            visitor->document.insert(key, visitor->memo.value(key));
    } else {
        // Fields that were not sent stay absent, so the answer does not show them as blanks the
        // visitor never gave.
        for (const QString& key : documentKeys) {
            if (call.has(key))
                visitor->document.insert(key, call.params.value(key));
        }
        // The number is the stronger key. When it is there, the name is not compared; the surname
        // serves for visitors without a number.
        const QString number = call.text(QStringLiteral("doc_num")).trimmed();
        const QString surname = call.text(QStringLiteral("surname")).trimmed();
        if (number.isEmpty() && surname.isEmpty()) {
            *failure = invalid(QStringLiteral("Не указан документ посетителя или служебная записка"));
            return false;
        }
        // Today's memos of the building for this document, approved ones before those already issued.
        const QString filter = QStringLiteral(" WHERE guest_memo_state_id IN (?, ?) AND date_from <= ? AND "
                                              "date_to >= ? AND (? = '' OR building_id = ?)");
        // Bound in the order of the question marks: two states, today for each end of the period,
        // then the building twice, once to test for "no building given" and once to compare. The
        // number, if used, comes after them.
        const QVariantList values = {approvedMemo, passIssuedMemo, today(), today(), buildingId, buildingId};
        const QJsonArray memos =
            number.isEmpty()
                ? store_->all(memoColumns + filter + QStringLiteral(" ORDER BY guest_memo_state_id, id"),
                              values)
                : store_->all(memoColumns + filter +
                                  QStringLiteral(" AND doc_num = ? ORDER BY guest_memo_state_id, id"),
                              values + QVariantList{number});
        const QString series = call.text(QStringLiteral("doc_ser"));
        for (const QJsonValue& value : memos) {
            const QJsonObject memo = value.toObject();
            // Without a number, surname, name and birthdate must all agree. With one, SQL has
            // already matched it, and just the series is left to check, where a blank on either
            // side is accepted as in clientByDocument.
            const bool matches =
                number.isEmpty()
                    ? sameText(memo.value(QLatin1String("surname")), surname) &&
                          sameText(memo.value(QLatin1String("name")), call.text(QStringLiteral("name"))) &&
                          sameText(memo.value(QLatin1String("birthdate")),
                                   call.text(QStringLiteral("birthdate")))
                    : series.isEmpty() || memo.value(QLatin1String("doc_ser")).toString().isEmpty() ||
                          normalised(memo.value(QLatin1String("doc_ser")).toString()) == normalised(series);
            // The first match is taken, so the order of the query decides between several memos of
            // the same visitor.
            if (matches) {
                visitor->memo = memo;
                break;
            }
        }
    }
    if (!visitor->memo.isEmpty()) {
        const int state = visitor->memo.value(QLatin1String("guest_memo_state_id")).toInt();
        const QString memoBuilding = visitor->memo.value(QLatin1String("building_id")).toString();
        // Checked again although the document search filters by the same rules: a memo fetched by
        // its id has passed none of them and may be out of date or belong to another building.
        // Such a memo stays in visitor but is not approved.
        visitor->isMemoApproved = (state == approvedMemo || state == passIssuedMemo) &&
                                  visitor->memo.value(QLatin1String("date_from")).toString() <= today() &&
                                  visitor->memo.value(QLatin1String("date_to")).toString() >= today() &&
                                  (buildingId.isEmpty() || memoBuilding == buildingId);
        // The memo's own client goes before a search by document. An id that is no longer in the
        // client table is passed over, and the document search below gets its turn.
        const QString memoClient = visitor->memo.value(QLatin1String("memo_client_id")).toString();
        if (!memoClient.isEmpty() &&
            !store_->one(QStringLiteral("SELECT id FROM client WHERE id = ?"), {memoClient}).isEmpty())
            visitor->clientId = memoClient;
    }
    if (visitor->clientId.isEmpty())
        visitor->clientId = clientByDocument(visitor->document.value(QLatin1String("doc_ser")).toString(),
                                             visitor->document.value(QLatin1String("doc_num")).toString());
    return true;
}

// The rights of a guard post, from the "guest_memo_rights" part of its settings. A right that is
// not mentioned is granted: with {"can_extend_client": false} that one is refused and the other
// three hold, and a post without settings has all four.
QJsonObject GuestMemoRoutes::rightsOf(const QString& serviceSettings) const
{
    const QJsonObject rights =
        settingsObject(serviceSettings).value(QLatin1String("guest_memo_rights")).toObject();
    QJsonObject result;
    for (const char* key : {"can_create_temporary_card", "can_create_constant_card", "can_create_template",
                            "can_extend_client"})
        result.insert(QLatin1String(key), rights.value(QLatin1String(key)).toBool(true));
    return result;
}

// Builds the answer for both lookup and save from the visitor and the present rows of the store.
// Cards, fingerprints and the memo state are read here, so after a save it shows the result of
// that save.
QJsonObject GuestMemoRoutes::detailOf(const Visitor& visitor, const QString& buildingId) const
{
    QJsonObject data;
    for (const QString& key : documentKeys) {
        const QJsonValue value = visitor.document.value(key);
        // A key that is missing from the document reads as undefined and a stored NULL as null;
        // neither is sent.
        if (!value.isNull() && !value.isUndefined())
            data.insert(key, value);
    }
    if (!visitor.memo.isEmpty()) {
        // Sent for a memo that was found but is not approved, too; is_guest_memo_finded below
        // tells the two apart.
        data.insert(QStringLiteral("memo_id"), visitor.memo.value(QLatin1String("id")));
        // When the memo's pass was last issued: a workstation whose save got no answer reads it to learn
        // whether that save was done.
        const QJsonObject issued =
            store_->one(QStringLiteral("SELECT guest_memo_state_id, issued_at FROM guest_memo WHERE id = ?"),
                        {visitor.memo.value(QLatin1String("id")).toString()});
        data.insert(QStringLiteral("guest_memo_state_id"), issued.value(QLatin1String("guest_memo_state_id")));
        if (!issued.value(QLatin1String("issued_at")).toString().isEmpty())
            data.insert(QStringLiteral("pass_issued_at"), issued.value(QLatin1String("issued_at")));
    }

    // These three stay at their start values for an unknown visitor and are used again below to
    // work out the permissions.
    bool isCardInHand = false;
    int cards = 0;
    int templates = 0;
    data.insert(QStringLiteral("is_client_finded"), !visitor.clientId.isEmpty());
    if (!visitor.clientId.isEmpty()) {
        const QJsonObject client = store_->one(
            QStringLiteral("SELECT date_end, has_photo, has_private_data_consent, has_biometric_data_consent"
                           " FROM client WHERE id = ?"),
            {visitor.clientId});
        data.insert(QStringLiteral("memo_client_id"), visitor.clientId);
        // Cuts a stored date with a time down to the date: "2025-06-30T23:59:00" gives
        // "2025-06-30".
        data.insert(QStringLiteral("client_date_end"),
                    client.value(QLatin1String("date_end")).toString().left(10));
        if (client.value(QLatin1String("has_photo")).toBool())
            data.insert(QStringLiteral("photo"), QStringLiteral("/photo/%1.png").arg(visitor.clientId));
        data.insert(QStringLiteral("has_private_data_consent"),
                    client.value(QLatin1String("has_private_data_consent")).toBool());
        data.insert(QStringLiteral("has_biometric_data_consent"),
                    client.value(QLatin1String("has_biometric_data_consent")).toBool());
        // Counts the visitor's own active cards. Temporary ones are left out here and looked up
        // separately below.
        cards =
            store_
                ->one(QStringLiteral("SELECT COUNT(*) AS n FROM card WHERE client_id = ? AND is_temporary = 0"
                                     " AND is_active = 1"),
                      {visitor.clientId})
                .value(QLatin1String("n"))
                .toInt();
        QJsonArray fingers;
        // One row per finger with the number of its templates. Two templates of one finger and one
        // of another give two entries in the list and a total of 3.
        const QJsonArray rows =
            store_->all(QStringLiteral("SELECT num_finger, COUNT(*) AS n FROM fingerprint WHERE client_id = ?"
                                       " GROUP BY num_finger ORDER BY num_finger"),
                        {visitor.clientId});
        for (const QJsonValue& value : rows) {
            const QJsonObject row = value.toObject();
            const int count = row.value(QLatin1String("n")).toInt();
            templates += count;
            fingers.append(QJsonObject{{"finger_name", VaroFinger::fingerNumToString(Varo::NumFingerType(
                                                           row.value(QLatin1String("num_finger")).toInt()))},
                                       {"template_count", count}});
        }
        data.insert(QStringLiteral("client_cards_count"), cards);
        data.insert(QStringLiteral("client_templates_count"), templates);
        data.insert(QStringLiteral("client_templates"), fingers);
        // An active row in guest_temporary_card means that the card has not been returned. This
        // flag closes all four permissions below.
        isCardInHand = !store_
                            ->one(QStringLiteral("SELECT id FROM guest_temporary_card WHERE client_id = ?"
                                                 " AND is_active = 1"),
                                  {visitor.clientId})
                            .isEmpty();
    }
    data.insert(QStringLiteral("is_temporary_card_in_hand"), isCardInHand);

    // Reports approval and not mere existence: a memo outside its dates comes out as false here.
    data.insert(QStringLiteral("is_guest_memo_finded"), visitor.isMemoApproved);
    if (visitor.isMemoApproved) {
        const QJsonObject memo = store_->one(
            QStringLiteral(
                "SELECT m.note_num, m.note_date, m.guest_visit_purpose_id, p.name AS guest_visit_purpose,"
                " m.client_responsible_id, r.surname AS responsible_surname, r.name AS responsible_name,"
                " r.patromic AS responsible_patromic, r.staff_department_name, r.staff_post_name,"
                " r.has_photo AS has_responsible_photo FROM guest_memo m"
                " LEFT JOIN guest_visit_purpose p ON p.id = m.guest_visit_purpose_id"
                " LEFT JOIN client r ON r.id = m.client_responsible_id WHERE m.id = ?"),
            {visitor.memo.value(QLatin1String("id")).toString()});
        // The columns go out under their query names, without those that are null.
        // has_responsible_photo is held back because it is turned into a path below.
        for (auto it = memo.constBegin(); it != memo.constEnd(); ++it) {
            if (!it.value().isNull() && it.key() != QLatin1String("has_responsible_photo"))
                data.insert(it.key(), it.value());
        }
        if (memo.value(QLatin1String("has_responsible_photo")).toBool())
            data.insert(QStringLiteral("responsible_photo"),
                        QStringLiteral("/photo/%1.png")
                            .arg(memo.value(QLatin1String("client_responsible_id")).toString()));
    }

    // Takes the building's first post by id. This shapes what the workstation offers; saveOnce
    // checks again with the settings of the post where the guard has a session.
    const QJsonObject post = store_->one(
        QStringLiteral("SELECT settings FROM arm_service WHERE building_id = ? ORDER BY id"), {buildingId});
    const QJsonObject rights = rightsOf(post.value(QLatin1String("settings")).toString());
    // A visitor with a temporary card in hand has to return it first, whatever the post's rights
    // are.
    const bool mayAct = !isCardInHand;
    data.insert(QStringLiteral("can_create_temporary_card"),
                mayAct && rights.value(QLatin1String("can_create_temporary_card")).toBool());
    data.insert(QStringLiteral("can_create_constant_card"),
                mayAct && rights.value(QLatin1String("can_create_constant_card")).toBool());
    data.insert(QStringLiteral("can_create_template"),
                mayAct && rights.value(QLatin1String("can_create_template")).toBool());
    // There must be something to extend: a known client who has at least one own card or one
    // fingerprint template.
    data.insert(QStringLiteral("can_extend_client"),
                mayAct && !visitor.clientId.isEmpty() && (cards > 0 || templates > 0) &&
                    rights.value(QLatin1String("can_extend_client")).toBool());
    return data;
}

// Uses up one of the failures ordered through setFailure and returns true while some are left.
// Lookup and save draw on the same count: with 2 ordered, one lookup and one save fail and the
// third call is handled normally.
bool GuestMemoRoutes::takeFailure(ApiResult* failure)
{
    if (failureCount_ <= 0)
        return false;
    --failureCount_;
    *failure = ApiResult::failure(JsonRpcMessage::ServerError, failureMessage_, failureDescription_);
    return true;
}

ApiResult GuestMemoRoutes::setFailure(const ApiCall& call)
{
    // Replaces what was left of an earlier order and does not add to it. Without a count one
    // failure is set, and "clear" sets none.
    failureCount_ = call.flag(QStringLiteral("clear")) ? 0 : int(call.integer(QStringLiteral("count"), 1));
    failureMessage_ = call.text(QStringLiteral("message"));
    failureDescription_ = call.text(QStringLiteral("description"));
    return ApiResult::success(QJsonObject{{"count", failureCount_}});
}

ApiResult GuestMemoRoutes::detail(const ApiCall& call)
{
    // Counted and kept before a failure can be returned, so calls that are made to fail show up in
    // the counters as well.
    ++detailCalls_;
    lastDetailParams_ = call.params;
    ApiResult injected;
    if (takeFailure(&injected))
        return injected;
    // The call names a place that is translated to its building. Without one the text stays empty,
    // and findVisitor then searches memos of every building.
    const QString buildingId = call.has(QStringLiteral("building_id"))
                                   ? store_->buildingOf(idText(call.uuid(QStringLiteral("building_id"))))
                                   : QString();
    Visitor visitor;
    ApiResult failure;
    if (!findVisitor(call, buildingId, &visitor, &failure))
        return failure;
    return ApiResult::success(detailOf(visitor, buildingId));
}

// Returns the visitor's client id and creates the client if there is none. An empty result means
// that the store refused a write. Inside saveOnce this belongs to the transaction, so a later
// refusal takes the new client away again.
QString GuestMemoRoutes::ensureClient(const ApiCall& call, Visitor* visitor)
{
    if (!visitor->clientId.isEmpty())
        return visitor->clientId;
    const QJsonObject& doc = visitor->document;
    // Blank fields become NULL, not empty text, so an unknown date or number is stored as missing.
    const auto text = [&doc](const char* key) {
        const QString value = doc.value(QLatin1String(key)).toString().trimmed();
        return value.isEmpty() ? QVariant() : QVariant(value);
    };
    const QString clientId = Store::newId();
    // The document's photo becomes the client's photo, so that the memo shows the same face after the save;
    // bytes that are no picture are not kept.
    QByteArray photoPng;
    // Bytes that cannot be decoded give a null image. The visitor is then stored without a photo
    // and the call still goes on.
    const QImage photo = QImage::fromData(
        QByteArray::fromBase64(call.params.value(QLatin1String("doc_photo")).toString().toLatin1()));
    // Encoded again as PNG whatever format was sent, since the photo column and the photo path
    // both say png.
    if (!photo.isNull()) {
        QBuffer buffer(&photoPng);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "PNG");
    }
    // A first visit: the visitor becomes a guest client with the scanned document on file.
    if (!store_->exec(
            QStringLiteral(
                "INSERT INTO client (id, surname, name, patromic, client_type_id, birthdate, is_active,"
                " date_begin, photo_seed, has_photo, doc_type_id, doc_ser, doc_num, doc_exp, doc_date,"
                " name_vp, doc_podr, created) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {clientId, doc.value(QLatin1String("surname")).toString(),
             doc.value(QLatin1String("name")).toString(), doc.value(QLatin1String("patromic")).toString(),
             guestClientType, text("birthdate"), today(), int(qHash(clientId) & 0x7fffffff),
             photoPng.isEmpty() ? 0 : 1, doc.value(QLatin1String("doc_type_id")).toVariant(), text("doc_ser"),
             text("doc_num"), text("doc_exp"), text("doc_date"), text("name_vp"), text("doc_podr"),
             Store::now()}))
        return QString();
    // The picture has its own table; the has_photo flag written above announces that the row
    // exists.
    if (!photoPng.isEmpty() &&
        !store_->exec(QStringLiteral("INSERT INTO client_photo (client_id, png) VALUES (?, ?)"),
                      {clientId, photoPng}))
        return QString();
    // Set after both inserts have succeeded, so the visitor does not carry the id of a client that
    // was not stored.
    visitor->clientId = clientId;
    return clientId;
}

// Gives a registered temporary card to the visitor. On false, failure is set when the card was
// refused and left untouched when a write failed; the caller tells the two apart by that. The
// parameter hides the function of the same name, hence ::cardText below.
bool GuestMemoRoutes::issueTemporaryCard(const QString& cardText, const Visitor& visitor,
                                         const QString& buildingId, const QString& guardId, QString* recordId,
                                         ApiResult* failure)
{
    bool isNumber = false;
    const qint64 uid = cardText.trimmed().toLongLong(&isNumber);
    // Text that is not a decimal number fails here, as does one too large for 64 bits; a negative
    // number is refused as well.
    if (!isNumber || uid < 0) {
        *failure = invalid(QStringLiteral("Неверный номер карты %1").arg(cardText));
        return false;
    }
    const QJsonObject card = store_->one(
        QStringLiteral("SELECT id, client_id, is_temporary, is_active FROM card WHERE card_uid = ?"), {uid});
    // Temporary cards must be registered beforehand, unlike a visitor's own card, which
    // registerOwnCard adds when it is unknown.
    if (card.isEmpty()) {
        *failure = refused(
            QStringLiteral("Unknown card"),
            QStringLiteral("Карта %1 не зарегистрирована как временный пропуск").arg(::cardText(uid)));
        return false;
    }
    const QString cardId = card.value(QLatin1String("id")).toString();
    const QJsonObject held = store_->one(
        QStringLiteral("SELECT client_id FROM guest_temporary_card WHERE card_id = ? AND is_active = 1"),
        {cardId});
    // For a temporary card the holder is read from the open issue record and not from
    // card.client_id. A permanent card has no such record, so its owner comes from the card row.
    QString holder = held.value(QLatin1String("client_id")).toString();
    if (!card.value(QLatin1String("is_temporary")).toBool())
        holder = card.value(QLatin1String("client_id")).toString();
    // Tested before the kind of card, so that for somebody's permanent card the guard reads whose
    // it is and not just that it is of the wrong kind.
    if (!holder.isEmpty() && holder != visitor.clientId) {
        *failure =
            refused(QStringLiteral("Card held"),
                    QStringLiteral("Карта %1 уже выдана: %2").arg(::cardText(uid), holderName(holder)));
        return false;
    }
    if (!card.value(QLatin1String("is_temporary")).toBool()) {
        *failure = refused(QStringLiteral("Not a temporary card"),
                           QStringLiteral("Карта %1 не является временным пропуском").arg(::cardText(uid)));
        return false;
    }
    // A switched off temporary card stays off; handing it out does not turn it on.
    if (!card.value(QLatin1String("is_active")).toBool()) {
        *failure = refused(QStringLiteral("Card blocked"),
                           QStringLiteral("Карта %1 заблокирована").arg(::cardText(uid)));
        return false;
    }
    *recordId = Store::newId();
    // Two writes belong together: the card points to the visitor and the issue record marks it as
    // handed out. If the first fails the second is not tried, and the caller's rollback undoes
    // what was done.
    return store_->exec(QStringLiteral("UPDATE card SET client_id = ? WHERE id = ?"),
                        {visitor.clientId, cardId}) &&
           store_->exec(
               QStringLiteral(
                   "INSERT INTO guest_temporary_card (id, card_id, client_id, memo_id,"
                   " building_id, issued_at, is_active, vezudede_id) VALUES (?, ?, ?, ?, ?, ?, 1, ?)"),
               {*recordId, cardId, visitor.clientId, visitor.memo.value(QLatin1String("id")).toVariant(),
                buildingId.isEmpty() ? QVariant() : buildingId, Store::now(), guardId});
}

// Makes a card the visitor's permanent one. An unknown card is added, a free one or the visitor's
// own is taken over, and one held by somebody else or meant as a temporary pass is refused. False
// with failure untouched means that a write failed.
bool GuestMemoRoutes::registerOwnCard(const QString& cardText, const Visitor& visitor, ApiResult* failure)
{
    bool isNumber = false;
    const qint64 uid = cardText.trimmed().toLongLong(&isNumber);
    if (!isNumber || uid < 0) {
        *failure = invalid(QStringLiteral("Неверный номер карты %1").arg(cardText));
        return false;
    }
    const QJsonObject card =
        store_->one(QStringLiteral("SELECT id, client_id, is_temporary FROM card WHERE card_uid = ?"), {uid});
    // A card the store has not seen belongs to the visitor from now on: it is entered as permanent
    // and active.
    if (card.isEmpty())
        return store_->exec(
            QStringLiteral("INSERT INTO card (id, card_uid, card_number, card_type, client_id,"
                           " is_temporary, is_active) VALUES (?, ?, ?, 1, ?, 0, 1)"),
            {Store::newId(), uid, ::cardText(uid), visitor.clientId});
    QString holder = card.value(QLatin1String("client_id")).toString();
    // As in issueTemporaryCard, a temporary card's holder is the one in its open issue record.
    if (card.value(QLatin1String("is_temporary")).toBool())
        holder =
            store_
                ->one(QStringLiteral(
                          "SELECT client_id FROM guest_temporary_card WHERE card_id = ? AND is_active = 1"),
                      {card.value(QLatin1String("id")).toString()})
                .value(QLatin1String("client_id"))
                .toString();
    if (!holder.isEmpty() && holder != visitor.clientId) {
        *failure =
            refused(QStringLiteral("Card held"),
                    QStringLiteral("Карта %1 уже выдана: %2").arg(::cardText(uid), holderName(holder)));
        return false;
    }
    // Reached when the temporary card is free or in this visitor's hand; held by another, it was
    // refused above with the holder's name.
    if (card.value(QLatin1String("is_temporary")).toBool()) {
        *failure = refused(QStringLiteral("Temporary card"),
                           QStringLiteral("Карта %1 является временным пропуском").arg(::cardText(uid)));
        return false;
    }
    // Also puts the card back into use if it was switched off.
    return store_->exec(QStringLiteral("UPDATE card SET client_id = ?, is_active = 1 WHERE id = ?"),
                        {visitor.clientId, card.value(QLatin1String("id")).toString()});
}

// Wraps saveOnce so that a workstation may send the same request again after a lost answer without
// a second card, memo or set of templates being written. Requests are told apart by their id
// alone; the parameters are not compared.
ApiResult GuestMemoRoutes::save(const ApiCall& call)
{
    ++saveCalls_;
    lastSaveParams_ = call.params;
    // An id that is not a string is not remembered, so such a request is carried out each time it
    // comes.
    const QString requestId = call.id.isString() ? call.id.toString() : QString();
    if (!requestId.isEmpty()) {
        const auto answered = answeredSaves_.constFind(requestId);
        // Returned before takeFailure, so a repeated request does not use up an ordered failure.
        // It has been counted above, though.
        if (answered != answeredSaves_.constEnd()) {
            qInfo().noquote()
                << QStringLiteral("save_guest_memo %1… repeated, answered as before").arg(requestId.left(8));
            return answered.value();
        }
    }
    ApiResult result;
    // An ordered failure takes the place of the save: nothing is written, but the failure is
    // remembered as the answer to this id.
    if (!takeFailure(&result))
        result = saveOnce(call);
    if (!requestId.isEmpty()) {
        // Refusals are kept like successes. To try again after one, the workstation needs a new
        // request id.
        answeredSaves_.insert(requestId, result);
        // Remembers the order of arrival, so that the answer dropped past the limit is the oldest:
        // the 501st one pushes out the first.
        answeredOrder_.append(requestId);
        // A resend comes within seconds; a few hundred answers are plenty to keep.
        if (answeredOrder_.size() > 500)
            answeredSaves_.remove(answeredOrder_.takeFirst());
    }
    return result;
}

// Runs in three stages. All that can be judged from the call and the stored rows is checked first
// without writing; then one transaction holds every change; the announcements follow once it is
// committed. Refusals that need the card row or a template's bytes come inside the transaction and
// are rolled back.
ApiResult GuestMemoRoutes::saveOnce(const ApiCall& call)
{

    // Passes are issued by a guard on duty, never by whoever can reach the server.
    const QUuid guardUuid = call.uuid(QStringLiteral("vezudede_id"));
    // Takes the post of the guard's open session, the newest if there are several. A missing guard
    // id is not looked up at all and leaves the post empty, which is refused just below.
    const QJsonObject post =
        guardUuid.isNull()
            ? QJsonObject()
            : store_->one(
                  QStringLiteral("SELECT s.building_id, s.settings FROM client_session cs JOIN arm_service s"
                                 " ON s.id = cs.service_id WHERE cs.client_id = ? AND cs.closed_at IS NULL"
                                 " ORDER BY cs.opened_at DESC"),
                  {idText(guardUuid)});
    if (post.isEmpty())
        return refused(QStringLiteral("No operator session"),
                       QStringLiteral("Выдать пропуск может только охранник, вошедший в систему"));
    const QString guardId = idText(guardUuid);
    // A building named in the call goes before that of the guard's post.
    const QString buildingId = call.has(QStringLiteral("building_id"))
                                   ? store_->buildingOf(idText(call.uuid(QStringLiteral("building_id"))))
                                   : post.value(QLatin1String("building_id")).toString();

    Visitor visitor;
    ApiResult failure;
    if (!findVisitor(call, buildingId, &visitor, &failure))
        return failure;
    const QString responsibleId = idText(call.uuid(QStringLiteral("client_responsible_id")));
    // Both parts are needed: idText() makes text even from a null id, and an id that is well
    // formed may still name nobody.
    if (call.uuid(QStringLiteral("client_responsible_id")).isNull() ||
        store_->one(QStringLiteral("SELECT id FROM client WHERE id = ?"), {responsibleId}).isEmpty())
        return invalid(QStringLiteral("Не указан ответственный"));
    const QString purposeId = idText(call.uuid(QStringLiteral("guest_visit_purpose_id")));
    if (call.uuid(QStringLiteral("guest_visit_purpose_id")).isNull() ||
        store_->one(QStringLiteral("SELECT id FROM guest_visit_purpose WHERE id = ?"), {purposeId}).isEmpty())
        return invalid(QStringLiteral("Не указана цель визита"));

    const QString temporaryCard = call.text(QStringLiteral("temporary_card_uid")).trimmed();
    const QString ownCard = call.text(QStringLiteral("constant_card_uid")).trimmed();
    // Read even when they are not to be saved; without need_save_template they are ignored and
    // their number does not matter.
    const QJsonArray templates = call.params.value(QLatin1String("templates")).toArray();
    const bool saveTemplates = call.flag(QStringLiteral("need_save_template"));
    const bool extend = call.flag(QStringLiteral("need_only_extend_client"));
    const bool saveOnly = call.flag(QStringLiteral("need_only_save_client"));
    // Exactly two entries are required, so one finger or three are refused before anything is
    // written.
    if (saveTemplates && templates.size() != 2)
        return invalid(QStringLiteral("Нужны шаблоны отпечатков двух пальцев"));
    // The call has to ask for at least one thing; need_only_save_client is how it asks for the
    // visitor and memo without any pass.
    if (temporaryCard.isEmpty() && ownCard.isEmpty() && !saveTemplates && !extend && !saveOnly)
        return invalid(QStringLiteral("Не указан пропуск"));

    const QJsonObject rights = rightsOf(post.value(QLatin1String("settings")).toString());
    // A right is needed just for what the call asks for, and one missing right refuses the whole
    // call, so a temporary card is not issued when the template beside it is not allowed.
    if ((!temporaryCard.isEmpty() && !rights.value(QLatin1String("can_create_temporary_card")).toBool()) ||
        (!ownCard.isEmpty() && !rights.value(QLatin1String("can_create_constant_card")).toBool()) ||
        (saveTemplates && !rights.value(QLatin1String("can_create_template")).toBool()) ||
        (extend && !rights.value(QLatin1String("can_extend_client")).toBool()))
        return refused(QStringLiteral("Not allowed"),
                       QStringLiteral("Это действие на посту охраны не разрешено"));
    // Applies to each kind of save, not just to a second temporary card: detailOf withholds the
    // permissions in the same situation.
    if (!visitor.clientId.isEmpty() &&
        !store_
             ->one(
                 QStringLiteral("SELECT id FROM guest_temporary_card WHERE client_id = ? AND is_active = 1"),
                 {visitor.clientId})
             .isEmpty())
        return refused(QStringLiteral("Card in hand"), QStringLiteral("Клиенту уже выдан временный пропуск"));
    // Must come before ensureClient, which would otherwise create the client and leave a new one
    // to be "extended".
    if (extend && visitor.clientId.isEmpty())
        return refused(QStringLiteral("No client"), QStringLiteral("Клиент не найден: продлевать нечего"));

    // From here on every way out has to end in commit or rollback, or the transaction would stay
    // open for later calls.
    if (!store_->transaction())
        return ApiResult::failure(JsonRpcMessage::InternalError, QStringLiteral("Store failure"),
                                  QStringLiteral("Хранилище сервера недоступно"));
    // Passes its argument through, so that undoing and answering fit in one return statement.
    const auto rollback = [this](const ApiResult& result) {
        store_->rollback();
        return result;
    };
    const ApiResult storeFailure =
        ApiResult::failure(JsonRpcMessage::InternalError, QStringLiteral("Store failure"),
                           QStringLiteral("Не удалось сохранить служебную записку"));
    // First of the writes, because cards, fingerprints and the memo all refer to the client id.
    if (ensureClient(call, &visitor).isEmpty())
        return rollback(storeFailure);
    QString temporaryRecord;
    // failure is still untouched after a successful findVisitor, so an error in it now comes from
    // the card check and carries the guard's text. Otherwise a write failed and the general
    // message is used.
    if (!temporaryCard.isEmpty() &&
        !issueTemporaryCard(temporaryCard, visitor, buildingId, guardId, &temporaryRecord, &failure))
        return rollback(failure.isError() ? failure : storeFailure);
    if (!ownCard.isEmpty() && !registerOwnCard(ownCard, visitor, &failure))
        return rollback(failure.isError() ? failure : storeFailure);
    if (saveTemplates) {
        for (const QJsonValue& value : templates) {
            const QJsonObject item = value.toObject();
            const QByteArray templ =
                QByteArray::fromBase64(item.value(QLatin1String("template")).toString().toLatin1());
            // Two names for the type are accepted, the longer one first. With neither present
            // toInt(1) stores type 1.
            const QJsonValue type = item.contains(QLatin1String("template_type_id"))
                                        ? item.value(QLatin1String("template_type_id"))
                                        : item.value(QLatin1String("template_type"));
            // An empty second template also undoes the first one and a client created above.
            if (templ.isEmpty())
                return rollback(invalid(QStringLiteral("Пустой шаблон отпечатка пальца")));
            if (!store_->exec(QStringLiteral("INSERT INTO fingerprint (id, client_id, num_finger, template,"
                                             " template_type, quality) VALUES (?, ?, ?, ?, ?, ?)"),
                              {Store::newId(), visitor.clientId,
                               item.value(QLatin1String("num_finger")).toInt(), templ, type.toInt(1),
                               item.value(QLatin1String("quality")).toInt()}))
                return rollback(storeFailure);
        }
    }
    // The pass holds until the memo's last day; without a memo, for today.
    const QString dateEnd =
        visitor.isMemoApproved ? visitor.memo.value(QLatin1String("date_to")).toString() : today();
    // A printed and a handwritten consent count the same.
    const bool privateConsent = call.flag(QStringLiteral("private_data_consent_printed")) ||
                                call.flag(QStringLiteral("private_data_consent_hand_writed"));
    const bool biometricConsent = call.flag(QStringLiteral("biometric_data_consent_printed")) ||
                                  call.flag(QStringLiteral("biometric_data_consent_hand_writed"));
    // Done for every save, so extending needs no step of its own. MAX moves the end date forward
    // only: with 2025-06-30 stored and a memo until 2025-06-10 it stays at 2025-06-30. COALESCE is
    // there because MAX with a NULL gives NULL. Consents once given are not taken back by a later
    // save without them, and a biometric consent sets the private data one too.
    if (!store_->exec(
            QStringLiteral("UPDATE client SET is_active = 1, date_end = MAX(COALESCE(date_end, ''), ?),"
                           " has_private_data_consent = MAX(has_private_data_consent, ?),"
                           " has_biometric_data_consent = MAX(has_biometric_data_consent, ?) WHERE id = ?"),
            {dateEnd, (privateConsent || biometricConsent) ? 1 : 0, biometricConsent ? 1 : 0,
             visitor.clientId}))
        return rollback(storeFailure);

    QString memoId = visitor.memo.value(QLatin1String("id")).toString();
    // A memo that fits is marked as issued and tied to the client. One that was found but is not
    // approved keeps its row unchanged, and a new memo is written in the other branch.
    if (visitor.isMemoApproved) {
        if (!store_->exec(
                QStringLiteral(
                    "UPDATE guest_memo SET guest_memo_state_id = ?, issued_at = ?, memo_client_id = ?,"
                    " vezudede_id = ? WHERE id = ?"),
                {passIssuedMemo, Store::now(), visitor.clientId, guardId, memoId}))
            return rollback(storeFailure);
    } else {
        // A visitor let in without an approved memo: the guard's choice of responsible and purpose is kept as
        // one.
        memoId = Store::newId();
        // Counted inside the transaction over all memos, whatever their kind: with 41 stored, the
        // next one in 2025 is "П-2025/42".
        const int number =
            store_->one(QStringLiteral("SELECT COUNT(*) AS n FROM guest_memo")).value("n").toInt() + 1;
        const QJsonObject& doc = visitor.document;
        // Stored as already issued and valid for today alone, which matches the end date worked
        // out for the client above.
        if (!store_->exec(
                QStringLiteral(
                    "INSERT INTO guest_memo (id, note_num, note_date, building_id, guest_memo_state_id,"
                    " memo_client_id, surname, name, patromic, birthdate, doc_type_id, doc_ser, doc_num,"
                    " doc_date, doc_exp, name_vp, doc_podr, client_responsible_id, guest_visit_purpose_id,"
                    " date_from, date_to, created, issued_at, vezudede_id)"
                    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {memoId,
                 QStringLiteral("П-%1/%2").arg(QDate::currentDate().year()).arg(number),
                 today(),
                 buildingId.isEmpty() ? QVariant() : buildingId,
                 passIssuedMemo,
                 visitor.clientId,
                 doc.value(QLatin1String("surname")).toString(),
                 doc.value(QLatin1String("name")).toString(),
                 doc.value(QLatin1String("patromic")).toString(),
                 doc.value(QLatin1String("birthdate")).toVariant(),
                 doc.value(QLatin1String("doc_type_id")).toVariant(),
                 doc.value(QLatin1String("doc_ser")).toVariant(),
                 doc.value(QLatin1String("doc_num")).toVariant(),
                 doc.value(QLatin1String("doc_date")).toVariant(),
                 doc.value(QLatin1String("doc_exp")).toVariant(),
                 doc.value(QLatin1String("name_vp")).toVariant(),
                 doc.value(QLatin1String("doc_podr")).toVariant(),
                 responsibleId,
                 purposeId,
                 today(),
                 today(),
                 Store::now(),
                 Store::now(),
                 guardId}))
            return rollback(storeFailure);
    }
    // The last point where the save can fail. Nothing has been announced so far, so listeners do
    // not hear of changes that were undone.
    if (!store_->commit())
        return rollback(storeFailure);

    qInfo().noquote() << QStringLiteral("guest memo %1… saved by guard %2…%3%4%5%6%7")
                             .arg(memoId.left(8), guardId.left(8),
                                  temporaryCard.isEmpty() ? QString() : QStringLiteral(", temporary card"),
                                  ownCard.isEmpty() ? QString() : QStringLiteral(", own card"),
                                  saveTemplates ? QStringLiteral(", templates") : QString(),
                                  extend ? QStringLiteral(", extended") : QString(),
                                  saveOnly ? QStringLiteral(", visitor only") : QString());
    hub_->notify(QStringLiteral("guest_memo_changed"), QJsonObject{{"id", memoId}});
    // The record id was filled by issueTemporaryCard and is empty when no temporary card was asked
    // for.
    if (!temporaryRecord.isEmpty())
        hub_->notify(QStringLiteral("guest_temporary_card_changed"), QJsonObject{{"id", temporaryRecord}});
    ChangeNotifier(store_, hub_).clientChanged(visitor.clientId);

    // The answer is the memo as it is now, so that the workstation shows what was issued.
    Visitor saved;
    // Read back from the store because the memo may be new or have changed state. Approval is set
    // directly: this row has just been written as issued. If a temporary card was handed out,
    // detailOf now finds it and the answer's permissions turn false.
    saved.memo = store_->one(QStringLiteral("SELECT * FROM guest_memo WHERE id = ?"), {memoId});
    saved.isMemoApproved = true;
    saved.clientId = visitor.clientId;
    saved.document = visitor.document;
    QJsonObject result = detailOf(saved, buildingId);
    result.insert(QStringLiteral("is_ok"), true);
    return ApiResult::success(result);
}

// Sets up a visitor from the parts the call names: a client with cards and fingerprints, a
// temporary card in hand, a memo. The parts build on each other in this order, since the later
// ones use the client id of the first. A document alone stores nothing and gives an empty answer.
ApiResult GuestMemoRoutes::addVisitor(const ApiCall& call)
{
    const QJsonObject document = call.object(QStringLiteral("document"));
    if (document.value(QLatin1String("surname")).toString().isEmpty() &&
        document.value(QLatin1String("doc_num")).toString().isEmpty())
        return invalid(QStringLiteral("Нужен документ с фамилией или номером"));
    Visitor visitor;
    for (const QString& key : documentKeys) {
        if (document.contains(key))
            visitor.document.insert(key, document.value(key));
    }
    QJsonObject answer;
    const QJsonObject client = call.object(QStringLiteral("client"));
    if (call.has(QStringLiteral("client"))) {
        // An empty call serves because ensureClient takes just the photo from it; the identity
        // comes from visitor.document. The new client thus starts without a picture, and the
        // update below sets the has_photo flag as asked.
        ApiCall clientCall;
        if (ensureClient(clientCall, &visitor).isEmpty())
            return ApiResult::failure(JsonRpcMessage::InternalError, QStringLiteral("Store failure"),
                                      QString());
        store_->exec(
            QStringLiteral("UPDATE client SET date_end = ?, has_photo = ?, has_private_data_consent = ?,"
                           " has_biometric_data_consent = ? WHERE id = ?"),
            {client.value(QLatin1String("date_end")).toVariant(),
             client.value(QLatin1String("photo")).toBool() ? 1 : 0,
             client.value(QLatin1String("private_consent")).toBool() ? 1 : 0,
             client.value(QLatin1String("biometric_consent")).toBool() ? 1 : 0, visitor.clientId});
        QJsonArray cardUids;
        for (int i = 0; i < client.value(QLatin1String("cards")).toInt(); ++i) {
            // Counted again on each turn, so the numbers rise as cards are added: with 12 cards
            // stored, two new ones get 9100012 and 9100013.
            const qint64 uid =
                9100000 + store_->one(QStringLiteral("SELECT COUNT(*) AS n FROM card")).value("n").toInt();
            store_->exec(
                QStringLiteral(
                    "INSERT INTO card (id, card_uid, card_number, client_id, is_temporary, is_active)"
                    " VALUES (?, ?, ?, ?, 0, 1)"),
                {Store::newId(), uid, cardText(uid), visitor.clientId});
            cardUids.append(uid);
        }
        // The list holds finger numbers; each gets one row with the same placeholder bytes and a
        // quality of 50.
        for (const QJsonValue& finger : client.value(QLatin1String("fingers")).toArray())
            store_->exec(
                QStringLiteral("INSERT INTO fingerprint (id, client_id, num_finger, template, quality)"
                               " VALUES (?, ?, ?, ?, 50)"),
                {Store::newId(), visitor.clientId, finger.toInt(), QByteArray("stand-in template")});
        answer.insert(QStringLiteral("client_id"), visitor.clientId);
        answer.insert(QStringLiteral("card_uids"), cardUids);
    }
    // Needs a client from the step above, so the flag has no effect in a call without "client".
    if (call.flag(QStringLiteral("temporary_card")) && !visitor.clientId.isEmpty()) {
        // Picks the lowest-numbered active temporary card without an open issue record, so
        // repeated calls take different cards.
        const QJsonObject card = store_->one(QStringLiteral(
            "SELECT k.id, k.card_uid FROM card k WHERE k.is_temporary = 1 AND k.is_active = 1 AND NOT"
            " EXISTS (SELECT 1 FROM guest_temporary_card t WHERE t.card_id = k.id AND t.is_active = 1)"
            " ORDER BY k.card_uid"));
        const QString recordId = Store::newId();
        store_->exec(QStringLiteral("UPDATE card SET client_id = ? WHERE id = ?"),
                     {visitor.clientId, card.value(QLatin1String("id")).toString()});
        store_->exec(
            QStringLiteral("INSERT INTO guest_temporary_card (id, card_id, client_id, building_id, issued_at,"
                           " is_active) VALUES (?, ?, ?, ?, ?, 1)"),
            {recordId, card.value(QLatin1String("id")).toString(), visitor.clientId,
             DemoSeeder::id(QStringLiteral("building/b")), Store::now()});
        answer.insert(QStringLiteral("temporary_card_id"), recordId);
        answer.insert(QStringLiteral("temporary_card_uid"), card.value(QLatin1String("card_uid")));
    }
    if (call.has(QStringLiteral("memo"))) {
        const QJsonObject memo = call.object(QStringLiteral("memo"));
        const QString buildingId =
            memo.contains(QLatin1String("building_id"))
                ? store_->buildingOf(
                      idText(QUuid::fromString(memo.value(QLatin1String("building_id")).toString())))
                : DemoSeeder::id(QStringLiteral("building/b"));
        const QString purposeId = memo.contains(QLatin1String("purpose_id"))
                                      ? memo.value(QLatin1String("purpose_id")).toString()
                                      : DemoSeeder::id(QStringLiteral("purpose/talks"));
        // The first responsible listed for the purpose, by id, so the same purpose gives the same
        // person each time.
        const QString responsibleId =
            store_
                ->one(QStringLiteral(
                          "SELECT client_id FROM guest_visit_purpose_responsible WHERE purpose_id = ?"
                          " ORDER BY client_id"),
                      {purposeId})
                .value(QLatin1String("client_id"))
                .toString();
        const QString memoId = Store::newId();
        // Starts at 500 and counts on: with 7 memos stored, the number in 2025 is "СЗ-2025/507".
        const int number =
            500 + store_->one(QStringLiteral("SELECT COUNT(*) AS n FROM guest_memo")).value("n").toInt();
        // Positional, in the order of the INSERT's columns below. The answer also reads number and
        // date back from places 1 and 2, so a new value must not be put in front of them.
        QVariantList values = {memoId,
                               QStringLiteral("СЗ-%1/%2").arg(QDate::currentDate().year()).arg(number),
                               QDate::currentDate().addDays(-2).toString(Qt::ISODate),
                               buildingId,
                               memo.value(QLatin1String("state")).toInt(approvedMemo),
                               visitor.clientId.isEmpty() ? QVariant() : visitor.clientId};
        // Fills the eleven identity columns. A field missing from the document is added as a null
        // value, which keeps the later values in their places.
        for (const QString& key : documentKeys)
            values.append(visitor.document.value(key).toVariant());
        // The period is given in days from today. On 2025-06-10, from_days -1 and to_days 3 give
        // 2025-06-09 to 2025-06-13; left out, both mean today. A negative to_days makes a memo
        // that has run out.
        values << responsibleId << purposeId
               << QDate::currentDate()
                      .addDays(memo.value(QLatin1String("from_days")).toInt())
                      .toString(Qt::ISODate)
               << QDate::currentDate()
                      .addDays(memo.value(QLatin1String("to_days")).toInt())
                      .toString(Qt::ISODate)
               << Store::now();
        if (!store_->exec(
                QStringLiteral("INSERT INTO guest_memo (id, note_num, note_date, building_id,"
                               " guest_memo_state_id, memo_client_id, surname, name, patromic, birthdate,"
                               " doc_type_id, doc_ser, doc_num, doc_date, doc_exp, name_vp, doc_podr,"
                               " client_responsible_id, guest_visit_purpose_id, date_from, date_to, created)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                values))
            return ApiResult::failure(JsonRpcMessage::InternalError, QStringLiteral("Store failure"),
                                      QString());
        answer.insert(QStringLiteral("memo_id"), memoId);
        answer.insert(QStringLiteral("note_num"), values.at(1).toString());
        answer.insert(QStringLiteral("note_date"), values.at(2).toString());
        answer.insert(QStringLiteral("client_responsible_id"), responsibleId);
        answer.insert(QStringLiteral("guest_visit_purpose_id"), purposeId);
        // Sent after the insert has succeeded, so a workstation that asks for the memo on hearing
        // of it finds the row.
        hub_->notify(QStringLiteral("guest_memo_changed"), QJsonObject{{"id", memoId}});
    }
    return ApiResult::success(answer);
}

// Reads without resetting: the counters keep growing while the object lives, so a caller compares
// the numbers before and after a step. The parameters are those of the latest call of each kind,
// including repeated and failed ones.
ApiResult GuestMemoRoutes::calls(const ApiCall&) const
{
    return ApiResult::success(QJsonObject{{"detail_calls", detailCalls_},
                                          {"save_calls", saveCalls_},
                                          {"last_detail_params", lastDetailParams_},
                                          {"last_save_params", lastSaveParams_}});
}
