/*
 * Shows a rescue as a grid of coloured cells with a legend, the figures and a button that opens a
 * map file. TMapGrid sizes its cells so that about 2048 fill its area, paints a TMapDrawing, and
 * gives the byte range under the pointer as a tooltip. TMapView polls TLiveMap from a single-shot
 * timer and draws the run in progress while FFollowing is set. Otherwise it draws FChosen: a
 * finished run of a target, or a map file. A grid resize and a new run both lead back to Show.
 */
#include "mapview/MapView.h"

#include <QEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

#include <cmath>

#include "resources/VornStrings.h"
#include "run/Salvage.h"
#include "util/FileDialogs.h"
#include "util/SkinMessage.h"
#include "util/VornUtils.h"
#include "widgets/VornCtrlUtils.h"

using vorn::mapcells::CellState;

namespace {

// About this many cells fill the grid, whatever its size; a cell is never
// smaller than kMinSide pixels a side, its gap included.
constexpr double kCellsWanted = 2048.0;
constexpr int kMinSide = 5;

QColor ColourOf(CellState AState) {
    return QColor::fromRgb(vorn::mapcells::StateColour(AState));
}

// A square of the colour of `AState` with a thin frame, for the legend.
QPixmap Swatch(CellState AState) {
    // Filling the whole pixmap dark grey and then the inner 12 by 12 square leaves a one-pixel
    // frame.
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::darkGray);
    QPainter painter(&pixmap);
    painter.fillRect(1, 1, 12, 12, ColourOf(AState));
    return pixmap;
}

} // namespace

TMapGrid::TMapGrid(QWidget* AParent) : QWidget(AParent) {
    setObjectName("Grid");
    setMouseTracking(true);
}

void TMapGrid::resizeEvent(QResizeEvent* AEvent) {
    QWidget::resizeEvent(AEvent);
    const double area = static_cast<double>(width()) * height();
    // A 600 by 322 grid has an area of 193200; divided by 2048 and rooted that is 9.7, floored to
    // a side of 9. That gives 66 columns and 35 rows, a capacity of 2310 cells.
    FSide = std::max(kMinSide, static_cast<int>(std::floor(std::sqrt(area / kCellsWanted))));
    FColumns = std::max(1, width() / FSide);
    FCapacity = static_cast<std::size_t>(FColumns) * static_cast<std::size_t>(height() / FSide);
    emit CapacityChanged();
}

void TMapGrid::SetDrawing(const TMapDrawing& ADrawing) {
    FDrawing = ADrawing;
    update();
}

int TMapGrid::CellAt(const QPoint& APoint) const {
    // FSide is 0 until the first resize. Points right of the last full column, and points past the
    // drawn cells, including rows below them, give -1.
    if (FSide == 0 || APoint.x() < 0 || APoint.y() < 0 || APoint.x() >= FColumns * FSide)
        return -1;
    const std::size_t cell = static_cast<std::size_t>(APoint.y() / FSide) * FColumns +
                             static_cast<std::size_t>(APoint.x() / FSide);
    return cell < FDrawing.Cells.size() ? static_cast<int>(cell) : -1;
}

QRect TMapGrid::CellRect(int ACell) const {
    // A side of one pixel less leaves a one-pixel gap right of and below each cell; with 66
    // columns and side 9, cell 67 is 8 by 8 at (9, 9).
    return {(ACell % FColumns) * FSide, (ACell / FColumns) * FSide, FSide - 1, FSide - 1};
}

void TMapGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    // Only the drawing's cells are painted; grid capacity they do not use keeps the base colour.
    for (std::size_t i = 0; i < FDrawing.Cells.size(); ++i)
        painter.fillRect(CellRect(static_cast<int>(i)), ColourOf(FDrawing.Cells[i]));
}

bool TMapGrid::event(QEvent* AEvent) {
    if (AEvent->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(AEvent);
        const int cell = CellAt(help->pos());
        if (cell < 0) {
            QToolTip::hideText();
            AEvent->ignore();
        } else {
            // The layout is rebuilt from the drawing's own size and cell count, so the tooltip
            // matches the cells painted even after a resize changed the capacity.
            const vorn::mapcells::CellLayout layout(FDrawing.Size, FDrawing.Cells.size());
            QToolTip::showText(
                help->globalPos(),
                CellTipText(layout.Range(static_cast<std::size_t>(cell)), FDrawing.BlockSize), this,
                CellRect(cell));
        }
        // Every tooltip event is answered here and never reaches QWidget::event.
        return true;
    }
    return QWidget::event(AEvent);
}

TMapView::TMapView(TFileDialogs& ADialogs, TSkinMessage& AMessage, QWidget* AParent)
    : TVornPanel(AParent), FDialogs(ADialogs), FMessage(AMessage) {
    setObjectName("palMapTab");
    // The top band holds the window's progress panel and pass line.
    Grid = new TMapGrid(this);
    Grid->setGeometry(14, 88, 600, 322);
    const int right = 630, width = 290;
    labSubject = MakeLabel("labSubject", this, LoadStr(TStringId::MapNothingYet));
    labSubject->setWordWrap(true);
    labSubject->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labSubject->setGeometry(right, 88, width, 34);
    labLegendTitle = MakeLabel("labLegendTitle", this, LoadStr(TStringId::MapLegendTitle));
    labLegendTitle->setWordWrap(true);
    labLegendTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labLegendTitle->setGeometry(right, 126, width, 34);
    for (std::size_t i = 0; i < vorn::mapcells::CELL_STATE_COUNT; ++i) {
        const auto state = static_cast<CellState>(i);
        auto* swatch = MakeLabel(QStringLiteral("labSwatch%1").arg(i), this);
        swatch->setPixmap(Swatch(state));
        swatch->setGeometry(right, 164 + static_cast<int>(i) * 22, 14, 18);
        labLegend[i] = MakeLabel(QStringLiteral("labLegend%1").arg(i), this, StateName(state));
        labLegend[i]->setGeometry(right + 22, 164 + static_cast<int>(i) * 22, width - 22, 18);
    }
    labFigures = MakeLabel("labFigures", this);
    labFigures->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labFigures->setGeometry(right, 282, width, 84);
    btnOpenMap = MakeButton("btnOpenMap", this, LoadStr(TStringId::MapOpenButton));
    btnOpenMap->setToolTip(LoadStr(TStringId::HintMapOpen));
    btnOpenMap->setGeometry(right, 378, 130, 30);
    connect(btnOpenMap, &QPushButton::clicked, this, &TMapView::btnOpenMapClick);
    // A resize changes the capacity, so whatever is shown is drawn again at the new cell count.
    connect(Grid, &TMapGrid::CapacityChanged, this, &TMapView::Redraw);

    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, &TMapView::Follow);
    FTimer->start(MAP_REDRAW_MS);
}

void TMapView::Follow() {
    const std::uint64_t generation = FLive.Generation();
    // An unchanged generation only re-arms the timer, without computing a drawing.
    if (generation == FShownGeneration) {
        FTimer->start(MAP_REDRAW_MS);
        return;
    }
    FShownGeneration = generation;
    const auto begin = std::chrono::steady_clock::now();
    const TMapDrawing drawing = FLive.DrawCurrent(Grid->Capacity());
    // Only DrawCurrent, the part that holds the live map's lock, is timed, and the timer is
    // re-armed before painting.
    FTimer->start(NextDrawAfter(std::chrono::steady_clock::now() - begin));
    // A new run takes the view back from a file chosen.
    if (drawing.RunNumber != FFollowedRun) {
        FFollowedRun = drawing.RunNumber;
        FFollowing = true;
    }
    // The pass line follows the run even while the view shows a chosen file.
    emit PassLineChanged(drawing.Running ? PassLineText(drawing.Progress) : QString());
    if (FFollowing)
        Show(drawing);
}

void TMapView::Redraw() {
    if (FFollowing)
        Show(FLive.DrawCurrent(Grid->Capacity()));
    else
        Show(DrawPicture(FChosen, Grid->Capacity()));
}

void TMapView::Show(const TMapDrawing& ADrawing) {
    labSubject->setText(ADrawing.Subject.isEmpty()
                            ? LoadStr(TStringId::MapNothingYet)
                            : Format(LoadStr(ADrawing.FromRun ? TStringId::MapSubjectRun
                                                              : TStringId::MapSubjectFile),
                                     {ADrawing.Subject}));
    labFigures->setText(ADrawing.Subject.isEmpty() ? QString() : ADrawing.Figures.join('\n'));
    Grid->SetDrawing(ADrawing);
}

void TMapView::ShowTarget(const QString& ATarget) {
    // A run finished since the program started is shown from memory; otherwise the target's map
    // file on disk is read.
    if (FLive.Finished(ATarget, FChosen)) {
        FFollowing = false;
        Redraw();
        return;
    }
    OpenMap(MapPathOf(ATarget));
}

void TMapView::btnOpenMapClick() {
    TOpenDialogRequest request;
    request.Filter = LoadStr(TStringId::MapOpenFilter);
    const TOpenDialogResult result = FDialogs.Open(request);
    if (result.Accepted && !result.Files.isEmpty())
        OpenMap(result.Files.first());
}

void TMapView::OpenMap(const QString& AMap) {
    TMapPicture picture;
    QString error;
    // The absolute path becomes the subject shown. On failure the view keeps what it showed and
    // the error is reported.
    if (!LoadMapPicture(QFileInfo(AMap).absoluteFilePath(), picture, error)) {
        FMessage.MessageDlg(error, TMsgDlgType::mtError, mbOK);
        return;
    }
    FChosen = std::move(picture);
    FFollowing = false;
    Redraw();
}
