#include "guestgroupfilteredmodel.h"
#include "guestgroupmodel.h"
#include "guestmemofilteredmodel.h"
#include "guestmemomodel.h"
#include "guesttemporarycardfilteredmodel.h"
#include "guesttemporarycardmodel.h"
#include "modelserverfixture.h"

#include <QAbstractItemModelTester>
#include <QStandardItemModel>
#include <QtTest>

namespace {
// What a guard expects to keep: rows whose visible texts hold every typed word, in any letter case.
QList<int> expectedRows(const QAbstractItemModel& source, const QString& filter)
{
    const QStringList words = filter.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<int> rows;
    for (int row = 0; row < source.rowCount(); ++row) {
        QString text;
        for (int column = 0; column < source.columnCount(); ++column)
            text += source.data(source.index(row, column)).toString().toLower() + QLatin1Char('\n');
        bool all = true;
        for (const QString& word : words)
            all = all && text.contains(word);
        if (all)
            rows.append(row);
    }
    return rows;
}

QList<int> shownRows(const QSortFilterProxyModel& proxy)
{
    QList<int> rows;
    for (int row = 0; row < proxy.rowCount(); ++row)
        rows.append(proxy.mapToSource(proxy.index(row, 0)).row());
    return rows;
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
    void anyTableModel();

private:
    void addFilterRows(const VaroBaseApiTableModel& model);

    ModelServerFixture m_fixture;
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
    const QUuid zone = QUuid::fromString(m_fixture.zoneOfBuilding());
    m_memos.setCurrentZoneId(zone);
    m_cards.setCurrentZoneId(zone);
    m_groups.setCurrentZoneId(zone);
    QVERIFY(ModelServerFixture::load(m_memos));
    QVERIFY(ModelServerFixture::load(m_cards));
    QVERIFY(ModelServerFixture::load(m_groups));
    QVERIFY(m_memos.rowCount() > 5);
}

void TestTextFilteredModels::cleanupTestCase()
{
    if (m_hasServer)
        m_fixture.stop();
}

// Filters made of what the model shows: a surname in several letter cases, part of a purpose, a state, two
// words from different columns, and texts that match nothing.
void TestTextFilteredModels::addFilterRows(const VaroBaseApiTableModel& model)
{
    QTest::addColumn<QString>("filter");
    const QString visitor = model.data(model.index(0, 0)).toString().section(QLatin1Char(' '), 0, 0);
    const QString purpose = model.data(model.index(0, 1)).toString();
    const QString state = model.data(model.index(model.rowCount() - 1, 5)).toString();
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces only") << QStringLiteral("   ");
    QTest::newRow("surname as shown") << visitor;
    QTest::newRow("surname in small letters") << visitor.toLower();
    QTest::newRow("surname in capitals") << visitor.toUpper();
    QTest::newRow("middle of a surname") << visitor.mid(1, 3).toUpper();
    QTest::newRow("part of a column") << purpose.left(5).toLower();
    QTest::newRow("state") << state.toUpper();
    QTest::newRow("two words from two columns")
        << visitor.toLower() + QStringLiteral("  ") + state.section(' ', 0, 0);
    QTest::newRow("yo written as capital") << QStringLiteral("Ё");
    QTest::newRow("nothing matches") << QStringLiteral("ъъъщщщ");
    QTest::newRow("latin that nothing shows") << QStringLiteral("zzz");
}

void TestTextFilteredModels::memoFilter_data()
{
    addFilterRows(m_memos);
}

void TestTextFilteredModels::memoFilter()
{
    QFETCH(QString, filter);
    GuestMemoFilteredModel filtered;
    QAbstractItemModelTester tester(&filtered, QAbstractItemModelTester::FailureReportingMode::QtTest);
    filtered.setSourceModel(&m_memos);
    QSignalSpy changed(&filtered, &TextFilteredModel::filterStringChanged);
    filtered.setFilterString(filter);
    QCOMPARE(changed.count(), filter.isEmpty() ? 0 : 1);
    QCOMPARE(filtered.filterString(), filter);
    QCOMPARE(shownRows(filtered), expectedRows(m_memos, filter));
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
    const QString card = m_cards.data(m_cards.index(0, 0)).toString().section(QLatin1Char(' '), 0, 0);
    const QString responsible =
        m_groups.data(m_groups.index(0, 0)).toString().section(QLatin1Char(' '), 0, 0);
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
    TextFilteredModel& filtered = groups ? static_cast<TextFilteredModel&>(groupList) : cards;
    VaroBaseApiTableModel& source = groups ? static_cast<VaroBaseApiTableModel&>(m_groups) : m_cards;
    QAbstractItemModelTester tester(&filtered, QAbstractItemModelTester::FailureReportingMode::QtTest);
    filtered.setSourceModel(&source);
    filtered.setFilterString(filter);
    const QList<int> expected = expectedRows(source, filter);
    QCOMPARE(shownRows(filtered), expected);
    if (!filter.contains(QStringLiteral("Щ")))
        QVERIFY(!expected.isEmpty());
}

void TestTextFilteredModels::changedRowIsFilteredAgain()
{
    QVERIFY(m_fixture.waitSubscribed({QStringLiteral("guest_memo_changed")}));
    GuestMemoFilteredModel filtered;
    QAbstractItemModelTester tester(&filtered, QAbstractItemModelTester::FailureReportingMode::QtTest);
    filtered.setSourceModel(&m_memos);
    filtered.setFilterString(QStringLiteral("отклонена"));
    const int rejected = filtered.rowCount();
    int row = -1;
    for (int at = 0; at < m_memos.rowCount() && row < 0; ++at) {
        if (m_memos.get(at).value("guestMemoStateId").toInt() == 1)
            row = at;
    }
    QVERIFY(row >= 0);
    const QString memoId = m_memos.get(row).value("memoId").toString();
    // A memo rejected while the guard searches for rejected ones joins the list.
    m_fixture.server().control(QStringLiteral("/control/guest_memo"),
                               {{"id", memoId}, {"guest_memo_state_id", 4}});
    QTRY_COMPARE_WITH_TIMEOUT(filtered.rowCount(), rejected + 1, 5000);
    m_fixture.server().control(QStringLiteral("/control/guest_memo"),
                               {{"id", memoId}, {"guest_memo_state_id", 1}});
    QTRY_COMPARE_WITH_TIMEOUT(filtered.rowCount(), rejected, 5000);
}

void TestTextFilteredModels::anyTableModel()
{
    // Over a plain table model the filter reads the display texts of the cells.
    QStandardItemModel source(3, 2);
    const char* const cells[3][2] = {{"Ёлкин", "Экскурсия"}, {"Ежов", "Олимпиада"}, {"Smith", "ЭКСКУРСИЯ"}};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 2; ++column)
            source.setItem(row, column, new QStandardItem(QString::fromUtf8(cells[row][column])));
    }
    GuestGroupFilteredModel filtered;
    QAbstractItemModelTester tester(&filtered, QAbstractItemModelTester::FailureReportingMode::QtTest);
    filtered.setSourceModel(&source);
    filtered.setFilterString(QStringLiteral("экскурсия"));
    QCOMPARE(shownRows(filtered), (QList<int>{0, 2}));
    filtered.setFilterString(QStringLiteral("ёлк ЭКС"));
    QCOMPARE(shownRows(filtered), QList<int>{0});
    filtered.setFilterString(QStringLiteral("SMITH"));
    QCOMPARE(shownRows(filtered), QList<int>{2});
}

QTEST_MAIN(TestTextFilteredModels)
#include "tst_textfilteredmodels.moc"
