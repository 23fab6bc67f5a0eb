// The article page's unsent changes: compared with the register's copy, counted above the grid
// and coloured in it.
#include "ArticlesPage.h"

#include "DBGrid.h"
#include "DataSetModel.h"
#include "OperationRunner.h"
#include "SlotGuard.h"
#include "TvRROInit.h"

#include <QLabel>
#include <QPushButton>
#include <utility>

// Recomputes FChanges from one of three sources: a result handed over by a finished operation, an
// empty result while there is no service or table or an operation is busy, or a comparison made
// here. It then refreshes the counts above the grid and repaints the grid, so that ChangeRole's
// tints follow the new states.
void TArticlesPage::UpdateChanges() {
    FChangesPending = false;
    TTvRROInit* service = Service();
    // The edited ids and the compare-all flag are taken and reset together. A branch that does not
    // compare sets FCompareAll again, so the next comparison reads every row rather than rely on
    // ids dropped here.
    const QList<int64_t> edited = std::exchange(FEditedIds, {});
    const bool all = std::exchange(FCompareAll, false);
    FChangesError.clear();
    // A result handed over by CompareOnWorker's Refresh step is used as it stands and then reset,
    // so it is taken only once.
    if (FHandedChanges) {
        FChanges = std::move(*FHandedChanges);
        FHandedChanges.reset();
    } else if (!service || !FArtTable || TOperationRunner::Of(this).Busy()) {
        // While an operation runs the service is its own; the states follow when it has ended.
        FChanges = TArticleChanges{};
        // The ids taken above are lost here, so the next call must compare the whole table.
        FCompareAll = true;
    } else {
        // GuardModelStep gives back an error text, empty when the step went through.
        FChangesError = GuardModelStep([&] {
            // Rows edited one by one are compared alone: ten thousand rows are not read for one.
            bool alone = !all && !edited.isEmpty();
            for (const int64_t id : edited)
                if (alone)
                    alone = service->ArticleChangesAfterEdit(FChanges, id);
            if (!alone)
                FChanges = service->ArticleChanges();
        });
        // No states meanwhile; the label says why.
        if (!FChangesError.isEmpty()) {
            // After an error no row keeps a state, and the next call compares everything.
            FChanges = TArticleChanges{};
            FCompareAll = true;
        }
    }
    ShowChangeCounts();
    ArticlesDBGrid->viewport()->update();
}

namespace {

// One tint per state, used both for the swatches in the counts label and for the grid rows. The
// label's legend therefore matches the rows; DeletedTint appears only in the label.
const QColor NewTint(220, 242, 220);
const QColor ChangedTint(255, 238, 190);
const QColor DeletedTint(246, 214, 214);

// Wraps Text in an HTML span on the tint, padded with non-breaking spaces so the colour shows
// around the words.
QString Swatch(const QColor& Tint, const QString& Text) {
    return QStringLiteral("<span style=\"background-color:%1\">&nbsp;%2&nbsp;</span>").arg(Tint.name(), Text);
}

} // namespace

// The label's cases are checked in order: no table clears it; an error says "неизвестно" and puts
// the error in the tooltip; an unread table says "нет" and shows the read-now controls; no changes
// says "нет"; otherwise the three counts are shown, each in its tint.
void TArticlesPage::ShowChangeCounts() {
    const TArticleChanges& c = FChanges;
    if (!FArtTable) {
        FChangesLabel->clear();
        return;
    }
    // Whose table it is; while an operation runs, the title stays as it was.
    if (!c.Title.isEmpty())
        TableTitle->setText(c.Title);
    // The read-now controls are hidden when there is an error, because then it is unknown whether
    // the table was read.
    NotReadLabel->setVisible(!c.TableKnown && FChangesError.isEmpty());
    ReadNowButton->setVisible(!c.TableKnown && FChangesError.isEmpty());
    if (!FChangesError.isEmpty()) {
        FChangesLabel->setText(QStringLiteral("Не отправлено в ЭККА: неизвестно"));
        FChangesLabel->setToolTip(QStringLiteral("Таблицу не удалось сравнить с товарами ЭККА: ") + FChangesError);
        return;
    }
    if (!c.TableKnown) {
        FChangesLabel->setText(QStringLiteral("Не отправлено в ЭККА: нет (таблица ЭККА не прочитана)"));
        FChangesLabel->setToolTip(QStringLiteral("Не отправлено в ЭККА: нет. %1: сравнивать изменения не с чем.")
                                      .arg(QString::fromUtf8(TableNotReadText)));
        return;
    }
    // The tooltip holds the whole text, with what the counts mean.
    if (c.Empty()) {
        FChangesLabel->setText(QStringLiteral("Не отправлено в ЭККА: нет"));
        FChangesLabel->setToolTip(FChangesLabel->text());
        return;
    }
    // The counts are built once and used twice: tinted in the label and plain in the tooltip.
    const QString counts[] = {QStringLiteral("новых %1").arg(c.New), QStringLiteral("изменённых %1").arg(c.Changed),
                              QStringLiteral("удалённых %1").arg(c.Deleted)};
    FChangesLabel->setText(
        QStringLiteral("Не отправлено в ЭККА: %1 %2 %3")
            .arg(Swatch(NewTint, counts[0]), Swatch(ChangedTint, counts[1]), Swatch(DeletedTint, counts[2])));
    FChangesLabel->setToolTip(QStringLiteral("Не отправлено в ЭККА: %1, %2, %3.\nУдалённые из таблицы товары удаляются "
                                             "в ЭККА кнопкой \"Записать изменённые\"; в таблице их уже нет.")
                                  .arg(counts[0], counts[1], counts[2]));
}

// Gives a grid row its background for Qt::BackgroundRole, and its text for any other role asked.
// Only rows whose ID has a new or changed state get a value. An empty QVariant (no states, no ID,
// no state for the ID) leaves the grid's default. Example: ID 42 marked asChanged with
// RowFields[42] = {"PRICE", "NAME"} yields "Изменено: PRICE, NAME".
QVariant TArticlesPage::ChangeRole(int Row, int Role) const {
    if (FChanges.RowStates.isEmpty())
        return QVariant();
    const QVariant id = ArtModel->FieldValue(Row, QStringLiteral("ID"));
    if (id.isNull())
        return QVariant();
    const auto state = FChanges.RowStates.constFind(id.toLongLong());
    if (state == FChanges.RowStates.constEnd())
        return QVariant();
    const bool isNew = *state == TArticleState::asNew;
    // States other than new and changed get no tint or text here.
    if (!isNew && *state != TArticleState::asChanged)
        return QVariant();
    if (Role == Qt::BackgroundRole)
        return isNew ? NewTint : ChangedTint;
    return isNew ? QStringLiteral("Новый: в ЭККА ещё нет")
                 : QStringLiteral("Изменено: ") + FChanges.RowFields.value(id.toLongLong()).join(QStringLiteral(", "));
}
