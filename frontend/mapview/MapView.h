// TMapView: the Map tab. It draws the source of a rescue as a grid of cells
// that fills in as the run reads it, with a legend and the run's figures
// beside the grid; pointing at a cell shows its byte range and its block
// numbers. It follows the run in progress through its TLiveMap, redrawing
// at most a few times a second, keeps the final state when the run ends, and
// shows a batch row's file or any map file on request.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "MapCells.h"
#include "mapview/LiveMap.h"
#include "widgets/VornPanel.h"

class QLabel;
class QPushButton;
class QTimer;
class TFileDialogs;
class TSkinMessage;

// The grid itself: the cells of a drawing, as many as fit the widget.
class TMapGrid : public QWidget {
    Q_OBJECT
public:
    explicit TMapGrid(QWidget* AParent = nullptr);

    // How many cells fit; a drawing for the grid is made for this many.
    std::size_t Capacity() const { return FCapacity; }
    // Draws `ADrawing`.
    void SetDrawing(const TMapDrawing& ADrawing);
    // The cells drawn, in order, left to right and top to bottom.
    const std::vector<vorn::mapcells::CellState>& Cells() const { return FDrawing.Cells; }
    // The cell under the point `APoint`, or -1.
    int CellAt(const QPoint& APoint) const;
    // The cell's rectangle in the widget.
    QRect CellRect(int ACell) const;

signals:
    // The grid was resized: the drawing must be made again for Capacity().
    void CapacityChanged();

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    bool event(QEvent* AEvent) override;

private:
    // Side of a cell, its gap of one pixel included, and cells a row.
    int FSide = 0;
    int FColumns = 0;
    std::size_t FCapacity = 0;
    TMapDrawing FDrawing;
};

class TMapView : public TVornPanel {
    Q_OBJECT
public:
    // `ADialogs` and `AMessage` must outlive the view.
    TMapView(TFileDialogs& ADialogs, TSkinMessage& AMessage, QWidget* AParent = nullptr);

    // The run state the worker feeds; the view follows it.
    TLiveMap& Live() { return FLive; }

    // Shows the final state of the last run into `ATarget`, or else the map
    // kept beside it; says so in a box when there is neither.
    void ShowTarget(const QString& ATarget);
    // The "Open Map..." button: asks for a map file and shows it.
    void btnOpenMapClick();
    // Shows the map file `AMap`; says why in a box when it cannot.
    void OpenMap(const QString& AMap);

    // Controls, named as in the window design.
    QLabel* labSubject;
    QLabel* labLegendTitle;
    QLabel* labLegend[vorn::mapcells::CELL_STATE_COUNT];
    QLabel* labFigures;
    QPushButton* btnOpenMap;
    TMapGrid* Grid;

signals:
    // The pass line for the run followed changed; empty when no run is going.
    void PassLineChanged(const QString& ALine);

private:
    // The timer's tick: draws the run anew when it changed, and sets the
    // timer for the next (NextDrawAfter).
    void Follow();
    // Draws the run followed, or the picture chosen, for the grid as it is.
    void Redraw();
    void Show(const TMapDrawing& ADrawing);

    TFileDialogs& FDialogs;
    TSkinMessage& FMessage;
    TLiveMap FLive;
    QTimer* FTimer;
    // Whether the view shows the run in progress (else FChosen: a batch
    // row's file or a map file).
    bool FFollowing = true;
    TMapPicture FChosen;
    std::uint64_t FShownGeneration = 0;
    std::uint64_t FFollowedRun = 0;
};
