#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVector>

class QNetworkReply;
class VaroWebSocketNotifyWatcher;

// Base of the scene's server-backed tables: rows come from the application server's HTTP API and stay current
// through server notifications.
//
// - refresh() loads the first page (refreshUrl() plus "offset" and "limit" when pageSize() > 0) and replaces
//   the rows with one model reset once the reply is there (row by row for a model that asks for it); the old
//   rows stay visible until then. fetchMore() appends the next page. A new refresh() drops every reply still
//   under way.
// - Notifications that arrive while a refresh's first page is on its way are kept and applied once the
//   page is in (or to the rows that stay when it fails): the server may have read that page before the
//   change they name.
// - A notification named in notifyList() reaches processNotification(), which by default asks the server for
//   the one row concerned (refreshByIdUrl()) and hands the answer to refreshRow(): the row is updated in
//   place (dataChanged), moved to its sorted place, inserted or removed. Notifications never reset the model.
// - Rows are kept in the order that isLessRow() defines, which must be the server's order: a row that sorts
//   after the last loaded row while more pages remain is left for fetchMore().
// - Notifications sent while the server link was down are lost: when it comes back, a loaded model loads its
//   loaded part again and applies it row by row, and a model whose first load failed loads again.
// - Nothing here waits: every request is asynchronous, has a transfer time-out and is read by ApiReplyReader;
//   everything runs in the model's (GUI) thread.
//
// A row is a hash from a role name (or another key of the derived model) to its value; the table's cells are
// the values named by dataFieldName(column), also answered for tableDataRole() and Qt::DisplayRole.
class VaroBaseApiTableModel : public QAbstractTableModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(int pageSize READ pageSize WRITE setPageSize NOTIFY pageSizeChanged)
public:
    using RowValues = QHash<QString, QVariant>;

    explicit VaroBaseApiTableModel(QObject* parent = nullptr);
    ~VaroBaseApiTableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void fetchMore(const QModelIndex& parent) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A server that always has one page more (it ignores "offset", or its list grows as fast as it is read)
    // is not read forever: after this many pages of one refresh the paging stops, with a log line.
    static constexpr int defaultMaxPages = 500;
    int maxPages() const { return m_maxPages; }
    void setMaxPages(int pages);

    int count() const { return int(m_rows.size()); }
    bool isLoading() const { return m_pageReply != nullptr; }
    QString lastError() const { return m_lastError; }
    int pageSize() const { return m_pageSize; }
    void setPageSize(int pageSize);

    // The values of one row by role name, for code and QML that work with rows rather than cells.
    Q_INVOKABLE QVariantMap get(int row) const;
    // Row of the primary key, -1 when it is not loaded.
    Q_INVOKABLE int indexOfKey(const QVariant& key) const;
    // Row requests (notifications being applied) still under way.
    int pendingRowRequests() const { return int(m_rowReplies.size()); }
    // The row's cell texts, case-folded, for the filter models' search (prepared when the model enables it,
    // otherwise made on each call).
    QString rowSearchText(int row) const;

public slots:
    // Reloads the first page from the server.
    void refresh();

signals:
    void countChanged();
    void isLoadingChanged();
    void lastErrorChanged();
    void pageSizeChanged();
    // A refresh's first page has replaced the rows (after modelReset, or after the row changes of a model
    // that refreshes in place).
    void refreshed();
    // A request failed; lastError() holds the text meant for a person.
    void loadFailed(const QString& errorText);

protected:
    virtual QUrl refreshUrl() const;
    // One row asked for with the list's filters: refreshUrl() plus "id". The server answers no row when it no
    // longer matches them.
    virtual QUrl refreshByIdUrl(const QVariant& pkey) const;
    // The model's own roles (role → name), added to "display".
    virtual QHash<int, QByteArray> tableColumnsRoleNames() const;
    // Row key holding the cell text of a column.
    virtual QString dataFieldName(int column) const;
    // The role that answers the cell text of the index's column (Qt::DisplayRole always does too).
    virtual int tableDataRole() const;
    // Row order; must agree with the order in which the server sends rows.
    virtual bool isLessRow(const QHash<QString, QVariant>& left, const QHash<QString, QVariant>& right) const;
    virtual QVariant jsonValueToPKeyValue(const QJsonValue& value) const;
    virtual void processNotification(const QString& name, const QJsonObject& data);
    virtual QStringList notifyList() const;
    // Rows of a page: the first page of a refresh replaces everything, a next page is appended.
    virtual void refreshData(const QJsonArray& rows, bool isNextPage);
    // The server's current form of one row; an empty object means the row is gone (or no longer matches the
    // model's filters).
    virtual void refreshRow(const QVariant& pkey, const QJsonObject& row);
    virtual QHash<QString, QVariant> jsonObjectToVariantHash(const QJsonObject& object) const;

    // Column titles, one per column.
    void setColumnTitles(const QStringList& titles);
    // JSON member of a server row that holds its primary key ("id" unless set).
    void setPrimaryKeyField(const QString& field);
    QString primaryKeyField() const { return m_pkeyField; }
    // When false, fetchMore() loads nothing: the first page is all there is (a journal of the last N events).
    void setFetchMoreEnabled(bool enabled);
    // Pages the whole list in after a refresh, one page per turn of the event loop, so that a filter over the
    // model sees every row while the view stays responsive.
    void setLoadAllPages(bool loadAllPages);
    // Prepares each row's search text (rowSearchText()) as it arrives, for models that a text filter reads.
    void setSearchTextEnabled(bool enabled);
    // A refresh changes the rows in place instead of resetting the model: the rows no longer there are
    // removed, the new ones inserted at their places and the others updated, so that a view keeps (or reuses)
    // its row items. For lists reloaded as the guard types; rows must come in the order of isLessRow().
    void setRefreshInPlace(bool inPlace);

    // Asks the server for one row and hands the answer to refreshRow(); requests for a row already under way
    // are coalesced into one more request after it.
    void requestRow(const QVariant& pkey);
    // Reloads after the current event, once however often it is asked for (several properties set in a row).
    void scheduleRefresh();
    // Loads the loaded part again and applies it row by row (updates, inserts, removals, no reset): for short
    // lists whose notifications cannot name the row that changed.
    void refreshRowsInPlace();
    // The rows of the server's answer, whether it is an array or an object holding "rows" or a single row.
    static QJsonArray rowsOfPayload(const QJsonValue& payload);

    RowValues rowValues(int row) const;
    QVariant rowValue(int row, const QString& key) const;
    QVariant rowKey(int row) const { return m_rows.at(row).pkey; }
    // Row operations for derived models that keep rows of their own (a first empty row); they emit the
    // matching model signals.
    void insertRowValues(int row, const QVariant& pkey, const RowValues& values);
    void removeRowAt(int row);
    void replaceRowValues(int row, const RowValues& values);

    // Puts the server path ("/photo/...") as an absolute URL of the application server under `key`; a row
    // without the path, or with an address that is not the server's (ApiHttpClient::resourceUrl), goes
    // without the key.
    static void insertServerUrl(RowValues& values, const QString& key, const QJsonValue& path);
    // A key of a row hash shared by every row, so that a hundred thousand rows do not each hold a copy.
    static QString internKey(const QString& key);
    // Text of a primary key used for look-ups: UUIDs without braces, everything else as its text.
    static QString keyText(const QVariant& pkey);

    void setLastError(const QString& text);

private:
    // A row keeps its values in the model's slots (one per key ever seen), not in a hash of its own: a hash
    // per row costs more than the row's texts.
    struct Row
    {
        QVariant pkey;
        QString key;
        QVector<QVariant> values;
        QString search;
    };
    enum class RequestKind
    {
        FirstPage,
        NextPage,
        Row
    };

    void sendPage(bool isNextPage);
    QNetworkReply* sendGet(const QUrl& url);
    void forgetReply(QNetworkReply* reply);
    void onPageFinished(QNetworkReply* reply, bool isNextPage);
    void onRowFinished(QNetworkReply* reply, const QString& key, const QVariant& pkey);
    void onInPlaceFinished(QNetworkReply* reply);
    Row makeRow(const QVariant& pkey, const RowValues& values) const;
    QString searchText(const QVector<QVariant>& values) const;
    QVector<QVariant> toSlots(const RowValues& values) const;
    RowValues toHash(const QVector<QVariant>& values) const;
    QVariant slotValue(const QVector<QVariant>& values, const QString& key) const;
    static bool sameValues(const QVector<QVariant>& left, const QVector<QVariant>& right);
    void reindexFrom(int first, int last = -1);
    void replaceRowsInPlace(QVector<Row>& rows);
    void abortAll();
    void ensureSubscribed();
    void onNotification(const QString& name, const QJsonObject& data);
    void onReconnected();
    int sortedPosition(const RowValues& values, int skip) const;
    void rebuildIndex();
    QString roleKey(int role) const;

    QVector<Row> m_rows;
    QHash<QString, int> m_index;
    mutable QHash<QString, int> m_slots;
    mutable QVector<QString> m_slotKeys;
    mutable QHash<int, QString> m_roleKeys;
    QStringList m_columnTitles;
    QString m_pkeyField = QStringLiteral("id");
    QString m_lastError;
    int m_pageSize = 100;
    int m_serverOffset = 0;
    int m_maxPages = defaultMaxPages;
    int m_pageCount = 0; // pages of the current refresh
    bool m_isAllLoaded = true;
    bool m_isLoadedOnce = false;
    bool m_isFetchMoreEnabled = true;
    bool m_isRefreshScheduled = false;
    bool m_isLoadAllPages = false;
    bool m_isSearchTextEnabled = false;
    bool m_isRefreshInPlace = false;
    QNetworkReply* m_pageReply = nullptr;
    QHash<QString, QNetworkReply*> m_rowReplies;
    QNetworkReply* m_inPlaceReply = nullptr;
    bool m_isInPlaceAgain = false;
    QSet<QString> m_rowsAgain;
    // The page under way is a refresh's first page: notifications wait for it in m_heldNotifications.
    bool m_isFirstPageLoading = false;
    QVector<QPair<QString, QJsonObject>> m_heldNotifications;
    VaroWebSocketNotifyWatcher* m_watcher = nullptr;
};
