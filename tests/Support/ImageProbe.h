#pragma once
// Properties of a read-back RGBA8 image (rows from the bottom up, as GL returns them) for
// the screenshot tests: what share of a region still shows the clear colour, how bright
// and how varied a region is, how far two frames differ, where the brightest pixels sit.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace ZelmarTest {

/// Pixels [x0, x1) × [y0, y1), y from the bottom.
struct Region {
    int x0, y0, x1, y1;
};

class ImageProbe {
public:
    ImageProbe(const std::vector<unsigned char>& rgba, int width, int height)
        : rgba(rgba), width(width), height(height) {}

    Region Whole() const { return {0, 0, width, height}; }
    /// Rows [y0, y1) over the full width.
    Region Rows(int y0, int y1) const { return {0, std::max(0, y0), width, std::min(height, y1)}; }

    const unsigned char* At(int x, int y) const {
        return rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
    }
    /// Rec. 601 luma, 0 to 255.
    double Luma(int x, int y) const {
        const unsigned char* p = At(x, y);
        return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    }

    /// Share of the region whose RGB lies within `tolerance` of `rgb` in every channel.
    double ShareOf(const Region& r, const unsigned char rgb[3], int tolerance = 1) const {
        long same = 0, all = 0;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x, ++all) {
                const unsigned char* p = At(x, y);
                same += std::abs(p[0] - rgb[0]) <= tolerance &&
                        std::abs(p[1] - rgb[1]) <= tolerance &&
                        std::abs(p[2] - rgb[2]) <= tolerance;
            }
        return all ? double(same) / double(all) : 0.0;
    }

    double MeanLuma(const Region& r) const {
        double sum = 0;
        long n = 0;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x, ++n) sum += Luma(x, y);
        return n ? sum / double(n) : 0.0;
    }
    double LumaDeviation(const Region& r) const {
        const double mean = MeanLuma(r);
        double sum = 0;
        long n = 0;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x, ++n) sum += (Luma(x, y) - mean) * (Luma(x, y) - mean);
        return n ? std::sqrt(sum / double(n)) : 0.0;
    }

    /// Mean absolute difference per channel against an image of the same size.
    double MeanDifference(const std::vector<unsigned char>& other) const {
        if (other.size() != rgba.size() || rgba.empty()) return -1.0;
        double sum = 0;
        for (size_t i = 0; i < rgba.size(); ++i)
            if (i % 4 != 3) sum += std::abs(int(rgba[i]) - int(other[i]));
        return sum / (double(rgba.size()) * 0.75);
    }

    /// Mean x (pixels) of the brightest `share` of the region's pixels.
    double BrightestCentroidX(const Region& r, double share) const {
        std::vector<std::pair<double, int>> pixels;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) pixels.emplace_back(Luma(x, y), x);
        if (pixels.empty()) return -1.0;
        const size_t n = std::max<size_t>(1, size_t(double(pixels.size()) * share));
        std::nth_element(pixels.begin(), pixels.begin() + long(n) - 1, pixels.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        double sum = 0;
        for (size_t i = 0; i < n; ++i) sum += pixels[i].second;
        return sum / double(n);
    }

private:
    const std::vector<unsigned char>& rgba;
    int width, height;
};

} // namespace ZelmarTest
