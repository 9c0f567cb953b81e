// A curvilinear grid placed on a regular longitude-latitude image: each
// pixel holds the cell nearest its centre among those near it, pixels away
// from the grid hold none, a grid across the date line stays whole, and the
// image keeps within its room.
#include "dataset/curvilinear_image.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace sohc {
namespace {

struct grid {
  std::vector<double> latitudes, longitudes;
};

// `rows` x `columns` points `step` degrees apart along rows and columns
// turned by `turn` degrees, from (latitude, longitude), longitudes written
// in [0, 360).
grid turned_grid(std::size_t rows, std::size_t columns, double step, double turn, double latitude,
                 double longitude) {
  grid g;
  const double a = turn * M_PI / 180;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      const double u = static_cast<double>(c) * step;
      const double v = static_cast<double>(r) * step;
      g.latitudes.push_back(latitude + u * std::sin(a) + v * std::cos(a));
      g.longitudes.push_back(std::fmod(longitude + u * std::cos(a) - v * std::sin(a) + 360, 360));
    }
  }
  return g;
}

TEST(CurvilinearImage, EachPixelHoldsTheNearestCellAndNoneAwayFromTheGrid) {
  // Across the date line: longitudes 170 ... 190, written 170 ... 180, 0 ... 10.
  const grid g = turned_grid(60, 80, 0.25, 30, -10, 170);
  std::vector<std::int32_t> pixels(shared_layout::image_capacity);
  const auto image = place_cells(g.latitudes, g.longitudes, 80, pixels);
  ASSERT_TRUE(image);
  EXPECT_NEAR(image->west, 160, 15) << "the grid spans some 25 degrees, not the circle";
  const std::size_t count = std::size_t{image->columns} * image->rows;
  EXPECT_LE(count, 4 * g.latitudes.size()) << "about as many pixels as cells";
  const auto east_of_west = [&](double longitude) {
    return std::fmod(longitude - image->west + 720, 360);
  };
  const auto squared_distance = [&](std::size_t pixel, std::size_t cell) {
    const double x = (static_cast<double>(pixel % image->columns) + 0.5) * image->step;
    const double y =
        image->south + (static_cast<double>(pixel / image->columns) + 0.5) * image->step;
    const double dx = east_of_west(g.longitudes[cell]) - x;
    const double dy = g.latitudes[cell] - y;
    return dx * dx + dy * dy;
  };
  // The pixel of each cell's centre holds it or one nearer the pixel's centre.
  for (std::size_t cell = 0; cell < g.latitudes.size(); ++cell) {
    const auto column = static_cast<std::size_t>(east_of_west(g.longitudes[cell]) / image->step);
    const auto row = static_cast<std::size_t>((g.latitudes[cell] - image->south) / image->step);
    ASSERT_LT(column, image->columns);
    ASSERT_LT(row, image->rows);
    const std::size_t pixel = row * image->columns + column;
    ASSERT_GE(pixels[pixel], 0);
    EXPECT_LE(squared_distance(pixel, static_cast<std::size_t>(pixels[pixel])),
              squared_distance(pixel, cell) + 1e-12);
  }
  // The image's corners lie off the turned grid, far from any cell.
  for (const std::size_t corner :
       {std::size_t{0}, std::size_t{image->columns - 1}, count - image->columns, count - 1}) {
    EXPECT_EQ(pixels[corner], -1) << corner;
  }
}

TEST(CurvilinearImage, KeepsWithinItsRoomAndRefusesCoordinatesOffTheGlobe) {
  const grid g = turned_grid(60, 80, 0.25, 30, -10, 350);
  std::vector<std::int32_t> pixels(100);
  const auto image = place_cells(g.latitudes, g.longitudes, 80, pixels);
  ASSERT_TRUE(image);
  EXPECT_LE(std::size_t{image->columns} * image->rows, pixels.size());
  const std::vector<double> off = {NAN, 1e20, -95};
  const std::vector<double> longitudes = {0, 0, 0};
  EXPECT_FALSE(place_cells(off, longitudes, 3, pixels));
}

}  // namespace
}  // namespace sohc
