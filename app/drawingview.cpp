// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/drawingview.h"

#include "files/picturecommands.h"
#include "platform/memorybudget.h"
#include "platform/outputfile.h"
#include "platform/picturefile.h"
#include "platform/svgwriter.h"

#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGestureEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTransform>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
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

// The threads of the view's jobs, shared by every view and kept from one job to the next: a
// frame, a depth and an export at a time, and jobs stopped but not ended yet.
QThreadPool& jobPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(8);
        return p;
    }();
    return *pool;
}

// How a frame's walk may be shared out: between all the cores, the helpers' layers taking at
// most a quarter of what the program may still allocate (read again once a second at most).
// Called on the window's thread only.
WalkIndex::Sharing frameSharing() {
    static QElapsedTimer read;
    static qint64 budget = 0;
    if (!read.isValid() || read.elapsed() >= 1000) {
        budget = memoryBudget();
        read.start();
    }
    return {paintingThreads(), budget / 4};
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

// Where jobs tell the window of their progress and their end. The window leaves it when it
// goes: a job that outlives it tells no one, and it ends by itself.
struct DrawingView::Inbox {
    std::mutex mutex;
    DrawingView* view = nullptr;

    void jobProgressed(quint64 id) { tell(&DrawingView::jobProgressed, id); }
    void jobEnded(quint64 id) { tell(&DrawingView::jobEnded, id); }

private:
    // Has the window's thread call `heard` with `id`, while there is a window.
    void tell(void (DrawingView::*heard)(quint64), quint64 id) {
        std::lock_guard lock(mutex);
        if (!view) return;
        QMetaObject::invokeMethod(
            view, [v = view, heard, id] { (v->*heard)(id); }, Qt::QueuedConnection);
    }
};

DrawingView::DrawingView(Canvas& canvas, WalkIndex& index, MessageBoxes& messages, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_canvas(canvas),
      m_index(index),
      m_messages(messages),
      m_backgroundThreshold(qsizetype(350000) * paintingThreads()) {
    setAccessibleName(QStringLiteral("Vista del disegno"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    setMouseTracking(true);
    setMinimumSize(160, 120 + kStatusHeight);
    resize(800, 600);
    grabGesture(Qt::PinchGesture);
    buildMenu();
    buildStatusRow();

    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_frameTimer, &QTimer::timeout, this, [this] { showFrame(); });
    m_settle.setSingleShot(true);
    QObject::connect(&m_settle, &QTimer::timeout, this, [this] {
        if (!m_growing) return;
        m_growing.reset();
        update();
    });
    m_statusTimer.setSingleShot(true);
    QObject::connect(&m_statusTimer, &QTimer::timeout, this, [this] { updateStatus(); });
    m_sinceFrame.start();
    m_indexFrames = std::make_unique<IndexFrames>(*this);
    m_engineFrames = std::make_unique<EngineFrames>(*this);
    m_inbox = std::make_shared<Inbox>();
    m_inbox->view = this;
    m_index.setChangeHandler([this] { recordChanged(); });
    updateStatus();
}

void DrawingView::buildMenu() {
    // Every entry has an access key (the "&" before its letter); those with a key show it.
    m_menu = new QMenu(this);
    FitAction = m_menu->addAction(QStringLiteral("&Adatta"));
    FitAction->setShortcut(QKeySequence(Qt::Key_0));
    CopyAction = m_menu->addAction(QStringLiteral("Copia &immagine"));
    CopyAction->setShortcut(QKeySequence::Copy);
    SavePngAction = m_menu->addAction(QStringLiteral("Salva vista come &PNG…"));
    SaveSvgAction = m_menu->addAction(QStringLiteral("Salva vista come &SVG…"));
    CommandAction = m_menu->addAction(QStringLiteral("Copia co&mando di ortix-render"));
    m_menu->addSeparator();
    DeeperAction = m_menu->addAction(QStringLiteral("&Generazioni +1"));
    DeeperAction->setShortcuts({QKeySequence(Qt::Key_BracketRight), QKeySequence(Qt::Key_PageUp)});
    ShallowerAction = m_menu->addAction(QStringLiteral("Gene&razioni -1"));
    ShallowerAction->setShortcuts(
        {QKeySequence(Qt::Key_BracketLeft), QKeySequence(Qt::Key_PageDown)});
    ShallowerAction->setEnabled(false);
    m_menu->addSeparator();
    // Escape closes the view too, once no work of the view is under way (it ends the work
    // first).
    CloseAction = m_menu->addAction(QStringLiteral("C&hiudi"));
    CloseAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    for (QAction* a : {FitAction, CopyAction, SavePngAction, SaveSvgAction, CommandAction,
                       DeeperAction, ShallowerAction, CloseAction}) {
        a->setShortcutContext(Qt::WindowShortcut);
        a->setShortcutVisibleInContextMenu(true);
        addAction(a);
    }
    QObject::connect(FitAction, &QAction::triggered, this, [this] { fit(); });
    QObject::connect(CopyAction, &QAction::triggered, this, [this] { copyImage(); });
    QObject::connect(SavePngAction, &QAction::triggered, this, [this] { save(Format::Png); });
    QObject::connect(SaveSvgAction, &QAction::triggered, this, [this] { save(Format::Svg); });
    QObject::connect(CommandAction, &QAction::triggered, this,
                     [this] { QGuiApplication::clipboard()->setText(renderCommand()); });
    QObject::connect(DeeperAction, &QAction::triggered, this, [this] { changeDepth(1); });
    QObject::connect(ShallowerAction, &QAction::triggered, this, [this] { changeDepth(-1); });
    QObject::connect(CloseAction, &QAction::triggered, this, [this] { close(); });
}

// The status line: what is shown and where, and the work under way.
void DrawingView::buildStatusRow() {
    m_statusRow = new QWidget(this);
    m_statusRow->setAutoFillBackground(true);
    m_statusRow->setCursor(Qt::ArrowCursor);
    auto* row = new QHBoxLayout(m_statusRow);
    row->setContentsMargins(6, 2, 2, 2);
    row->setSpacing(6);
    StatusLine = new QLabel(m_statusRow);
    StatusLine->setTextFormat(Qt::PlainText);
    StatusLine->setAccessibleDescription(QStringLiteral("Riga di stato della vista"));
    StatusLine->setMinimumWidth(1);
    BusyBar = new QProgressBar(m_statusRow);
    BusyBar->setAccessibleName(QStringLiteral("Avanzamento del disegno"));
    BusyBar->setTextVisible(false);
    BusyBar->setFixedWidth(110);
    BusyBar->setRange(0, 0);
    BusyBar->hide();
    FitButton = new QPushButton(QStringLiteral("Adatta"), m_statusRow);
    // The key 0 does the same: the keys stay with the drawing.
    FitButton->setFocusPolicy(Qt::NoFocus);
    FitButton->hide();
    QObject::connect(FitButton, &QPushButton::clicked, this, [this] { fit(); });
    row->addWidget(StatusLine, 1);
    row->addWidget(BusyBar);
    row->addWidget(FitButton);
}

namespace {

// How often a long painting shows what it has so far.
constexpr int kPartialMs = 100;

// The top symbol found nowhere in the string or the rules stands for the current string.
std::unique_ptr<ExpansionEngine> makeEngine(const GenerationRoots& roots) {
    std::bitset<256> used;
    for (char c : roots.string) used.set(quint8(c));
    for (const Replacement& r : roots.sequence) {
        used.set(quint8(r.symbol));
        for (char c : r.text) used.set(quint8(c));
    }
    int top = 1;
    while (top < 256 && used.test(std::size_t(top))) ++top;
    if (top == 256)
        throw ExpansionRefusal{QStringLiteral("every byte occurs in the string or the rules")};
    auto engine =
        std::make_unique<ExpansionEngine>(roots.sequence, roots.productions, roots.lineBreak,
                                          roots.angle, roots.seed, roots.originX, roots.originY);
    engine->setTop(char(top), roots.string);
    return engine;
}

// The placement in the engine's world (y up, the origin at home) and in device pixels, `dpr`
// times the window's.
ExpansionView engineView(const GenerationRoots& roots, const Placement& target, qreal dpr) {
    return {target.cx - double(roots.originX), double(roots.originY) - target.cy,
            target.scale * dpr, target.ix * dpr, target.iy * dpr};
}

// Symbols of a pass of `length` drawn each frame at `speed`, as the canvas grows a pass; a pass
// longer than the pace's numbers is spread over the same frames.
Place symbolsEachFrame(Speed speed, Place length, double framesPerSecond) {
    constexpr qint64 kLongest = std::numeric_limits<qint64>::max();
    if (speed == Speed::Full) return std::max<Place>(1, length);
    if (length <= Place(kLongest))
        return Place(std::max<qint64>(1, symbolsPerFrame(speed, qint64(length), framesPerSecond)));
    if (speed == Speed::Slow) return 1;
    // The frames of a pass: those a pass of kLongest symbols is spread over.
    const Place frames = Place(kLongest) / Place(symbolsPerFrame(speed, kLongest, framesPerSecond));
    return length / frames + (length % frames != 0);
}

// Pixels of `shown` still of the background take those of the stand-in.
void layOver(QImage& shown, const QImage& standIn, QRgb background) {
    if (standIn.size() != shown.size() || standIn.format() != QImage::Format_RGB32 ||
        shown.format() != QImage::Format_RGB32)
        return;
    const int width = shown.width(), height = shown.height();
    for (int y = 0; y < height; ++y) {
        auto* to = reinterpret_cast<QRgb*>(shown.scanLine(y));
        const auto* from = reinterpret_cast<const QRgb*>(standIn.constScanLine(y));
        for (int x = 0; x < width; ++x)
            if (((to[x] ^ background) & 0xFFFFFF) == 0) to[x] = from[x];
    }
}

// Writes an SVG document of `area` pixels in which `draw` paints on a canvas of that size, on
// `background`: the reason of a failure, or nothing (also when stopped, the file then left as
// it was).
std::optional<QString> writeSvg(const QString& name, QSize area, const QColor& background,
                                const std::function<std::optional<QString>(Canvas&)>& draw,
                                const std::atomic<bool>* stop = nullptr) {
    OutputFile file(name);
    if (!file.open()) return file.errorString();
    {
        SvgWriter writer(file, area, QStringLiteral("Ortix - Vista"),
                         QStringLiteral("La vista del disegno di Ortix"));
        // The engine draws on a canvas of the window's size that hands every shape to the
        // document as well.
        Canvas canvas(area + QSize(2 * Canvas::kBorder, 2 * Canvas::kBorder));
        if (!canvas.setMirror(&writer)) {
            file.cancel();
            return writer.failure().value_or(file.errorString());
        }
        canvas.setBackgroundColor(background);
        canvas.clear();
        const std::optional<QString> refused = draw(canvas);
        canvas.setMirror(nullptr);
        if (stop && stop->load()) {
            file.cancel();
            return std::nullopt;
        }
        if (refused) {
            file.cancel();
            return refused;
        }
        if (auto failure = writer.failure()) {
            file.cancel();
            return failure;
        }
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

}  // namespace

// Work for the view on a thread of the view's pool. It owns everything it reads: its
// parameters, the roots, the engine lent to it or made from them and the stand-in it paints
// over. The window reads its results once it tells its end, and its partial pictures under the
// mutex.
struct DrawingView::Job {
    enum class Kind { Frame, Depth, Copy, Save };
    Kind kind = Kind::Frame;
    quint64 id = 0;
    std::atomic<bool> stop{false};
    // Asks the window to take the partial picture; called from the job's thread.
    std::function<void()> tellProgress;

    // What it paints; a depth's job reads only the key's depth.
    FrameKey key;
    std::shared_ptr<const WalkIndex::Snapshot> snapshot;
    WalkIndex::Sharing sharing;
    WalkIndex::Shared shared;  // how it was
    Roots roots;
    std::unique_ptr<ExpansionEngine> engine;
    quint64 walkLimit = 0;
    // A growth draws its pass in ranges at `speed`, from `reached` symbols already drawn.
    bool grow = false;
    Speed speed = Speed::Full;
    double framesPerSecond = 60;
    Place reached = 0;
    // Shown where nothing is drawn yet, until the frame is whole.
    QImage standIn;
    // A copy or a save: its format and file, and the picture when it is already whole.
    Format format = Format::Png;
    QString name;
    QImage ready;

    // Results.
    QImage image;
    bool whole = false;
    Extent extent;
    std::optional<QString> refusal;  // the engine's reason, or an error's
    std::optional<QString> failure;  // why a file could not be written

    std::mutex mutex;
    std::condition_variable wake;  // a paced wait ends once stopped
    QImage partial;
    Place partialReached = 0;
    bool posted = false;            // the window has not taken the partial picture yet
    std::atomic<double> share{-1};  // of the work done, -1 while unknown
};

QSize DrawingView::FrameKey::pixels() const {
    return {std::max(1, int(std::ceil(area.width() * dpr))),
            std::max(1, int(std::ceil(area.height() * dpr)))};
}

bool DrawingView::FrameKey::operator==(const FrameKey& other) const {
    return depth == other.depth && drawing == other.drawing && placement == other.placement &&
           area == other.area && dpr == other.dpr && background == other.background;
}

// What paints the frames of the generations of one kind: its cost, a frame painted at once on
// the window's thread, and a job that paints one on another thread.
class DrawingView::FrameSource {
public:
    virtual ~FrameSource() = default;
    // Whether the frame at `key` costs too much to be painted at once.
    virtual bool costly(const FrameKey& key) = 0;
    // Paints the frame at `key` in full, or holds the frame shown when it cannot be drawn.
    virtual void paintNow(const FrameKey& key) = 0;
    // Adds to the exact frame shown what was drawn since it was painted; false when it must be
    // painted again.
    virtual bool bringUpToDate(Frame& frame) = 0;
    // Launches the view's frame job for `key`.
    virtual void startJob(const FrameKey& key) = 0;
};

// The canvas's drawing, walked again from its index: a frame is painted at once unless its walk
// is long, and a frame at the same place only adds the symbols walked since.
class DrawingView::IndexFrames final : public DrawingView::FrameSource {
public:
    explicit IndexFrames(DrawingView& view) : m_view(view) {}

    bool costly(const FrameKey& key) override {
        m_route = m_view.m_index.route(key.placement, key.area);
        m_routeKey = key;
        if (m_route->symbols <= m_view.m_backgroundThreshold) return false;
        m_route.reset();
        return true;
    }

    void paintNow(const FrameKey& key) override {
        const WalkIndex& index = m_view.m_index;
        QImage image = std::exchange(m_view.m_frame.image, QImage());
        const QSize pixels = key.pixels();
        if (image.size() != pixels) {
            image = QImage(pixels, QImage::Format_RGB32);
            m_view.m_spare = QImage(pixels, QImage::Format_RGB32);
            m_view.m_spare.fill(Qt::black);
        }
        image.setDevicePixelRatio(key.dpr);
        image.fill(QColor::fromRgb(key.background));
        const bool known = m_route && m_routeKey == key;
        m_view.m_lastSharing =
            index.paint(image, key.placement, key.area,
                        known ? *m_route : index.route(key.placement, key.area), frameSharing());
        m_route.reset();
        m_view.takeFrame(std::move(image), key, index.end());
    }

    bool bringUpToDate(Frame& frame) override {
        const WalkIndex& index = m_view.m_index;
        if (frame.position > index.end()) return false;
        if (frame.position == index.end()) return true;
        QPainter p(&frame.image);
        index.paint(p, frame.key.placement, frame.key.area, frame.position);
        frame.position = index.end();
        return true;
    }

    void startJob(const FrameKey& key) override {
        auto job = std::make_shared<Job>();
        job->key = key;
        job->snapshot = m_view.m_index.snapshot();
        job->sharing = frameSharing();
        m_view.m_frameJob = std::move(job);
        m_view.launch(m_view.m_frameJob, paint);
    }

private:
    static void paint(Job& job) {
        job.image = QImage(job.key.pixels(), QImage::Format_RGB32);
        job.image.setDevicePixelRatio(job.key.dpr);
        job.image.fill(QColor::fromRgb(job.key.background));
        job.shared =
            WalkIndex::paint(*job.snapshot, job.image, job.key.placement, job.key.area, job.sharing,
                             [&job] { return job.stop.load(std::memory_order_relaxed); });
        job.whole = !job.stop.load();
    }

    DrawingView& m_view;
    // The route costly() found, for the frame painted right after.
    std::optional<WalkIndex::Route> m_route;
    FrameKey m_routeKey;
};

// Deeper generations, drawn by the expansion engine from the roots: their cost is not known
// beforehand, so their frames are painted by jobs, which own the roots and an engine.
class DrawingView::EngineFrames final : public DrawingView::FrameSource {
public:
    explicit EngineFrames(DrawingView& view) : m_view(view) {}

    bool costly(const FrameKey&) override { return true; }

    void paintNow(const FrameKey& key) override {
        DrawingView& v = m_view;
        if (!v.m_engine) v.m_engine = makeEngine(*v.m_grown);
        const GenerationRoots& roots = *v.m_grown;
        const ExpansionView view = engineView(roots, key.placement, key.dpr);
        if (auto refused = v.m_engine->viewRefusal(key.depth + 1, roots.start, view, key.pixels()))
            return v.holdFrame(key.depth, refused->message);
        Canvas canvas(key.pixels() + QSize(2 * Canvas::kBorder, 2 * Canvas::kBorder));
        canvas.setBackgroundColor(QColor::fromRgb(key.background));
        canvas.clear();
        const auto stats = v.m_engine->draw(key.depth + 1, roots.start, view, canvas);
        if (stats.refused) return v.holdFrame(key.depth, stats.refused->message);
        QImage image = canvas.image().copy();
        image.setDevicePixelRatio(key.dpr);
        v.takeFrame(std::move(image), key);
    }

    bool bringUpToDate(Frame&) override { return true; }

    void startJob(const FrameKey& key) override {
        DrawingView& v = m_view;
        auto job = std::make_shared<Job>();
        job->key = key;
        job->roots = v.m_grown;
        job->engine = v.lendEngine();
        // The job reads the stand-in while the window shows it: the window replaces its frame,
        // never paints into it.
        job->standIn = v.m_frame.image;
        const Speed speed = v.m_pace ? v.m_pace() : Speed::Full;
        job->grow = v.m_growth.on && speed != Speed::Full;
        job->speed = speed;
        job->reached = v.m_growth.reached;
        const QScreen* s = v.screen();
        job->framesPerSecond = s ? s->refreshRate() : 60.0;
        v.m_frameJob = std::move(job);
        v.launch(v.m_frameJob, paint);
    }

private:
    // Draws the job's pass on a canvas, showing what it has now and then; whole when it ends.
    static void paint(Job& job);
    // Draws the pass as the canvas grows one: a range of it every frame at the job's pace;
    // frames the drawing could not keep up with are caught up in the next range.
    static void grow(Job& job, Place length, const std::function<void(Place)>& draw,
                     const std::function<void(Place)>& publish);

    DrawingView& m_view;
};

void DrawingView::EngineFrames::paint(Job& job) {
    const GenerationRoots& roots = *job.roots;
    const int generation = job.key.depth + 1;
    const ExpansionView view = engineView(roots, job.key.placement, job.key.dpr);
    const std::unique_ptr<Canvas> blank = deepCanvas(job, view);
    if (!blank) return;
    Canvas& canvas = *blank;
    ExpansionEngine& engine = *job.engine;
    QElapsedTimer sincePartial;
    sincePartial.start();
    // What is drawn so far, over the stand-in, for the window to take.
    const auto publish = [&](Place reached) {
        QImage shown = canvas.image().copy();
        layOver(shown, job.standIn, job.key.background);
        shown.setDevicePixelRatio(job.key.dpr);
        bool tell = false;
        {
            std::lock_guard lock(job.mutex);
            job.partial = std::move(shown);
            job.partialReached = reached;
            tell = !job.posted;
            job.posted = true;
        }
        if (tell) job.tellProgress();
        sincePartial.restart();
    };
    // The pass drawn on from where it stands to `to`, showing the picture now and then
    // meanwhile.
    Place from = 0;
    ExpansionControl control;
    control.stop = &job.stop;
    control.progress = [&](double share) {
        job.share = share;
        if (sincePartial.elapsed() >= kPartialMs) publish(from);
    };
    ExpansionEngine::Drawing drawing(engine, generation, roots.start, view, canvas, control);
    const auto draw = [&](Place to) {
        const auto stats = drawing.advance(to);
        if (stats.refused && !job.stop.load()) throw *stats.refused;
        from = to;
    };
    if (job.grow) {
        grow(job, engine.length(generation), draw, publish);
    } else {
        // At once: the symbols shared out between the cores.
        const int helpers = std::clamp(QThread::idealThreadCount() - 1, 0, 3);
        const auto stats = engine.drawShared(
            generation, roots.start, view, canvas, helpers, [&] { return makeEngine(roots); },
            control);
        if (stats.refused && !job.stop.load()) throw *stats.refused;
    }
    if (job.stop.load()) return;
    job.image = canvas.image().copy();
    job.image.setDevicePixelRatio(job.key.dpr);
    job.whole = true;
}

void DrawingView::EngineFrames::grow(Job& job, Place length, const std::function<void(Place)>& draw,
                                     const std::function<void(Place)>& publish) {
    Place drawn = std::min(job.reached, length);
    if (drawn > 0) {
        draw(drawn);
        if (job.stop.load()) return;
        publish(drawn);
    }
    const Place step = symbolsEachFrame(job.speed, length, job.framesPerSecond);
    const double rate =
        job.framesPerSecond >= 1.0 && job.framesPerSecond <= 1000.0 ? job.framesPerSecond : 60.0;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Place base = drawn;
    quint64 frame = 0;
    while (drawn < length) {
        if (job.stop.load()) return;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        frame = std::max<quint64>(frame + 1, quint64(elapsed * rate) + 1);
        const Place room = length - base;
        const Place next = Place(frame) > room / step ? length : base + Place(frame) * step;
        draw(next);
        if (job.stop.load()) return;
        drawn = next;
        job.share = double(drawn) / double(length);
        publish(drawn);
        if (drawn >= length) break;
        const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(double(frame) / rate));
        std::unique_lock lock(job.mutex);
        job.wake.wait_until(lock, due, [&] { return job.stop.load(); });
    }
}

DrawingView::~DrawingView() {
    for (std::shared_ptr<Job>* t : {&m_frameJob, &m_depthJob, &m_exportJob}) retire(*t);
    {
        std::lock_guard lock(m_inbox->mutex);
        m_inbox->view = nullptr;
    }
    // Each job's thread shares the job and leaves it once it reads the stop; none is waited for.
    m_index.setChangeHandler({});
}

void DrawingView::launch(const std::shared_ptr<Job>& job, void (*work)(Job&)) {
    job->id = ++m_jobs;
    const quint64 id = job->id;
    job->tellProgress = [inbox = m_inbox, id] { inbox->jobProgressed(id); };
    // The pool's thread reads only the job, which it shares with the window.
    jobPool().start([inbox = m_inbox, job, work, id] {
        try {
            work(*job);
        } catch (const ExpansionRefusal& refusal) {
            job->refusal = refusal.message;
        } catch (const std::exception& e) {
            job->refusal = QString::fromLocal8Bit(e.what());
        }
        inbox->jobEnded(id);
    });
    updateCursor();
}

void DrawingView::retire(std::shared_ptr<Job>& job) {
    if (!job) return;
    {
        std::lock_guard lock(job->mutex);
        job->stop = true;
    }
    job->wake.notify_all();
    m_retired.push_back(std::move(job));
}

std::unique_ptr<ExpansionEngine> DrawingView::lendEngine() {
    return std::move(m_engine);
}

void DrawingView::takeBack(Job& job) {
    if (job.engine && job.roots && job.roots == m_grown && !m_engine)
        m_engine = std::move(job.engine);
    job.engine.reset();
}

void DrawingView::updateCursor() {
    if (m_dragging)
        setCursor(Qt::ClosedHandCursor);
    else if (m_frameJob || m_depthJob || m_exportJob)
        setCursor(Qt::BusyCursor);
    else
        setCursor(Qt::OpenHandCursor);
}

void DrawingView::jobProgressed(quint64 id) {
    if (m_exportJob && m_exportJob->id == id) {
        update();
        return;
    }
    if (!m_frameJob || m_frameJob->id != id) return;
    Job& job = *m_frameJob;
    QImage partial;
    Place reached = 0;
    {
        std::lock_guard lock(job.mutex);
        partial = std::move(job.partial);
        job.partial = QImage();
        reached = job.partialReached;
        job.posted = false;
    }
    if (!partial.isNull()) {
        m_frame.image = std::move(partial);
        m_frame.key = job.key;
        m_frame.valid = true;
        m_frame.exact = false;
        if (job.grow) m_growth.reached = reached;
    }
    update();
}

void DrawingView::jobEnded(quint64 id) {
    for (auto it = m_retired.begin(); it != m_retired.end(); ++it) {
        if ((*it)->id != id) continue;
        takeBack(**it);
        m_retired.erase(it);
        return;
    }
    std::shared_ptr<Job> job;
    for (std::shared_ptr<Job>* slot : {&m_frameJob, &m_depthJob, &m_exportJob})
        if (*slot && (*slot)->id == id) job = std::move(*slot);
    if (!job) return;
    takeBack(*job);
    updateCursor();
    update();
    switch (job->kind) {
        case Job::Kind::Frame:
            if (job->whole) {
                m_spare = std::exchange(m_frame.image, QImage());
                takeFrame(std::move(job->image), job->key,
                          job->snapshot ? WalkIndex::end(*job->snapshot) : 0);
                if (job->snapshot) m_lastSharing = job->shared;
                m_notice.clear();
            } else if (job->refusal) {
                // The stand-in stays, the reason in the status line, until the view moves.
                holdFrame(job->key.depth, *job->refusal);
            }
            break;
        case Job::Kind::Depth:
            if (job->refusal) {
                m_messages.show(
                    {QStringLiteral("La generazione %1 non si può disegnare per espansione.")
                         .arg(generation() - m_depth + job->key.depth),
                     QString(), MessageIcon::Warning, MessageButtons::Ok, MessageAnswer::Ok,
                     *job->refusal});
                break;
            }
            if (!job->whole) break;
            m_extents[job->key.depth] = job->extent;
            showDepth(job->key.depth, job->extent);
            break;
        case Job::Kind::Copy:
            if (job->whole) {
                QGuiApplication::clipboard()->setImage(job->image);
            } else if (job->refusal) {
                m_messages.show({QStringLiteral("L'immagine della vista non si può copiare."),
                                 QString(), MessageIcon::Warning, MessageButtons::Ok,
                                 MessageAnswer::Ok, *job->refusal});
            }
            break;
        case Job::Kind::Save:
            if (job->failure || job->refusal)
                tellSaveFailure(job->name, job->failure.value_or(job->refusal.value_or(QString())));
            break;
    }
}

void DrawingView::stopWork() {
    const bool painting = m_frameJob != nullptr;
    for (std::shared_ptr<Job>* t : {&m_frameJob, &m_depthJob, &m_exportJob}) retire(*t);
    // The frame stays as far as it was painted, until the view moves.
    if (painting) m_frame.held = true;
    m_growth.on = false;
    updateCursor();
    update();
}

void DrawingView::startFrameJob(const FrameKey& key) {
    m_notice.clear();
    sourceFor(key.depth).startJob(key);
}

void DrawingView::findDepth(Job& job) {
    const GenerationRoots& roots = *job.roots;
    if (!job.engine) job.engine = makeEngine(roots);
    const int generation = job.key.depth + 1;
    auto refused = job.engine->refusal(generation, roots.start, job.walkLimit, &job.stop);
    if (job.stop.load()) return;
    if (refused) {
        job.refusal = refused->message;
        return;
    }
    // A tenth of a pixel of the largest screens: finer changes no pixel of a fitted view.
    const auto box = job.engine->extent(generation, roots.start, 0.1 / 8192.0, &job.stop);
    if (job.stop.load()) return;
    if (box.refused) {
        job.refusal = box.refused->message;
        return;
    }
    if (!box.empty) {
        // World y grows upwards from the origin; the canvas's rows grow downwards.
        job.extent.add(double(roots.originX) + box.left, double(roots.originY) - box.top);
        job.extent.add(double(roots.originX) + box.right, double(roots.originY) - box.bottom);
        job.extent.widest = box.widest;
    }
    job.whole = true;
}

std::unique_ptr<Canvas> DrawingView::deepCanvas(Job& job, const ExpansionView& view) {
    const GenerationRoots& roots = *job.roots;
    if (!job.engine) job.engine = makeEngine(roots);
    if (auto refused =
            job.engine->viewRefusal(job.key.depth + 1, roots.start, view, job.key.pixels())) {
        job.refusal = refused->message;
        return nullptr;
    }
    auto canvas = std::make_unique<Canvas>(job.key.pixels() +
                                           QSize(2 * Canvas::kBorder, 2 * Canvas::kBorder));
    canvas->setBackgroundColor(QColor::fromRgb(job.key.background));
    canvas->clear();
    return canvas;
}

void DrawingView::exportDeep(Job& job) {
    const GenerationRoots& roots = *job.roots;
    const int generation = job.key.depth + 1;
    if (job.kind == Job::Kind::Save && job.format == Format::Svg) {
        if (!job.engine) job.engine = makeEngine(roots);
        const ExpansionView view = engineView(roots, job.key.placement, 1.0);
        if (auto refused = job.engine->viewRefusal(generation, roots.start, view, job.key.area)) {
            job.refusal = refused->message;
            return;
        }
        job.failure = writeSvg(
            job.name, job.key.area, QColor::fromRgb(job.key.background),
            [&](Canvas& canvas) -> std::optional<QString> {
                ExpansionControl control;
                control.stop = &job.stop;
                control.progress = [&](double share) { job.share = share; };
                const auto stats = job.engine->draw(generation, roots.start, view, canvas, control);
                if (stats.refused) return stats.refused->message;
                return std::nullopt;
            },
            &job.stop);
        return;
    }
    QImage picture = job.ready;
    if (picture.isNull()) {
        const ExpansionView view = engineView(roots, job.key.placement, job.key.dpr);
        const std::unique_ptr<Canvas> blank = deepCanvas(job, view);
        if (!blank) return;
        Canvas& canvas = *blank;
        ExpansionControl control;
        control.stop = &job.stop;
        control.progress = [&](double share) { job.share = share; };
        const auto stats = job.engine->draw(generation, roots.start, view, canvas, control);
        if (job.stop.load()) return;
        if (stats.refused) throw *stats.refused;
        picture = canvas.image().copy();
        picture.setDevicePixelRatio(job.key.dpr);
    }
    if (job.stop.load()) return;
    job.image = picture;
    job.whole = true;
    if (job.kind != Job::Kind::Save) return;
    QString reason;
    if (savePicture(job.name, picture, "PNG", &reason)) job.failure = reason;
}

void DrawingView::showStandIn(const FrameKey& key) {
    const QSize pixels = key.pixels();
    QImage next = m_spare.size() == pixels ? std::exchange(m_spare, QImage())
                                           : QImage(pixels, QImage::Format_RGB32);
    next.setDevicePixelRatio(key.dpr);
    QPainter p(&next);
    const QRect area(QPoint(0, 0), key.area);
    p.fillRect(area, QColor::fromRgb(key.background));
    const FrameKey& shown = m_frame.key;
    const bool otherGeneration = shown.depth != key.depth;
    if (m_frame.valid && shown.drawing == key.drawing && shown.background == key.background) {
        const Placement& from = shown.placement;
        const Placement& target = key.placement;
        const double k = target.scale / from.scale;
        const double tx = target.ix - from.ix * k + (from.cx - target.cx) * target.scale;
        const double ty = target.iy - from.iy * k + (from.cy - target.cy) * target.scale;
        p.setTransform(QTransform(k, 0, 0, k, tx, ty));
        // Another generation's picture, shrunk once to the new extent, keeps its thin lines
        // as grey rather than broken.
        if (otherGeneration && k < 1) p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QPointF(0, 0), m_frame.image);
        if (otherGeneration) {
            // Another generation: faded, under the one that comes.
            p.resetTransform();
            QColor veil = QColor::fromRgb(key.background);
            veil.setAlpha(170);
            p.fillRect(area, veil);
        }
    }
    p.end();
    m_spare = std::exchange(m_frame.image, std::move(next));
    m_frame.key = key;
    m_frame.valid = true;
    m_frame.exact = false;
    m_frame.held = false;
}

void DrawingView::takeFrame(QImage image, const FrameKey& key, qsizetype position) {
    m_frame.image = std::move(image);
    m_frame.key = key;
    m_frame.valid = true;
    m_frame.exact = true;
    m_frame.held = false;
    m_frame.position = position;
    if (key.depth > 0) m_growth = {};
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
    return fitPlacement(m_depth > 0 ? m_depthExtent : m_index.extent(), drawingSize());
}

void DrawingView::changeDepth(int by) {
    // Keys pressed while a depth is being found count from that depth.
    const int from = m_depthJob ? m_depthJob->key.depth : m_depth;
    const int next = std::max(0, from + by);
    if (next == from) return;
    retire(m_depthJob);
    if (next == m_depth) {
        updateCursor();
        update();
        return;
    }
    if (next == 0) {
        resetDepth();
        return;
    }
    if (!m_roots) return;
    if (!m_grown) {
        m_grown = std::make_shared<const GenerationRoots>(m_roots());
        m_grownDrawing = m_index.epoch();
    }
    // The frame of the depth being left is no longer wanted.
    if (m_depth > 0) retire(m_frameJob);
    if (const auto known = m_extents.find(next); known != m_extents.end()) {
        showDepth(next, known->second);
        updateCursor();
        return;
    }
    auto job = std::make_shared<Job>();
    job->kind = Job::Kind::Depth;
    job->key.depth = next;
    job->roots = m_grown;
    job->engine = lendEngine();
    job->walkLimit = m_depthWalkLimit;
    m_depthJob = std::move(job);
    launch(m_depthJob, findDepth);
    update();
}

void DrawingView::resetDepth() {
    retire(m_depthJob);
    if (m_depth > 0) retire(m_frameJob);
    if (m_exportJob && m_exportJob->key.depth > 0) retire(m_exportJob);
    m_engine.reset();
    m_grown.reset();
    m_extents.clear();
    m_growth = {};
    updateCursor();
    if (m_depth == 0) {
        update();
        return;
    }
    m_growing.reset();
    m_depth = 0;
    m_notice.clear();
    showDepth();
    update();
}

void DrawingView::showDepth(int depth, const Extent& extent) {
    // A deeper generation grows as a pass does; a shallower one is painted at once.
    m_growth = {depth > m_depth, 0};
    m_growing.reset();
    m_depth = depth;
    m_depthExtent = extent;
    m_frame.held = false;
    m_notice.clear();
    showDepth();
    update();
}

void DrawingView::showDepth() {
    ShallowerAction->setEnabled(m_depth > 0);
    updateStatus();
}

void DrawingView::holdFrame(int depth, const QString& reason) {
    m_frame.held = true;
    m_notice = QStringLiteral("la generazione %1 non si può disegnare qui: %2")
                   .arg(generation() - m_depth + depth)
                   .arg(reason);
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
    updateStatus();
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
    updateStatus();
    update();
}

void DrawingView::pan(QPointF by) {
    leaveFit();
    m_placement.cx -= by.x() / m_placement.scale;
    m_placement.cy -= by.y() / m_placement.scale;
    updateStatus();
    update();
}

void DrawingView::paintDrawing(QPainter& painter, const Placement& placement, QSize area) const {
    painter.fillRect(QRect(QPoint(0, 0), area), m_canvas.backgroundColor());
    m_index.paint(painter, placement, area);
}

DrawingView::FrameKey DrawingView::wantedFrame() {
    FrameKey key;
    key.depth = m_depth;
    key.drawing = m_depth > 0 ? m_grownDrawing : m_index.epoch();
    key.area = drawingSize();
    key.dpr = devicePixelRatioF();
    key.background = m_canvas.backgroundColor().rgb();
    if (!m_fitted) {
        key.placement = m_placement;
        return key;
    }
    key.placement = fittedPlacement();
    if (m_depth > 0 || m_index.size() <= kRepaintedWhole || !m_settle.isActive()) {
        if (m_depth == 0) m_growing.reset();
        return key;
    }
    if (!m_growing || !inside(m_index.extent(), *m_growing, key.area)) {
        Placement roomy = key.placement;
        roomy.scale /= 2.0;
        m_growing = roomy;
    }
    key.placement = *m_growing;
    return key;
}

DrawingView::FrameSource& DrawingView::sourceFor(int depth) {
    if (depth > 0) return *m_engineFrames;
    return *m_indexFrames;
}

void DrawingView::updateFrame() {
    const FrameKey key = wantedFrame();
    FrameSource& source = sourceFor(key.depth);
    m_index.changesSeen();
    const bool here = m_frame.shows(key);
    if (here && (m_frame.held || (m_frame.exact && source.bringUpToDate(m_frame)))) return;
    // The frame's job is under way, or a depth is being found, whose frames follow it.
    const bool coming = (m_frameJob && m_frameJob->key == key) || (key.depth > 0 && m_depthJob);
    if (!coming && m_frameJob) {
        retire(m_frameJob);
        updateCursor();
    }
    if (!coming && !source.costly(key)) return source.paintNow(key);
    if (!here) showStandIn(key);
    if (!coming) startFrameJob(key);
}

QImage DrawingView::picture() {
    updateFrame();
    if (!m_frame.exact) {
        retire(m_frameJob);
        updateCursor();
        sourceFor(m_depth).paintNow(m_frame.key);
    }
    return m_frame.image;
}

void DrawingView::paintEvent(QPaintEvent*) {
    updateFrame();
    QPainter p(this);
    p.drawImage(QPointF(0, 0), m_frame.image);
    // The status line's controls repaint themselves: never from inside this paint.
    if (!m_statusTimer.isActive()) m_statusTimer.start(0);
}

void DrawingView::updateStatus() {
    // The work under way and how far it got, or why the view cannot be drawn.
    QString work = m_notice;
    double share = -1;
    bool busy = false;
    if (m_depthJob) {
        work = QStringLiteral("generazione %1: calcolo in corso… (Esc annulla)")
                   .arg(generation() - m_depth + m_depthJob->key.depth);
        busy = true;
    } else if (m_exportJob) {
        work = m_exportJob->kind == Job::Kind::Copy
                   ? QStringLiteral("copia dell'immagine in corso… (Esc annulla)")
                   : QStringLiteral("salvataggio della vista in corso… (Esc annulla)");
        share = m_exportJob->share;
        busy = true;
    } else if (m_frameJob) {
        work = m_frameJob->key.depth > 0 && m_frameJob->grow
                   ? QStringLiteral("crescita in corso… (Esc ferma)")
                   : QStringLiteral("disegno in corso… (Esc ferma)");
        share = m_frameJob->share;
        busy = true;
    }
    if (!busy && m_depth == 0 && m_passProgress) {
        if (const std::optional<double> drawn = m_passProgress()) {
            work = QStringLiteral("disegno in corso…");
            share = *drawn;
            busy = true;
        }
    }
    if (busy && share >= 0)
        work += QStringLiteral(" %1%").arg(int(std::floor(std::clamp(share, 0.0, 1.0) * 100)));
    const bool lost = drawingOutOfSight();
    if (lost && work.isEmpty())
        work = QStringLiteral("il disegno è fuori dalla vista: Adatta (0) lo riporta");

    QStringList parts{QStringLiteral("Generazione %1").arg(generation()),
                      QStringLiteral("zoom %1%").arg(std::llround(zoom() * 100))};
    if (m_pointer) {
        // Enough decimals to tell a pixel from the next.
        const double pixel = 1.0 / std::max(1e-300, placement().scale);
        const int decimals = std::clamp(int(std::ceil(-std::log10(pixel))) + 1, 1, 12);
        const QPointF world = worldPoint(*m_pointer);
        parts.append(QStringLiteral("x %1  y %2")
                         .arg(world.x(), 0, 'f', decimals)
                         .arg(world.y(), 0, 'f', decimals));
    }
    if (!work.isEmpty()) parts.append(work);
    const QString text = parts.join(QStringLiteral(" · "));
    if (StatusLine->text() != text) StatusLine->setText(text);
    if (busy) {
        const int value = share >= 0 ? int(std::clamp(share, 0.0, 1.0) * 1000) : 0;
        if (share >= 0) {
            BusyBar->setRange(0, 1000);
            BusyBar->setValue(value);
        } else {
            BusyBar->setRange(0, 0);
        }
    }
    BusyBar->setVisible(busy);
    FitButton->setVisible(lost);
    const QString caption = QStringLiteral("Ortix - Vista: generazione %1").arg(generation());
    if (windowTitle() != caption) setWindowTitle(caption);
    const QString shows = QStringLiteral("Mostra la generazione %1").arg(generation());
    if (accessibleDescription() != shows) setAccessibleDescription(shows);
}

void DrawingView::setGenerationCount(std::function<int()> count) {
    m_generationCount = std::move(count);
    updateStatus();
}

int DrawingView::generation() const {
    return (m_generationCount ? m_generationCount() : 0) + m_depth;
}

QPointF DrawingView::worldPoint(QPointF at) const {
    const Placement p = placement();
    const QPointF home = m_origin ? m_origin() : QPointF();
    return {p.drawingX(at.x()) - home.x(), home.y() - p.drawingY(at.y())};
}

double DrawingView::zoom() const {
    if (m_fitted) return 1.0;
    const double fitted = fittedPlacement().scale;
    return fitted > 0 ? placement().scale / fitted : 1.0;
}

bool DrawingView::drawingOutOfSight() const {
    if (m_fitted) return false;
    const Extent extent = m_depth > 0 ? m_depthExtent : m_index.extent();
    if (extent.empty()) return false;
    const Placement p = placement();
    const QSize area = drawingSize();
    // The widest pen reaches beyond the lines' ends.
    const double reach = extent.widest;
    return (extent.right - p.cx) * p.scale + p.ix + reach < 0 ||
           (extent.left - p.cx) * p.scale + p.ix - reach > area.width() ||
           (extent.bottom - p.cy) * p.scale + p.iy + reach < 0 ||
           (extent.top - p.cy) * p.scale + p.iy - reach > area.height();
}

QSize DrawingView::drawingSize() const {
    return {std::max(1, width()), std::max(1, height() - kStatusHeight)};
}

namespace {

// A word for a POSIX shell: as it is when only safe characters make it, else in single quotes.
QString shellWord(const QString& word) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./,+:=@%-]+$"));
    if (plain.match(word).hasMatch()) return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString number(double v) {
    return QString::number(v, 'g', 15);
}

}  // namespace

QString DrawingView::renderCommand() const {
    RenderSource source = m_renderSource ? m_renderSource() : RenderSource{};
    const int generations = generation();
    if (generations < 1)
        source.notes.prepend(
            QStringLiteral("Non c'è ancora una generazione: ortix-render ne disegna almeno una."));
    // The visible region in the world, as --view takes it: y upwards from home.
    const QSize area = drawingSize();
    const QPointF low = worldPoint(QPointF(0, area.height()));
    const QPointF high = worldPoint(QPointF(area.width(), 0));
    QStringList words{QStringLiteral("ortix-render")};
    if (source.runStep) words << QStringLiteral("--runstep");
    words << QStringLiteral("-n") << QString::number(std::max(1, generations))
          << QStringLiteral("--view")
          << QStringList{number(low.x()), number(low.y()), number(high.x()), number(high.y())}.join(
                 QLatin1Char(','))
          << QStringLiteral("--size")
          << QStringLiteral("%1x%2").arg(area.width()).arg(area.height()) << QStringLiteral("-o")
          << QStringLiteral("vista.png")
          << shellWord(source.program.isEmpty() ? QStringLiteral("programma.orx") : source.program);
    QString text;
    for (const QString& note : source.notes) text += QStringLiteral("# ") + note + u'\n';
    return text + words.join(QLatin1Char(' ')) + u'\n';
}

void DrawingView::drawingReplaced() {
    resetDepth();
    fit();
}

void DrawingView::leaveEvent(QEvent* event) {
    m_pointer.reset();
    updateStatus();
    QWidget::leaveEvent(event);
}

void DrawingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    update();
}

void DrawingView::resizeEvent(QResizeEvent* event) {
    m_statusRow->setGeometry(0, height() - kStatusHeight, width(), kStatusHeight);
    if (!m_fitted) {
        // The drawing's point at the centre stays there.
        const double x = m_placement.drawingX(m_placement.ix);
        const double y = m_placement.drawingY(m_placement.iy);
        m_placement.ix = drawingSize().width() / 2.0;
        m_placement.iy = drawingSize().height() / 2.0;
        m_placement.cx = x;
        m_placement.cy = y;
    }
    QWidget::resizeEvent(event);
}

void DrawingView::keyPressEvent(QKeyEvent* event) {
    const QSize area = drawingSize();
    const QPointF centre(area.width() / 2.0, area.height() / 2.0);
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
        case Qt::Key_Escape:
            // Ends the work under way (also a deeper frame about to be painted), or closes the
            // view when there is none.
            if (m_frameJob || m_depthJob || m_exportJob || m_growth.on ||
                (m_depth > 0 && !m_frame.exact && !m_frame.held))
                stopWork();
            else
                close();
            break;
        case Qt::Key_BracketRight:
        case Qt::Key_PageUp: changeDepth(1); break;
        case Qt::Key_BracketLeft:
        case Qt::Key_PageDown: changeDepth(-1); break;
        case Qt::Key_Left: pan(QPointF(area.width() * kArrowStep, 0)); break;
        case Qt::Key_Right: pan(QPointF(-area.width() * kArrowStep, 0)); break;
        case Qt::Key_Up: pan(QPointF(0, area.height() * kArrowStep)); break;
        case Qt::Key_Down: pan(QPointF(0, -area.height() * kArrowStep)); break;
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
    updateCursor();
}

void DrawingView::mouseMoveEvent(QMouseEvent* event) {
    m_pointer = event->position();
    if (!m_dragging) {
        updateStatus();
        return;
    }
    const QPointF by = event->position() - m_dragFrom;
    m_dragFrom = event->position();
    if (!by.isNull()) pan(by);
}

void DrawingView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_dragging) return;
    m_dragging = false;
    updateCursor();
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
    if (m_depth == 0) {
        QGuiApplication::clipboard()->setImage(picture());
        return;
    }
    updateFrame();
    if (m_frame.exact) {
        QGuiApplication::clipboard()->setImage(m_frame.image);
        return;
    }
    startExport(false, Format::Png, QString());
}

void DrawingView::startExport(bool save, Format format, const QString& name, QSize size) {
    retire(m_exportJob);
    auto job = std::make_shared<Job>();
    job->kind = save ? Job::Kind::Save : Job::Kind::Copy;
    job->format = format;
    job->name = name;
    job->key = m_frame.key;
    job->key.depth = m_depth;
    job->roots = m_grown;
    const bool sized = size.isValid() && size != drawingSize();
    if (sized) {
        job->key.placement = placementFor(size);
        job->key.dpr = 1;
        job->key.area = size;
    }
    if (m_frame.exact && format == Format::Png && !sized)
        job->ready = m_frame.image;
    else
        job->engine = lendEngine();
    m_exportJob = std::move(job);
    launch(m_exportJob, exportDeep);
    update();
}

void DrawingView::tellSaveFailure(const QString& name, const QString& reason) {
    m_messages.show({PictureCommands::saveFailureText(name), QString(), MessageIcon::Warning,
                     MessageButtons::Ok, MessageAnswer::Ok, reason});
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
    dialog.selectFile(suggestedName(format));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    m_folder = dialog.directory().absolutePath();
    return dialog.selectedFiles().constFirst();
}

std::optional<QSize> DrawingView::askSize(Format format) {
    const QSize window = drawingSize();
    if (m_askSize) return m_askSize(format, window);
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Grandezza dell'immagine"));
    auto* form = new QFormLayout(&dialog);
    auto* scale = new QComboBox(&dialog);
    constexpr int kScales = 8;
    for (int k = 1; k <= kScales; ++k)
        scale->addItem(QStringLiteral("×%1 (%2 × %3)")
                           .arg(k)
                           .arg(window.width() * k)
                           .arg(window.height() * k));
    scale->addItem(QStringLiteral("Larghezza e altezza"));
    // The largest side a picture is painted at.
    constexpr int kLargest = 16384;
    auto* width = new QSpinBox(&dialog);
    auto* height = new QSpinBox(&dialog);
    for (QSpinBox* side : {width, height}) {
        side->setRange(1, kLargest);
        side->setSuffix(QStringLiteral(" pixel"));
        side->setEnabled(false);
    }
    width->setValue(window.width());
    height->setValue(window.height());
    form->addRow(QStringLiteral("&Scala:"), scale);
    form->addRow(QStringLiteral("&Larghezza:"), width);
    form->addRow(QStringLiteral("&Altezza:"), height);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(scale, &QComboBox::currentIndexChanged, &dialog, [=](int index) {
        const bool free = index == kScales;
        width->setEnabled(free);
        height->setEnabled(free);
        if (!free) {
            width->setValue(std::min(kLargest, window.width() * (index + 1)));
            height->setValue(std::min(kLargest, window.height() * (index + 1)));
        }
    });
    Q_UNUSED(format);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return QSize(width->value(), height->value());
}

QString DrawingView::suggestedName(Format format) const {
    const RenderSource source = m_renderSource ? m_renderSource() : RenderSource{};
    const QString base = source.program.isEmpty() ? QStringLiteral("vista")
                                                  : QFileInfo(source.program).completeBaseName();
    return QStringLiteral("%1-generazione-%2.%3")
        .arg(base)
        .arg(generation())
        .arg(format == Format::Png ? QStringLiteral("png") : QStringLiteral("svg"));
}

Placement DrawingView::placementFor(QSize size) const {
    const QSize area = drawingSize();
    const Placement p = placement();
    if (!size.isValid() || size == area) return p;
    const double k =
        std::min(double(size.width()) / area.width(), double(size.height()) / area.height());
    return {p.scale * k, p.drawingX(area.width() / 2.0), p.drawingY(area.height() / 2.0),
            size.width() / 2.0, size.height() / 2.0};
}

void DrawingView::save(Format format) {
    const std::optional<QSize> size = askSize(format);
    if (!size || size->isEmpty()) return;
    const QString name = askName(format);
    if (name.isEmpty()) return;
    if (m_depth > 0) {
        // The region shown when the name was given, painted and written by a job.
        updateFrame();
        startExport(true, format, name, *size);
        return;
    }
    QString reason;
    if (!writeFile(name, format, &reason, *size)) tellSaveFailure(name, reason);
}

bool DrawingView::writeFile(const QString& name, Format format, QString* reason, QSize size) {
    const auto fail = [&](const QString& why) {
        if (reason) *reason = why;
        return false;
    };
    const bool sized = size.isValid() && size != drawingSize();
    if (!sized) size = drawingSize();
    const Placement target = placementFor(size);
    if (format == Format::Png && !sized) return !savePicture(name, picture(), "PNG", reason);
    if (format == Format::Png && m_depth == 0) {
        QImage image(size, QImage::Format_RGB32);
        if (image.isNull()) return fail(QStringLiteral("memoria insufficiente"));
        image.fill(m_canvas.backgroundColor());
        m_index.paint(image, target, size, m_index.route(target, size), frameSharing());
        return !savePicture(name, image, "PNG", reason);
    }
    if (format == Format::Png) {
        if (!m_engine) m_engine = makeEngine(*m_grown);
        const ExpansionView view = engineView(*m_grown, target, 1.0);
        if (auto refused = m_engine->viewRefusal(m_depth + 1, m_grown->start, view, size))
            return fail(refused->message);
        Canvas canvas(size + QSize(2 * Canvas::kBorder, 2 * Canvas::kBorder));
        canvas.setBackgroundColor(m_canvas.backgroundColor());
        canvas.clear();
        const auto stats = m_engine->draw(m_depth + 1, m_grown->start, view, canvas);
        if (stats.refused) return fail(stats.refused->message);
        return !savePicture(name, canvas.image().copy(), "PNG", reason);
    }
    std::optional<QString> failure;
    if (m_depth > 0) {
        if (!m_engine) m_engine = makeEngine(*m_grown);
        const ExpansionView view = engineView(*m_grown, target, 1.0);
        if (auto refused = m_engine->viewRefusal(m_depth + 1, m_grown->start, view, size))
            return fail(refused->message);
        failure = writeSvg(
            name, size, m_canvas.backgroundColor(), [&](Canvas& canvas) -> std::optional<QString> {
                const auto stats = m_engine->draw(m_depth + 1, m_grown->start, view, canvas);
                if (stats.refused) return stats.refused->message;
                return std::nullopt;
            });
    } else {
        OutputFile file(name);
        if (!file.open()) return fail(file.errorString());
        {
            SvgWriter writer(file, size, QStringLiteral("Ortix - Vista"),
                             QStringLiteral("La vista del disegno di Ortix"));
            QPainter painter;
            if (!painter.begin(&writer)) {
                file.cancel();
                return fail(writer.failure().value_or(file.errorString()));
            }
            paintDrawing(painter, target, size);
            painter.end();
            if (auto failed = writer.failure()) {
                file.cancel();
                return fail(*failed);
            }
        }
        if (!file.commit()) return fail(file.errorString());
    }
    if (failure) return fail(*failure);
    return true;
}

}  // namespace ortix
