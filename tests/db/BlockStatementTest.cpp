// Many rows in one statement: every row stored in order, and a refused row leaving exactly the
// rows before it stored, whatever block it falls in.
#include "DbTestSupport.h"
#include "EDatabaseError.h"
#include "TBlockStatement.h"
#include "TMyQuery.h"
#include "TTransactionContext.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// Each row's values follow these columns, after the serial shared by the whole execution.
const QStringList kColumns{QStringLiteral("CODE"), QStringLiteral("NAME"), QStringLiteral("PRICE")};

struct TCase {
    int Rows;
    std::optional<int> Refused; // the row whose name does not fit the column
};

class BlockStatementTest : public DbTest, public ::testing::WithParamInterface<TCase> {};

} // namespace

TEST_P(BlockStatementTest, RowsBeforeARefusedOneAreStoredAndNoneAfter) {
    const TCase c = GetParam();
    auto db = Connect();
    TMyQuery q(db.get());
    TTransactionContext& t = *q.Transaction();
    // The serial is declared once, typed like ARTICLES.SERIAL; the per-row values are declared
    // from the columns, and UPDATE OR INSERT matching serial and code makes a repeated code
    // overwrite its earlier row.
    TBlockStatement store(t, {QStringLiteral("V_SERIAL TYPE OF COLUMN ARTICLES.SERIAL")},
                          TBlockStatement::Declarations(QStringLiteral("ARTICLES"), kColumns),
                          TBlockStatement::Named(
                              QStringLiteral("UPDATE OR INSERT INTO ARTICLES (SERIAL, CODE, NAME, PRICE) VALUES (?, ?, "
                                             "?, ?) MATCHING (SERIAL, CODE)"),
                              QStringList{QStringLiteral("V_SERIAL")} + TBlockStatement::Names(kColumns)) +
                              QLatin1Char(';'));
    std::vector<QVariantList> rows;
    // Row i gets code 1000 + i, name "Товар i" and price i + 0.25; the refused row's name is 31
    // characters long instead.
    for (int i = 0; i < c.Rows; ++i)
        rows.push_back({static_cast<qint64>(1000 + i),
                        i == c.Refused ? QString(31, QLatin1Char('x')) : QStringLiteral("Товар %1").arg(i), i + 0.25});
    // Code 1003 twice: the later row wins, as with one statement per row.
    if (c.Rows > 5)
        rows.push_back({qint64(1003), QStringLiteral("снова"), 9.5});
    const QString serial = QStringLiteral("ТЗ00000001");
    // A refused row throws, and the commit after it must still keep the rows stored before it.
    if (c.Refused)
        EXPECT_THROW(store.Execute({serial}, rows), EDatabaseError);
    else
        store.Execute({serial}, rows);
    t.Commit();

    // For TCase{40, 17} that is 17 rows, codes 1000 to 1016; the repeated code 1003 comes after
    // every row, so it is never reached once a row is refused.
    const int expected = c.Refused ? *c.Refused : c.Rows;
    TMyQuery check(db.get());
    check.ExecuteSQL(QStringLiteral("select CODE, NAME, PRICE, SERIAL from ARTICLES order by CODE"));
    for (int i = 0; i < expected; ++i) {
        ASSERT_FALSE(check.Eof()) << "row " << i;
        EXPECT_EQ(check.FieldByName(QStringLiteral("CODE")).AsInteger(), 1000 + i);
        // Row 3 holds the later values only when the repeated row was added and reached.
        const bool again = i == 3 && !c.Refused && c.Rows > 5;
        EXPECT_EQ(check.FieldByName(QStringLiteral("NAME")).AsString(),
                  again ? QStringLiteral("снова") : QStringLiteral("Товар %1").arg(i));
        EXPECT_DOUBLE_EQ(check.FieldByName(QStringLiteral("PRICE")).AsFloat(), again ? 9.5 : i + 0.25);
        EXPECT_EQ(check.FieldByName(QStringLiteral("SERIAL")).AsString(), serial);
        check.Next();
    }
    // The repeated code added no row of its own.
    EXPECT_TRUE(check.Eof());
}

// Row counts run from none to 75, with refused rows at the first, a middle and the last position.
INSTANTIATE_TEST_SUITE_P(Blocks, BlockStatementTest,
                         ::testing::Values(TCase{0, std::nullopt}, TCase{1, std::nullopt}, TCase{7, std::nullopt},
                                           TCase{32, std::nullopt}, TCase{75, std::nullopt}, TCase{1, 0}, TCase{40, 0},
                                           TCase{40, 17}, TCase{40, 33}, TCase{75, 74}),
                         [](const ::testing::TestParamInfo<TCase>& I) {
                             // TCase{40, 17} is named Rows40Refused17; a case with no refused row
                             // gets no suffix.
                             return "Rows" + std::to_string(I.param.Rows) +
                                    (I.param.Refused ? "Refused" + std::to_string(*I.param.Refused) : std::string());
                         });
