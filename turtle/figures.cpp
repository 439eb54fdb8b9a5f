// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "turtle/figures.h"

#include "turtle/palette.h"
#include "turtle/turtle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace ortix {

namespace {

// A float counter stops growing at 2^24, so an arc has at most this many segments.
constexpr float kMaxArcSegments = 16777215.0f;

// The parameters of one flower size. DrawFlower picks a row by the FlowerSize value, so the rows
// of kFlowers must follow that enum's order: Small, Medium, Large.
struct FlowerVersion {
    double firstRing;
    double ringGrowth;
    float dotRadius;
    double shift;
    int ellipseDx;
    int ellipseDy;
    float ellipseRadius;
    float ellipseAspect;
    bool solidBeforeEllipse;  // the ellipse is outlined solid, not dotted
};

constexpr std::array<FlowerVersion, 3> kFlowers = {{
    {2, 2, 2, 6, 10, 12, 7, 0.2f, false},   // "u"
    {4, 4, 4, 6, 12, 15, 10, 0.3f, false},  // "q"
    {9, 9, 9, 20, 12, 15, 15, 0.3f, true},  // "Q"
}};

struct LeafVersion {
    double sizeFactor;
    int dx;
    int dy;
};

// The rows are picked by the LeafSize value, so they keep that enum's order: Small, then Large.
constexpr std::array<LeafVersion, 2> kLeaves = {{
    {10, 6, 6},   // "g"
    {20, 6, 12},  // "G"
}};

constexpr int kRings = 3;
constexpr int kGreen = 2;
constexpr float kLeafAspect = 3.0f;

}  // namespace

void Figures::arc(float radius, float degrees, bool left) {
    // Only whole 5-degree steps are taken. For example, 30 degrees gives n = 6, so there are six
    // segments and six turns. 32 degrees gives 6.4, still six steps. Zero or negative degrees draw
    // nothing.
    const float n = std::min(degrees / kArcStep, kMaxArcSegments);
    for (float i = 1.0f; i <= n; i = i + 1.0f) {
        // The segment is 2π·radius/72, so 72 steps close a circle. For radius 20 that is about
        // 1.745 pixels. Each segment is drawn before its turn.
        m_turtle.DrawForward(arcSegment(radius));
        if (left)
            m_turtle.TurnLeft(kArcStep);
        else
            m_turtle.TurnRight(kArcStep);
    }
}

void Figures::ArcLeft(float radius, float degrees) {
    arc(radius, degrees, true);
}

void Figures::ArcRight(float radius, float degrees) {
    arc(radius, degrees, false);
}

void Figures::DrawArcs(const ArcTable& arcs) {
    for (const ArcPart& part : arcs) arc(part.radius, part.degrees, part.left);
}

void Figures::p() {
    DrawArcs(kArcsLeftFirst);
}

void Figures::p1() {
    DrawArcs(kArcsRightFirst);
}

void Figures::DrawFigure(FigureKind figure, qint16 x, qint16 y) {
    switch (figure) {
        case FigureKind::SmallFlower: DrawFlower(FlowerSize::Small, x, y); break;
        case FigureKind::MediumFlower: DrawFlower(FlowerSize::Medium, x, y); break;
        case FigureKind::LargeFlower: DrawFlower(FlowerSize::Large, x, y); break;
        case FigureKind::SmallLeaf: DrawLeaf(LeafSize::Small, x, y); break;
        case FigureKind::LargeLeaf: DrawLeaf(LeafSize::Large, x, y); break;
    }
}

void Figures::DrawFlower(FlowerSize size, qint16 x, qint16 y) {
    const FlowerVersion& v = kFlowers[std::size_t(size)];
    // Reseeding comes before any number is drawn, so the dot colours depend on the time of day.
    m_random.reseedFromTimeOfDay();
    const double pi = 4.0 * std::atan(1.0);
    m_canvas.setFillColor(PaletteColor(m_turtle.PenColor));
    double r = v.firstRing;
    // The radius grows after each ring. For the small flower the rings have radii 2, 4 and 6.
    for (int ring = 0; ring < kRings; ++ring) {
        // t takes the values 0, 0.52, …, 3.12 (0.52·7 = 3.64 is past pi), so each ring has seven
        // dots.
        for (double t = 0.0; t <= pi; t = t + 0.52) {
            const double rho = r * std::cos(t);
            // With rho = r·cos t, the point (rho·cos t, rho·sin t) runs over a circle of diameter
            // r. That circle reaches from (x − shift, y) to (x − shift + r, y) and lies on the
            // larger-y side. For example, r = 2 and shift = 6 give dots from x − 6 to x − 4.
            const float dotX = float(x + rho * std::cos(t) - v.shift);
            const float dotY = float(y + rho * std::sin(t));
            m_canvas.setDrawWidth(1);
            // This is the floor of 15 times the random number. For a number in [0, 1) the index is
            // 0..14.
            const int k = int(std::floor(double(m_random.next()) * 15.0));
            m_canvas.circle(dotX, dotY, v.dotRadius, PaletteColor(k));
            // Once set, the dotted style stays for all later dots. It lasts into the ellipse
            // unless solidBeforeEllipse is set.
            m_canvas.setDrawStyle(DrawStyle::Dotted);
            m_canvas.circle(dotX, dotY, v.dotRadius);
        }
        r = r + v.ringGrowth;
    }
    m_canvas.setFillStyle(FillStyle::Solid);
    // The large flower outlines its ellipse solid. The other sizes draw it dotted and only then
    // switch to solid, so every flower ends with a solid draw style, a solid fill and a green fill
    // colour.
    if (v.solidBeforeEllipse) m_canvas.setDrawStyle(DrawStyle::Solid);
    m_canvas.setFillColor(PaletteColor(kGreen));
    m_canvas.circle(float(x + v.ellipseDx), float(y + v.ellipseDy), v.ellipseRadius,
                    PaletteColor(kGreen), v.ellipseAspect);
    if (!v.solidBeforeEllipse) m_canvas.setDrawStyle(DrawStyle::Solid);
}

// The centre is a 16-bit pixel: a leaf whose centre would leave that range is not drawn,
// though the settings and the random number are taken as for any leaf.
void Figures::DrawLeaf(LeafSize size, qint16 x, qint16 y) {
    const LeafVersion& v = kLeaves[std::size_t(size)];
    m_random.reseedFromTimeOfDay();
    m_canvas.setFillStyle(FillStyle::Solid);
    m_canvas.setFillColor(PaletteColor(kGreen));
    const float s = m_random.next();
    // For example, s = 0.45 with sizeFactor 10 gives floor(5.5) = 5. For s in [0, 1) the radius is
    // 1..10 for the small leaf and 1..20 for the large one.
    const auto radius = qint16(std::floor(double(s) * v.sizeFactor + 1.0));
    // The sums are made in int so they cannot wrap. For example, y = 32760 plus dy = 12 gives
    // 32772, and that leaf is skipped.
    const int cx = x + v.dx;
    const int cy = y + v.dy;
    if (cx > 32767 || cy > 32767 || cx < -32768 || cy < -32768) return;
    m_canvas.circle(float(qint16(cx)), float(qint16(cy)), radius, PaletteColor(kGreen),
                    kLeafAspect);
}

}  // namespace ortix
