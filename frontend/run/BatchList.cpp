/*
 * Keeps the batch list as a flat Qt table model whose rows are each an array of colCount strings.
 * Each change is wrapped in the model's insert, remove or reset calls, or followed by dataChanged,
 * so attached views stay in step. The read-only overrides answer only for the root parent and the
 * display role.
 */
#include "run/BatchList.h"

#include <algorithm>

#include "resources/VornStrings.h"

// Compares whole source strings exactly, case included, and walks every row.
bool TBatchList::ContainsSource(const QString& ASource) const {
    return std::any_of(FRows.begin(), FRows.end(),
                       [&](const TRow& ARow) { return ARow.Cells[colSource] == ASource; });
}

void TBatchList::Append(const QString& ASource, const QString& ATarget, const QString& AStatus) {
    // Passing Count() as both first and last row puts the new row at the end; the damaged-blocks
    // cell starts empty.
    beginInsertRows(QModelIndex(), Count(), Count());
    FRows.append(TRow{{ASource, ATarget, AStatus, QString()}});
    endInsertRows();
}

// ARow must be in range, since it is not checked here. Only the display role is reported as
// changed.
void TBatchList::SetText(int ARow, TColumn AColumn, const QString& AText) {
    FRows[ARow].Cells[AColumn] = AText;
    const QModelIndex cell = index(ARow, AColumn);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void TBatchList::Remove(QList<int> ARows) {
    // Removing from the highest number down keeps the lower numbers valid, and dropping duplicates
    // stops a number from removing a second row: {1, 3, 1} becomes {3, 1}, so row 3 goes and then
    // row 1.
    std::sort(ARows.begin(), ARows.end(), std::greater<int>());
    ARows.erase(std::unique(ARows.begin(), ARows.end()), ARows.end());
    for (int row : ARows) {
        beginRemoveRows(QModelIndex(), row, row);
        FRows.removeAt(row);
        endRemoveRows();
    }
}

void TBatchList::Clear() {
    // A full reset replaces per-row removal signals.
    beginResetModel();
    FRows.clear();
    endResetModel();
}

int TBatchList::rowCount(const QModelIndex& AParent) const {
    // The table is flat, so any valid parent has no children.
    return AParent.isValid() ? 0 : Count();
}

int TBatchList::columnCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : colCount;
}

QVariant TBatchList::data(const QModelIndex& AIndex, int ARole) const {
    if (!AIndex.isValid() || ARole != Qt::DisplayRole)
        return QVariant();
    return FRows[AIndex.row()].Cells[AIndex.column()];
}

QVariant TBatchList::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
    if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole || ASection < 0 ||
        ASection >= colCount)
        return QVariant();
    // The order follows TColumn, so ASection indexes it directly.
    static constexpr TStringId captions[colCount] = {
        TStringId::ColumnSource, TStringId::ColumnTarget, TStringId::ColumnStatus,
        TStringId::ColumnDamagedBlocks};
    return LoadStr(captions[ASection]);
}
