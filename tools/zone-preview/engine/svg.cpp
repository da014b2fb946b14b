#include "svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "numbers.h"

namespace zp::svg {

std::string documentStart(const std::string& cls, double width, double height, const std::string& dataAttributes) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"" + cls + "\" width=\"" + px(width) + "\" height=\"" + px(height) +
           "\" viewBox=\"0 0 " + px(width) + " " + px(height) + "\" font-family=\"sans-serif\" font-size=\"12\"" + dataAttributes +
           ">\n<style>text.label { paint-order: stroke; stroke: white; stroke-width: 3px; } text.legend { fill: #222222; }</style>\n";
}

const char* placeColour(size_t place) {
    static const char* const kPalette[] = {"#d95f02", "#1b9e77", "#7570b3", "#e7298a", "#66a61e", "#a6761d", "#e6ab02", "#666666"};
    return kPalette[place % (sizeof kPalette / sizeof kPalette[0])];
}

std::string esc(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

std::string px(double v) { return fixed(v, 1); }

std::string exact(double v) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : fixed(v, 6);
}

double tickStep(double span, int wanted) {
    if (!(span > 0) || !std::isfinite(span)) return 1;
    const double raw = span / std::max(wanted, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / power;
    // The nearest of 1, 2, 5 and 10 on a log scale, as Heckbert's nice numbers round.
    const double m = f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10;
    return m * power;
}

int decimalsOf(double step) {
    double scaled = std::fabs(step);
    for (int d = 0; d < 9; ++d, scaled *= 10)
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(scaled, 1.0)) return d;
    return 9;
}

std::string shortNumber(double value, int decimals) {
    std::string text = fixed(value, decimals);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

std::vector<Tick> ticks(double lo, double hi, int wanted) {
    std::vector<Tick> out;
    if (!(hi > lo)) return out;
    const double step = tickStep(hi - lo, wanted);
    const int decimals = decimalsOf(step);
    // Counted from whole multiples, never summed, so no rounding creeps in.
    const double first = std::ceil(lo / step - 1e-9), last = std::floor(hi / step + 1e-9);
    for (double i = first; i <= last; ++i) {
        const double v = i * step;
        out.push_back({v, shortNumber(v, decimals)});
    }
    return out;
}

double roundLengthBelow(double atMost) {
    if (!(atMost > 0)) return 0;
    const double power = std::pow(10.0, std::floor(std::log10(atMost)));
    for (double m : {5.0, 2.0, 1.0})
        if (m * power <= atMost * (1 + 1e-12)) return m * power;
    return power;
}

std::vector<std::vector<Point>> thin(const std::vector<double>& x, const std::vector<double>& y, bool byDistance) {
    std::vector<std::vector<Point>> runs;
    const size_t n = std::min(x.size(), y.size());
    size_t i = 0;
    while (i < n) {
        if (std::isnan(y[i]) || std::isnan(x[i])) {
            ++i;
            continue;
        }
        std::vector<Point>& run = runs.emplace_back();
        if (byDistance) {
            run.push_back({x[i], y[i]});
            size_t j = i + 1;
            for (; j < n && !std::isnan(x[j]) && !std::isnan(y[j]); ++j) {
                const Point& last = run.back();
                if (std::hypot(x[j] - last.x, y[j] - last.y) >= 0.5) run.push_back({x[j], y[j]});
                else if (j + 1 == n || std::isnan(x[j + 1]) || std::isnan(y[j + 1])) run.push_back({x[j], y[j]});
            }
            i = j;
            continue;
        }
        while (i < n && !std::isnan(y[i])) {
            const double column = std::floor(x[i]);
            size_t j = i, lo = i, hi = i;
            while (j + 1 < n && !std::isnan(y[j + 1]) && std::floor(x[j + 1]) == column) {
                ++j;
                if (y[j] < y[lo]) lo = j;
                if (y[j] > y[hi]) hi = j;
            }
            run.push_back({x[i], y[i]});
            if (j > i) {
                const size_t a = std::min(lo, hi), b = std::max(lo, hi);
                if (a != i) run.push_back({x[a], y[a]});
                if (b != i && b != j) run.push_back({x[b], y[b]});
                run.push_back({x[j], y[j]});
            }
            i = j + 1;
        }
    }
    return runs;
}

std::string polyline(const std::vector<Point>& points, const std::string& attributes) {
    if (points.size() < 2) return {};
    std::string out = "<polyline fill=\"none\" " + attributes + " points=\"";
    for (size_t i = 0; i < points.size(); ++i) {
        if (i) out += ' ';
        appendFixed(out, points[i].x, 1);
        out += ',';
        appendFixed(out, points[i].y, 1);
    }
    return out + "\"/>\n";
}

std::string polylines(const std::vector<std::vector<Point>>& runs, const std::string& attributes) {
    std::string out;
    for (const std::vector<Point>& run : runs) out += polyline(run, attributes);
    return out;
}

double textWidth(const std::string& text, double fontSize) {
    size_t chars = 0;
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    return 0.55 * fontSize * static_cast<double>(chars);
}

// ---- label placement ---------------------------------------------------------------------

LabelPlacer::LabelPlacer(Box area)
    : area_(area),
      columns_(static_cast<size_t>(std::max(1.0, std::ceil((area.x1 - area.x0) / kCell)))),
      rows_(static_cast<size_t>(std::max(1.0, std::ceil((area.y1 - area.y0) / kCell)))),
      cells_(columns_ * rows_),
      boxCells_(columns_ * rows_) {}

int LabelPlacer::column(double x) const {
    return std::clamp(static_cast<int>(std::floor((x - area_.x0) / kCell)), 0, static_cast<int>(columns_) - 1);
}
int LabelPlacer::row(double y) const {
    return std::clamp(static_cast<int>(std::floor((y - area_.y0) / kCell)), 0, static_cast<int>(rows_) - 1);
}

void LabelPlacer::addObstacle(Box box) {
    const size_t id = boxes_.size();
    boxes_.push_back(box);
    for (int cy = row(box.y0); cy <= row(box.y1); ++cy)
        for (int cx = column(box.x0); cx <= column(box.x1); ++cx) boxCells_[cellIndex(cx, cy)].push_back(id);
}

void LabelPlacer::addSegment(Point a, Point b) {
    if (std::isnan(a.x + a.y + b.x + b.y)) return;
    const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    if (x1 < area_.x0 || x0 > area_.x1 || y1 < area_.y0 || y0 > area_.y1) return;
    const size_t id = segments_.size();
    segments_.push_back({a, b});
    // Every cell of the segment's bounding box: the segments are short once thinned, and
    // a long one (a jump) costs a row of cells at most once.
    for (int cy = row(y0); cy <= row(y1); ++cy)
        for (int cx = column(x0); cx <= column(x1); ++cx) cells_[cellIndex(cx, cy)].push_back(id);
}

void LabelPlacer::addCurve(const std::vector<Point>& points) {
    if (points.size() == 1) addSegment(points[0], points[0]);
    for (size_t i = 1; i < points.size(); ++i) addSegment(points[i - 1], points[i]);
}

void LabelPlacer::addCurves(const std::vector<std::vector<Point>>& runs) {
    for (const auto& run : runs) addCurve(run);
}

namespace {

bool overlaps(const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

// Liang-Barsky: does the segment pass through the box?
bool crosses(Point a, Point b, const Box& box) {
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - box.x0, box.x1 - a.x, a.y - box.y0, box.y1 - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
        } else {
            const double t = q[i] / p[i];
            if (p[i] < 0) t0 = std::max(t0, t);
            else t1 = std::min(t1, t);
            if (t0 > t1) return false;
        }
    }
    return true;
}

}  // namespace

bool LabelPlacer::isFree(const Box& box) const {
    if (box.x0 < area_.x0 || box.x1 > area_.x1 || box.y0 < area_.y0 || box.y1 > area_.y1) return false;
    for (int cy = row(box.y0); cy <= row(box.y1); ++cy)
        for (int cx = column(box.x0); cx <= column(box.x1); ++cx) {
            for (size_t id : boxCells_[cellIndex(cx, cy)])
                if (overlaps(box, boxes_[id])) return false;
            for (size_t id : cells_[cellIndex(cx, cy)])
                if (crosses(segments_[id].a, segments_[id].b, box)) return false;
        }
    return true;
}

std::optional<Box> LabelPlacer::place(const std::vector<Box>& candidates) {
    for (const Box& c : candidates)
        if (isFree(c)) {
            addObstacle(c);
            return c;
        }
    return std::nullopt;
}

std::optional<Box> LabelPlacer::placeNear(Point anchor, double width, double height, std::pair<Point, Point>& leader) {
    for (const Box& c : candidatesAround(anchor, width, height)) {
        if (!isFree(c)) continue;
        const Point near{std::clamp(anchor.x, c.x0, c.x1), std::clamp(anchor.y, c.y0, c.y1)};
        const bool far = std::hypot(near.x - anchor.x, near.y - anchor.y) > 12;
        bool clear = true;
        if (far)
            for (int cy = row(std::min(anchor.y, near.y)); clear && cy <= row(std::max(anchor.y, near.y)); ++cy)
                for (int cx = column(std::min(anchor.x, near.x)); clear && cx <= column(std::max(anchor.x, near.x)); ++cx)
                    for (size_t id : boxCells_[cellIndex(cx, cy)]) {
                        const Box& b = boxes_[id];
                        if (crosses(anchor, near, {b.x0 + 0.5, b.y0 + 0.5, b.x1 - 0.5, b.y1 - 0.5}) &&
                            !(anchor.x >= b.x0 && anchor.x <= b.x1 && anchor.y >= b.y0 && anchor.y <= b.y1)) {
                            clear = false;
                            break;
                        }
                    }
        if (!clear) continue;
        addObstacle(c);
        leader = far ? std::make_pair(anchor, near) : std::make_pair(anchor, anchor);
        if (far) addSegment(anchor, near);
        return c;
    }
    return std::nullopt;
}

std::string labelNear(LabelPlacer& placer, Point anchor, const std::string& colour, const std::string& text, size_t& tags,
                      std::vector<LegendItem>& unplaced) {
    const std::string tag = letterTag(tags);
    std::pair<Point, Point> leader;
    const auto draw = [&](const Box& box, const std::string& what) {
        std::string s;
        if (leader.first.x != leader.second.x || leader.first.y != leader.second.y)
            s += "<line class=\"leader\" x1=\"" + px(leader.first.x) + "\" y1=\"" + px(leader.first.y) + "\" x2=\"" +
                 px(leader.second.x) + "\" y2=\"" + px(leader.second.y) + "\" stroke=\"" + colour + "\" stroke-width=\"0.8\"/>\n";
        return s + labelText(box, colour, what);
    };
    if (const auto box = placer.placeNear(anchor, labelWidth(text, 12), labelHeight(text), leader)) return draw(*box, text);
    if (const auto small = placer.placeNear(anchor, labelWidth(tag, 12), labelHeight(tag), leader)) {
        ++tags;
        unplaced.push_back({colour, tag + ": " + text});
        return draw(*small, tag);
    }
    unplaced.push_back({colour, text});
    return {};
}

std::vector<Box> candidatesAround(Point a, double w, double h) {
    std::vector<Box> out;
    for (double gap : {4.0, 10.0, 18.0, 30.0, 46.0, 66.0}) {
        // Right, left, centred over, starting at and ending at the anchor; level with it,
        // above it and below it.
        const double xs[] = {a.x + gap, a.x - gap - w, a.x - w / 2, a.x, a.x - w};
        const double ys[] = {a.y - h / 2, a.y - gap - h, a.y + gap};
        for (double y : ys)
            for (size_t i = 0; i < 5; ++i)
                if (!(i >= 2 && y == ys[0])) out.push_back({xs[i], y, xs[i] + w, y + h});
    }
    return out;
}

std::string letterTag(size_t index) {
    std::string tag;
    for (size_t n = index + 1; n > 0; n = (n - 1) / 26) tag.insert(tag.begin(), static_cast<char>('a' + (n - 1) % 26));
    return tag;
}

double labelWidth(const std::string& text, double fontSize) {
    double widest = 0;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t end = std::min(text.find('\n', from), text.size());
        widest = std::max(widest, textWidth(text.substr(from, end - from), fontSize));
        from = end + 1;
    }
    return widest;
}

double labelHeight(const std::string& text) { return 14.0 * static_cast<double>(1 + std::count(text.begin(), text.end(), '\n')); }

std::string labelText(const Box& box, const std::string& colour, const std::string& text, const std::string& cls) {
    std::string out = "<text class=\"" + cls + "\" x=\"" + px(box.x0) + "\" y=\"" + px(box.y0 + 11) + "\" fill=\"" + colour + "\">";
    if (text.find('\n') == std::string::npos) return out + esc(text) + "</text>\n";
    size_t from = 0;
    bool first = true;
    while (from <= text.size()) {
        const size_t end = std::min(text.find('\n', from), text.size());
        out += "<tspan x=\"" + px(box.x0) + "\"" + (first ? "" : " dy=\"14\"") + ">" + esc(text.substr(from, end - from)) + "</tspan>";
        first = false;
        from = end + 1;
    }
    return out + "</text>\n";
}

std::vector<LegendItem> legendItems(const std::vector<LegendItem>& notes, const std::vector<LegendItem>& key,
                                    const std::vector<LegendItem>& unplaced, const std::string& drawing) {
    std::vector<LegendItem> rows = notes;
    rows.insert(rows.end(), key.begin(), key.end());
    if (!unplaced.empty()) rows.push_back({"", "labels with no room on the " + drawing + ":"});
    rows.insert(rows.end(), unplaced.begin(), unplaced.end());
    return rows;
}

std::string legend(const std::vector<LegendItem>& items, double x, double& y, size_t maxRows) {
    std::string out;
    const size_t shown = items.size() > maxRows ? maxRows - 1 : items.size();
    for (size_t i = 0; i < shown; ++i) {
        const LegendItem& item = items[i];
        if (item.line)
            out += "<line x1=\"" + px(x) + "\" y1=\"" + px(y - 4) + "\" x2=\"" + px(x + 16) + "\" y2=\"" + px(y - 4) +
                   "\" stroke=\"" + item.colour + "\" stroke-width=\"3\"/>\n";
        else if (!item.colour.empty())
            out += "<circle cx=\"" + px(x + 8) + "\" cy=\"" + px(y - 4) + "\" r=\"4\" fill=\"" + item.colour + "\"/>\n";
        std::string text;
        for (char c : item.text) text += c == '\n' ? std::string(", ") : std::string(1, c);
        out += "<text class=\"legend\" x=\"" + px(x + 22) + "\" y=\"" + px(y) + "\">" + esc(text) + "</text>\n";
        y += 16;
    }
    if (shown < items.size()) {
        out += "<text class=\"legend\" x=\"" + px(x + 22) + "\" y=\"" + px(y) + "\">and " + std::to_string(items.size() - shown) +
               " more not shown</text>\n";
        y += 16;
    }
    return out;
}

}  // namespace zp::svg
