// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window: every control, the menus and the wiring of each command to its handler.
// The window owns the drawing core (canvas, sprite, L-system) and is the WindowSide through
// which the core and the file commands reach Text1, the parameter fields and the caption.
#pragma once

#include "app/drawingview.h"
#include "app/linefield.h"
#include "app/stringfield.h"
#include "files/picturecommands.h"
#include "files/printcommands.h"
#include "files/programfiles.h"
#include "generation/lsystem.h"
#include "generation/walkindex.h"
#include "generation/windowside.h"
#include "platform/canvas.h"
#include "platform/canvasview.h"
#include "platform/commondialog.h"
#include "platform/messagebox.h"
#include "platform/placement.h"
#include "platform/qtprinter.h"
#include "platform/qtpump.h"
#include "platform/randomsource.h"
#include "platform/sprite.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace ortix {

class Ortix : public QMainWindow, public WindowSide {
public:
    // random: the source of "c", "o", flowers and leaves; null for the clock-seeded one.
    Ortix(CommonDialog& dialog, MessageBoxes& messages, QWidget* parent = nullptr,
          RandomSource* random = nullptr);
    ~Ortix() override;

    // Start-up: sets the fields, places the turtle and shows the window.
    void Form_Load();

    void Run_Click();
    void Command1_Click();
    void Clear_Click();
    void New_Click();
    // Ends every drawing pass and the program at once.
    void End_Click();
    void SaveProg_Click();
    void LoadProg_Click();
    void Help_Click();
    void SavePic_Click();
    void LoadTexture_Click();
    void BackColor_Click();
    void PrintPic_Click();
    void PrintProg_Click();

    // How fast passes grow on the screen; the canvas's context menu shows it checked.
    Speed speed() const { return m_lsystem->speed(); }
    void setSpeed(Speed speed);
    // The canvas, as SavePic would save it, to the clipboard.
    void copyImage();
    // The canvas as a PNG file, asked for through a file dialog of the window's own.
    void savePng();
    // Who asks for the PNG file's name: by default Qt's save dialog; an empty answer cancels.
    void setPngNameQuestion(std::function<QString()> ask) { m_askPngName = std::move(ask); }
    // Opens the view window ("Vista") beside the main window, or brings it to the front.
    void showView();
    // The view window; null until first opened.
    DrawingView* view() const { return m_view; }
    // The canvas's drawing as its primitives, which the view paints.
    WalkIndex& walkIndex() { return m_walk; }

    // WindowSide
    QByteArray text1() const override { return Text1->text(); }
    void setText1(const QByteArray& text) override { Text1->setText(text); }
    QByteArray field(Field f) const override;
    void setField(Field f, QByteArrayView text) override;
    // The caption exactly as given: a "[*]" in it is shown as written, never read as the
    // window's modified-document mark.
    void setCaption(const QString& caption) override;
    void passStarted() override;
    void passEnded() override;

    // The controls, by their names.
    StringField* Text1;
    LineField *Text2, *Text3, *Text4, *Text5, *Text6, *Text7;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7;
    QPushButton* Command1;
    CanvasView* Pict;
    QMenu *Opzioni, *File;
    QAction *Run, *Clear, *New, *End;
    QAction *SaveProg, *SavePic, *LoadProg, *PrintPic, *PrintProg, *LoadTexture, *BackColor;
    QAction* Help;
    // The canvas's context menu and its items.
    QMenu* CanvasMenu;
    QMenu* SpeedMenu;
    QAction *SlowSpeed, *NormalSpeed, *FullSpeed, *CopyImage, *SavePng;
    QAction* ShowView;

    Canvas& canvas() { return m_canvas; }
    Sprite& sprite() { return m_sprite; }
    LSystem& lsystem() { return *m_lsystem; }
    CommonDialog& CMDialog1() { return m_dialog; }
    ProgramFiles& programFiles() { return *m_programFiles; }
    Module1& module1() { return m_programFiles->module1(); }
    PictureCommands& pictureCommands() { return *m_pictureCommands; }
    PrintCommands& printCommands() { return *m_printCommands; }
    MessageBoxes& messages() { return m_messages; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void placeControls();
    void describeControls();
    void connectControls();
    void buildMenus();
    void connectNumberField(Field f);
    void buildCanvasMenu();
    QString askPngName();
    void reportRefusal(const std::optional<TooLarge>& refusal);
    LineField* fieldEdit(Field f) const;

    CommonDialog& m_dialog;
    MessageBoxes& m_messages;
    Canvas m_canvas{QSize(641, 473)};
    WalkIndex m_walk;
    DrawingView* m_view = nullptr;
    Sprite m_sprite;
    QtPump m_pump;
    ClockRandomSource m_clockRandom;
    RandomSource& m_random;
    std::unique_ptr<LSystem> m_lsystem;
    std::unique_ptr<ProgramFiles> m_programFiles;
    QtPrinter m_printer;
    std::unique_ptr<PictureCommands> m_pictureCommands;
    std::unique_ptr<PrintCommands> m_printCommands;
    std::function<QString()> m_askPngName;
    QString m_pngFolder;

    // What the view's deeper generations grow from: which command made the current string and
    // the pen as its pass started (none after Clear and New: the pen as it stands then).
    bool m_madeByRunStep = false;
    std::optional<PenState> m_passPen;
    std::uint32_t m_expansionSeed = ClockRandomSource::timeOfDaySeed();
    // Generations of the current string, counted in Runs and RunSteps from "L" (Clear and New
    // bring it back).
    int m_generations = 0;
    // Tells the view that a new drawing replaces the one it showed.
    void drawingReplaced();
    // A generation made by Run (or RunStep): counted, and its fields compared with those of
    // the generations before it.
    void generationMade(bool runStep);
    // The fields' texts in one number, to tell whether they changed.
    static std::size_t fieldsKey(const QByteArrayList& fields);
    std::size_t currentFieldsKey() const;
    // The fields every generation since "L" grew with, while they were the same.
    std::optional<std::size_t> m_generationFields;
    bool m_steadyGenerations = true;
    RenderSource renderSource() const;
    PenState currentPen() const;
    GenerationRoots generationRoots() const;
    void resetViewDepth();
};

}  // namespace ortix
