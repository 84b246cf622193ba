#pragma once

namespace vantrelo
{
// Where the matrix grid lies inside the matrix strip, in pixels: the grid's origin and size, one cell's
// size and the gap between cells.
struct MatrixGridGeometry
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    float cellWidth = 0.0f, cellHeight = 0.0f, gap = 0.0f;
};
} // namespace vantrelo
