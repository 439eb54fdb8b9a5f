// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Files and output: printing. PrintPic prints the canvas's image on a page of its own and
// keeps it as the background picture; PrintProg prints the last file path and the texts of
// Text1 to Text7. Each command is one job on the platform's default printer; the page maths
// is in printlayout.h, and failures reach the user as "Printer Error!" message boxes.
#pragma once

#include "files/programfiles.h"
#include "generation/windowside.h"
#include "platform/canvas.h"
#include "platform/messagebox.h"
#include "platform/printer.h"

namespace ortix {

// The print commands of the main window.
class PrintCommands {
public:
    PrintCommands(Canvas& canvas, Printer& printer, Module1& module1, const WindowSide& window,
                  MessageBoxes& messages)
        : m_canvas(canvas),
          m_printer(printer),
          m_module1(module1),
          m_window(window),
          m_messages(messages) {}
    PrintCommands(const PrintCommands&) = delete;
    PrintCommands& operator=(const PrintCommands&) = delete;

    // PrintPictureBox(canvas, 1000, 1000).
    void printPicture();
    // Prints the image of `box` at its screen size (96 pixels to the inch) with its top-left
    // corner at (x, y) in 1/1440 inch from the printable area's corner, on a page of its own.
    // The image stays behind as the background picture, and the drawing area's box is outlined
    // in the background colour. A failure is shown to the user and ends the command there.
    void PrintPictureBox(Canvas& box, float x, float y);
    // Prints eight lines: ProgramFileName, then Text1 to Text7 as they stand. Line breaks in a
    // text start new lines, long lines wrap, and the lines flow onto as many pages as they
    // need. A failure is shown to the user as PrintPic's are.
    void printProgram();

    // The texts PrintProg prints, in order.
    QStringList programLines() const;

private:
    void report(const PrintFailure& failure);

    Canvas& m_canvas;
    Printer& m_printer;
    Module1& m_module1;
    const WindowSide& m_window;
    MessageBoxes& m_messages;
};

}  // namespace ortix
