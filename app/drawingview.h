// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "generation/expansion.h"
#include "generation/pace.h"
#include "generation/walkindex.h"
#include "platform/canvas.h"
#include "platform/messagebox.h"
#include "platform/placement.h"

#include <QAction>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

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

// What an ortix-render command needs to draw the view's picture, and what it cannot repeat.
struct RenderSource {
    QString program;  // the program file; empty when there is none
    bool runStep = false;
    QStringList notes;  // said before the command, in the program's words
};

// "Vista": a window of its own that shows the canvas's drawing, walked again from its index,
// sharp at every zoom, on the canvas's background colour. It starts fitted to the whole
// drawing and stays fitted while the drawing grows or is replaced, until the person zooms or
// pans; then it keeps its place until "Adatta" or a new drawing (Run, RunStep, Clear, New,
// LoadProg), which fits it again. The wheel zooms about the cursor, a drag pans,
// +, - and 0 and the arrow keys do the same from the keyboard, a double click zooms in and a
// pinch zooms; "]" and "[" (or Page Up and Page Down) show deeper generations and come back.
// Frames keep pace with the canvas: a change asks for one frame, at most one a screen refresh,
// and a frame at the same place paints only what was added since the last.
//
// The window never waits on the expansion engine: a deeper generation's refusal and extent,
// its frames, copies and saves are jobs on a pool of threads, each owning what it reads
// (the roots, an engine lent to it or made from them, a stand-in picture). Meanwhile the last
// picture, moved and scaled to the new place, stands in, and the status line tells the work and
// its progress; a new key, Escape or a command of the main window ends a job that is no longer
// wanted at once, left to end by itself.
//
// The status line under the drawing names the generation shown, the zoom against the fitted
// view and the world point under the pointer (turtle units, y up, home at the origin, as
// ortix-render's --view takes them); it says when nothing of the drawing is in sight and
// offers "Adatta" then.
class DrawingView : public QWidget {
public:
    enum class Format { Png, Svg };

    DrawingView(Canvas& canvas, WalkIndex& index, MessageBoxes& messages,
                QWidget* parent = nullptr);
    ~DrawingView() override;

    // Whether the view follows the drawing's extent; a zoom or a pan ends it, fit() restores it.
    bool fitted() const { return m_fitted; }
    void fit();
    // A new drawing in the main window: back to its own generation, fitted to it.
    void drawingReplaced();
    // The part of the window the drawing is shown in, above the status line.
    QSize drawingSize() const;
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

    // The picture as shown, in device pixels, painted up to the last symbol walked; painted in
    // full on this thread first when the frame is still coming (for tests and figures: the
    // window's own commands never wait for it).
    QImage picture();
    // "Copia immagine": at a deeper generation whose frame is still coming, the clipboard gets
    // the picture once a job has painted it.
    void copyImage();
    // Asks for the picture's size and a name and saves the visible region; at a deeper
    // generation a job paints and writes it, and a failure is told once it ends.
    void save(Format format);
    // Writes the visible region as a PNG or SVG file on this thread, at `size` (by default the
    // window's; another size shows the same region, its middle in the middle, the whole of it
    // in sight): false after a failure (the old file kept), with the system's reason in
    // `reason` when given.
    [[nodiscard]] bool writeFile(const QString& name, Format format, QString* reason = nullptr,
                                 QSize size = QSize());
    // Who asks for a file's name; an empty answer cancels. By default Qt's save dialog, which
    // suggests suggestedName().
    void setNameQuestion(std::function<QString(Format)> ask) { m_askName = std::move(ask); }
    // Who asks for the saved picture's size, given the window's drawing size; nothing cancels.
    // By default a dialog of a scale (×1 to ×8 of the window) or a width and a height.
    void setSizeQuestion(std::function<std::optional<QSize>(Format, QSize)> ask) {
        m_askSize = std::move(ask);
    }
    // The file name a save suggests: the program file's name and the generation shown, as in
    // "fiocco-generazione-4.png" ("vista-generazione-4.png" without a program file).
    QString suggestedName(Format format) const;
    // The placement of the visible region on a picture of `size`.
    Placement placementFor(QSize size) const;

    // Paints the region of the drawing that `placement` puts on an area of `area` pixels
    // onto `painter`, on the background colour: the whole of a frame, a saved SVG, a copy.
    void paintDrawing(QPainter& painter, const Placement& placement, QSize area) const;

    // Frames that walk more symbols than this are painted on other threads; meanwhile the
    // last frame, moved and scaled to the new place, stands in for them, so that the window
    // keeps answering. By default 350,000 for each core: a frame's time at most.
    void setBackgroundThreshold(qsizetype symbols) { m_backgroundThreshold = symbols; }
    // How the last frame painted whole from the index was shared out between threads (for
    // tests and figures).
    WalkIndex::Shared lastSharing() const { return m_lastSharing; }
    // True while a frame is being painted on another thread.
    bool painting() const { return m_frameJob != nullptr; }
    // True while the refusal and extent of a deeper generation are being found.
    bool changingDepth() const { return m_depthJob != nullptr; }
    // True while a copy or a save is being painted or written.
    bool exporting() const { return m_exportJob != nullptr; }
    // Ends every job of the view, as Escape does: the frame stays as far as it was painted,
    // a pending depth, copy or save is dropped.
    void stopWork();
    // How fast a deeper generation grows when it is shown (the main window's speed); by
    // default at once (Speed::Full).
    void setPace(std::function<Speed()> pace) { m_pace = std::move(pace); }
    // The status line's height, under the drawing.
    static constexpr int kStatusHeight = 26;
    // The generation of the main window's drawing, counted in Runs (or RunSteps) from "L";
    // the view names it and the deeper ones after it. By default 0.
    void setGenerationCount(std::function<int()> count);
    // How far the main window's pass has drawn its string (0..1), none without a pass: the
    // status line tells it while the canvas's drawing is shown.
    void setPassProgress(std::function<std::optional<double>()> progress) {
        m_passProgress = std::move(progress);
    }
    // Where home (the turtle's origin) lies on the canvas; world points are told from there.
    void setWorldOrigin(std::function<QPointF()> origin) { m_origin = std::move(origin); }
    // The generation shown, counted as setGenerationCount() counts.
    int generation() const;
    // The world point at a point of the window: turtle units from home, y up.
    QPointF worldPoint(QPointF at) const;
    // The zoom against the fitted view, 1 when fitted.
    double zoom() const;
    // Whether the drawing has something and none of it is in the window.
    bool drawingOutOfSight() const;
    // The status line, its busy mark and its "Adatta" button (shown when the drawing is out of
    // sight).
    QLabel* StatusLine;
    QProgressBar* BusyBar;
    QPushButton* FitButton;

    // Deeper generations of the current rules ("Generazioni +1", "Generazioni -1"): at depth
    // k > 0 the view shows the current string grown k generations further, drawn by the
    // expansion engine at the view's placement, so that zooming in expands what comes into
    // sight; the main window's string and canvas stay as they are. Depth 0 is the canvas's
    // drawing. A depth the engine refuses is told in a message and the view stays where it was;
    // a new depth first grows, at the pace of setPace(), over its predecessor's picture.
    void setGenerationRoots(std::function<GenerationRoots()> roots) { m_roots = std::move(roots); }
    int depth() const { return m_depth; }
    // Symbols a depth may walk one by one ("H", "h", brackets that do not balance inside an
    // expansion) before it is refused: such a walk is not bounded by the pixels shown.
    void setDepthWalkLimit(quint64 symbols) { m_depthWalkLimit = symbols; }
    void changeDepth(int by);
    // Back to the canvas's drawing, fitted if the view was fitted; the next depth reads the
    // roots again. Ends the deeper generation's jobs at once.
    void resetDepth();

    // Who tells the program file and how the drawing grew, for the copied command.
    void setRenderSource(std::function<RenderSource()> source) {
        m_renderSource = std::move(source);
    }
    // "Copia comando di ortix-render": the shell command that draws the visible region of the
    // generation shown at the window's size into vista.png, after the notes (shell comments)
    // on what it cannot repeat.
    QString renderCommand() const;

    QMenu* menu() const { return m_menu; }
    QAction *FitAction, *CopyAction, *SavePngAction, *SaveSvgAction, *CommandAction, *DeeperAction,
        *ShallowerAction, *CloseAction;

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
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Job;
    struct Inbox;
    class FrameSource;
    class IndexFrames;
    class EngineFrames;
    using Roots = std::shared_ptr<const GenerationRoots>;

    // Which picture a frame is: the generation shown (the depth) of which drawing (the index's
    // epoch at depth 0, the epoch the roots were read at deeper), its place and scale, its size
    // in logical pixels, its device pixel ratio and its background.
    struct FrameKey {
        int depth = 0;
        quint64 drawing = 0;
        Placement placement;
        QSize area;
        qreal dpr = 1;
        QRgb background = 0;

        QSize pixels() const;
        bool operator==(const FrameKey& other) const;
    };
    // The picture shown: painted in full (exact), or a stand-in growing towards it.
    struct Frame {
        QImage image;
        FrameKey key;
        bool valid = false;
        bool exact = false;
        // Left as it is at its place: Escape ended its painting, or the engine cannot tell
        // this view apart (the notice says why).
        bool held = false;
        qsizetype position = 0;  // at depth 0: the symbols painted end there

        bool shows(const FrameKey& wanted) const { return valid && key == wanted; }
    };

    void buildMenu();
    void buildStatusRow();
    void recordChanged();
    void showFrame();
    // The frame the view wants now.
    FrameKey wantedFrame();
    // Brings the frame up to date with the index; only the new symbols when nothing else
    // moved.
    void updateFrame();
    FrameSource& sourceFor(int depth);
    Placement fittedPlacement() const;
    // The last frame moved and scaled to the wanted one, standing in until that is painted; a
    // frame of another generation is faded.
    void showStandIn(const FrameKey& key);
    // The frame painted in full, now.
    void takeFrame(QImage image, const FrameKey& key, qsizetype position = 0);
    void startFrameJob(const FrameKey& key);
    // A copy (or a save to `name`) of the frame's region at a deeper generation.
    // `size`: of a saved picture; empty for the frame's own.
    void startExport(bool save, Format format, const QString& name, QSize size = QSize());
    // Runs `work` on a thread of the view's pool, which shares the job, then tells jobEnded().
    void launch(const std::shared_ptr<Job>& job, void (*work)(Job&));
    // Sets the job's stop and leaves it to end by itself; null afterwards.
    void retire(std::shared_ptr<Job>& job);
    void jobEnded(quint64 id);
    void jobProgressed(quint64 id);
    // An engine for a job: the idle one, or none (the job makes its own from the roots).
    std::unique_ptr<ExpansionEngine> lendEngine();
    void takeBack(Job& job);
    void updateCursor();
    void leaveFit();
    QString askName(Format format);
    std::optional<QSize> askSize(Format format);
    // The picture stays as it stands; the status line tells why generation +depth cannot be
    // drawn.
    void holdFrame(int depth, const QString& reason);
    // Shows depth `depth`, whose drawing covers `extent`, once it is known to be drawable.
    void showDepth(int depth, const Extent& extent);
    void showDepth();
    void tellSaveFailure(const QString& name, const QString& reason);
    // The caption and the status line brought up to date with what is shown.
    void updateStatus();

    // Work on a job's own thread, reading only the job.
    static void findDepth(Job& job);
    // A blank canvas of the job's pixels, the job's engine made; none (the refusal kept in
    // the job) when `view` cannot be drawn.
    static std::unique_ptr<Canvas> deepCanvas(Job& job, const ExpansionView& view);
    static void exportDeep(Job& job);

    Canvas& m_canvas;
    WalkIndex& m_index;
    MessageBoxes& m_messages;
    bool m_fitted = true;
    Placement m_placement;
    // While a large drawing grows fitted, its frames use a roomier placement, so that most
    // frames only add to the last; the exact fit follows once it stops growing.
    std::optional<Placement> m_growing;
    QTimer m_settle;

    Frame m_frame;
    // A frame's memory, ready for the next stand-in: fresh memory, touched for the first time,
    // would cost a key many milliseconds.
    QImage m_spare;
    qsizetype m_backgroundThreshold;
    WalkIndex::Shared m_lastSharing;

    std::unique_ptr<IndexFrames> m_indexFrames;
    std::unique_ptr<EngineFrames> m_engineFrames;
    std::shared_ptr<Job> m_frameJob;
    std::shared_ptr<Job> m_depthJob;
    std::shared_ptr<Job> m_exportJob;
    // Stopped jobs whose threads have not ended yet.
    std::vector<std::shared_ptr<Job>> m_retired;
    std::shared_ptr<Inbox> m_inbox;
    quint64 m_jobs = 0;
    QString m_notice;  // told in the status line
    QWidget* m_statusRow;
    QTimer m_statusTimer;              // brings the status line up to date after a paint
    std::optional<QPointF> m_pointer;  // in the window, while over the drawing
    std::function<int()> m_generationCount;
    std::function<std::optional<double>()> m_passProgress;
    std::function<QPointF()> m_origin;
    std::function<RenderSource()> m_renderSource;

    QTimer m_frameTimer;
    QElapsedTimer m_sinceFrame;
    bool m_dragging = false;
    QPointF m_dragFrom;
    QMenu* m_menu;
    std::function<QString(Format)> m_askName;
    std::function<std::optional<QSize>(Format, QSize)> m_askSize;
    QString m_folder;

    std::function<GenerationRoots()> m_roots;
    std::function<Speed()> m_pace;
    int m_depth = 0;
    quint64 m_depthWalkLimit = 20000000;
    // The roots read at the first depth (generation k + 1 of their top is depth k) and their
    // engine while no job holds it.
    Roots m_grown;
    quint64 m_grownDrawing = 0;  // the index's epoch when they were read
    std::unique_ptr<ExpansionEngine> m_engine;
    Extent m_depthExtent;             // the drawing at m_depth, in the canvas's coordinates
    std::map<int, Extent> m_extents;  // of the depths of m_grown found drawable
    // A depth just shown grows at the pace until its first frame is whole; `reached`: the
    // symbols of its pass drawn so far.
    struct Growth {
        bool on = false;
        Place reached = 0;
    } m_growth;
};

}  // namespace ortix
