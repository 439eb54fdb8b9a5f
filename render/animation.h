// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The turtle's walk as frames: told where a drawing pass stands, an Animation makes each
// frame when its symbol is reached (the canvas, or its larger mirror, with the sprite over it
// as the window shows it) and hands it to the encoder at once, so only one frame is ever held.
#pragma once

#include "render/frameencoder.h"
#include "render/progress.h"

#include "platform/canvas.h"
#include "platform/sprite.h"

#include <QImage>
#include <QtGlobal>

#include <optional>

namespace ortix {

class Animation {
public:
    // framesPerPass frames (at least 1) for each of `passes` passes, shown at fps frames a
    // second; the very last is held for two seconds. `scaled` is the canvas's mirror that
    // frames are taken from instead of the canvas, `scale` times as large, or null.
    Animation(FrameEncoder& encoder, Canvas& canvas, const Sprite& sprite, int framesPerPass,
              int passes, double fps, ProgressBar* progress = nullptr,
              const QImage* scaled = nullptr, int scale = 1, bool antialias = false);

    // A pass is about to begin on the cleared canvas with the turtle at home: its first
    // frame is made now.
    void beginPass();
    // `done` of the pass's `symbols` symbols have been carried out.
    void symbolsDone(qsizetype done, qsizetype symbols);
    // The symbols carried out when the pass's next frame is due (beyond `symbols` when every
    // frame of the pass is made).
    qsizetype nextDue(qsizetype symbols) const {
        return m_inPass < m_framesPerPass ? dueAt(m_inPass, symbols) : symbols + 1;
    }
    // The pass has ended: frames still due show the finished drawing.
    void endPass();

    // The first encoder failure; frames after it are not made.
    const std::optional<EncodeFailure>& failure() const { return m_failure; }
    int framesMade() const { return m_made; }

    static constexpr int kHoldMs = 2000;

private:
    // The symbols carried out when frame `frame` of a pass of `symbols` symbols is due.
    qsizetype dueAt(int frame, qsizetype symbols) const;
    void makeFrame();

    FrameEncoder& m_encoder;
    Canvas& m_canvas;
    const Sprite& m_sprite;
    int m_framesPerPass;
    int m_total;
    double m_fps;
    ProgressBar* m_progress;
    const QImage* m_scaled;
    int m_scale;
    bool m_antialias;
    QImage m_frame;
    int m_made = 0;
    int m_inPass = 0;  // frames of the current pass made
    std::optional<EncodeFailure> m_failure;
};

}  // namespace ortix
