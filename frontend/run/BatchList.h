// TBatchList: the rows of the batch list, each a source, its target, its
// status and its count of damaged blocks, as a table model: the batch run
// reads and writes it, the list view on the Batch tab shows it.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

class TBatchList : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colSource, colTarget, colStatus, colDamagedBlocks, colCount };

    using QAbstractTableModel::QAbstractTableModel;

    int Count() const { return static_cast<int>(FRows.size()); }
    QString Source(int ARow) const { return FRows[ARow].Cells[colSource]; }
    QString Target(int ARow) const { return FRows[ARow].Cells[colTarget]; }
    QString Text(int ARow, TColumn AColumn) const { return FRows[ARow].Cells[AColumn]; }
    bool ContainsSource(const QString& ASource) const;

    void Append(const QString& ASource, const QString& ATarget, const QString& AStatus);
    void SetText(int ARow, TColumn AColumn, const QString& AText);
    // Removes the rows whose numbers are in `ARows`.
    void Remove(QList<int> ARows);
    void Clear();

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    // The column captions from the string table.
    QVariant headerData(int ASection, Qt::Orientation AOrientation,
                        int ARole = Qt::DisplayRole) const override;

private:
    struct TRow {
        QString Cells[colCount];
    };
    QList<TRow> FRows;
};
