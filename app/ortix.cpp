// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ortix.h"

#include "app/accessibility.h"
#include "files/textfile.h"
#include "platform/memorybudget.h"
#include "platform/picturefile.h"
#include "turtle/palette.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>

namespace ortix {

namespace {

// The window's fonts: a sans-serif face with the metrics the layout was designed for, at
// pixel sizes so the layout does not move with the screen's dpi (8.25 pt = 11 px,
// 9.75 pt = 13 px at 96 dpi).
QFont sansFont(int pixelSize, bool bold) {
    QFont f;
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                   QStringLiteral("DejaVu Sans")});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

const QColor kNavy(0, 0, 128);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);
const QColor kLightGreen(128, 255, 128);

void colour(QWidget* w, QPalette::ColorRole text, const QColor& fg, QPalette::ColorRole back,
            const QColor& bg) {
    QPalette pal = w->palette();
    if (fg.isValid()) pal.setColor(text, fg);
    pal.setColor(back, bg);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// Runs `filter` on the events of the object it is installed on; true consumes the event.
class EventFilter : public QObject {
public:
    EventFilter(QObject* watched, std::function<bool(QEvent*)> filter)
        : QObject(watched), m_filter(std::move(filter)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override { return m_filter(event); }

private:
    std::function<bool(QEvent*)> m_filter;
};

QIcon makeIcon() {
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(kNavy);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = size / 32.0;
        p.setPen(QPen(kGreen, 2 * s));
        p.drawLine(QPointF(16 * s, 30 * s), QPointF(16 * s, 18 * s));
        p.drawLine(QPointF(16 * s, 22 * s), QPointF(8 * s, 14 * s));
        p.setPen(QPen(kLightGreen, 1.5 * s));
        const QPointF arrow[4] = {
            {16 * s, 3 * s}, {7 * s, 17 * s}, {16 * s, 13 * s}, {25 * s, 17 * s}};
        p.drawPolygon(arrow, 4);
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

Ortix::Ortix(CommonDialog& dialog, MessageBoxes& messages, QWidget* parent, RandomSource* random)
    : QMainWindow(parent),
      m_dialog(dialog),
      m_messages(messages),
      m_random(random ? *random : m_clockRandom) {
    m_canvas.setSecondObserver(&m_walk);
    m_lsystem = std::make_unique<LSystem>(m_canvas, m_sprite, m_pump, m_random, *this);
    m_lsystem->setWalkIndex(&m_walk);
    m_programFiles = std::make_unique<ProgramFiles>(*this, m_dialog, m_messages);
    m_pictureCommands =
        std::make_unique<PictureCommands>(m_canvas, m_dialog, module1(), m_messages);
    m_printCommands =
        std::make_unique<PrintCommands>(m_canvas, m_printer, module1(), *this, m_messages);
    setWindowTitle(QStringLiteral("Ortix"));
    setWindowIcon(makeIcon());
    setFont(sansFont(16, true));
    installAccessibility();
    buildControls();
    buildMenus();
    buildCanvasMenu();
    m_pump.setFrameDone([this] { Pict->showNow(); });
    m_pump.setFrameRate([this] {
        const QScreen* s = screen();
        return s ? s->refreshRate() : 60.0;
    });
}

// A pass gives Text1 the keyboard focus as it starts; a control the user moves to during the
// pass keeps it. The canvas shows the busy cursor while a pass runs.
void Ortix::passStarted() {
    // A new pass replaces the drawing the view's deeper generations grew from.
    resetViewDepth();
    m_passPen = currentPen();
    Text1->setFocus(Qt::OtherFocusReason);
    Pict->setCursor(Qt::BusyCursor);
}

void Ortix::passEnded() {
    Pict->unsetCursor();
    // The view's status line stops telling the pass.
    if (m_view) m_view->update();
}

// The controls go first, while the core they show still exists.
Ortix::~Ortix() {
    m_pump.stop();
    delete m_view;
    m_canvas.setSecondObserver(nullptr);
    delete takeCentralWidget();
}

void Ortix::buildControls() {
    placeControls();
    describeControls();
    connectControls();
}

// The labels, fields, button and picture at their places, in their fonts and colours.
void Ortix::placeControls() {
    auto* client = new QWidget(this);
    colour(client, QPalette::WindowText, QColor(), QPalette::Window, kNavy);
    setCentralWidget(client);
    // The layout reaches 793 pixels right and 529 down; the window shows all of it with a
    // margin of 8 pixels, at a fixed size since the controls never move.
    client->setFixedSize(801, 537);

    Text1 = new StringField(client);
    Text1->setGeometry(8, 16, 785, 33);
    Text1->setFont(sansFont(11, true));
    colour(Text1, QPalette::Text, kGreen, QPalette::Base, kBlue);

    auto label = [&](const char* text, int x, int y, const QColor& bg) {
        auto* l = new QLabel(QString::fromLatin1(text), client);
        l->setGeometry(x, y, 129, 17);
        l->setFont(sansFont(13, true));
        l->setTextFormat(Qt::PlainText);
        colour(l, QPalette::WindowText, QColor(), QPalette::Window, bg);
        return l;
    };
    auto field = [&](int x, int y, bool bold) {
        auto* e = new LineField(client);
        e->setGeometry(x, y, 129, 23);
        e->setFont(sansFont(bold ? 13 : 11, bold));
        colour(e, QPalette::Text, kGreen, QPalette::Base, kBlue);
        return e;
    };

    Label1 = label("Stringa di Lsystem ", 280, 0, kGreen);
    Label1->setGeometry(280, 0, 129, 17);
    Command1 = new QPushButton(QStringLiteral("RunStep"), client);
    Command1->setGeometry(672, 88, 105, 25);
    Command1->setFont(sansFont(11, false));
    Label2 = label("    Immetti  alfa", 656, 136, kLightGreen);
    Text2 = field(656, 152, true);
    Label4 = label("    Immetti base", 656, 200, kLightGreen);
    Text3 = field(656, 216, true);
    Label5 = label("  Immetti assioma", 656, 264, kLightGreen);
    Text4 = field(656, 280, false);
    Label6 = label("   Immetti regola1 ", 656, 328, kLightGreen);
    Text5 = field(656, 344, false);
    Label3 = label("   Immetti regola2", 656, 392, kLightGreen);
    Text6 = field(656, 408, false);
    Label7 = label("   Immetti regola3", 656, 456, kLightGreen);
    Text7 = field(656, 472, false);

    Pict = new CanvasView(m_canvas, m_sprite, client);
    Pict->setGeometry(8, 56, 641, 473);
    Pict->setFocusPolicy(Qt::TabFocus);
}

// What screen readers call each control, and the order Tab visits them in.
void Ortix::describeControls() {
    // Screen readers name each field after its label.
    const std::pair<QWidget*, QLabel*> captions[] = {
        {Text1, Label1}, {Text2, Label2}, {Text3, Label4}, {Text4, Label5},
        {Text5, Label6}, {Text6, Label3}, {Text7, Label7}};
    for (const auto& [control, caption] : captions) {
        control->setAccessibleName(caption->text().simplified());
        caption->setBuddy(control);
    }
    Pict->setAccessibleName(QStringLiteral("Disegno"));

    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2),
                       static_cast<QWidget*>(Label3), static_cast<QWidget*>(Label4),
                       static_cast<QWidget*>(Label5), static_cast<QWidget*>(Label6),
                       static_cast<QWidget*>(Label7)})
        w->setFocusPolicy(Qt::NoFocus);
    QWidget* order[] = {Text1, Text2, Text3, Command1, Text4, Text5, Text6, Text7, Pict};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
    setTabOrder(Pict, Text1);
}

// RunStep, and every field's edits into the L-system.
void Ortix::connectControls() {
    QObject::connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    for (Field f : kFields) {
        if (f == Field::Angle || f == Field::Base) {
            connectNumberField(f);
            continue;
        }
        QObject::connect(fieldEdit(f), &LineField::textChanged, this,
                         [this, f](const QByteArray& text) { m_lsystem->fieldChanged(f, text); });
        // The axiom and the rules share the field's bytes: the L-system lets go of them just
        // before an edit, so that the edit changes them in place instead of copying them, and
        // takes them again in the change handler right after it.
        if (f != Field::Angle && f != Field::Base)
            QObject::connect(fieldEdit(f), &LineField::aboutToEdit, this,
                             [this, f] { m_lsystem->fieldChanged(f, QByteArray()); });
    }
}

// The angle and the base are read again at every edit. A key in a long number needs no scan of
// all its digits: the digits read last time are followed through the model's edits, revision
// by revision; a new text, or an edit missed, drops them.
void Ortix::connectNumberField(Field f) {
    LineModel& model = fieldEdit(f)->model();
    // The digits, and the revision of the text they were last brought up to.
    auto known = std::make_shared<std::pair<KnownDigits, quint64>>(KnownDigits{}, ~quint64(0));
    auto follow = [known](quint64 revision, auto edit) {
        auto& [digits, at] = *known;
        if (at != ~quint64(0) && at + 1 == revision)
            edit(digits);
        else
            revision = ~quint64(0);
        at = revision;
    };
    QObject::connect(&model, &LineModel::bytesInserted, this,
                     [follow](qsizetype at, qsizetype count, quint64 revision) {
                         follow(revision, [=](KnownDigits& d) { d.inserted(at, count); });
                     });
    QObject::connect(&model, &LineModel::bytesRemoved, this,
                     [follow](qsizetype at, qsizetype count, quint64 revision) {
                         follow(revision, [=](KnownDigits& d) { d.removed(at, count); });
                     });
    QObject::connect(&model, &LineModel::textReplaced, this,
                     [known](const QByteArray&, quint64) { known->second = ~quint64(0); });
    QObject::connect(&model, &LineModel::textChanged, this, [this, f, known, &model] {
        auto& [digits, revision] = *known;
        if (revision != model.revision()) digits = {};
        m_lsystem->numberFieldChanged(f, model.text(), digits);
        revision = model.revision();
    });
}

void Ortix::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setFont(sansFont(13, false));
    // Each caption carries an access key, the "&" before its letter, which Qt shows
    // underlined and leaves out of the text it shows and of the name screen readers read.
    auto item = [&](QMenu* menu, const char* caption, const QKeySequence& shortcut = {}) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        a->setShortcut(shortcut);
        return a;
    };
    Opzioni = bar->addMenu(QStringLiteral("&Opzioni"));
    Run = item(Opzioni, "&Run", QKeySequence(Qt::Key_F5));
    // Ctrl+L clears the picture as it clears a terminal's screen; Qt has no standard key
    // for it.
    Clear = item(Opzioni, "&Clear", QKeySequence(Qt::CTRL | Qt::Key_L));
    New = item(Opzioni, "&New", QKeySequence::New);
    // Where the desktop names no quit key, Ctrl+Q as on most desktops.
    const QKeySequence quit(QKeySequence::Quit);
    End = item(Opzioni, "&End", quit.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Q) : quit);
    File = bar->addMenu(QStringLiteral("&File"));
    SaveProg = item(File, "&SaveProg", QKeySequence::Save);
    SavePic = item(File, "Save&Pic");
    LoadProg = item(File, "&LoadProg", QKeySequence::Open);
    PrintPic = item(File, "P&rintPic", QKeySequence::Print);
    PrintProg = item(File, "PrintPro&g");
    LoadTexture = item(File, "Load&Texture");
    BackColor = item(File, "&BackColor");
    Help = bar->addAction(QStringLiteral("&Help"));
    Help->setShortcut(QKeySequence::HelpContents);
    // Help is a command on the bar, not a menu: its access key Alt+H opens it at once, as
    // choosing it does, rather than only selecting it on the bar.
    const QKeySequence helpKey = QKeySequence::mnemonic(Help->text());
    new EventFilter(bar, [this, helpKey](QEvent* event) {
        if (event->type() != QEvent::Shortcut ||
            static_cast<QShortcutEvent*>(event)->key() != helpKey)
            return false;
        menuBar()->setActiveAction(nullptr);
        Help->trigger();
        return true;
    });
    // The shortcuts work wherever the focus is in the window, the menus closed.
    addActions(Opzioni->actions());
    addActions(File->actions());
    addAction(Help);

    // F10 opens the menu bar at its first menu, on every platform style.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    QObject::connect(menuKey, &QShortcut::activated, this,
                     [bar, this] { bar->setActiveAction(Opzioni->menuAction()); });

    QObject::connect(Run, &QAction::triggered, this, [this] { Run_Click(); });
    QObject::connect(Clear, &QAction::triggered, this, [this] { Clear_Click(); });
    QObject::connect(New, &QAction::triggered, this, [this] { New_Click(); });
    QObject::connect(End, &QAction::triggered, this, [this] { End_Click(); });
    QObject::connect(SaveProg, &QAction::triggered, this, [this] { SaveProg_Click(); });
    QObject::connect(LoadProg, &QAction::triggered, this, [this] { LoadProg_Click(); });
    QObject::connect(Help, &QAction::triggered, this, [this] { Help_Click(); });
    QObject::connect(SavePic, &QAction::triggered, this, [this] { SavePic_Click(); });
    QObject::connect(LoadTexture, &QAction::triggered, this, [this] { LoadTexture_Click(); });
    QObject::connect(BackColor, &QAction::triggered, this, [this] { BackColor_Click(); });
    QObject::connect(PrintPic, &QAction::triggered, this, [this] { PrintPic_Click(); });
    QObject::connect(PrintProg, &QAction::triggered, this, [this] { PrintProg_Click(); });
}

void Ortix::buildCanvasMenu() {
    // Every entry has an access key; those with a shortcut show it.
    CanvasMenu = new QMenu(Pict);
    SpeedMenu = CanvasMenu->addMenu(QStringLiteral("&Velocità"));
    auto* speeds = new QActionGroup(SpeedMenu);
    auto speedItem = [&](const char* name, Speed speed) {
        QAction* a = SpeedMenu->addAction(QString::fromUtf8(name));
        a->setCheckable(true);
        a->setActionGroup(speeds);
        QObject::connect(a, &QAction::triggered, this, [this, speed] { setSpeed(speed); });
        return a;
    };
    SlowSpeed = speedItem("&Lenta", Speed::Slow);
    NormalSpeed = speedItem("&Normale", Speed::Normal);
    FullSpeed = speedItem("&Massima", Speed::Full);
    ShowView = CanvasMenu->addAction(QStringLiteral("V&ista…"));
    ShowView->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    ShowView->setShortcutVisibleInContextMenu(true);
    addAction(ShowView);
    QObject::connect(ShowView, &QAction::triggered, this, [this] { showView(); });
    CopyImage = CanvasMenu->addAction(QStringLiteral("&Copia immagine"));
    SavePng = CanvasMenu->addAction(QStringLiteral("&Salva come PNG…"));
    QObject::connect(CopyImage, &QAction::triggered, this, [this] { copyImage(); });
    QObject::connect(SavePng, &QAction::triggered, this, [this] { savePng(); });
    setSpeed(m_lsystem->speed());
    // Right or Return on the menu just opened, nothing chosen yet, opens "Velocità" as they open
    // a submenu that is chosen: the first entry is chosen first.
    new EventFilter(CanvasMenu, [this](QEvent* event) {
        if (event->type() != QEvent::KeyPress || CanvasMenu->activeAction()) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Right || key == Qt::Key_Return || key == Qt::Key_Enter)
            CanvasMenu->setActiveAction(SpeedMenu->menuAction());
        return false;
    });

    // The menu opens without an event loop of its own, so the pass goes on drawing under it.
    Pict->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(Pict, &QWidget::customContextMenuRequested, this,
                     [this](QPoint at) { CanvasMenu->popup(Pict->mapToGlobal(at)); });
}

void Ortix::setSpeed(Speed speed) {
    m_lsystem->setSpeed(speed);
    SlowSpeed->setChecked(speed == Speed::Slow);
    NormalSpeed->setChecked(speed == Speed::Normal);
    FullSpeed->setChecked(speed == Speed::Full);
}

void Ortix::showView() {
    if (!m_view) {
        m_view = new DrawingView(m_canvas, m_walk, m_messages, this);
        // Beside the main window, where the screen has room for it.
        const QRect frame = frameGeometry();
        QRect place(frame.topRight() + QPoint(8, 0), m_view->size());
        if (const QScreen* s = screen(); s && !s->availableGeometry().contains(place))
            place.moveTopLeft(
                s->availableGeometry().topLeft() +
                QPoint(std::max(0, s->availableGeometry().width() - place.width()), 0));
        m_view->move(place.topLeft());
        m_view->setGenerationRoots([this] { return generationRoots(); });
        m_view->setPace([this] { return m_lsystem->speed(); });
        m_view->setGenerationCount([this] { return m_generations; });
        m_view->setPassProgress([this]() -> std::optional<double> {
            const std::optional<qsizetype> next = m_lsystem->passPosition();
            if (!next) return std::nullopt;
            const qsizetype length = m_lsystem->CurrentString.size();
            return length > 0 ? std::min(1.0, double(*next) / double(length)) : 1.0;
        });
        m_view->setRenderSource([this] { return renderSource(); });
        m_view->setWorldOrigin([this] { return m_lsystem->turtle.homeOrigin(); });
    }
    m_view->show();
    m_view->raise();
    m_view->activateWindow();
}

void Ortix::copyImage() {
    QGuiApplication::clipboard()->setImage(m_canvas.image().copy());
}

QString Ortix::askPngName() {
    if (m_askPngName) return m_askPngName();
    QFileDialog dialog(this, QStringLiteral("Salva come PNG"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Immagini PNG (*.png)"));
    dialog.setDefaultSuffix(QStringLiteral("png"));
    if (m_pngFolder.isEmpty())
        m_pngFolder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!m_pngFolder.isEmpty() && QFileInfo(m_pngFolder).isDir()) dialog.setDirectory(m_pngFolder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    m_pngFolder = dialog.directory().absolutePath();
    return dialog.selectedFiles().constFirst();
}

void Ortix::savePng() {
    const QImage picture = m_canvas.image().copy();
    const QString name = askPngName();
    if (name.isEmpty()) return;
    QString reason;
    if (auto failure = savePicture(name, picture, "PNG", &reason))
        m_messages.show({PictureCommands::saveFailureText(name), QString(), MessageIcon::Warning,
                         MessageButtons::Ok, MessageAnswer::Ok, reason});
}

void Ortix::Form_Load() {
    m_lsystem->Form_Load([this] {
        show();
        Text1->setFocus(Qt::OtherFocusReason);
        activateWindow();
    });
}

void Ortix::reportRefusal(const std::optional<TooLarge>& refusal) {
    if (!refusal) return;
    m_messages.show(Message{
        tooLargeMessage(*refusal) + QStringLiteral(" La stringa e il disegno restano come sono."),
        QString(), MessageIcon::Warning, MessageButtons::Ok, MessageAnswer::Ok, QString()});
}

PenState Ortix::currentPen() const {
    qint16 line = 0;
    for (qint16 i = 0; i < 16; ++i)
        if (PaletteColor(i) == m_lsystem->turtle.LineColor) {
            line = i;
            break;
        }
    return {m_lsystem->Base, m_lsystem->turtle.SavedBase, m_canvas.drawWidth(), line,
            m_lsystem->turtle.PenColor};
}

GenerationRoots Ortix::generationRoots() const {
    const LSystem& l = *m_lsystem;
    return {l.CurrentString,
            l.generationSequence(m_madeByRunStep),
            m_madeByRunStep,
            l.LineBreak,
            l.Angle,
            m_expansionSeed,
            l.turtle.OriginX,
            l.turtle.OriginY,
            m_passPen.value_or(currentPen())};
}

void Ortix::resetViewDepth() {
    if (m_view) m_view->resetDepth();
}

void Ortix::drawingReplaced() {
    if (m_view) m_view->drawingReplaced();
}

std::size_t Ortix::fieldsKey(const QByteArrayList& fields) {
    std::size_t key = 0;
    for (const QByteArray& f : fields) key = qHashMulti(key, f.size(), qHash(f));
    return key;
}

std::size_t Ortix::currentFieldsKey() const {
    QByteArrayList fields;
    for (Field f : kFields) fields.append(fieldEdit(f)->text());
    return fieldsKey(fields);
}

void Ortix::generationMade(bool runStep) {
    const std::size_t fields = currentFieldsKey();
    if (m_generations == 0) {
        m_generationFields = fields;
        m_steadyGenerations = true;
    } else if (m_generationFields != fields || m_madeByRunStep != runStep) {
        m_steadyGenerations = false;
    }
    m_madeByRunStep = runStep;
    ++m_generations;
    drawingReplaced();
}

RenderSource Ortix::renderSource() const {
    RenderSource source;
    source.runStep = m_madeByRunStep;
    if (!m_steadyGenerations)
        source.notes << QStringLiteral(
            "Le generazioni non vengono tutte dalle stesse regole (campi cambiati tra un "
            "Run e l'altro, o Run e RunStep insieme): ortix-render le fa tutte con quelle del "
            "file.");
    // The program file is the last one a file dialog gave, when its lines are still those
    // the generations grew with.
    const QString path = m_programFiles->module1().ProgramFileName;
    bool same = false;
    if (!path.isEmpty() && path.endsWith(QLatin1String(".orx"), Qt::CaseInsensitive)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.size() <= textFileLimit())
            same = m_generationFields &&
                   fieldsKey(ProgramFiles::programLines(file.readAll())) == *m_generationFields;
    }
    if (same) {
        source.program = QFileInfo(path).absoluteFilePath();
    } else if (m_generations > 0) {
        source.notes << QStringLiteral(
            "Il disegno non viene da un file di programma così com'è (nessun file, o campi "
            "cambiati dopo LoadProg o SaveProg): salva il programma con SaveProg e metti il "
            "suo nome al posto di programma.orx.");
    }
    return source;
}

void Ortix::Run_Click() {
    resetViewDepth();
    const auto refusal = m_lsystem->run();
    if (!refusal) generationMade(false);
    reportRefusal(refusal);
}

void Ortix::Command1_Click() {
    resetViewDepth();
    const auto refusal = m_lsystem->runStep();
    if (!refusal) generationMade(true);
    reportRefusal(refusal);
}

void Ortix::Clear_Click() {
    resetViewDepth();
    m_lsystem->clear();
    m_madeByRunStep = false;
    m_passPen.reset();
    m_generations = 0;
    m_steadyGenerations = true;
    drawingReplaced();
}

void Ortix::New_Click() {
    resetViewDepth();
    m_lsystem->newProgram();
    m_madeByRunStep = false;
    m_passPen.reset();
    m_generations = 0;
    m_steadyGenerations = true;
    drawingReplaced();
}

void Ortix::End_Click() {
    m_pump.stop();
    hide();
    QCoreApplication::exit(0);
}

void Ortix::SaveProg_Click() {
    m_programFiles->saveProgram();
}

void Ortix::LoadProg_Click() {
    // New rules: the view's deeper generations of the old ones are no longer wanted.
    resetViewDepth();
    m_programFiles->loadProgram();
    drawingReplaced();
}

void Ortix::Help_Click() {
    m_programFiles->showHelp();
}

void Ortix::SavePic_Click() {
    m_pictureCommands->savePicture();
}

void Ortix::LoadTexture_Click() {
    m_pictureCommands->loadTexture();
}

void Ortix::BackColor_Click() {
    m_pictureCommands->chooseBackColor();
}

void Ortix::PrintPic_Click() {
    m_printCommands->printPicture();
}

void Ortix::PrintProg_Click() {
    m_printCommands->printProgram();
}

void Ortix::closeEvent(QCloseEvent* event) {
    event->accept();
    End_Click();
}

void Ortix::setCaption(const QString& caption) {
    // Qt drops every lone "[*]" of a title and shows a doubled one as one.
    QString title = caption;
    setWindowTitle(title.replace(QLatin1String("[*]"), QLatin1String("[*][*]")));
}

LineField* Ortix::fieldEdit(Field f) const {
    LineField* const fields[] = {Text2, Text3, Text4, Text5, Text6, Text7};
    return fields[fieldIndex(f)];
}

QByteArray Ortix::field(Field f) const {
    return fieldEdit(f)->text();
}

void Ortix::setField(Field f, QByteArrayView text) {
    fieldEdit(f)->setText(text);
}

}  // namespace ortix
