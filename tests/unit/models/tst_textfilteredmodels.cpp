/*
 * Checks the text filter proxies by comparing two independent answers: the ids a proxy shows, and
 * the ids worked out here from the JSON rows the test server returns for the same zone. The three
 * guest models are loaded once at the start and shared by the test functions, and each test
 * function wraps them in a fresh proxy. The expected side folds case, splits the filter into words
 * and looks for each word in the texts of a row. One test changes a memo on the server and sets it
 * back, to see the proxy follow its source. The last test needs no server data: it filters a small
 * table of its own and compares row numbers.
 */
#include "guestgroupfilteredmodel.h"
#include "guestgroupmodel.h"
#include "guestmemofilteredmodel.h"
#include "guestmemomodel.h"
#include "guesttemporarycardfilteredmodel.h"
#include "guesttemporarycardmodel.h"
#include "modelserverfixture.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QStandardItemModel>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {
// The texts a guard reads in a row, as the server sends them: the fields the table shows whole, and the
// words the table writes for a state (given by the caller).
using RowWords = std::function<QString(const QJsonObject&)>;

// A line break separates the texts, so a typed word cannot match across the end of one column and
// the start of the next. A missing or non-text value gives an empty line.
QString fields(const QJsonObject& row, const QStringList& names)
{
    QStringList texts;
    for (const QString& name : names)
        texts.append(row.value(name).toString());
    return texts.join(QLatin1Char('\n'));
}

const QStringList personFields{QStringLiteral("surname"),
                               QStringLiteral("name"),
                               QStringLiteral("patromic"),
                               QStringLiteral("visit_purpose_name"),
                               QStringLiteral("responsible_surname"),
                               QStringLiteral("responsible_name"),
                               QStringLiteral("responsible_patromic"),
                               QStringLiteral("responsible_department_name")};

// What a guard expects to keep: the ids of the server's rows whose texts hold every typed word, in any
// letter case.
QStringList expectedIds(const QJsonArray& rows, const RowWords& words, const QString& filter)
{
    // Filter and row text are both case folded, which covers Cyrillic too. Empty parts are
    // dropped: "ёлк  ЭКС" gives the two words "ёлк" and "экс", and a filter of spaces gives none.
    const QStringList terms = filter.toCaseFolded().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList ids;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QString text = words(row).toCaseFolded();
        // Starting from true means that a filter without words keeps the row. Otherwise one absent
        // word is enough to drop it.
        bool all = true;
        for (const QString& term : terms)
            all = all && text.contains(term);
        if (all)
            ids.append(row.value(QLatin1String("id")).toString());
    }
    // Both id lists are sorted, here and in shownIds, so the comparison ignores row order but
    // still notices a missing or repeated row.
    std::sort(ids.begin(), ids.end());
    return ids;
}

QStringList shownIds(const QSortFilterProxyModel& proxy, const QByteArray& idRole)
{
    // The role number is found by its name in the proxy's own role table, so one helper serves
    // memo, card and group ids.
    const int role = proxy.roleNames().key(idRole, -1);
    QStringList ids;
    for (int row = 0; row < proxy.rowCount(); ++row)
        ids.append(proxy.data(proxy.index(row, 0), role).toString());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Gives source row numbers in the order the proxy shows them. They are left unsorted, so a
// comparison with this list checks the order as well as the choice of rows.
QList<int> shownRows(const QSortFilterProxyModel& proxy)
{
    QList<int> rows;
    for (int row = 0; row < proxy.rowCount(); ++row)
        rows.append(proxy.mapToSource(proxy.index(row, 0)).row());
    return rows;
}

QString memoWords(const QJsonObject& row)
{
    return fields(row, personFields +
                           QStringList{QStringLiteral("note_num"), QStringLiteral("guest_memo_state_name")});
}

QString cardWords(const QJsonObject& row)
{
    // The state is written from a flag, not read from a text field; a missing is_active counts as
    // false and gives "Пропуск сдан".
    return fields(row, personFields + QStringList{QStringLiteral("card_name")}) + QLatin1Char('\n') +
           (row.value(QLatin1String("is_active")).toBool() ? QStringLiteral("Пропуск у посетителя")
                                                           : QStringLiteral("Пропуск сдан"));
}

QString groupWords(const QJsonObject& row)
{
    static const QHash<int, QString> states{{17, QStringLiteral("Входит")},
                                            {18, QStringLiteral("Выходит")},
                                            {19, QStringLiteral("В здании")},
                                            {20, QStringLiteral("Вышла")}};
    // A missing or null event type becomes 0, which the table does not hold, so the row reads
    // "Ожидает входа". The fixed "чел." stands in every group's text, so a search for it keeps
    // every group.
    const int state = row.value(QLatin1String("check_point_event_type_id")).toInt();
    return fields(row, personFields) + QStringLiteral("\nчел.\n") +
           states.value(state, QStringLiteral("Ожидает входа"));
}
} // namespace

// The guests page's search over the issued passes, the groups and the pass requests: any case, Cyrillic
// included, several words, and rows that change while a filter is set.
class TestTextFilteredModels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void memoFilter_data();
    void memoFilter();
    void cardAndGroupFilters_data();
    void cardAndGroupFilters();
    void changedRowIsFilteredAgain();
    void anyTableModel_data();
    void anyTableModel();

private:
    void addFilterRows();
    QJsonArray serverRows(const QString& path);

    ModelServerFixture m_fixture;
    // Stays false unless the server has started, so that cleanupTestCase does not stop a server
    // that never ran.
    bool m_hasServer = false;
    GuestMemoModel m_memos;
    GuestTemporaryCardModel m_cards;
    GuestGroupModel m_groups;
};

void TestTextFilteredModels::initTestCase()
{
    m_hasServer = m_fixture.startForTest();
    if (!m_hasServer)
        return;
    // The models and serverRows must ask for the same zone, or the two sides of each comparison
    // would describe different rows. The zone is therefore set before the models are loaded.
    const QUuid zone = QUuid::fromString(m_fixture.zoneOfBuilding());
    m_memos.setCurrentZoneId(zone);
    m_cards.setCurrentZoneId(zone);
    m_groups.setCurrentZoneId(zone);
    QVERIFY(ModelServerFixture::load(m_memos));
    QVERIFY(ModelServerFixture::load(m_cards));
    QVERIFY(ModelServerFixture::load(m_groups));
    QVERIFY(m_memos.rowCount() > 5);
}

QJsonArray TestTextFilteredModels::serverRows(const QString& path)
{
    // For "guest_memos" the request is "guest_memos/?zone_id=" followed by the zone's id.
    return m_fixture.rows(path + QStringLiteral("/?zone_id=") + m_fixture.zoneOfBuilding());
}

void TestTextFilteredModels::cleanupTestCase()
{
    if (m_hasServer)
        m_fixture.stop();
}

// Filters made of the server's texts: a surname in several letter cases, part of a purpose, a state, two
// words from different columns, and texts that match nothing.
void TestTextFilteredModels::addFilterRows()
{
    QTest::addColumn<QString>("filter");
    const QJsonArray memos = serverRows(QStringLiteral("guest_memos"));
    QVERIFY(memos.size() > 5);
    const QString visitor = memos.first().toObject().value("surname").toString();
    const QString purpose = memos.first().toObject().value("visit_purpose_name").toString();
    // The state comes from the last memo and the surname from the first, so the two-word filter
    // may fit no row at all; expectedIds then gives an empty list and the proxy has to agree.
    const QString state = memos.last().toObject().value("guest_memo_state_name").toString();
    QVERIFY(!visitor.isEmpty() && !purpose.isEmpty() && !state.isEmpty());
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces only") << QStringLiteral("   ");
    QTest::newRow("surname as shown") << visitor;
    QTest::newRow("surname in small letters") << visitor.toLower();
    QTest::newRow("surname in capitals") << visitor.toUpper();
    // For a surname such as "Иванов" this gives "ВАН": a match inside a word and in another letter
    // case at once.
    QTest::newRow("middle of a surname") << visitor.mid(1, 3).toUpper();
    QTest::newRow("part of a column") << purpose.left(5).toLower();
    QTest::newRow("state") << state.toUpper();
    // The two spaces between the words also check that an empty part is not taken for a word. Only
    // the first word of the state is used.
    QTest::newRow("two words from two columns")
        << visitor.toLower() + QStringLiteral("  ") + state.section(' ', 0, 0);
    QTest::newRow("yo written as capital") << QStringLiteral("Ё");
    QTest::newRow("nothing matches") << QStringLiteral("ъъъщщщ");
    QTest::newRow("latin that nothing shows") << QStringLiteral("zzz");
}

void TestTextFilteredModels::memoFilter_data()
{
    addFilterRows();
}

void TestTextFilteredModels::memoFilter()
{
    QFETCH(QString, filter);
    GuestMemoFilteredModel filtered;
    // The tester is attached before the source is set, so it also watches the reset and the rows
    // that later filter changes insert or remove.
    QAbstractItemModelTester tester(&filtered, QAbstractItemModelTester::FailureReportingMode::QtTest);
    filtered.setSourceModel(&m_memos);
    QSignalSpy changed(&filtered, &TextFilteredModel::filterStringChanged);
    filtered.setFilterString(filter);
    // A new proxy already has an empty filter, so setting an empty one must not signal a change. A
    // filter of spaces is a different string and signals once, although it keeps the same rows.
    QCOMPARE(changed.count(), filter.isEmpty() ? 0 : 1);
    QCOMPARE(filtered.filterString(), filter);
    const QStringList expected = expectedIds(serverRows(QStringLiteral("guest_memos")), memoWords, filter);
    QCOMPARE(shownIds(filtered, "memoId"), expected);
    // With no words to look for, the server's row count must equal the model's, which shows that
    // the model holds the whole list.
    if (filter.trimmed().isEmpty())
        QCOMPARE(expected.size(), m_memos.rowCount());
    // The proxy shows its source's roles and headers.
    QCOMPARE(filtered.roleNames(), m_memos.roleNames());
    QCOMPARE(filtered.headerData(0, Qt::Horizontal), m_memos.headerData(0, Qt::Horizontal));
    // Clearing the filter brings every row back.
    filtered.setFilterString(QString());
    QCOMPARE(filtered.rowCount(), m_memos.rowCount());
}

void TestTextFilteredModels::cardAndGroupFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("groups");
    const QJsonArray cards = serverRows(QStringLiteral("guest_temporary_cards"));
    const QJsonArray groups = serverRows(QStringLiteral("guest_groups"));
    QVERIFY(!cards.isEmpty() && !groups.isEmpty());
    const QString card = cards.first().toObject().value("surname").toString();
    const QString responsible = groups.first().toObject().value("responsible_surname").toString();
    QVERIFY(!card.isEmpty() && !responsible.isEmpty());
    QTest::newRow("pass: guest in capitals") << card.toUpper() << false;
    QTest::newRow("pass: card name") << QStringLiteral("гостевой ПРОПУСК") << false;
    QTest::newRow("pass: returned") << QStringLiteral("сдан") << false;
    QTest::newRow("group: responsible in small letters") << responsible.toLower() << true;
    QTest::newRow("group: state") << QStringLiteral("входит") << true;
    QTest::newRow("group: head count") << QStringLiteral("чел.") << true;
    QTest::newRow("group: nothing") << QStringLiteral("Щ Ъ Ы") << true;
}

void TestTextFilteredModels::cardAndGroupFilters()
{
    QFETCH(QString, filter);
    QFETCH(bool, groups);
    GuestTemporaryCardFilteredModel cards;
    GuestGroupFilteredModel groupList;
    // Both branches need the same base type for the reference to bind to the chosen object itself.
    // The other proxy stays without a source.
    TextFilteredModel& filtered = groups ? static_cast<TextFilteredModel&>(groupList) : cards;
    VaroBaseApiTableModel& source = groups ? static_cast<VaroBaseApiTableModel&>(m_groups) : m_cards;
    QAbstractItemModelTester tester(&filtered, QAbstractItemModelTester::FailureReportingMode::QtTest);
    filtered.setSourceModel(&source);
    filtered.setFilterString(filter);
    const QStringList expected =
        groups ? expectedIds(serverRows(QStringLiteral("guest_groups")), groupWords, filter)
               : expectedIds(serverRows(QStringLiteral("guest_temporary_cards")), cardWords, filter);
    QCOMPARE(shownIds(filtered, groups ? "groupId" : "cardId"), expected);
    // Apart from filters with a capital "Щ", such as the one meant to match nothing, an empty
    // expectation fails, so two empty lists cannot pass as agreement.
    if (!filter.contains(QStringLiteral("Щ")))
        QVERIFY(!expected.isEmpty());
}

void TestTextFilteredModels::changedRowIsFilteredAgain()
{
    // The subscription must be in place before the memo is changed, or the notice of the change
    // could be missed and the proxy would wait in vain.
    QVERIFY(m_fixture.waitSubscribed({QStringLiteral("guest_memo_changed")}));
    GuestMemoFilteredModel filtered;
    QAbstractItemModelTester tester(&filtered, QAbstractItemModelTester::FailureReportingMode::QtTest);
    filtered.setSourceModel(&m_memos);
    filtered.setFilterString(QStringLiteral("отклонена"));
    // The count is taken as a starting point, since some memos may already be rejected.
    const int rejected = filtered.rowCount();
    int row = -1;
    for (int at = 0; at < m_memos.rowCount() && row < 0; ++at) {
        if (m_memos.get(at).value("guestMemoStateId").toInt() == 1)
            row = at;
    }
    QVERIFY(row >= 0);
    // The id is kept because the server is addressed by id, not by the row's place in the model.
    const QString memoId = m_memos.get(row).value("memoId").toString();
    // A memo rejected while the guard searches for rejected ones joins the list.
    m_fixture.server().control(QStringLiteral("/control/guest_memo"),
                               {{"id", memoId}, {"guest_memo_state_id", 4}});
    // The change arrives through the event loop, so the count is polled for up to five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(filtered.rowCount(), rejected + 1, 5000);
    // Setting the state back checks that a row also leaves the list, and restores the memo in the
    // shared model.
    m_fixture.server().control(QStringLiteral("/control/guest_memo"),
                               {{"id", memoId}, {"guest_memo_state_id", 1}});
    QTRY_COMPARE_WITH_TIMEOUT(filtered.rowCount(), rejected, 5000);
}

void TestTextFilteredModels::anyTableModel_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("one word, any case") << QStringLiteral("экскурсия") << QList<int>{0, 2};
    // Row 2 also holds "экс", in "ЭКСКУРСИЯ", but its other cell is "Smith", so "ёлк" rules it out
    // and only row 0 stays.
    QTest::newRow("two words from two columns") << QStringLiteral("ёлк ЭКС") << QList<int>{0};
    QTest::newRow("latin in capitals") << QStringLiteral("SMITH") << QList<int>{2};
    QTest::newRow("part of a word") << QStringLiteral("лимп") << QList<int>{1};
    // Row 1 begins with a plain "Е" and must not match: folding changes letter case but does not
    // merge the two letters.
    QTest::newRow("yo is not e") << QStringLiteral("Ё") << QList<int>{0};
    // "олимпиада" stands in the second column and "ежов" in the first, so the order of typing does
    // not matter.
    QTest::newRow("words of one cell, any order") << QStringLiteral("олимпиада ежов") << QList<int>{1};
    // Each word is found, but in different rows (1 and 2); a row must hold both to stay.
    QTest::newRow("a word nothing holds") << QStringLiteral("ежов smith") << QList<int>{};
    QTest::newRow("spaces only") << QStringLiteral("  ") << QList<int>{0, 1, 2};
}

void TestTextFilteredModels::anyTableModel()
{
    // Over a plain table model the filter reads the display texts of the cells.
    QFETCH(QString, filter);
    QFETCH(QList<int>, rows);
    QStandardItemModel source(3, 2);
    const char* const cells[3][2] = {{"Ёлкин", "Экскурсия"}, {"Ежов", "Олимпиада"}, {"Smith", "ЭКСКУРСИЯ"}};
    for (int row = 0; row < 3; ++row) {
        // The model takes ownership of each item, so nothing is deleted here.
        for (int column = 0; column < 2; ++column)
            source.setItem(row, column, new QStandardItem(QString::fromUtf8(cells[row][column])));
    }
    GuestGroupFilteredModel filtered;
    QAbstractItemModelTester tester(&filtered, QAbstractItemModelTester::FailureReportingMode::QtTest);
    filtered.setSourceModel(&source);
    filtered.setFilterString(filter);
    QCOMPARE(shownRows(filtered), rows);
}

QTEST_MAIN(TestTextFilteredModels)
#include "tst_textfilteredmodels.moc"
