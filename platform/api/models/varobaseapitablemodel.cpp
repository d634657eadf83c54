/*
 * Keeps a table of server records in memory, loaded over HTTP and updated by web socket
 * notifications. refresh() subscribes, drops what is under way and asks for the first page;
 * onPageFinished() passes the rows to refreshData(), and later pages follow from fetchMore() or by
 * themselves. A notification goes through processNotification() to requestRow() or straight to
 * refreshRow(), which changes one row. The rows and the index from key text to row number must
 * change together, and m_serverOffset tracks where the next page begins. A reply counts only while
 * the bookkeeping still points to it.
 */
#include "varobaseapitablemodel.h"

#include "apihttpclient.h"
#include "apimodelvalues.h"
#include "apireplyreader.h"
#include "jsonrpcrequest.h"
#include "logtext.h"
#include "propertysetter.h"
#include "varobaseapiobject.h"
#include "varowebsocketconnection.h"
#include "varowebsocketnotifywatcher.h"

#include <QMutex>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

#include <utility>

VaroBaseApiTableModel::VaroBaseApiTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{}

VaroBaseApiTableModel::~VaroBaseApiTableModel()
{
    // Replies end with their manager; nobody is left to read them.
    if (m_pageReply)
        m_pageReply->disconnect(this);
    if (m_inPlaceReply)
        m_inPlaceReply->disconnect(this);
    for (QNetworkReply* reply : std::as_const(m_rowReplies))
        reply->disconnect(this);
}

int VaroBaseApiTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int VaroBaseApiTableModel::columnCount(const QModelIndex& parent) const
{
    // A model without titles still has one column, so that its rows can be reached through roles.
    return parent.isValid() ? 0 : int(qMax<qsizetype>(1, m_columnTitles.size()));
}

bool VaroBaseApiTableModel::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_rows.isEmpty();
}

QString VaroBaseApiTableModel::roleKey(int role) const
{
    // Built at the first question rather than in the constructor, where a derived class's role
    // names could not be reached yet. Names that change later are not noticed.
    if (m_roleKeys.isEmpty()) {
        const QHash<int, QByteArray> names = roleNames();
        for (auto it = names.constBegin(); it != names.constEnd(); ++it)
            m_roleKeys.insert(it.key(), internKey(QString::fromLatin1(it.value())));
    }
    return m_roleKeys.value(role);
}

QVariant VaroBaseApiTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_rows.size() ||
        index.column() >= columnCount())
        return QVariant();
    const QVector<QVariant>& values = m_rows.at(index.row()).values;
    // The cell roles depend on the column; the other roles describe the row and answer alike in
    // each column.
    if (role == Qt::DisplayRole || role == tableDataRole())
        return slotValue(values, dataFieldName(index.column()));
    const QString key = roleKey(role);
    return key.isEmpty() ? QVariant() : slotValue(values, key);
}

bool VaroBaseApiTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_rows.size())
        return false;
    const QString key = (role == Qt::DisplayRole || role == Qt::EditRole || role == tableDataRole())
                            ? dataFieldName(index.column())
                            : roleKey(role);
    if (key.isEmpty())
        return false;
    Row& target = m_rows[index.row()];
    if (slotValue(target.values, key) == value)
        return true;
    // The row is rebuilt rather than patched: the key may have no slot yet, and the search text
    // must follow the new value. The row keeps its place even if the value belongs to the sort
    // key.
    RowValues values = toHash(target.values);
    values.insert(internKey(key), value);
    target = makeRow(target.pkey, values);
    emit dataChanged(index, index, {role});
    return true;
}

void VaroBaseApiTableModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        sendPage(true);
}

bool VaroBaseApiTableModel::canFetchMore(const QModelIndex& parent) const
{
    // While a page is under way m_serverOffset has not moved, so a second request would ask for
    // the same rows again.
    return !parent.isValid() && m_isFetchMoreEnabled && m_isLoadedOnce && !m_isAllLoaded && !m_pageReply;
}

Qt::ItemFlags VaroBaseApiTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QVariant VaroBaseApiTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return QVariant();
    // Row headers count from 1.
    if (orientation == Qt::Vertical)
        return section < m_rows.size() ? QVariant(section + 1) : QVariant();
    return section < m_columnTitles.size() ? QVariant(m_columnTitles.at(section)) : QVariant();
}

QHash<int, QByteArray> VaroBaseApiTableModel::roleNames() const
{
    QHash<int, QByteArray> names = tableColumnsRoleNames();
    names.insert(Qt::DisplayRole, QByteArrayLiteral("display"));
    return names;
}

void VaroBaseApiTableModel::setPageSize(int pageSize)
{
    // A size of 0, which negative values become, turns paging off: the request then carries no
    // offset or limit.
    varo::setProperty(this, m_pageSize, qMax(0, pageSize), &VaroBaseApiTableModel::pageSizeChanged);
}

void VaroBaseApiTableModel::setMaxPages(int pages)
{
    m_maxPages = qMax(1, pages);
}

QVariantMap VaroBaseApiTableModel::get(int row) const
{
    QVariantMap result;
    if (row < 0 || row >= m_rows.size())
        return result;
    const QVector<QVariant>& values = m_rows.at(row).values;
    for (int slot = 0; slot < values.size(); ++slot) {
        // Unset slots are left out, so the caller sees just the keys this row has.
        if (values.at(slot).isValid())
            result.insert(m_slotKeys.at(slot), values.at(slot));
    }
    return result;
}

VaroBaseApiTableModel::RowValues VaroBaseApiTableModel::rowValues(int row) const
{
    return row >= 0 && row < m_rows.size() ? toHash(m_rows.at(row).values) : RowValues();
}

QVariant VaroBaseApiTableModel::rowValue(int row, const QString& key) const
{
    return row >= 0 && row < m_rows.size() ? slotValue(m_rows.at(row).values, key) : QVariant();
}

int VaroBaseApiTableModel::indexOfKey(const QVariant& key) const
{
    return m_index.value(keyText(key), -1);
}

QVector<QVariant> VaroBaseApiTableModel::toSlots(const RowValues& values) const
{
    // A key gets the next free slot the first time it is seen and keeps it for the model's life.
    // If cell0 and cell1 hold slots 0 and 1, a new iconUrl takes 2, and older rows stay two values
    // long. Slot numbers follow the hash's order of iteration, so they say nothing about columns.
    QVector<QVariant> packed(m_slotKeys.size());
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        int slot = m_slots.value(it.key(), -1);
        if (slot < 0) {
            slot = int(m_slotKeys.size());
            m_slots.insert(internKey(it.key()), slot);
            m_slotKeys.append(internKey(it.key()));
            packed.resize(m_slotKeys.size());
        }
        packed[slot] = it.value();
    }
    // Trailing empty slots are not kept: a row that lacks the newest keys stays short.
    while (!packed.isEmpty() && !packed.constLast().isValid())
        packed.removeLast();
    // Many rows are held at once, so the spare capacity of each is given back.
    packed.squeeze();
    return packed;
}

VaroBaseApiTableModel::RowValues VaroBaseApiTableModel::toHash(const QVector<QVariant>& values) const
{
    RowValues hash;
    hash.reserve(values.size());
    // The reverse of toSlots(); a value stored as invalid comes back as absent.
    for (int slot = 0; slot < values.size(); ++slot) {
        if (values.at(slot).isValid())
            hash.insert(m_slotKeys.at(slot), values.at(slot));
    }
    return hash;
}

QVariant VaroBaseApiTableModel::slotValue(const QVector<QVariant>& values, const QString& key) const
{
    const int slot = m_slots.value(key, -1);
    // A row made before the key was known is shorter than the slot number and simply has no such
    // value.
    return slot >= 0 && slot < values.size() ? values.at(slot) : QVariant();
}

bool VaroBaseApiTableModel::sameValues(const QVector<QVariant>& left, const QVector<QVariant>& right)
{
    const qsizetype size = qMax(left.size(), right.size());
    for (qsizetype i = 0; i < size; ++i) {
        // value() answers an invalid variant past the end, so rows of different length can be
        // compared without padding.
        if (left.value(i) != right.value(i))
            return false;
    }
    return true;
}

QString VaroBaseApiTableModel::rowSearchText(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return QString();
    // Without prepared texts the search text is put together at each call.
    return m_isSearchTextEnabled ? m_rows.at(row).search : searchText(m_rows.at(row).values);
}

QString VaroBaseApiTableModel::searchText(const QVector<QVariant>& values) const
{
    QString search;
    const int columns = columnCount();
    for (int column = 0; column < columns; ++column) {
        if (column > 0)
            search += QLatin1Char('\n');
        // A line break parts the cells, so that a word cannot match across two of them.
        search += slotValue(values, dataFieldName(column)).toString();
    }
    return ApiModelValues::searchFold(search);
}

VaroBaseApiTableModel::Row VaroBaseApiTableModel::makeRow(const QVariant& pkey, const RowValues& values) const
{
    Row row{pkey, keyText(pkey), toSlots(values), QString()};
    // Comes after the slots are filled, because searchText() reads the cells from them.
    if (m_isSearchTextEnabled)
        row.search = searchText(row.values);
    return row;
}

void VaroBaseApiTableModel::rebuildIndex()
{
    m_index.clear();
    m_index.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        m_index.insert(m_rows.at(i).key, i);
}

void VaroBaseApiTableModel::reindexFrom(int first, int last)
{
    // Rows that moved by one place after an insertion or removal; a notification costs this, not a rebuild.
    if (last < 0 || last >= m_rows.size())
        last = int(m_rows.size()) - 1;
    // Overwrites the positions of keys still present; the key of a removed row has to be taken out
    // by the caller. After row 3 of 10 is gone, the entries of rows 3 to 8 are written anew.
    for (int i = qMax(0, first); i <= last; ++i)
        m_index.insert(m_rows.at(i).key, i);
}

void VaroBaseApiTableModel::refresh()
{
    // Lowering the flag also cancels a refresh that is scheduled but has not started.
    m_isRefreshScheduled = false;
    // Subscribing comes before the request, so that changes made during the load are heard and
    // held until the page is in.
    ensureSubscribed();
    abortAll();
    sendPage(false);
}

void VaroBaseApiTableModel::scheduleRefresh()
{
    // Several settings changed in one turn of the event loop lead to one request.
    if (m_isRefreshScheduled)
        return;
    m_isRefreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (m_isRefreshScheduled)
            refresh();
    });
}

// Callers have checked the URL, so a reply always comes back.
QNetworkReply* VaroBaseApiTableModel::sendGet(const QUrl& url)
{
    QNetworkReply* reply = ApiHttpClient::instance()->get(url, ApiHttpClient::Read);
    // A reply may go with its manager before it has finished (at the program's end): it is forgotten then.
    if (reply)
        connect(reply, &QObject::destroyed, this, [this, reply] { forgetReply(reply); });
    return reply;
}

void VaroBaseApiTableModel::forgetReply(QNetworkReply* reply)
{
    // The reply is being destroyed, so its address is compared but the object is not touched.
    if (m_pageReply == reply)
        m_pageReply = nullptr;
    if (m_inPlaceReply == reply)
        m_inPlaceReply = nullptr;
    for (auto it = m_rowReplies.begin(); it != m_rowReplies.end();)
        it = it.value() == reply ? m_rowReplies.erase(it) : std::next(it);
}

void VaroBaseApiTableModel::sendPage(bool isNextPage)
{
    QUrl url = refreshUrl();
    if (!url.isValid() || url.isEmpty()) {
        // Not configured yet (no entity, no zone) or nothing can match: no rows, not an error.
        if (!isNextPage)
            refreshData(QJsonArray(), false);
        // Stops fetchMore() from asking again; rows already shown stay when this was a request for
        // a later page.
        m_isAllLoaded = true;
        return;
    }
    if (m_pageSize > 0) {
        QUrlQuery query(url);
        // Removed first, since the URL may already carry these items and a second pair would be
        // ambiguous.
        query.removeAllQueryItems(QStringLiteral("offset"));
        query.removeAllQueryItems(QStringLiteral("limit"));
        // With a page size of 50 and two full pages read, the next request asks for offset 100 and
        // limit 50.
        query.addQueryItem(QStringLiteral("offset"), QString::number(isNextPage ? m_serverOffset : 0));
        query.addQueryItem(QStringLiteral("limit"), QString::number(m_pageSize));
        url.setQuery(query);
    }
    const bool wasLoading = isLoading();
    QNetworkReply* reply = sendGet(url);
    m_pageReply = reply;
    m_isFirstPageLoading = !isNextPage;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, isNextPage] { onPageFinished(reply, isNextPage); });
    // Announced only when loading begins.
    if (!wasLoading)
        emit isLoadingChanged();
}

void VaroBaseApiTableModel::onPageFinished(QNetworkReply* reply, bool isNextPage)
{
    reply->deleteLater();
    // A newer request or abortAll() has taken this reply's place, so its rows must not reach the
    // table.
    if (reply != m_pageReply)
        return;
    // Cleared before any signal goes out, so that handlers can start a new load.
    m_pageReply = nullptr;
    m_isFirstPageLoading = false;
    // What the server notified while the page was on its way, for the rows shown once the page is in (or that
    // stay after a failed page).
    const QVector<QPair<QString, QJsonObject>> held = std::exchange(m_heldNotifications, {});
    const ApiReplyReader reader = ApiReplyReader::fromReply(reply);
    if (reader.isError()) {
        qWarning().noquote() << metaObject()->className()
                             << "load failed:" << LogText::maskedCards(reader.message())
                             << LogText::maskedCards(reader.description());
        setLastError(reader.errorText());
        // A failed page ends the paging: fetchMore would only fail again until the next refresh.
        m_isAllLoaded = true;
        // Rows from an earlier load are still shown and need the held changes; without them there
        // is nothing to update.
        if (m_isLoadedOnce) {
            for (const auto& [name, data] : held)
                processNotification(name, data);
        }
        emit isLoadingChanged();
        emit loadFailed(reader.errorText());
        return;
    }
    setLastError(QString());
    const QJsonArray rows = rowsOfPayload(reader.payload());
    if (!isNextPage)
        m_serverOffset = 0;
    // Counts rows as received, including repeats that refreshData() skips, because the offset
    // refers to the server's list.
    m_serverOffset += int(rows.size());
    // A short page is the last one: 37 rows for a size of 50 end the paging. Exactly 50 lead to
    // one more request, which may come back empty.
    m_isAllLoaded = m_pageSize <= 0 || !m_isFetchMoreEnabled || rows.size() < m_pageSize;
    m_pageCount = isNextPage ? m_pageCount + 1 : 1;
    // The limit ends the paging even if the server never sends a short page.
    if (!m_isAllLoaded && m_pageCount >= m_maxPages) {
        m_isAllLoaded = true;
        qWarning().noquote() << metaObject()->className()
                             << QStringLiteral(
                                    "stopped paging after %1 pages (%2 rows): the server offers more")
                                    .arg(m_pageCount)
                                    .arg(m_serverOffset);
    }
    // The paging state is settled before refreshData(), whose model signals can make a view ask
    // canFetchMore() at once.
    m_isLoadedOnce = true;
    refreshData(rows, isNextPage);
    // Replayed after the rows are in, so that each change meets the list it applies to.
    for (const auto& [name, data] : held)
        processNotification(name, data);
    emit isLoadingChanged();
    if (!isNextPage)
        emit refreshed();
    if (m_isLoadAllPages && canFetchMore(QModelIndex())) {
        // The next page after the view has had its turn.
        QTimer::singleShot(0, this, [this] {
            // Asked again because a refresh or a view's fetchMore() may have started a page in the
            // meantime.
            if (m_isLoadAllPages && canFetchMore(QModelIndex()))
                sendPage(true);
        });
    }
}

void VaroBaseApiTableModel::abortAll()
{
    // abort() finishes a reply at once; clearing the bookkeeping first makes its finished handler drop it.
    QNetworkReply* page = m_pageReply;
    m_pageReply = nullptr;
    // The next first page is asked for after these changes and holds them.
    m_isFirstPageLoading = false;
    m_heldNotifications.clear();
    QNetworkReply* inPlace = m_inPlaceReply;
    m_inPlaceReply = nullptr;
    m_isInPlaceAgain = false;
    if (inPlace)
        inPlace->abort();
    // Copied out first: the finished handlers run inside abort() and look into the hash, which has
    // to be empty by then.
    const QList<QNetworkReply*> rows = m_rowReplies.values();
    m_rowReplies.clear();
    m_rowsAgain.clear();
    if (page) {
        page->abort();
        emit isLoadingChanged();
    }
    for (QNetworkReply* reply : rows)
        reply->abort();
}

void VaroBaseApiTableModel::refreshRowsInPlace()
{
    // A page under way brings fresh rows itself, and before the first load there is nothing to
    // update.
    if (!m_isLoadedOnce || m_pageReply)
        return;
    if (m_inPlaceReply) {
        // However many calls come while the reply is awaited, they add up to one further round.
        m_isInPlaceAgain = true;
        return;
    }
    QUrl url = refreshUrl();
    if (!url.isValid() || url.isEmpty())
        return;
    if (m_pageSize > 0) {
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("offset"), QStringLiteral("0"));
        // Asks for the whole loaded stretch at once: with a page size of 50 and an offset of 120
        // the limit is 120.
        query.addQueryItem(QStringLiteral("limit"), QString::number(qMax(m_pageSize, m_serverOffset)));
        url.setQuery(query);
    }
    QNetworkReply* reply = sendGet(url);
    m_inPlaceReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onInPlaceFinished(reply); });
}

void VaroBaseApiTableModel::onInPlaceFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_inPlaceReply)
        return;
    m_inPlaceReply = nullptr;
    const ApiReplyReader reader = ApiReplyReader::fromReply(reply);
    if (reader.isError()) {
        qWarning().noquote() << metaObject()->className()
                             << "update failed:" << LogText::maskedCards(reader.message())
                             << LogText::maskedCards(reader.description());
    } else {
        const QJsonArray rows = rowsOfPayload(reader.payload());
        // Collects the keys in the answer, so that rows missing from it can be removed afterwards.
        QSet<QString> present;
        for (const QJsonValue& value : rows) {
            const QJsonObject row = value.toObject();
            const QVariant pkey = jsonValueToPKeyValue(row.value(m_pkeyField));
            present.insert(keyText(pkey));
            refreshRow(pkey, row);
        }
        // Runs from the bottom because a removal shifts the rows below it, which have been visited
        // already.
        for (int i = count() - 1; i >= 0; --i) {
            if (!present.contains(keyText(m_rows.at(i).pkey)))
                refreshRow(m_rows.at(i).pkey, QJsonObject());
        }
    }
    // Done after a failure too, since the request that was put off still stands.
    if (m_isInPlaceAgain) {
        m_isInPlaceAgain = false;
        refreshRowsInPlace();
    }
}

QJsonArray VaroBaseApiTableModel::rowsOfPayload(const QJsonValue& payload)
{
    // Three shapes are accepted: a plain array, an object with an array under "rows", and a single
    // object taken as one row, so {"id": 7} gives one row. An empty object gives none.
    if (payload.isArray())
        return payload.toArray();
    if (payload.isObject()) {
        const QJsonObject object = payload.toObject();
        const QJsonValue rows = object.value(QStringLiteral("rows"));
        if (rows.isArray())
            return rows.toArray();
        if (!object.isEmpty())
            return QJsonArray{object};
    }
    return QJsonArray();
}

void VaroBaseApiTableModel::requestRow(const QVariant& pkey)
{
    const QString key = keyText(pkey);
    if (key.isEmpty())
        return;
    if (m_rowReplies.contains(key)) {
        // The answer under way may have been read before this newer change, so the row is asked
        // for once more when it arrives.
        m_rowsAgain.insert(key);
        return;
    }
    const QUrl url = refreshByIdUrl(pkey);
    if (!url.isValid() || url.isEmpty())
        return;
    QNetworkReply* reply = sendGet(url);
    m_rowReplies.insert(key, reply);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, key, pkey] { onRowFinished(reply, key, pkey); });
}

void VaroBaseApiTableModel::onRowFinished(QNetworkReply* reply, const QString& key, const QVariant& pkey)
{
    reply->deleteLater();
    // After abortAll() the key is gone or belongs to a newer reply, and this answer is dropped.
    if (m_rowReplies.value(key) != reply)
        return;
    // Freed before the repeat at the end, which requestRow() would otherwise only note down again.
    m_rowReplies.remove(key);
    const ApiReplyReader reader = ApiReplyReader::fromReply(reply);
    if (reader.isError()) {
        // The row stays as it was; the next notification or refresh brings it up to date.
        qWarning().noquote() << metaObject()->className()
                             << "row update failed:" << LogText::maskedCards(reader.message())
                             << LogText::maskedCards(reader.description());
    } else {
        QJsonObject found;
        const QJsonArray rows = rowsOfPayload(reader.payload());
        for (const QJsonValue& value : rows) {
            const QJsonObject row = value.toObject();
            if (keyText(jsonValueToPKeyValue(row.value(m_pkeyField))) == key) {
                found = row;
                break;
            }
        }
        // If the answer lacks the record, the empty object makes refreshRow() remove the row, as
        // it no longer belongs to this list.
        refreshRow(pkey, found);
    }
    // remove() is true only if another change was noted meanwhile; the repeat happens even when
    // this request failed.
    if (m_rowsAgain.remove(key))
        requestRow(pkey);
}

void VaroBaseApiTableModel::ensureSubscribed()
{
    // Done once, at the first refresh: notifyList() is virtual and would not reach the derived
    // class from the constructor.
    if (m_watcher)
        return;
    m_watcher = new VaroWebSocketNotifyWatcher(this);
    const QStringList names = notifyList();
    for (const QString& name : names)
        m_watcher->subscribeToNotification(name);
    connect(m_watcher, &VaroWebSocketNotifyWatcher::notification, this,
            &VaroBaseApiTableModel::onNotification);
    connect(VaroWebSocketConnection::globalInstance(), &VaroWebSocketConnection::reconnected, this,
            &VaroBaseApiTableModel::onReconnected);
}

void VaroBaseApiTableModel::onReconnected()
{
    // Changes made while the connection was down may have gone unheard, so loaded rows are
    // compared with the server's again. A model whose first load failed gets a new try.
    if (m_isLoadedOnce)
        refreshRowsInPlace();
    else if (!m_pageReply && !m_lastError.isEmpty())
        refresh();
}

void VaroBaseApiTableModel::onNotification(const QString& name, const QJsonObject& data)
{
    // The first page under way may have been read before this change: it waits for the page.
    if (m_pageReply && m_isFirstPageLoading) {
        m_heldNotifications.append({name, data});
        return;
    }
    // Before any load there are no rows to keep current; the first one reads them as they are.
    if (!m_isLoadedOnce)
        return;
    // Also reached while a later page is loading, so the rows already shown take the change at
    // once.
    processNotification(name, data);
}

QUrl VaroBaseApiTableModel::refreshUrl() const
{
    // Without an override the model asks the server nothing and stays empty.
    return QUrl();
}

QUrl VaroBaseApiTableModel::refreshByIdUrl(const QVariant& pkey) const
{
    QUrl url = refreshUrl();
    if (!url.isValid() || url.isEmpty())
        return QUrl();
    QUrlQuery query(url);
    // The id is added to the list's own URL, so its filters stay part of the question.
    query.addQueryItem(QStringLiteral("id"), keyText(pkey));
    url.setQuery(query);
    return url;
}

QHash<int, QByteArray> VaroBaseApiTableModel::tableColumnsRoleNames() const
{
    return {};
}

QString VaroBaseApiTableModel::dataFieldName(int) const
{
    return QString();
}

int VaroBaseApiTableModel::tableDataRole() const
{
    return Qt::DisplayRole;
}

bool VaroBaseApiTableModel::isLessRow(const QHash<QString, QVariant>&, const QHash<QString, QVariant>&) const
{
    // With no order of their own all rows rank equal, and sortedPosition() answers the end of the
    // list.
    return false;
}

QVariant VaroBaseApiTableModel::jsonValueToPKeyValue(const QJsonValue& value) const
{
    if (value.isString()) {
        const QString text = value.toString();
        const QUuid id = QUuid::fromString(text);
        // Turning the text into a UUID makes spellings with and without braces, or in another
        // letter case, give one key.
        return id.isNull() ? QVariant(text) : QVariant(id);
    }
    return value.toVariant();
}

void VaroBaseApiTableModel::processNotification(const QString& name, const QJsonObject& data)
{
    if (!notifyList().contains(name))
        return;
    const QVariant pkey = jsonValueToPKeyValue(data.value(m_pkeyField));
    if (keyText(pkey).isEmpty())
        return;
    // A removal needs no answer from the server; for the other names the record is read anew, as
    // the notification supplies just its key here.
    if (name.endsWith(QLatin1String("_removed")))
        refreshRow(pkey, QJsonObject());
    else
        requestRow(pkey);
}

QStringList VaroBaseApiTableModel::notifyList() const
{
    return {};
}

QHash<QString, QVariant> VaroBaseApiTableModel::jsonObjectToVariantHash(const QJsonObject& object) const
{
    RowValues values;
    values.reserve(object.size());
    // By default a record's fields are kept under their own names; models with composed cells
    // override this.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        values.insert(internKey(it.key()), it.value().toVariant());
    return values;
}

void VaroBaseApiTableModel::refreshData(const QJsonArray& rows, bool isNextPage)
{
    QVector<Row> converted;
    converted.reserve(rows.size());
    QSet<QString> seen;
    for (const QJsonValue& value : rows) {
        const QJsonObject object = value.toObject();
        Row row = makeRow(jsonValueToPKeyValue(object.value(m_pkeyField)), jsonObjectToVariantHash(object));
        // Paging by offset while rows come and go can hand a row over twice; it is shown once.
        if (seen.contains(row.key) || (isNextPage && m_index.contains(row.key)))
            continue;
        seen.insert(row.key);
        converted.append(std::move(row));
    }
    const int oldCount = count();
    if (!isNextPage && m_isRefreshInPlace) {
        replaceRowsInPlace(converted);
    } else if (!isNextPage) {
        beginResetModel();
        m_rows = std::move(converted);
        rebuildIndex();
        endResetModel();
    } else if (!converted.isEmpty()) {
        // The range is inclusive: 20 rows added to 100 take the places 100 to 119.
        beginInsertRows(QModelIndex(), count(), count() + int(converted.size()) - 1);
        m_rows.append(converted);
        reindexFrom(oldCount);
        endInsertRows();
    }
    if (count() != oldCount)
        emit countChanged();
}

void VaroBaseApiTableModel::replaceRowsInPlace(QVector<Row>& rows)
{
    // Turns the old list into the new one with as few signals as the order allows. From A B C D to
    // A X C E it removes D and B, then inserts X at 1 and E at 3, while A and C stay in place.
    QHash<QString, int> newRows;
    newRows.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        newRows.insert(rows.at(i).key, i);
    // The rows that stay must keep their order among themselves; a list in another order is a new list.
    int last = -1;
    for (const Row& row : std::as_const(m_rows)) {
        const int at = newRows.value(row.key, -1);
        if (at < 0)
            continue;
        // From A B C to B A C, A is found at 1 and then B at 0, which is a step back, so the whole
        // list is reset.
        if (at < last) {
            beginResetModel();
            m_rows = std::move(rows);
            rebuildIndex();
            endResetModel();
            return;
        }
        last = at;
    }

    // The rows gone, a run at a time from the bottom.
    for (int end = count() - 1; end >= 0;) {
        if (newRows.contains(m_rows.at(end).key)) {
            --end;
            continue;
        }
        int first = end;
        while (first > 0 && !newRows.contains(m_rows.at(first - 1).key))
            --first;
        beginRemoveRows(QModelIndex(), first, end);
        // The keys are read while the rows still exist; left in the index, they would point to
        // rows that are not there.
        for (int i = first; i <= end; ++i)
            m_index.remove(m_rows.at(i).key);
        m_rows.remove(first, end - first + 1);
        reindexFrom(first);
        endRemoveRows();
        end = first - 1;
    }

    // What is left is the new list without its new rows: those go in a run at a time, the others take their
    // new values.
    int position = 0;
    for (int i = 0; i < rows.size();) {
        const bool hasKept = position < count();
        if (hasKept && m_rows.at(position).key == rows.at(i).key) {
            // A row with unchanged values sends no signal, so views do not redraw it.
            if (!sameValues(m_rows.at(position).values, rows.at(i).values)) {
                m_rows[position] = std::move(rows[i]);
                emit dataChanged(index(position, 0), index(position, columnCount() - 1));
            }
            ++position;
            ++i;
            continue;
        }
        int end = i;
        // The run of new rows ends at the next row that was kept, or at the end of the list when
        // none is left.
        while (end < rows.size() && !(hasKept && rows.at(end).key == m_rows.at(position).key))
            ++end;
        const int added = end - i;
        beginInsertRows(QModelIndex(), position, position + added - 1);
        // Empty rows make the room first, and the new ones are then moved in, with no copies made.
        m_rows.insert(position, added, Row());
        for (int k = 0; k < added; ++k)
            m_rows[position + k] = std::move(rows[i + k]);
        reindexFrom(position);
        endInsertRows();
        position += added;
        i = end;
    }
}

int VaroBaseApiTableModel::sortedPosition(const RowValues& values, int skip) const
{
    // Upper bound over the rows without `skip`: after the rows that are not greater, so that equal rows keep
    // their order and a model without an order appends.
    int low = 0;
    int high = int(m_rows.size()) - (skip >= 0 ? 1 : 0);
    while (low < high) {
        const int middle = (low + high) / 2;
        // Steps over the skipped row: of five rows with skip 2, the places 0, 1, 2, 3 stand for
        // the rows 0, 1, 3, 4.
        const int real = (skip >= 0 && middle >= skip) ? middle + 1 : middle;
        if (isLessRow(values, toHash(m_rows.at(real).values)))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

void VaroBaseApiTableModel::refreshRow(const QVariant& pkey, const QJsonObject& object)
{
    const int current = indexOfKey(pkey);
    if (object.isEmpty()) {
        if (current >= 0) {
            removeRowAt(current);
            // The server's list has become one shorter, so the next page begins one row earlier:
            // from 50 it goes to 49, and no row is jumped over.
            m_serverOffset = qMax(0, m_serverOffset - 1);
        }
        return;
    }
    RowValues values = jsonObjectToVariantHash(object);
    const bool hasMoreOnServer = !m_isAllLoaded && m_isFetchMoreEnabled;
    if (current < 0) {
        const int position = sortedPosition(values, -1);
        // Past the last loaded row while the server has more: the row comes with a later page.
        if (position == count() && hasMoreOnServer)
            return;
        insertRowValues(position, pkey, values);
        ++m_serverOffset;
        return;
    }
    const int position = sortedPosition(values, current);
    // A row that moves to the end of the loaded part may belong beyond it, among rows not read
    // yet. It is taken out, and a later page brings it back in its place.
    if (position == int(m_rows.size()) - 1 && position != current && hasMoreOnServer) {
        removeRowAt(current);
        m_serverOffset = qMax(0, m_serverOffset - 1);
        return;
    }
    if (position != current) {
        // Qt counts the destination before the move: taking row 2 down to 5 needs 6, while taking
        // row 5 up to 2 needs 2.
        beginMoveRows(QModelIndex(), current, current, QModelIndex(),
                      position > current ? position + 1 : position);
        m_rows.move(current, position);
        // Only the rows between the two places have shifted.
        reindexFrom(qMin(current, position), qMax(current, position));
        endMoveRows();
    }
    replaceRowValues(position, values);
}

void VaroBaseApiTableModel::insertRowValues(int row, const QVariant& pkey, const RowValues& values)
{
    row = qBound(0, row, count());
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(row, makeRow(pkey, values));
    reindexFrom(row);
    endInsertRows();
    emit countChanged();
}

void VaroBaseApiTableModel::removeRowAt(int row)
{
    if (row < 0 || row >= count())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    // Must come before the row goes, while its key can still be read; reindexFrom() would leave
    // the old entry behind.
    m_index.remove(m_rows.at(row).key);
    m_rows.remove(row);
    reindexFrom(row);
    endRemoveRows();
    emit countChanged();
}

void VaroBaseApiTableModel::replaceRowValues(int row, const RowValues& values)
{
    if (row < 0 || row >= count())
        return;
    Row& target = m_rows[row];
    // Built first, so that old and new values are compared in the same packed form; if they are
    // equal, no signal is sent.
    Row replacement = makeRow(target.pkey, values);
    if (sameValues(target.values, replacement.values))
        return;
    target = std::move(replacement);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void VaroBaseApiTableModel::setColumnTitles(const QStringList& titles)
{
    m_columnTitles = titles;
}

void VaroBaseApiTableModel::setPrimaryKeyField(const QString& field)
{
    m_pkeyField = field;
}

void VaroBaseApiTableModel::setFetchMoreEnabled(bool enabled)
{
    // When off, the first page is taken for the whole list.
    m_isFetchMoreEnabled = enabled;
}

void VaroBaseApiTableModel::setLoadAllPages(bool loadAllPages)
{
    m_isLoadAllPages = loadAllPages;
}

void VaroBaseApiTableModel::setSearchTextEnabled(bool enabled)
{
    m_isSearchTextEnabled = enabled;
}

void VaroBaseApiTableModel::setRefreshInPlace(bool inPlace)
{
    // When on, refresh() merges the new first page into the rows instead of resetting the model,
    // which lets views keep their selection and scroll position.
    m_isRefreshInPlace = inPlace;
}

void VaroBaseApiTableModel::setLastError(const QString& text)
{
    varo::setProperty(this, m_lastError, text, &VaroBaseApiTableModel::lastErrorChanged);
}

void VaroBaseApiTableModel::insertServerUrl(RowValues& values, const QString& key, const QJsonValue& path)
{
    const QUrl url = ApiHttpClient::resourceUrl(path.toString());
    // Without a usable URL the key is left out, and its role answers an invalid value.
    if (url.isValid() && !url.isEmpty())
        values.insert(internKey(key), url);
}

QString VaroBaseApiTableModel::internKey(const QString& key)
{
    // Shared by every model of the GUI thread and the tests' threads alike.
    static QMutex mutex;
    static QSet<QString> keys;
    QMutexLocker locker(&mutex);
    const auto it = keys.constFind(key);
    // Returns the stored string, so that equal keys in many rows share one buffer. Nothing is ever
    // taken out of the set, so it suits field names, not values.
    if (it != keys.constEnd())
        return *it;
    keys.insert(key);
    return key;
}

QString VaroBaseApiTableModel::keyText(const QVariant& pkey)
{
    // An empty text means no key, which callers check before they ask for a row.
    if (!pkey.isValid() || pkey.isNull())
        return QString();
    if (pkey.metaType().id() == QMetaType::QUuid)
        return pkey.toUuid().toString(QUuid::WithoutBraces);
    return pkey.toString();
}
