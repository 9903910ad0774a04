#include "VelmorMac/Views/MacRowList.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

struct Row {
    QString key;
    QString text;

    bool operator==(const Row&) const = default;
    QVariantMap toVariant() const { return {{"key", key}, {"text", text}}; }
};

using Rows = std::vector<Row>;

/// What the list told a view: rows removed, inserted, moved and changed, each a signal.
struct Told {
    int removed = 0, inserted = 0, moved = 0, changed = 0;
    bool operator==(const Told&) const = default;
    friend void PrintTo(const Told& told, std::ostream* out) {
        *out << told.removed << " removed, " << told.inserted << " inserted, " << told.moved
             << " moved, " << told.changed << " changed";
    }
};

TEST(MacRowList, TellsOnlyOfTheRowsThatCameWentMovedOrChanged) {
    const Row a{"a", "1"}, b{"b", "2"}, c{"c", "3"}, d{"d", "4"};
    // A key that spells the second of a key's repeats as some lists would.
    const Row alike{QString("a") + QChar(0) + "1", "alike"};
    struct Case {
        const char* name;
        Rows before, after;
        Told told;
    };
    const Case cases[] = {
        {"the same", {a, b, c}, {a, b, c}, {}},
        {"one changed", {a, b, c}, {a, {"b", "two"}, c}, {.changed = 1}},
        {"one before the others", {b, c}, {a, b, c}, {.inserted = 1}},
        {"two at the end, at once", {a}, {a, b, c}, {.inserted = 1}},
        {"two together from the middle", {a, b, c, d}, {a, d}, {.removed = 1}},
        {"turned round", {a, b, c}, {c, b, a}, {.moved = 2}},
        {"all new", {a, b}, {c, d}, {.removed = 1, .inserted = 1}},
        {"one moved and changed", {a, b, c}, {{"c", "three"}, a, b}, {.moved = 1, .changed = 1}},
        // Rows of one key are told apart by their order among themselves.
        {"two of one key", {a, {"a", "other"}}, {{"a", "other"}, a}, {.changed = 2}},
        {"a second of one key", {a, b}, {a, b, {"a", "other"}}, {.inserted = 1}},
        {"emptied", {a, b, c}, {}, {.removed = 1}},
        // Ids come from the service, and may look like a repeat of another.
        {"a look-alike left alone", {a, a, alike}, {alike}, {.removed = 1}},
        {"a look-alike removed", {a, a, alike}, {a, a}, {.removed = 1}},
        {"a look-alike repeated",
         {a, alike, b},
         {a, alike, a, alike},
         {.removed = 1, .inserted = 1}},
    };
    for (const Case& sample : cases) {
        MacRowList<Row, &Row::key> list;
        list.assign(sample.before);
        const QAbstractItemModelTester tester(
            &list, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        QSignalSpy moved(&list, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
        list.assign(sample.after);
        EXPECT_EQ(list.rows(), sample.after) << sample.name;
        EXPECT_EQ((Told{int(removed.count()), int(inserted.count()), int(moved.count()),
                        int(changed.count())}),
                  sample.told)
            << sample.name;
        EXPECT_EQ(reset.count(), 0) << sample.name;
        for (std::size_t row = 0; row < sample.after.size(); ++row)
            EXPECT_EQ(list.data(list.index(int(row)), list.roleNames().key("row")).toMap(),
                      sample.after[row].toVariant())
                << sample.name;
    }
}

} // namespace
} // namespace velmor::testing
