#include "turtle/figures.h"

#include "turtle/turtle.h"

namespace ortix {

void Figures::DrawFlower(FlowerSize, qint16, qint16) {}

void Figures::DrawLeaf(LeafSize, qint16, qint16) {}

void Figures::ArcLeft(float, float) {}

void Figures::ArcRight(float, float) {}

void Figures::p() {}

void Figures::p1() {}

}  // namespace ortix
