// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Files and output: the canvas as a picture. SavePic writes the drawing as a bitmap,
// LoadTexture puts a picture file under the drawing, BackColor sets the canvas's background
// colour. They work on the canvas's layers through the canvas, ask through the shared dialog
// and record the confirmed path in Module1, and never touch the turtle or the fields.
#pragma once

#include "files/programfiles.h"
#include "platform/canvas.h"
#include "platform/commondialog.h"
#include "platform/messagebox.h"

#include <QString>

namespace ortix {

// The picture commands of the main window. Each ends with a repaint of the canvas.
class PictureCommands {
public:
    PictureCommands(Canvas& canvas, CommonDialog& dialog, Module1& module1, MessageBoxes& messages)
        : m_canvas(canvas), m_dialog(dialog), m_module1(module1), m_messages(messages) {}
    PictureCommands(const PictureCommands&) = delete;
    PictureCommands& operator=(const PictureCommands&) = delete;

    // Keeps the drawing as the background picture, then writes it as a 24-bit BMP to the
    // chosen file, replacing it without a question; a failed write is shown to the user.
    void savePicture();
    // The chosen picture becomes the background picture and the drawing is erased; a file that
    // is no picture (or too large to load) changes nothing and shows nothing.
    void loadTexture();
    // The chosen colour becomes the background colour, without a picture; the drawing is erased.
    void chooseBackColor();

    // The message shown when SavePic cannot write `path`.
    static QString saveFailureText(const QString& path);

private:
    Canvas& m_canvas;
    CommonDialog& m_dialog;
    Module1& m_module1;
    MessageBoxes& m_messages;
};

}  // namespace ortix
