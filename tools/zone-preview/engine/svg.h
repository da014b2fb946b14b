// What the plot and the map share: SVG text, axis ticks, thinned polylines and labels that
// keep clear of each other and of the curves.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace zp::svg {

// The opening <svg> element of a drawing (its class, size and `dataAttributes`, each written
// as ` name="value"`) and the style its labels and legend share.
std::string documentStart(const std::string& cls, double width, double height, const std::string& dataAttributes);

// Each place's colour, the same on the plot and the map; eight that repeat.
const char* placeColour(size_t place);

// Text for an attribute or an element: & < > " escaped.
std::string esc(const std::string& text);
// A coordinate in pixels, to a tenth.
std::string px(double v);
// The shortest text that reads back as the same double, for data attributes.
std::string exact(double v);

// Ticks at i * step for whole i, the step 1, 2 or 5 times a power of ten, about `wanted`
// of them over lo..hi, each labelled with as many decimals as it needs to be exact
// (0, 0.5, 1, 1.5; never 0, 0.5, 1.0 or 2, 5, 8).
struct Tick {
    double value;
    std::string label;
};
double tickStep(double span, int wanted);
std::vector<Tick> ticks(double lo, double hi, int wanted);
// A value written with up to `decimals` decimals and no trailing zeros.
std::string shortNumber(double value, int decimals);
// The decimals a step of 1, 2 or 5 x 10^k needs: max(0, -k).
int decimalsOf(double step);
// The round length (1, 2 or 5 x 10^k) nearest below `at_most`, for scale bars.
double roundLengthBelow(double atMost);

struct Point {
    double x, y;
};
// A series in pixels cut into runs at NaN, with more points than pixels thinned so that
// each pixel column keeps its first, lowest, highest and last point (x ascending), or, for
// a path in the plane (byDistance), so that kept points lie at least half a pixel apart.
std::vector<std::vector<Point>> thin(const std::vector<double>& x, const std::vector<double>& y, bool byDistance = false);
// One <polyline> per run of two or more points; `attributes` goes into each.
std::string polylines(const std::vector<std::vector<Point>>& runs, const std::string& attributes);
std::string polyline(const std::vector<Point>& points, const std::string& attributes);

// A text's estimated width at a sans-serif font size: 0.55 em per character (UTF-8 aware),
// a little over what common sans-serif faces take on average.
double textWidth(const std::string& text, double fontSize);

struct Box {
    double x0, y0, x1, y1;
};

// Greedy placement: labels are offered in order of importance, each with candidate boxes;
// the first candidate inside the area that meets no placed label, no obstacle box and no
// curve is taken. Curves are kept in a grid of cells so that long series stay quick.
class LabelPlacer {
public:
    explicit LabelPlacer(Box area);
    void addCurve(const std::vector<Point>& points);
    void addCurves(const std::vector<std::vector<Point>>& runs);
    void addSegment(Point a, Point b);
    void addObstacle(Box box);
    // The first free candidate, now reserved; empty when none is free.
    std::optional<Box> place(const std::vector<Box>& candidates);
    // A label near a point: the first free box of candidatesAround whose leader (the line
    // from the point to the box, drawn when the box lies more than 12 px off) crosses
    // no label. The leader is returned in `leader` (a == b when none is needed).
    std::optional<Box> placeNear(Point anchor, double width, double height, std::pair<Point, Point>& leader);
    bool isFree(const Box& box) const;

private:
    struct Segment {
        Point a, b;
    };
    static constexpr double kCell = 16;
    size_t cellIndex(int cx, int cy) const { return static_cast<size_t>(cy) * columns_ + static_cast<size_t>(cx); }
    int column(double x) const;
    int row(double y) const;
    // Each cell holds the segments and the boxes that reach into it.
    Box area_;
    size_t columns_, rows_;
    std::vector<Segment> segments_;
    std::vector<std::vector<size_t>> cells_;
    std::vector<Box> boxes_;
    std::vector<std::vector<size_t>> boxCells_;
};

// Boxes for a text of the given size around an anchor point, nearest first: right, left,
// above, below and the corners, at growing distances.
std::vector<Box> candidatesAround(Point anchor, double width, double height);
// Tags for labels that went to the legend: a, b, ..., z, aa, ab, ...
std::string letterTag(size_t index);

// A label's size: its widest line, and 14 px per line ("\n" breaks lines).
double labelWidth(const std::string& text, double fontSize);
double labelHeight(const std::string& text);
// A label's <text> filling a box placed for it (12 px text, 14 px a line).
std::string labelText(const Box& box, const std::string& colour, const std::string& text, const std::string& cls = "label");

// Items that could not go on the drawing, and the key to its colours: one row each.
struct LegendItem {
    std::string colour;  // of the swatch; empty for none
    std::string text;
    bool line = false;   // the swatch is a line rather than a dot
};
// The SVG of a label placed near a point, with its leader when it has one. When no place is
// free, a short tag is placed instead, the next letter (letterTag(tags), then tags counts it);
// a label not placed whole goes to `unplaced` for the legend, behind its tag if it has one.
// Empty when neither fits.
std::string labelNear(LabelPlacer& placer, Point anchor, const std::string& colour, const std::string& text, size_t& tags,
                      std::vector<LegendItem>& unplaced);

// The legend's items in order: the notes, the key, then the labels that found no room on
// the drawing (named, as "map" or "plot", in their heading).
std::vector<LegendItem> legendItems(const std::vector<LegendItem>& notes, const std::vector<LegendItem>& key,
                                    const std::vector<LegendItem>& unplaced, const std::string& drawing);
// The legend's rows from y down, at most maxRows (then one row saying how many are left
// out); returns the SVG and moves y below the last row.
std::string legend(const std::vector<LegendItem>& items, double x, double& y, size_t maxRows);

}  // namespace zp::svg
