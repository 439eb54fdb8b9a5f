// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/drawingrecord.h"

#include <QBrush>
#include <QPen>

#include <algorithm>
#include <array>
#include <new>

namespace ortix {

// An empty extent contributes nothing; otherwise the bounds and the widest pen grow to cover both.
void Extent::add(const Extent& other) {
    if (other.empty()) return;
    left = std::min(left, other.left);
    right = std::max(right, other.right);
    top = std::min(top, other.top);
    bottom = std::max(bottom, other.bottom);
    widest = std::max(widest, other.widest);
}

void Extent::addLine(float x1, float y1, float x2, float y2, qint16 width) {
    widest = std::max(widest, width);
    add(x1, y1);
    add(x2, y2);
}

// The box of the ellipse's two opposite corners: radius 10 and aspect 0.5 around (0, 0) give (-10,
// -5) to (10, 5).
void Extent::addCircle(float x, float y, float radius, float aspect, qint16 width) {
    widest = std::max(widest, width);
    const QPointF axes = ellipseSemiAxes(radius, aspect);
    add(x - axes.x(), y - axes.y());
    add(x + axes.x(), y + axes.y());
}

Placement fitPlacement(const Extent& extent, QSize area) {
    Placement p;
    // The drawing's centre is placed at the area's centre; an empty extent returns with the rest
    // at its defaults.
    p.ix = area.width() / 2.0;
    p.iy = area.height() / 2.0;
    if (extent.empty()) return p;
    // For a 639 by 471 area and widest pen 2 the margin is 1 + 14.13, leaving 608.74 by 440.74; a
    // drawing 100 wide and 50 high then scales by min(6.087, 8.815) = 6.087.
    const double margin =
        extent.widest / 2.0 + std::max(4.0, 0.03 * std::min(area.width(), area.height()));
    const double roomX = std::max(1.0, area.width() - 2.0 * margin);
    const double roomY = std::max(1.0, area.height() - 2.0 * margin);
    const double w = extent.right - extent.left, h = extent.bottom - extent.top;
    // A drawing flat in one direction is scaled by the other alone; a single point keeps the
    // default scale.
    if (w > 0 && h > 0)
        p.scale = std::min(roomX / w, roomY / h);
    else if (w > 0)
        p.scale = roomX / w;
    else if (h > 0)
        p.scale = roomY / h;
    p.cx = (extent.left + extent.right) / 2.0;
    p.cy = (extent.top + extent.bottom) / 2.0;
    return p;
}

// A line: its two ends; a circle: centre, radius and aspect, with kCircle in its settings.
struct DrawingRecord::Primitive {
    float a, b, c, d;
    QRgb color;
    quint32 settings;
};

struct DrawingRecord::Settings {
    qint16 width;
    DrawStyle style;
    FillStyle fill;
    QRgb fillColor;
    bool operator==(const Settings&) const = default;
};

struct DrawingRecord::Block {
    // Shared so that a snapshot copies only the pointers, not the primitives.
    std::shared_ptr<Primitive[]> primitives;
    // One extent per granule of kGranule primitives, so painting can skip a granule that cannot
    // reach the area.
    std::array<Extent, kBlock / kGranule> extents;
};

class DrawingRecord::Snapshot {
public:
    std::vector<Block> blocks;
    std::vector<Settings> settings;
    qsizetype size = 0;
};

namespace {
// The top bit of a primitive's settings word; the bits below it index the settings list.
constexpr quint32 kCircle = 0x80000000u;
}  // namespace

DrawingRecord::DrawingRecord(qint64 byteLimit) : m_byteLimit(byteLimit) {}

DrawingRecord::~DrawingRecord() = default;

qint64 DrawingRecord::bytes() const {
    // Counts whole blocks, used or not, plus the settings list: the figure the byte limit is
    // checked against.
    return qint64(m_blocks.size()) * (kBlock * qint64(sizeof(Primitive)) + qint64(sizeof(Block))) +
           qint64(m_settings.size() * sizeof(Settings));
}

void DrawingRecord::clear() {
    m_blocks.clear();
    m_settings.clear();
    m_size = 0;
    m_extent = Extent();
    // Clearing lifts the limit: recording starts again from nothing, and the epoch advances.
    m_complete = true;
    ++m_epoch;
    changed();
}

void DrawingRecord::changed() {
    // Only the first change after m_changeTold is cleared calls the handler, so a burst of
    // primitives makes one call.
    if (m_changeTold) return;
    m_changeTold = true;
    if (m_changeHandler) m_changeHandler();
}

// A new primitive's place, its settings filled in; null once the limit is reached.
DrawingRecord::Primitive* DrawingRecord::append(const Canvas& canvas) {
    // Once one primitive is dropped every later one is too, until clear, so the record always
    // holds a prefix of what was drawn.
    if (!m_complete) return nullptr;
    // Every block is full: a new one is needed, refused when it would pass the byte limit or
    // cannot be allocated.
    if (m_size == qsizetype(m_blocks.size()) * kBlock) {
        if (bytes() + kBlock * qint64(sizeof(Primitive)) > m_byteLimit) {
            m_complete = false;
            return nullptr;
        }
        try {
            m_blocks.push_back({std::make_shared<Primitive[]>(kBlock), {}});
        } catch (const std::bad_alloc&) {
            m_complete = false;
            return nullptr;
        }
    }
    const Settings settings{canvas.drawWidth(), canvas.drawStyle(), canvas.fillStyle(),
                            canvas.fillColor().rgb()};
    // Consecutive primitives with equal settings share one entry, so a pass in one pen adds a
    // single settings entry.
    if (m_settings.empty() || !(m_settings.back() == settings)) m_settings.push_back(settings);
    Primitive* p = &m_blocks.back().primitives[m_size % kBlock];
    p->settings = quint32(m_settings.size() - 1);
    ++m_size;
    changed();
    return p;
}

void DrawingRecord::lineDrawn(const Canvas& canvas, float x1, float y1, float x2, float y2,
                              const QColor& color) {
    // NoOperation lines reach the observers but are never recorded.
    if (canvas.drawMode() != DrawMode::CopyPen) return;
    Primitive* p = append(canvas);
    if (!p) return;
    *p = {x1, y1, x2, y2, color.rgb(), p->settings};
    // The primitive just appended is number m_size - 1; its granule's extent grows as well as the
    // whole record's.
    m_blocks.back().extents[((m_size - 1) % kBlock) / kGranule].addLine(x1, y1, x2, y2,
                                                                        canvas.drawWidth());
    m_extent.addLine(x1, y1, x2, y2, canvas.drawWidth());
}

void DrawingRecord::circleDrawn(const Canvas& canvas, float x, float y, float radius,
                                const QColor& outline, float aspect) {
    if (canvas.drawMode() != DrawMode::CopyPen) return;
    Primitive* p = append(canvas);
    if (!p) return;
    *p = {x, y, radius, aspect, outline.rgb(), p->settings | kCircle};
    m_blocks.back().extents[((m_size - 1) % kBlock) / kGranule].addCircle(x, y, radius, aspect,
                                                                          canvas.drawWidth());
    m_extent.addCircle(x, y, radius, aspect, canvas.drawWidth());
}

namespace {

// A block reaches the area when its extent, placed and grown by its widest pen, meets it.
bool reaches(const Extent& extent, const Placement& placement, QSize area) {
    if (extent.empty()) return false;
    // The same margin Canvas::line clips with, so a granule counts as reaching whenever any of its
    // lines could leave a pixel in the area.
    const double grow = 2.0 * std::max<int>(extent.widest, 1) + 2.0;
    const double left = (extent.left - placement.cx) * placement.scale + placement.ix - grow;
    const double right = (extent.right - placement.cx) * placement.scale + placement.ix + grow;
    const double top = (extent.top - placement.cy) * placement.scale + placement.iy - grow;
    const double bottom = (extent.bottom - placement.cy) * placement.scale + placement.iy + grow;
    return right >= 0 && bottom >= 0 && left <= area.width() && top <= area.height();
}

// A placed coordinate: the float that --fit computes while it is near the area, the exact
// double far from it, where a float would move the line.
double placed(float v, double centre, double scale, double offset) {
    const double d = (double(v) - centre) * scale + offset;
    return std::abs(d) < 1048576.0 ? double(float(d)) : d;
}

}  // namespace

namespace {
// Paints the primitives from..to of `blocks` that reach the area; stops between stretches once
// `stop` holds.
void paintBlocks(const std::vector<DrawingRecord::Block>& blocks,
                 const std::vector<DrawingRecord::Settings>& settings, qsizetype from, qsizetype to,
                 QPainter& painter, const Placement& placement, QSize area,
                 const std::function<bool()>* stop);
}  // namespace

qsizetype DrawingRecord::reaching(const Placement& placement, QSize area) const {
    qsizetype count = 0;
    // A reaching granule counts its stored primitives; the last granule counts only those below
    // m_size.
    for (qsizetype g = 0; g * kGranule < m_size; ++g)
        if (reaches(m_blocks[std::size_t(g / (kBlock / kGranule))]
                        .extents[std::size_t(g % (kBlock / kGranule))],
                    placement, area))
            count += std::min<qsizetype>(kGranule, m_size - g * kGranule);
    return count;
}

void DrawingRecord::paint(QPainter& painter, const Placement& placement, QSize area, qsizetype from,
                          qsizetype to) const {
    // A negative or too large end means up to the last primitive.
    if (to < 0 || to > m_size) to = m_size;
    paintBlocks(m_blocks, m_settings, from, to, painter, placement, area, nullptr);
}

std::shared_ptr<const DrawingRecord::Snapshot> DrawingRecord::snapshot() const {
    // The vectors are copied but their blocks' arrays are shared; size fixes how many primitives
    // the snapshot paints even if the record appends later.
    auto copy = std::make_shared<Snapshot>();
    copy->blocks = m_blocks;
    copy->settings = m_settings;
    copy->size = m_size;
    return copy;
}

void DrawingRecord::paint(const Snapshot& snapshot, QPainter& painter, const Placement& placement,
                          QSize area, const std::function<bool()>& stop) {
    // Paints all of the snapshot, asking stop before each granule that reaches the area.
    paintBlocks(snapshot.blocks, snapshot.settings, 0, snapshot.size, painter, placement, area,
                &stop);
}

qsizetype DrawingRecord::size(const Snapshot& snapshot) {
    return snapshot.size;
}

namespace {
void paintBlocks(const std::vector<DrawingRecord::Block>& blocks,
                 const std::vector<DrawingRecord::Settings>& settings, qsizetype from, qsizetype to,
                 QPainter& painter, const Placement& placement, QSize area,
                 const std::function<bool()>* stop) {
    constexpr qsizetype kGranule = DrawingRecord::kGranule;
    constexpr qsizetype kPerBlock = DrawingRecord::kBlock / kGranule;
    if (from >= to) return;
    // Drawn unsmoothed, as the canvas image is.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // No settings index yet, so the first line sets its pen.
    quint32 current = std::numeric_limits<quint32>::max();
    QRgb currentColor = 0;
    const double w = area.width(), h = area.height();
    // Starts at the granule holding from; first and end below clamp the first and last granules to
    // from and to.
    for (qsizetype g = from / kGranule; g * kGranule < to; ++g) {
        const DrawingRecord::Block& block = blocks[std::size_t(g / kPerBlock)];
        if (!reaches(block.extents[std::size_t(g % kPerBlock)], placement, area)) continue;
        // stop is asked only before a reaching granule, so a run of distant granules costs no
        // calls.
        if (stop && (*stop)()) return;
        const qsizetype first = std::max(from, g * kGranule);
        const qsizetype end = std::min(to, (g + 1) * kGranule);
        const DrawingRecord::Primitive* primitives = block.primitives.get();
        for (qsizetype i = first; i < end; ++i) {
            const DrawingRecord::Primitive& p = primitives[i % DrawingRecord::kBlock];
            const quint32 index = p.settings & ~kCircle;
            const DrawingRecord::Settings& s = settings[index];
            if (p.settings & kCircle) {
                QRectF box;
                // The centre is placed and the radius scaled; the aspect is kept, and circleBox
                // drops circles too far away to draw.
                if (!circleBox(placement.x(p.a), placement.y(p.b), float(p.c * placement.scale),
                               p.d, area, box))
                    continue;
                painter.setPen(canvasPen(QColor::fromRgb(p.color), s.width, s.style));
                painter.setBrush(s.fill == FillStyle::Solid ? QBrush(QColor::fromRgb(s.fillColor))
                                                            : QBrush());
                painter.drawEllipse(box);
                // A circle sets its own pen, so the next line must set its pen again.
                current = std::numeric_limits<quint32>::max();
                continue;
            }
            double ax = placed(p.a, placement.cx, placement.scale, placement.ix);
            double ay = placed(p.b, placement.cy, placement.scale, placement.iy);
            double bx = placed(p.c, placement.cx, placement.scale, placement.ix);
            double by = placed(p.d, placement.cy, placement.scale, placement.iy);
            // Clipped with Canvas::line's margin, so lines are cut as the canvas would cut them.
            const double margin = 2.0 * std::max<int>(s.width, 1) + 2.0;
            if (!clipLine(ax, ay, bx, by, w, h, margin)) continue;
            // The pen is rebuilt only when the settings or colour differ from the previous line's.
            if (index != current || p.color != currentColor) {
                painter.setPen(canvasPen(QColor::fromRgb(p.color), s.width, s.style));
                current = index;
                currentColor = p.color;
            }
            painter.drawLine(QPointF(ax, ay), QPointF(bx, by));
        }
    }
}
}  // namespace

}  // namespace ortix
