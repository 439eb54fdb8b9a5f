// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "turtle/turtle.h"

#include "turtle/numbers.h"
#include "turtle/palette.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace ortix {

namespace {
// HeadingToRadians uses this value of pi, not a library constant.
constexpr double kPi = 3.14159265358;
// Beyond this many degrees a turn is first reduced by whole turns, so the 360-degree
// steps below always end; ordinary angles take the steps unchanged.
constexpr float kLargeAngle = 3600.0f;

struct CosSin {
    double c, s;
};

// Cosine and sine of an angle in radians, in double precision. A drawing turns by the same
// angle and walks along the same few headings again and again, so recent results are kept,
// found by the angle's bits.
CosSin cosSin(float theta) {
    struct Entry {
        bool valid = false;
        quint32 bits = 0;
        CosSin value{};
    };
    // The cache is per thread and has 256 slots, one angle each. An angle whose hash lands on a
    // taken slot replaces the one already there.
    static thread_local std::array<Entry, 256> cache;
    quint32 bits;
    // The key is the float's exact bits, so 0.0 and -0.0 are separate entries.
    std::memcpy(&bits, &theta, sizeof bits);
    Entry& e = cache[(bits ^ (bits >> 11) ^ (bits >> 23)) & 255];
    // A slot is reused only when its stored bits match exactly; otherwise both values are computed
    // again.
    if (!e.valid || e.bits != bits)
        e = {true, bits, {std::cos(double(theta)), std::sin(double(theta))}};
    return e.value;
}
}  // namespace

float Turtle::HeadingToRadians(float heading) {
    // Compass heading 90 (right) becomes 0 radians. Heading 0 becomes -π/2.
    const float shifted = heading - 90.0f;
    return float(double(shifted) * kPi / 180.0);
}

void Turtle::DrawForward(float length) {
    const CosSin d = cosSin(HeadingToRadians(Heading));
    const float newX = float(double(TurtleX) + double(length) * d.c);
    // For heading 0, cos is 0 and sin is -1, so y grows by length and the turtle goes up. For
    // heading 90 it goes right.
    const float newY = float(double(TurtleY) - double(length) * d.s);
    // World y is flipped against OriginY on the canvas. The line is always issued; after PenUp the
    // canvas's NoOperation mode is what keeps it from showing.
    m_canvas.line(OriginX + TurtleX, float(OriginY) - TurtleY, OriginX + newX,
                  float(OriginY) - newY, LineColor);
    MoveTurtle(newX, newY);
}

void Turtle::turnBy(float delta) {
    // A NaN fails this test too and goes through fmod.
    if (!(std::abs(delta) <= kLargeAngle)) delta = float(std::fmod(double(delta), 360.0));
    if (!(std::abs(Heading) <= kLargeAngle)) Heading = float(std::fmod(double(Heading), 360.0));
    while (Heading + delta > 360.0f) Heading = Heading - 360.0f;
    while (Heading + delta < 0.0f) Heading = Heading + 360.0f;
    // Heading is first moved by whole turns so that Heading + delta lies in 0..360. The rotation
    // SetHeading applies is still delta. For example, Heading 350 plus 20 becomes -10 plus 20, so
    // the result is 10.
    SetHeading(Heading + delta);
}

void Turtle::TurnLeft(float angle) {
    turnBy(-angle);
}

void Turtle::TurnRight(float angle) {
    turnBy(angle);
}

QPointF Turtle::homeOrigin() const {
    const QSize size = m_canvas.outerSize();
    // The origin's x is half the width, unrounded. Its y is rounded and clamped. For an 800×600
    // canvas the origin is (400, 480).
    return {std::floor(double(size.width())) / 2.0,
            double(toInt16Clamped(std::floor(double(size.height())) / 2.0 + kHomeBelowCentre))};
}

void Turtle::ComputeOrigin() {
    const QPointF home = homeOrigin();
    OriginX = float(home.x());
    OriginY = qint16(home.y());
}

void Turtle::PenUp() {
    m_canvas.setDrawMode(DrawMode::NoOperation);
}

void Turtle::PenDown() {
    m_canvas.setDrawMode(DrawMode::CopyPen);
}

void Turtle::DivideBase(qint16 divisor, double& base) {
    // Only the rounded value is kept. Base 10.5 saves 10 (ties go to even) and becomes 5.25; "b"
    // later gives back 10, not 10.5. A second division before "b" overwrites the saved value.
    SavedBase = toInt16Clamped(base);
    base = base / double(divisor);
}

void Turtle::ripribase(double& base) {
    base = SavedBase;
}

void Turtle::MoveTurtle(float x, float y) {
    const float ax = m_sprite[0].X1;
    const float ay = m_sprite[0].Y1;
    const float originY = OriginY;
    // Each point keeps its offset from the anchor, while the anchor goes to canvas (x + OriginX,
    // OriginY − y). When the sprite is anchor-only, just segment 0 moves.
    for (int i = m_sprite.anchorOnly ? 0 : 4; i >= 0; --i) {
        SpriteSegment& s = m_sprite[i];
        s.X1 = s.X1 - ax + x + OriginX;
        s.Y1 = originY - y + s.Y1 - ay;
        s.X2 = s.X2 - ax + x + OriginX;
        s.Y2 = originY - y + s.Y2 - ay;
    }
    TurtleX = x;
    TurtleY = y;
    m_sprite.changed();
}

void Turtle::SetHeading(float newHeading) {
    if (m_sprite.anchorOnly) {
        // Turning the anchor about itself leaves it where it is, unless it has left the
        // finite numbers: then both its coordinates become NaN, as the full turn makes them.
        SpriteSegment& anchor = m_sprite[0];
        if (!std::isfinite(anchor.X1) || !std::isfinite(anchor.Y1))
            anchor.X1 = anchor.Y1 = std::numeric_limits<float>::quiet_NaN();
        Heading = newHeading;
        m_sprite.changed();
        return;
    }
    const float delta = newHeading - Heading;
    // Adding 90 undoes HeadingToRadians's shift, so this is cos and sin of delta. With canvas y
    // pointing down, a positive delta turns the arrow clockwise.
    const CosSin r = cosSin(HeadingToRadians(delta + 90.0f));
    const double c = r.c;
    const double s = r.s;
    const float ax = m_sprite[0].X1;
    const float ay = m_sprite[0].Y1;
    auto turn = [&](float& x, float& y) {
        const double dx = x - ax;
        const double dy = y - ay;
        const float nx = float(dx * c - dy * s + ax);
        const float ny = float(dx * s + dy * c + ay);
        x = nx;
        y = ny;
    };
    for (int i = m_sprite.anchorOnly ? 0 : 4; i >= 0; --i) {
        SpriteSegment& seg = m_sprite[i];
        turn(seg.X1, seg.Y1);
        turn(seg.X2, seg.Y2);
    }
    Heading = newHeading;
    m_sprite.changed();
}

void Turtle::placeArrow(qint16 originY) {
    // OriginY is set before the move so the anchor lands on the new origin. Heading is zeroed
    // without a rotation because the arrow is rebuilt upright below.
    OriginY = originY;
    MoveTurtle(0.0f, 0.0f);
    Heading = 0.0f;
    const int oy = OriginY;
    auto point = [&](float dx, int dy) { return QPointF(OriginX + dx, float(oy + dy)); };
    // The tip is 10 pixels above the origin, the wings 10 below and 10 to each side, and the notch
    // 5 below.
    const QPointF tip = point(0, -10), left = point(-10, 10), notch = point(0, 5),
                  right = point(10, 10);
    m_sprite[0].X1 = OriginX;
    m_sprite[0].Y1 = float(OriginY);
    const QPointF firsts[4] = {tip, left, notch, right};
    for (int i = 1; i <= 4; ++i) {
        m_sprite[i].X1 = float(firsts[i - 1].x());
        m_sprite[i].Y1 = float(firsts[i - 1].y());
    }
    m_sprite[4].X2 = float(tip.x());
    m_sprite[4].Y2 = float(tip.y());
    // Segment i ends where segment i + 1 starts. Segment 4 closes back on the tip, giving tip,
    // left, notch, right, tip.
    for (int i = 1; i <= 3; ++i) {
        m_sprite[i].X2 = m_sprite[i + 1].X1;
        m_sprite[i].Y2 = m_sprite[i + 1].Y1;
    }
    m_sprite.changed();
}

void Turtle::HomeTurtle() {
    ComputeOrigin();
    placeArrow(OriginY);
}

void Turtle::CenterTurtle() {
    ComputeOrigin();
    // ComputeOrigin still sets OriginX, and then the origin's y is replaced by half the height.
    // For a canvas 600 high that is 300 instead of 480.
    placeArrow(toInt16Clamped(std::floor(double(m_canvas.outerSize().height())) / 2.0));
}

void Turtle::SetPenWidth(qint16 width) {
    m_canvas.setDrawWidth(width);
}

void Turtle::SetLineColor(qint16 index) {
    LineColor = PaletteColor(index);
    // A line colour equal to the paper colour would hide the arrow, so the arrow is drawn black
    // and dotted instead. Segment 0, the anchor, is left as it is.
    const bool onPaper = LineColor == PaperColor;
    const QColor spriteColor = onPaper ? PaletteColor(0) : LineColor;
    for (int i = 1; i <= 4; ++i) {
        m_sprite[i].color = spriteColor;
        m_sprite[i].dotted = onPaper;
    }
    m_sprite.changed();
}

}  // namespace ortix
