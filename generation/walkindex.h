// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// An index of the canvas's drawing by the walk that made it, so that the drawing can be painted
// again at any place and zoom without keeping its shapes. Every stretch of at least kStretch
// symbols of the pass starts at a checkpoint: the turtle, its arrow's anchor, the state stack,
// Base and Angle, the canvas's settings and the random source's place as they stood there. Each
// stretch keeps the boxes of what its quarters drew. A painting walks, with a private turtle of
// its own, only the stretches whose boxes reach its area, each up to its last quarter that
// does; the angle and base typed during the pass and the clock's seeds of the flowers are kept
// by the index, so that the walk draws exactly what the canvas drew.
#pragma once

#include "generation/windowside.h"
#include "platform/canvas.h"
#include "platform/placement.h"
#include "platform/randomsource.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSize>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace ortix {

class LSystem;

class WalkIndex final : public CanvasObserver {
public:
    // Symbols at least between two checkpoints.
    static constexpr qsizetype kStretch = 1024;
    // Random numbers at most that a walk draws again to put its random source where a
    // stretch starts (while the index's bound allows a state of the source every so often).
    static constexpr std::uint64_t kRandomStride = 8192;

    // The index as it stood when taken: another thread may paint it while this one indexes on.
    // Taking one copies a few elements, whatever the drawing's length: the arrays that grow
    // with the drawing are shared, and the index only adds to them.
    struct Data;
    using Snapshot = Data;

    WalkIndex();
    ~WalkIndex() override;
    WalkIndex(const WalkIndex&) = delete;
    WalkIndex& operator=(const WalkIndex&) = delete;

    // The L-system whose passes are indexed; LSystem::setWalkIndex calls it.
    void attach(LSystem* lsystem);

    // The L-system's side: a pass starts a new drawing; inside a step, the index wants a
    // checkpoint when the walk reaches nextCheckpoint(); at the end of every step it is told how
    // far the walk has come, which brings the boxes of what it drew up to date for a painting;
    // an angle or base typed while a pass runs takes effect there.
    void passStarted();
    qsizetype nextCheckpoint() const { return m_due; }
    void checkpoint(qsizetype position);
    void walked(qsizetype position);
    void parameterChanged(Field field, double value);

    void lineDrawn(const Canvas& canvas, float x1, float y1, float x2, float y2,
                   const QColor& color) override;
    void circleDrawn(const Canvas& canvas, float x, float y, float radius, const QColor& outline,
                     float aspect) override;
    // Erasing the canvas empties the index; a pass under way goes on indexing from there.
    void cleared(const Canvas&) override;

    // The drawing covers the symbols begin()..end() of its string; size() of them.
    qsizetype begin() const;
    qsizetype end() const;
    qsizetype size() const { return end() - begin(); }
    // Counts the drawings begun (clears and passes), so that a view can tell a new drawing
    // from a grown one.
    quint64 epoch() const { return m_epoch; }
    const Extent& extent() const { return m_extent; }
    // Bytes the index takes, the string left out: at most half the string's, besides one state
    // of the random source.
    qint64 bytes() const;

    // Called on the first change after the index was created or after changesSeen(): a view
    // asks for a frame there, and calls changesSeen() when it paints.
    void setChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }
    void changesSeen() { m_changeTold = false; }

    // Paints what the symbols from..to drew (to < 0: up to the end) where it reaches an area of
    // `area` pixels of the painter, placed by `placement` (see PlacedPainter).
    void paint(QPainter& painter, const Placement& placement, QSize area, qsizetype from = 0,
               qsizetype to = -1) const;

    // What a painting of the whole drawing on an area walks: the stretches whose boxes reach it,
    // in order, each with the symbols walked (up to its last part that reaches the area).
    struct Route {
        struct Stretch {
            std::size_t stretch;
            qsizetype symbols;
        };
        std::vector<Stretch> stretches;
        qsizetype symbols = 0;
    };
    Route route(const Placement& placement, QSize area) const;
    // How a painting of the whole drawing may be shared out: between at most `threads`
    // threads (the painting's own and helpers of a pool), each helper painting a layer of its
    // own of the size of what its share may paint, the layers taking at most `bytes` together.
    struct Sharing {
        Sharing(int threads = 1, qint64 bytes = std::numeric_limits<qint64>::max())
            : threads(threads), bytes(bytes) {}
        int threads;
        qint64 bytes;
    };
    // How a painting was shared out: its helpers, each with a layer, and the layers' bytes.
    struct Shared {
        int helpers = 0;
        qint64 bytes = 0;
    };
    // The whole drawing onto `image` (an area of `area` logical pixels at the image's device
    // pixel ratio), walking `route` (as route() finds it for this placement and area). Its
    // stretches are shared out in order, as `sharing` allows and as their walk needs (a share
    // walks four stretches at least); the layers are laid over the image in turn: the pens are
    // opaque and never smoothed, so the picture is the one a single walk paints.
    Shared paint(QImage& image, const Placement& placement, QSize area, const Route& route,
                 const Sharing& sharing) const;

    // Of every walk of every index so far: the stretches whose random source was put in place
    // (those that drew a number), and the numbers drawn again to do it.
    struct Replays {
        std::uint64_t restores = 0, draws = 0;
    };
    static Replays replays();

    std::shared_ptr<const Snapshot> snapshot() const;
    // As the paint() above, the whole drawing of a snapshot; stops early, leaving the painting
    // unfinished, once `stop` holds (it is read between stretches).
    static Shared paint(const Snapshot& snapshot, QImage& image, const Placement& placement,
                        QSize area, const Sharing& sharing, const std::function<bool()>& stop);
    static qsizetype end(const Snapshot& snapshot);

private:
    void restart(bool passUnderWay, qsizetype position);
    void addCheckpoint(qsizetype position);
    // A line or circle of the canvas, from (x1, y1) to (x2, y2), with its extent.
    void shapeDrawn(const Canvas& canvas, const Extent& e, float x1, float y1, float x2, float y2);
    void changed();

    LSystem* m_lsystem = nullptr;
    std::unique_ptr<Data> m_data;
    qsizetype m_due = 0;
    int m_part = 0;  // the part of the last stretch that the walk draws in
    Extent m_extent;
    quint64 m_epoch = 0;
    bool m_changeTold = false;
    std::function<void()> m_changeHandler;
    // The memory of paint()'s layers, kept for the next painting.
    mutable std::vector<QImage> m_layers;
};

}  // namespace ortix
