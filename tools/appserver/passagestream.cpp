/*
 * Plays out passages on a timer: control checks a request and calls start, each tick works out
 * from the elapsed time how many passages are due, and passOne builds a call for each and hands it
 * to PassageSimulator. The running number sent_ sets each passage's checkpoint and kind, so the
 * mix follows a fixed pattern instead of chance. The timer's active state is the sign that a
 * stream runs. An endless stream is written to the store's meta and picked up by resume; control
 * clears it for a counted or stopped one.
 */
#include "passagestream.h"

#include "demoseeder.h"
#include "passagesimulator.h"
#include "store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <algorithm>

namespace {
// At the top rate of 200 a second, a 5 ms tick has one passage to send.
constexpr int tickMs = 5;
constexpr double maxRate = 200;
// Every n-th passage is of a kind the guard must notice.
constexpr int refusedEvery = 11;
constexpr int tangibleEvery = 7;
// Passages are numbered from zero, so 4, 9 and 14 are meant for a temporary card. Passage 54 is
// also due as a refused one (54 % 11 = 10), and there the refusal wins.
constexpr int temporaryEvery = 5;
const QString savedStreamKey = QStringLiteral("passage_stream");
} // namespace

PassageStream::PassageStream(Store* store, PassageSimulator* passages, QObject* parent)
    : QObject(parent)
    , store_(store)
    , passages_(passages)
    , timer_(new QTimer(this))
{
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &PassageStream::onTick);
    // Once the server is up and answering.
    QTimer::singleShot(0, this, &PassageStream::resume);
}

void PassageStream::resume()
{
    const QJsonObject saved = QJsonDocument::fromJson(store_->meta(savedStreamKey).toUtf8()).object();
    const double rate = saved.value(QLatin1String("rate")).toDouble();
    // Written this way round, the test also turns down NaN. With nothing saved the rate reads as 0
    // and resume ends here.
    if (!(rate > 0) || rate > maxRate)
        return;
    QStringList checkPoints;
    for (const QJsonValue& value : saved.value(QLatin1String("check_point_id")).toArray())
        checkPoints.append(value.toString());
    if (checkPoints.isEmpty())
        return;
    qInfo().noquote() << "passage stream: resumed from the store";
    start(rate, 0, checkPoints);
}

ApiResult PassageStream::control(const ApiCall& call)
{
    if (call.flag(QStringLiteral("stop"))) {
        stop();
        // Forgets the saved stream, so a restart does not bring it back.
        store_->setMeta(savedStreamKey, QString());
        return ApiResult::success(state());
    }
    const double rate = call.has(QStringLiteral("rate"))
                            ? call.params.value(QLatin1String("rate")).toVariant().toDouble()
                            : 2.0;
    if (!(rate > 0) || rate > maxRate)
        return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Invalid params"),
                                  QStringLiteral("rate: от 0 до 200 проходов в секунду"));
    QStringList checkPoints;
    const QJsonValue given = call.params.value(QLatin1String("check_point_id"));
    const QJsonArray list = given.isArray() ? given.toArray() : QJsonArray();
    // Text that is no UUID parses to the null UUID, which removeAll drops below; if nothing is
    // left, the default turnstiles are used.
    for (const QJsonValue& value : list)
        checkPoints.append(QUuid::fromString(value.toString()).toString(QUuid::WithoutBraces));
    if (given.isString())
        checkPoints.append(call.uuid(QStringLiteral("check_point_id")).toString(QUuid::WithoutBraces));
    checkPoints.removeAll(QUuid().toString(QUuid::WithoutBraces));
    if (checkPoints.isEmpty())
        checkPoints = {DemoSeeder::id(QStringLiteral("check_point/b/1")),
                       DemoSeeder::id(QStringLiteral("check_point/b/2")),
                       DemoSeeder::id(QStringLiteral("check_point/b/3"))};
    const int count = int(std::max<qint64>(0, call.integer(QStringLiteral("count"), 0)));
    start(rate, count, checkPoints);
    // Runs after start because start leaves the timer off when it finds nobody to send; such a
    // stream, like a counted one, is not kept.
    store_->setMeta(
        savedStreamKey,
        count > 0 || !timer_->isActive()
            ? QString()
            : QString::fromUtf8(
                  QJsonDocument(QJsonObject{{"rate", rate},
                                            {"check_point_id", QJsonArray::fromStringList(checkPoints)}})
                      .toJson(QJsonDocument::Compact)));
    return ApiResult::success(state());
}

void PassageStream::start(double rate, int count, const QStringList& checkPoints)
{
    // Stops first, so that the old stream's total is logged before its counters are cleared.
    stop();
    rate_ = rate;
    count_ = count;
    checkPoints_ = checkPoints;
    sent_ = refused_ = temporary_ = tangible_ = 0;
    // People with a working card of their own, and visitors holding a temporary one.
    people_.clear();
    const QJsonArray rows = store_->all(
        QStringLiteral("SELECT DISTINCT k.client_id AS id FROM card k JOIN client c ON c.id = k.client_id"
                       " WHERE k.is_active = 1 AND c.is_active = 1 ORDER BY k.card_uid LIMIT 3000"));
    for (const QJsonValue& row : rows)
        people_.append(row.toObject().value(QLatin1String("id")).toString());
    if (people_.isEmpty())
        return;
    elapsed_.start();
    timer_->start(tickMs);
    qInfo().noquote() << QStringLiteral("passage stream: %1 per second%2")
                             .arg(rate_)
                             .arg(count_ > 0 ? QStringLiteral(", %1 passages").arg(count_) : QString());
}

void PassageStream::stop()
{
    if (!timer_->isActive())
        return;
    timer_->stop();
    qInfo().noquote()
        << QStringLiteral("passage stream: %1 passages in %2 ms").arg(sent_).arg(elapsed_.elapsed());
}

// The extra one sends the first passage on the first tick: at rate 2, 5 ms gives 0 + 1 = 1, and
// the second follows at 500 ms.
void PassageStream::onTick()
{
    // Passages due by now, so that a late tick catches up instead of slowing the stream.
    qint64 due = qint64(rate_ * double(elapsed_.elapsed()) / 1000.0) + 1;
    if (count_ > 0)
        due = std::min<qint64>(due, count_);
    while (sent_ < due)
        passOne();
    if (count_ > 0 && sent_ >= count_)
        stop();
}

void PassageStream::passOne()
{
    const int n = sent_++;
    const QString checkPoint = checkPoints_.at(n % checkPoints_.size());
    QJsonObject params{{"check_point_id", checkPoint}};
    if (n % refusedEvery == refusedEvery - 1) {
        // A card nobody holds.
        params.insert(QStringLiteral("card_uid"), 9000000 + n);
        ++refused_;
    } else {
        QString person = people_.at((n * 7919) % people_.size());
        if (n % temporaryEvery == temporaryEvery - 1) {
            // The offset steps through three cards: passages 4, 9 and 14 give 0, 1 and 2, then 19
            // gives 0 again. With fewer cards the row can be empty, and the ordinary person stays.
            const QJsonObject visitor = store_->one(
                QStringLiteral("SELECT client_id FROM card WHERE is_temporary = 1 AND is_active = 1"
                               " AND client_id IS NOT NULL ORDER BY card_uid LIMIT 1 OFFSET ?"),
                {(n / temporaryEvery) % 3});
            if (!visitor.isEmpty()) {
                person = visitor.value(QLatin1String("client_id")).toString();
                ++temporary_;
            }
        }
        // Looked up for each passage, since the passages before it can move people in and out.
        const bool inside =
            !store_->one(QStringLiteral("SELECT 1 AS x FROM client_location WHERE client_id = ?"), {person})
                 .isEmpty();
        params.insert(QStringLiteral("client_id"), person);
        params.insert(QStringLiteral("direction"), inside ? QStringLiteral("out") : QStringLiteral("in"));
        // Goods go only with a person on the way out, so a seventh passage that leads in carries
        // none.
        if (inside && n % tangibleEvery == tangibleEvery - 1) {
            params.insert(QStringLiteral("is_can_move_tangible"), true);
            ++tangible_;
        }
    }
    ApiCall call;
    call.method = QStringLiteral("passage");
    call.params = params;
    // The answer is not read: the counters tell what was sent, not what was decided.
    passages_->pass(call);
}

QJsonObject PassageStream::state() const
{
    return QJsonObject{
        {"running", timer_->isActive()}, {"rate", rate_},           {"count", count_},      {"sent", sent_},
        {"refused", refused_},           {"temporary", temporary_}, {"tangible", tangible_}};
}
