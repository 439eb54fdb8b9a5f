// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/drawingview.h"

#include "files/picturecommands.h"
#include "platform/outputfile.h"
#include "platform/picturefile.h"
#include "platform/svgwriter.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGestureEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QScreen>
#include <QStandardPaths>
#include <QTransform>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cmath>
#include <thread>
#include <utility>

namespace ortix {

namespace {

// Drawings up to this many symbols are fitted exactly in every frame while they grow.
constexpr qsizetype kRepaintedWhole = 25000;
// How long a drawing must stop growing before a roomier placement gives way to the exact fit.
constexpr int kSettleMs = 150;
constexpr double kKeyZoom = 1.5;
constexpr double kDoubleClickZoom = 2.0;
// Share of the window's size that an arrow key moves the drawing.
constexpr double kArrowStep = 0.1;

// A frame's walk is shared out between all the cores.
int paintingThreads() {
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

bool samePlacement(const Placement& a, const Placement& b) {
    return a.scale == b.scale && a.cx == b.cx && a.cy == b.cy && a.ix == b.ix && a.iy == b.iy;
}

// Whether the extent, placed, lies inside the area.
bool inside(const Extent& extent, const Placement& p, QSize area) {
    if (extent.empty()) return true;
    return (extent.left - p.cx) * p.scale + p.ix >= 0 &&
           (extent.right - p.cx) * p.scale + p.ix <= area.width() &&
           (extent.top - p.cy) * p.scale + p.iy >= 0 &&
           (extent.bottom - p.cy) * p.scale + p.iy <= area.height();
}

}  // namespace

DrawingView::DrawingView(Canvas& canvas, WalkIndex& index, MessageBoxes& messages, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_canvas(canvas),
      m_index(index),
      m_messages(messages),
      m_backgroundThreshold(qsizetype(350000) * paintingThreads()) {
    setWindowTitle(QStringLiteral("Ortix - Vista"));
    setAccessibleName(QStringLiteral("Vista del disegno"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    setMinimumSize(160, 120);
    resize(800, 600);
    grabGesture(Qt::PinchGesture);

    m_menu = new QMenu(this);
    FitAction = m_menu->addAction(QStringLiteral("Adatta"));
    FitAction->setShortcut(QKeySequence(Qt::Key_0));
    CopyAction = m_menu->addAction(QStringLiteral("Copia immagine"));
    CopyAction->setShortcut(QKeySequence::Copy);
    SavePngAction = m_menu->addAction(QStringLiteral("Salva vista come PNG…"));
    SaveSvgAction = m_menu->addAction(QStringLiteral("Salva vista come SVG…"));
    m_menu->addSeparator();
    DeeperAction = m_menu->addAction(QStringLiteral("Generazioni +1"));
    DeeperAction->setShortcuts({QKeySequence(Qt::Key_BracketRight), QKeySequence(Qt::Key_PageUp)});
    ShallowerAction = m_menu->addAction(QStringLiteral("Generazioni -1"));
    ShallowerAction->setShortcuts(
        {QKeySequence(Qt::Key_BracketLeft), QKeySequence(Qt::Key_PageDown)});
    ShallowerAction->setEnabled(false);
    for (QAction* a :
         {FitAction, CopyAction, SavePngAction, SaveSvgAction, DeeperAction, ShallowerAction}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    QObject::connect(FitAction, &QAction::triggered, this, [this] { fit(); });
    QObject::connect(CopyAction, &QAction::triggered, this, [this] { copyImage(); });
    QObject::connect(SavePngAction, &QAction::triggered, this, [this] { save(Format::Png); });
    QObject::connect(SaveSvgAction, &QAction::triggered, this, [this] { save(Format::Svg); });
    QObject::connect(DeeperAction, &QAction::triggered, this, [this] { changeDepth(1); });
    QObject::connect(ShallowerAction, &QAction::triggered, this, [this] { changeDepth(-1); });

    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_frameTimer, &QTimer::timeout, this, [this] { showFrame(); });
    m_settle.setSingleShot(true);
    QObject::connect(&m_settle, &QTimer::timeout, this, [this] {
        if (!m_growing) return;
        m_growing.reset();
        update();
    });
    m_sinceFrame.start();
    m_index.setChangeHandler([this] { recordChanged(); });
}

// A frame painted on another thread from a snapshot of the record.
struct DrawingView::Job {
    quint64 id = 0;
    Placement placement;
    QSize pixels;
    qreal dpr = 1;
    QRgb background = 0;
    quint64 epoch = 0;
    int depth = 0;  // above 0: a deeper generation, drawn by the engine
    std::shared_ptr<const WalkIndex::Snapshot> snapshot;
    QImage image;
    std::atomic<bool> stop{false};
    std::thread thread;
};

DrawingView::~DrawingView() {
    stopJob();
    m_index.setChangeHandler({});
}

void DrawingView::startJob(const Placement& target, QSize pixels, qreal dpr, QRgb background) {
    m_job = std::make_unique<Job>();
    Job* job = m_job.get();
    job->id = ++m_jobs;
    job->placement = target;
    job->pixels = pixels;
    job->dpr = dpr;
    job->background = background;
    job->epoch = m_index.epoch();
    job->depth = m_depth;
    if (m_depth > 0) {
        // The window leaves the engine alone until this thread has ended (stopJob).
        job->thread = std::thread([this, job] {
            Canvas canvas(job->pixels + QSize(2 * Canvas::kBorder, 2 * Canvas::kBorder));
            canvas.setBackgroundColor(QColor::fromRgb(job->background));
            canvas.clear();
            drawGeneration(canvas, job->placement, job->dpr, &job->stop);
            if (job->stop.load()) return;
            job->image = canvas.image().copy();
            job->image.setDevicePixelRatio(job->dpr);
            QMetaObject::invokeMethod(
                this, [this, id = job->id] { jobDone(id); }, Qt::QueuedConnection);
        });
        return;
    }
    job->snapshot = m_index.snapshot();
    job->image = QImage(pixels, QImage::Format_RGB32);
    job->image.setDevicePixelRatio(dpr);
    const QSize area = size();
    job->thread = std::thread([this, job, area] {
        job->image.fill(QColor::fromRgb(job->background));
        WalkIndex::paint(*job->snapshot, job->image, job->placement, area, paintingThreads(),
                         [job] { return job->stop.load(std::memory_order_relaxed); });
        if (job->stop.load()) return;
        // The window waits for this thread before it goes, so it is still there.
        QMetaObject::invokeMethod(
            this, [this, id = job->id] { jobDone(id); }, Qt::QueuedConnection);
    });
}

void DrawingView::stopJob() {
    if (!m_job) return;
    m_job->stop = true;
    m_job->thread.join();
    m_job.reset();
}

void DrawingView::jobDone(quint64 id) {
    if (!m_job || m_job->id != id) return;
    m_job->thread.join();
    m_spare = std::exchange(m_frame, std::move(m_job->image));
    m_framePlacement = m_job->placement;
    m_frameEpoch = m_job->epoch;
    m_frameBackground = m_job->background;
    m_framePosition = m_job->snapshot ? WalkIndex::end(*m_job->snapshot) : 0;
    m_frameValid = true;
    m_frameExact = true;
    m_frameDepth = m_job->depth;
    m_job.reset();
    update();
}

void DrawingView::showStandIn(const Placement& target, QSize pixels, qreal dpr, QRgb background) {
    QImage next = m_spare.size() == pixels ? std::exchange(m_spare, QImage())
                                           : QImage(pixels, QImage::Format_RGB32);
    next.setDevicePixelRatio(dpr);
    QPainter p(&next);
    p.fillRect(rect(), QColor::fromRgb(background));
    if (m_frameValid && m_frameDepth == m_depth &&
        (m_depth > 0 || m_frameEpoch == m_index.epoch()) && m_frameBackground == background) {
        const Placement& from = m_framePlacement;
        const double k = target.scale / from.scale;
        const double tx = target.ix - from.ix * k + (from.cx - target.cx) * target.scale;
        const double ty = target.iy - from.iy * k + (from.cy - target.cy) * target.scale;
        p.setTransform(QTransform(k, 0, 0, k, tx, ty));
        p.drawImage(QPointF(0, 0), m_frame);
    }
    p.end();
    m_spare = std::exchange(m_frame, std::move(next));
    m_framePlacement = target;
    m_frameEpoch = m_index.epoch();
    m_frameBackground = background;
    m_frameValid = true;
    m_frameExact = false;
    m_frameDepth = m_depth;
}

void DrawingView::recordChanged() {
    if (m_fitted && m_index.size() > kRepaintedWhole) m_settle.start(kSettleMs);
    if (!isVisible() || m_frameTimer.isActive()) return;
    const QScreen* s = screen();
    const double rate = s ? s->refreshRate() : 60.0;
    const int interval = rate >= 20.0 && rate <= 500.0 ? int(std::ceil(1000.0 / rate)) : 16;
    m_frameTimer.start(int(std::max<qint64>(0, interval - m_sinceFrame.elapsed())));
}

void DrawingView::showFrame() {
    m_sinceFrame.restart();
    update();
}

Placement DrawingView::fittedPlacement() const {
    return fitPlacement(m_depth > 0 ? m_depthExtent : m_index.extent(), size());
}

void DrawingView::changeDepth(int by) {
    const int next = std::max(0, m_depth + by);
    if (next == m_depth) return;
    if (next == 0) {
        resetDepth();
        return;
    }
    if (!m_roots) return;
    stopJob();
    std::optional<ExpansionRefusal> refused;
    Extent extent;
    try {
        if (!m_engine) {
            m_grown = m_roots();
            // A top symbol found nowhere else stands for the current string.
            std::bitset<256> used;
            for (char c : m_grown.string) used.set(quint8(c));
            for (const Replacement& r : m_grown.sequence) {
                used.set(quint8(r.symbol));
                for (char c : r.text) used.set(quint8(c));
            }
            int top = 1;
            while (top < 256 && used.test(std::size_t(top))) ++top;
            if (top == 256)
                throw ExpansionRefusal{
                    QStringLiteral("every byte occurs in the string or the rules")};
            m_engine = std::make_unique<ExpansionEngine>(
                m_grown.sequence, m_grown.productions, m_grown.lineBreak, m_grown.angle,
                m_grown.seed, m_grown.originX, m_grown.originY);
            m_engine->setTop(char(top), m_grown.string);
        }
        refused = m_engine->refusal(next + 1, m_grown.start, m_depthWalkLimit);
        if (!refused) {
            const auto box = m_engine->extent(next + 1, m_grown.start, 1e-7);
            if (!box.empty) {
                // World y grows upwards from the origin; the canvas's rows grow downwards.
                extent.add(double(m_grown.originX) + box.left, double(m_grown.originY) - box.top);
                extent.add(double(m_grown.originX) + box.right,
                           double(m_grown.originY) - box.bottom);
                extent.widest = box.widest;
            }
        }
    } catch (const ExpansionRefusal& refusal) {
        refused = refusal;
    }
    if (refused) {
        m_messages.show(
            {QStringLiteral("La generazione +%1 non si può disegnare per espansione.").arg(next),
             QString(), MessageIcon::Warning, MessageButtons::Ok, MessageAnswer::Ok,
             refused->message});
        return;
    }
    m_growing.reset();
    m_depth = next;
    m_depthExtent = extent;
    showDepth();
    update();
}

void DrawingView::resetDepth() {
    if (m_depth > 0) stopJob();
    m_engine.reset();
    if (m_depth == 0) return;
    m_growing.reset();
    m_depth = 0;
    showDepth();
    update();
}

void DrawingView::showDepth() {
    ShallowerAction->setEnabled(m_depth > 0);
    const QString depth = QStringLiteral("generazione +%1").arg(m_depth);
    setWindowTitle(m_depth > 0 ? QStringLiteral("Ortix - Vista (%1)").arg(depth)
                               : QStringLiteral("Ortix - Vista"));
    setAccessibleDescription(m_depth > 0 ? QStringLiteral("Mostra la %1").arg(depth) : QString());
}

void DrawingView::drawGeneration(Canvas& canvas, const Placement& target, qreal dpr,
                                 const std::atomic<bool>* stop) {
    // The placement in the engine's world (y up, the origin at home) and in device pixels.
    const ExpansionView view{target.cx - double(m_grown.originX),
                             double(m_grown.originY) - target.cy, target.scale * dpr,
                             target.ix * dpr, target.iy * dpr};
    ExpansionControl control;
    control.stop = stop;
    try {
        m_engine->draw(m_depth + 1, m_grown.start, view, canvas, control);
    } catch (const ExpansionRefusal&) {
        // The refusal was asked before this depth was shown; the drawing stays as far as drawn.
    }
}

void DrawingView::paintGeneration(const Placement& target, QSize pixels, qreal dpr,
                                  QRgb background) {
    Canvas canvas(pixels + QSize(2 * Canvas::kBorder, 2 * Canvas::kBorder));
    canvas.setBackgroundColor(QColor::fromRgb(background));
    canvas.clear();
    drawGeneration(canvas, target, dpr);
    m_frame = canvas.image().copy();
    m_frame.setDevicePixelRatio(dpr);
    m_frameValid = true;
    m_frameExact = true;
    m_framePlacement = target;
    m_frameEpoch = m_index.epoch();
    m_frameBackground = background;
    m_frameDepth = m_depth;
}

Placement DrawingView::placement() const {
    if (!m_fitted) return m_placement;
    return m_growing ? *m_growing : fittedPlacement();
}

double DrawingView::minimumScale() const {
    return fittedPlacement().scale / 2.0;
}

double DrawingView::maximumScale() const {
    return fittedPlacement().scale * 1e6;
}

void DrawingView::fit() {
    m_fitted = true;
    m_growing.reset();
    update();
}

void DrawingView::leaveFit() {
    if (!m_fitted) return;
    m_placement = placement();
    m_fitted = false;
    m_growing.reset();
}

void DrawingView::zoomAt(QPointF at, double factor) {
    if (!std::isfinite(factor) || factor <= 0) return;
    leaveFit();
    Placement& p = m_placement;
    const double x = p.drawingX(at.x()), y = p.drawingY(at.y());
    p.scale = std::clamp(p.scale * factor, minimumScale(), maximumScale());
    p.cx = x - (at.x() - p.ix) / p.scale;
    p.cy = y - (at.y() - p.iy) / p.scale;
    update();
}

void DrawingView::pan(QPointF by) {
    leaveFit();
    m_placement.cx -= by.x() / m_placement.scale;
    m_placement.cy -= by.y() / m_placement.scale;
    update();
}

void DrawingView::paintDrawing(QPainter& painter, const Placement& placement, QSize area) const {
    painter.fillRect(QRect(QPoint(0, 0), area), m_canvas.backgroundColor());
    m_index.paint(painter, placement, area);
}

void DrawingView::updateFrame() {
    Placement target;
    if (m_fitted && m_depth > 0) {
        target = fittedPlacement();
    } else if (m_fitted) {
        const Placement exact = fittedPlacement();
        if (m_index.size() <= kRepaintedWhole || !m_settle.isActive()) {
            m_growing.reset();
            target = exact;
        } else {
            if (!m_growing || !inside(m_index.extent(), *m_growing, size())) {
                Placement roomy = exact;
                roomy.scale /= 2.0;
                m_growing = roomy;
            }
            target = *m_growing;
        }
    } else {
        target = m_placement;
    }

    const qreal dpr = devicePixelRatioF();
    const QSize pixels(std::max(1, int(std::ceil(width() * dpr))),
                       std::max(1, int(std::ceil(height() * dpr))));
    const QRgb background = m_canvas.backgroundColor().rgb();
    if (m_depth > 0) {
        m_index.changesSeen();
        const bool same = m_frameValid && m_frameDepth == m_depth && m_frame.size() == pixels &&
                          m_frame.devicePixelRatio() == dpr && m_frameBackground == background &&
                          samePlacement(m_framePlacement, target);
        if (same) return;
        if (m_job) {
            const bool wanted =
                m_job->depth == m_depth && samePlacement(m_job->placement, target) &&
                m_job->pixels == pixels && m_job->dpr == dpr && m_job->background == background;
            if (wanted) {
                if (!samePlacement(m_framePlacement, target))
                    showStandIn(target, pixels, dpr, background);
                return;
            }
            stopJob();
        }
        // The engine's frames are painted aside: their cost is not known beforehand.
        showStandIn(target, pixels, dpr, background);
        startJob(target, pixels, dpr, background);
        return;
    }
    const bool same = m_frameValid && m_frameDepth == 0 && m_frameExact &&
                      m_frame.size() == pixels && m_frame.devicePixelRatio() == dpr &&
                      m_frameEpoch == m_index.epoch() && m_frameBackground == background &&
                      samePlacement(m_framePlacement, target) && m_framePosition <= m_index.end();
    m_index.changesSeen();
    if (same) {
        if (m_framePosition == m_index.end()) return;
        QPainter p(&m_frame);
        m_index.paint(p, target, size(), m_framePosition);
        m_framePosition = m_index.end();
        return;
    }
    if (m_job) {
        const bool wanted = samePlacement(m_job->placement, target) && m_job->pixels == pixels &&
                            m_job->dpr == dpr && m_job->background == background &&
                            m_job->epoch == m_index.epoch();
        if (wanted) {
            if (!samePlacement(m_framePlacement, target))
                showStandIn(target, pixels, dpr, background);
            return;
        }
        stopJob();
    }
    const WalkIndex::Route route = m_index.route(target, size());
    if (route.symbols > m_backgroundThreshold) {
        showStandIn(target, pixels, dpr, background);
        startJob(target, pixels, dpr, background);
        return;
    }
    paintExact(target, pixels, dpr, background, &route);
}

void DrawingView::paintExact(const Placement& target, QSize pixels, qreal dpr, QRgb background,
                             const WalkIndex::Route* route) {
    if (m_frame.size() != pixels) {
        m_frame = QImage(pixels, QImage::Format_RGB32);
        m_spare = QImage(pixels, QImage::Format_RGB32);
        m_spare.fill(Qt::black);
    }
    m_frame.setDevicePixelRatio(dpr);
    m_frame.fill(QColor::fromRgb(background));
    m_index.paint(m_frame, target, size(), route ? *route : m_index.route(target, size()),
                  paintingThreads());
    m_frameValid = true;
    m_frameExact = true;
    m_framePlacement = target;
    m_frameEpoch = m_index.epoch();
    m_frameBackground = background;
    m_framePosition = m_index.end();
    m_frameDepth = 0;
}

QImage DrawingView::picture() {
    updateFrame();
    if (!m_frameExact) {
        stopJob();
        if (m_depth > 0)
            paintGeneration(m_framePlacement, m_frame.size(), m_frame.devicePixelRatio(),
                            m_frameBackground);
        else
            paintExact(m_framePlacement, m_frame.size(), m_frame.devicePixelRatio(),
                       m_frameBackground);
    }
    return m_frame;
}

void DrawingView::paintEvent(QPaintEvent*) {
    updateFrame();
    QPainter p(this);
    p.drawImage(QPointF(0, 0), m_frame);
}

void DrawingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    update();
}

void DrawingView::resizeEvent(QResizeEvent* event) {
    if (!m_fitted) {
        // The drawing's point at the centre stays there.
        const double x = m_placement.drawingX(m_placement.ix);
        const double y = m_placement.drawingY(m_placement.iy);
        m_placement.ix = width() / 2.0;
        m_placement.iy = height() / 2.0;
        m_placement.cx = x;
        m_placement.cy = y;
    }
    QWidget::resizeEvent(event);
}

void DrawingView::keyPressEvent(QKeyEvent* event) {
    const QPointF centre(width() / 2.0, height() / 2.0);
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ShiftModifier && event->key() == Qt::Key_F10) {
        QContextMenuEvent request(QContextMenuEvent::Keyboard, centre.toPoint(),
                                  mapToGlobal(centre.toPoint()));
        QCoreApplication::sendEvent(this, &request);
        return;
    }
    if (mods != Qt::NoModifier && mods != Qt::ShiftModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal: zoomAt(centre, kKeyZoom); break;
        case Qt::Key_Minus:
        case Qt::Key_Underscore: zoomAt(centre, 1.0 / kKeyZoom); break;
        case Qt::Key_0: fit(); break;
        case Qt::Key_BracketRight:
        case Qt::Key_PageUp: changeDepth(1); break;
        case Qt::Key_BracketLeft:
        case Qt::Key_PageDown: changeDepth(-1); break;
        case Qt::Key_Left: pan(QPointF(width() * kArrowStep, 0)); break;
        case Qt::Key_Right: pan(QPointF(-width() * kArrowStep, 0)); break;
        case Qt::Key_Up: pan(QPointF(0, height() * kArrowStep)); break;
        case Qt::Key_Down: pan(QPointF(0, -height() * kArrowStep)); break;
        case Qt::Key_Menu: {
            QContextMenuEvent request(QContextMenuEvent::Keyboard, centre.toPoint(),
                                      mapToGlobal(centre.toPoint()));
            QCoreApplication::sendEvent(this, &request);
            break;
        }
        default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void DrawingView::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y();
    if (steps == 0) {
        event->ignore();
        return;
    }
    // One notch of 120 eighths of a degree zooms by a fifth.
    zoomAt(event->position(), std::pow(1.2, steps / 120.0));
    event->accept();
}

void DrawingView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_dragFrom = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void DrawingView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) return;
    const QPointF by = event->position() - m_dragFrom;
    m_dragFrom = event->position();
    if (!by.isNull()) pan(by);
}

void DrawingView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_dragging) return;
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
}

void DrawingView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    zoomAt(event->position(), kDoubleClickZoom);
}

bool DrawingView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zoomAt(gesture->position(), 1.0 + gesture->value());
            return true;
        }
    } else if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                zoomAt(mapFromGlobal(pinch->centerPoint()), pinch->scaleFactor());
            gestures->accept(pinch);
            return true;
        }
    }
    return QWidget::event(event);
}

void DrawingView::contextMenuEvent(QContextMenuEvent* event) {
    m_menu->popup(event->globalPos());
    event->accept();
}

void DrawingView::copyImage() {
    QGuiApplication::clipboard()->setImage(picture());
}

QString DrawingView::askName(Format format) {
    if (m_askName) return m_askName(format);
    const bool png = format == Format::Png;
    QFileDialog dialog(this, png ? QStringLiteral("Salva vista come PNG")
                                 : QStringLiteral("Salva vista come SVG"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(png ? QStringLiteral("Immagini PNG (*.png)")
                             : QStringLiteral("Disegni SVG (*.svg)"));
    dialog.setDefaultSuffix(png ? QStringLiteral("png") : QStringLiteral("svg"));
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!m_folder.isEmpty() && QFileInfo(m_folder).isDir()) dialog.setDirectory(m_folder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    m_folder = dialog.directory().absolutePath();
    return dialog.selectedFiles().constFirst();
}

void DrawingView::save(Format format) {
    const QString name = askName(format);
    if (name.isEmpty()) return;
    QString reason;
    if (!writeFile(name, format, &reason))
        m_messages.show({PictureCommands::saveFailureText(name), QString(), MessageIcon::Warning,
                         MessageButtons::Ok, MessageAnswer::Ok, reason});
}

bool DrawingView::writeFile(const QString& name, Format format, QString* reason) {
    if (format == Format::Png) return !savePicture(name, picture(), "PNG", reason);
    const auto fail = [&](const QString& why) {
        if (reason) *reason = why;
        return false;
    };
    OutputFile file(name);
    if (!file.open()) return fail(file.errorString());
    {
        SvgWriter writer(file, size(), QStringLiteral("Ortix - Vista"),
                         QStringLiteral("La vista del disegno di Ortix"));
        if (m_depth > 0) {
            stopJob();
            // The engine draws on a canvas of the window's size that hands every shape to the
            // document as well.
            Canvas canvas(size() + QSize(2 * Canvas::kBorder, 2 * Canvas::kBorder));
            if (!canvas.setMirror(&writer)) {
                file.cancel();
                return fail(writer.failure().value_or(file.errorString()));
            }
            canvas.setBackgroundColor(m_canvas.backgroundColor());
            canvas.clear();
            drawGeneration(canvas, placement(), 1.0);
            canvas.setMirror(nullptr);
        } else {
            QPainter painter;
            if (!painter.begin(&writer)) {
                file.cancel();
                return fail(writer.failure().value_or(file.errorString()));
            }
            paintDrawing(painter, placement(), size());
            painter.end();
        }
        if (auto failure = writer.failure()) {
            file.cancel();
            return fail(*failure);
        }
    }
    if (!file.commit()) return fail(file.errorString());
    return true;
}

}  // namespace ortix
