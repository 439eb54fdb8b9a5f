// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "generation/expansion.h"
#include "generation/walkindex.h"
#include "platform/canvas.h"
#include "platform/messagebox.h"
#include "platform/placement.h"

#include <QAction>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace ortix {

// What deeper generations grow from: the main window's current string, the rules of the
// command that made it (Run's or RunStep's) and the pen as its pass started.
struct GenerationRoots {
    QByteArray string;
    std::vector<Replacement> sequence;
    bool productions = false;
    QByteArray lineBreak;
    double angle = 0;
    std::uint32_t seed = 0;
    float originX = 0;
    qint16 originY = 0;
    PenState start;
};

// "Vista": a window of its own that shows the canvas's drawing, walked again from its index,
// sharp at every zoom, on the canvas's background colour. It starts fitted to the whole
// drawing and stays fitted while the drawing grows or is replaced, until the person zooms or
// pans; then it keeps its place until "Adatta". The wheel zooms about the cursor, a drag pans,
// +, - and 0 and the arrow keys do the same from the keyboard, a double click zooms in and a
// pinch zooms; "]" and "[" (or Page Up and Page Down) show deeper generations and come back.
// Frames keep pace with the canvas: a change asks for one frame, at most one a screen refresh,
// and a frame at the same place paints only what was added since the last.
class DrawingView : public QWidget {
public:
    enum class Format { Png, Svg };

    DrawingView(Canvas& canvas, WalkIndex& index, MessageBoxes& messages,
                QWidget* parent = nullptr);
    ~DrawingView() override;

    // Whether the view follows the drawing's extent; a zoom or a pan ends it, fit() restores it.
    bool fitted() const { return m_fitted; }
    void fit();
    // The placement of the drawing in the window's pixels (logical, not device pixels).
    Placement placement() const;
    // Zooms by `factor` about a point of the window, which keeps its place on the drawing; the
    // scale stays between half the fitted one and a million times it.
    void zoomAt(QPointF at, double factor);
    // Moves the drawing by (dx, dy) window pixels.
    void pan(QPointF by);
    // The scale limits at the window's size.
    double minimumScale() const;
    double maximumScale() const;

    // The picture as shown, in device pixels, painted up to the last symbol walked.
    QImage picture();
    void copyImage();
    void save(Format format);
    // Writes the visible region as a PNG or SVG file: false after a failure (the old file kept),
    // with the system's reason in `reason` when given.
    [[nodiscard]] bool writeFile(const QString& name, Format format, QString* reason = nullptr);
    // Who asks for a file's name; an empty answer cancels. By default Qt's save dialog.
    void setNameQuestion(std::function<QString(Format)> ask) { m_askName = std::move(ask); }

    // Paints the region of the drawing that `placement` puts on an area of `area` pixels
    // onto `painter`, on the background colour: the whole of a frame, a saved SVG, a copy.
    void paintDrawing(QPainter& painter, const Placement& placement, QSize area) const;

    // Frames that walk more symbols than this are painted on other threads; meanwhile the
    // last frame, moved and scaled to the new place, stands in for them, so that the window
    // keeps answering. By default 350,000 for each core: a frame's time at most.
    void setBackgroundThreshold(qsizetype symbols) { m_backgroundThreshold = symbols; }
    // True while a frame is being painted on another thread.
    bool painting() const { return m_job != nullptr; }

    // Deeper generations of the current rules ("Generazioni +1", "Generazioni -1"): at depth
    // k > 0 the view shows the current string grown k generations further, drawn by the
    // expansion engine at the view's placement, so that zooming in expands what comes into
    // sight; the main window's string and canvas stay as they are. Depth 0 is the canvas's
    // drawing. A depth the engine refuses is told in a message and the view stays where it was.
    void setGenerationRoots(std::function<GenerationRoots()> roots) { m_roots = std::move(roots); }
    int depth() const { return m_depth; }
    // Symbols a depth may walk one by one ("H", "h", brackets that do not balance inside an
    // expansion) before it is refused: its frames are painted while the window waits.
    void setDepthWalkLimit(quint64 symbols) { m_depthWalkLimit = symbols; }
    void changeDepth(int by);
    // Back to the canvas's drawing, fitted if the view was fitted; the next depth reads the
    // roots again.
    void resetDepth();

    QMenu* menu() const { return m_menu; }
    QAction *FitAction, *CopyAction, *SavePngAction, *SaveSvgAction, *DeeperAction,
        *ShallowerAction;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Job;

    void recordChanged();
    void showFrame();
    // Brings the frame up to date with the index; only the new symbols when nothing else
    // moved.
    void updateFrame();
    Placement fittedPlacement() const;
    // The last frame moved and scaled to `target`, standing in until the frame is painted.
    void showStandIn(const Placement& target, QSize pixels, qreal dpr, QRgb background);
    void startJob(const Placement& target, QSize pixels, qreal dpr, QRgb background);
    void stopJob();
    // `route`: the index's route for this placement, when already found.
    void paintExact(const Placement& target, QSize pixels, qreal dpr, QRgb background,
                    const WalkIndex::Route* route = nullptr);
    void jobDone(quint64 id);
    void leaveFit();
    QString askName(Format format);
    // Draws the generation at m_depth on `canvas`, whose pixels are `dpr` times the window's.
    void drawGeneration(Canvas& canvas, const Placement& target, qreal dpr,
                        const std::atomic<bool>* stop = nullptr);
    void paintGeneration(const Placement& target, QSize pixels, qreal dpr, QRgb background);
    void showDepth();

    Canvas& m_canvas;
    WalkIndex& m_index;
    MessageBoxes& m_messages;
    bool m_fitted = true;
    Placement m_placement;
    // While a large drawing grows fitted, its frames use a roomier placement, so that most
    // frames only add to the last; the exact fit follows once it stops growing.
    std::optional<Placement> m_growing;
    QTimer m_settle;

    QImage m_frame;
    // A frame's memory, ready for the next stand-in: fresh memory, touched for the first time,
    // would cost a key many milliseconds.
    QImage m_spare;
    Placement m_framePlacement;
    quint64 m_frameEpoch = 0;
    qsizetype m_framePosition = 0;  // the symbols painted end there
    QRgb m_frameBackground = 0;
    bool m_frameValid = false;
    bool m_frameExact = false;  // painted in full, not a stand-in
    qsizetype m_backgroundThreshold;
    std::unique_ptr<Job> m_job;
    quint64 m_jobs = 0;

    QTimer m_frameTimer;
    QElapsedTimer m_sinceFrame;
    bool m_dragging = false;
    QPointF m_dragFrom;
    QMenu* m_menu;
    std::function<QString(Format)> m_askName;
    QString m_folder;

    std::function<GenerationRoots()> m_roots;
    int m_depth = 0;
    int m_frameDepth = 0;
    quint64 m_depthWalkLimit = 20000000;
    // The engine of the roots read at the first depth; generation k + 1 of its top is depth k.
    std::unique_ptr<ExpansionEngine> m_engine;
    GenerationRoots m_grown;
    Extent m_depthExtent;  // the drawing at m_depth, in the canvas's coordinates
};

}  // namespace ortix
