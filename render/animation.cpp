// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "render/animation.h"

#include "platform/spritepainter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ortix {

Animation::Animation(FrameEncoder& encoder, Canvas& canvas, const Sprite& sprite, int framesPerPass,
                     int passes, double fps, ProgressBar* progress, const QImage* scaled, int scale,
                     bool antialias)
    : m_encoder(encoder),
      m_canvas(canvas),
      m_sprite(sprite),
      m_framesPerPass(std::max(1, framesPerPass)),
      m_total(m_framesPerPass * std::max(1, passes)),
      m_fps(fps),
      m_progress(progress),
      m_scaled(scaled),
      m_scale(scale),
      m_antialias(antialias) {}

qsizetype Animation::dueAt(int frame, qsizetype symbols) const {
    // The first frame comes before the first symbol and the last after the last; a single
    // frame shows the finished drawing.
    if (m_framesPerPass == 1) return symbols;
    return qsizetype((long double)(symbols)*frame / (m_framesPerPass - 1));
}

void Animation::beginPass() {
    m_inPass = 0;
    if (m_framesPerPass > 1) makeFrame();
}

void Animation::symbolsDone(qsizetype done, qsizetype symbols) {
    bool made = false;
    while (m_inPass < m_framesPerPass && dueAt(m_inPass, symbols) <= done) {
        makeFrame();
        made = true;
    }
    if (made && m_progress) m_progress->update(done);
}

void Animation::endPass() {
    while (m_inPass < m_framesPerPass) makeFrame();
}

void Animation::makeFrame() {
    ++m_inPass;
    if (m_failure) return;
    const QImage& drawn = m_canvas.image();  // the mirror's painting finished too
    const QImage& base = m_scaled ? *m_scaled : drawn;
    if (m_frame.size() != base.size()) m_frame = QImage(base.size(), QImage::Format_RGB32);
    if (m_frame.isNull()) {
        m_failure = EncodeFailure{QStringLiteral("a frame's picture cannot be had"), true};
        return;
    }
    {
        QPainter painter(&m_frame);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, base);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setRenderHint(QPainter::Antialiasing, m_antialias);
        painter.scale(m_scale, m_scale);
        paintSprite(painter, m_sprite, m_canvas.innerSize());
    }
    // Each frame lasts until the next is due on the clock, so that rounding never adds up.
    // The command line keeps every frame's time within what the encoders store.
    const auto at = [&](int frame) { return qint64(std::llround(frame * 1000.0 / m_fps)); };
    const int duration = m_made + 1 == m_total ? kHoldMs : int(at(m_made + 1) - at(m_made));
    ++m_made;
    m_failure = m_encoder.add(m_frame, duration);
    if (m_progress) m_progress->setFrames(m_made, m_total);
}

}  // namespace ortix
