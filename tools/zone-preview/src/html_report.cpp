/*
 * Turns a finished run into one HTML page that carries its own styles, script, data, pictures and
 * sound. writeHtmlReport first has reportMapSvg draw the map, which also yields the pixel position
 * of each step, then writes the run as columns of JSON, and last joins these with the plot, the
 * audio and the texts into one string written in a single call. The plot arrives as a ready SVG
 * document; the served objects, their events and a cursor are laid over it, placed by the same
 * PlotFrame that the page data carries. Steps keep their zero-based index in the data, while
 * objects and places are numbered from 1.
 */
#include "html_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "geo.h"
#include "numbers.h"
#include "report_assets.h"

namespace zp {

namespace {

// Colours of the objects served, in turn; "none served" is grey.
const char* const kObjectColours[] = {"#1f78b4", "#e66101", "#33a02c", "#6a3d9a", "#b15928", "#e7298a"};
constexpr const char* kNoneColour = "#9a9a9a";

// The colours repeat after six: object 6 looks like object 0. The sign has to be tested before the
// cast, since -1 as a size_t is a huge index that would wrap to one of the colours instead of
// grey.
const char* objectColour(int object) {
    return object < 0 ? kNoneColour : kObjectColours[static_cast<size_t>(object) % std::size(kObjectColours)];
}

// Covers element text and attribute values in double quotes; a single quote passes through as it
// is, so no attribute filled with this may be quoted with one. Going character by character, it
// cannot escape the ampersand of an entity it has just written.
void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
}

std::string escaped(std::string_view text) {
    std::string out;
    appendEscaped(out, text);
    return out;
}

// A JSON string that is also safe inside <script>: no "</" can end the block.
void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        // Compared as unsigned: where char is signed, the bytes of a UTF-8 sequence are negative
        // and would pass for control characters below 0x20. As it is, they are copied unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c == '<') out += "\\u003c";
        else if (c == '>') out += "\\u003e";
        else if (c == '&') out += "\\u0026";
        else if (u < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else out += c;
    }
    out += '"';
}

// Without a precision, to_chars gives the fewest digits that read back as the same value of type
// T. The type matters: 0.1f is written 0.1, but widened to double first it would need
// 0.10000000149011612. JSON has no NaN or infinity, hence null. The longest double takes 24
// characters, so 32 are enough.
template <typename T>
void appendShortest(std::string& out, T value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

// Writes the value in units of 1/scale as a whole number, which the reader has to divide again:
// 1234.56 at scale 10 becomes 12346. This saves the decimal point in the largest column.
void appendRounded(std::string& out, double value, double scale) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(std::llround(value * scale))).ptr;
    out.append(buffer, end);
}

// A fixed number of decimals, done as an integer so a long run stays quick.
void appendFixedFast(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    double scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // For example, -3.25 with 6 decimals gives n = -3250000; the sign is written, 3 is the whole
    // part and 250000 the fraction, which loses its trailing zeros to end as -3.25.
    long long n = std::llround(value * scale);
    // The sign has to be written by itself, because the whole part of -0.25 is 0 and would lose
    // it. It is taken after rounding, so a tiny negative value that rounds to zero comes out as 0
    // and not -0.
    if (n < 0) {
        out += '-';
        n = -n;
    }
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, n / static_cast<long long>(scale)).ptr;
    out.append(buffer, end);
    if (decimals > 0) {
        long long frac = n % static_cast<long long>(scale);
        char digits[24];
        // Filled from the right over all the places, so that leading zeros survive: a fraction of
        // 5 with three decimals is 005, not 5.
        for (int i = decimals - 1; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + frac % 10);
            frac /= 10;
        }
        // Trailing zeros go, and the point with them when no digit is left: 12.0 is written 12.
        int keep = decimals;
        while (keep > 0 && digits[keep - 1] == '0') --keep;
        if (keep > 0) {
            out += '.';
            out.append(digits, static_cast<size_t>(keep));
        }
    }
}

std::string coord(double v) {
    std::string s;
    appendFixedFast(s, v, 1);
    return s;
}

void appendBase64(std::string& out, std::string_view bytes) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t start = out.size();
    // Four characters for every three bytes begun: 4 bytes give (4 + 2) / 3 * 4 = 8. The loop and
    // the tail below write exactly this many through o, so the length and the writes must change
    // together.
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* o = out.data() + start;
    size_t i = 0;
    // Written as i + 2 < size, since size - 2 would wrap around for fewer than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // Each byte goes through unsigned char, or a negative one would be sign-extended and spoil
        // the bits of its neighbours.
        const uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                           static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        *o++ = table[v >> 18];
        *o++ = table[(v >> 12) & 63];
        *o++ = table[(v >> 6) & 63];
        *o++ = table[v & 63];
    }
    // One byte left over gives two characters and two equals signs; two bytes give three
    // characters and one.
    if (i < bytes.size()) {
        uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        *o++ = table[v >> 18];
        *o++ = table[(v >> 12) & 63];
        *o++ = i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
}

// The lifecycle drawn over the time plot, in its frame: a band along the top in the colour of
// the object served, a line at each creation and destruction, and the cursor.
std::string plotOverlay(const RunResult& run, const PlotFrame& f) {
    std::string s = "<g id=\"lifecycle\">\n";
    // Maps time linearly onto the width of the frame. It divides by t1 - t0, so the frame must
    // span some time; timePlotFrame sees to that for a run of one step.
    const auto px = [&](double t) { return f.left + (t - f.t0) / (f.t1 - f.t0) * (f.right - f.left); };
    // Without a load radius there is no lifecycle to show, and only the cursor and the pointer
    // area are drawn.
    if (run.loadRadiusNm > 0 && run.steps > 0) {
        for (size_t k = 0; k < run.steps;) {
            size_t j = k;
            while (j + 1 < run.steps && run.served[j + 1] == run.served[k]) ++j;
            // A stretch lasts until the next one starts, so the bands meet without a gap; the last
            // ends at its own last step. With steps at 0 to 4 s served -1, -1, 0, 0, 0, grey runs
            // from 0 to 2 s and the first object's colour from 2 to 4 s. A last stretch of one
            // step has no length, hence the least width of 0.5.
            const double x0 = px(run.time[k]), x1 = px(j + 1 < run.steps ? run.time[j + 1] : run.time[j]);
            s += "<rect class=\"served\" x=\"" + coord(x0) + "\" y=\"" + coord(f.top - 8) + "\" width=\"" +
                 coord(std::max(x1 - x0, 0.5)) + "\" height=\"6\" fill=\"" + objectColour(run.served[k]) + "\"><title>" +
                 (run.served[k] < 0 ? std::string("no object served") : "object " + std::to_string(run.served[k] + 1) + " served") +
                 "</title></rect>\n";
            k = j + 1;
        }
        for (const LifeEvent& e : run.lifecycle) {
            const double x = px(run.time[e.step]);
            const std::string label = (e.created ? "+" : "\u2212") + std::to_string(e.object + 1);
            s += "<line class=\"life\" x1=\"" + coord(x) + "\" y1=\"" + coord(f.top) + "\" x2=\"" + coord(x) + "\" y2=\"" +
                 coord(f.bottom) + "\" stroke=\"" + objectColour(e.object) + "\" stroke-dasharray=\"" +
                 (e.created ? "6 3" : "2 3") + "\"/>\n";
            // Labels of destructions sit 12 units higher than those of creations, so that both
            // stay readable when they fall on the same step.
            s += "<text class=\"life\" x=\"" + coord(x + 2) + "\" y=\"" + coord(f.bottom - 4 - 12.0 * (e.created ? 0 : 1)) +
                 "\" fill=\"" + objectColour(e.object) + "\" font-size=\"11\">" + label + "</text>\n";
        }
    }
    s += "<line id=\"cursor\" x1=\"" + coord(f.left) + "\" y1=\"" + coord(f.top) + "\" x2=\"" + coord(f.left) + "\" y2=\"" +
         coord(f.bottom) + "\" stroke=\"#000\" stroke-width=\"1.5\"/>\n";
    // Drawn last to lie on top, and filled with transparent rather than none, so that it still
    // receives the pointer. The served bands end 2 units above its upper edge, which leaves their
    // title tooltips reachable.
    s += "<rect id=\"plot-hit\" x=\"" + coord(f.left) + "\" y=\"" + coord(f.top) + "\" width=\"" + coord(f.right - f.left) +
         "\" height=\"" + coord(f.bottom - f.top) + "\" fill=\"transparent\"/>\n";
    s += "</g>\n";
    return s;
}

// The SVG element of a whole document: from "<svg" to the end, the overlay before "</svg>".
std::string inlineSvg(const std::string& document, const std::string& id, const std::string& overlay) {
    // What stands before the element, such as an XML declaration, has no place inside HTML and is
    // dropped. The last closing tag is sought, so a nested svg element stays whole. With no
    // element found the result is empty and the figure stays blank.
    const size_t begin = document.find("<svg");
    const size_t end = document.rfind("</svg>");
    if (begin == std::string::npos || end == std::string::npos || end < begin) return "";
    std::string s = "<svg id=\"" + id + "\"" + document.substr(begin + 4, end - begin - 4);
    s += overlay;
    s += "</svg>";
    return s;
}

}  // namespace

PlotFrame timePlotFrame(const RunResult& run) {
    // As report.cpp lays out its plot.
    PlotFrame f{70, 930, 50, 490, 0, 1};
    f.t0 = run.steps ? run.time.front() : 0;
    // A run of a single step gets one second of width, as at 5 s a frame from 5 to 6 s, because
    // the mapping from time to x divides by the difference.
    f.t1 = run.steps > 1 ? run.time.back() : f.t0 + 1;
    return f;
}

uint32_t reportSampleRate(double durationS, uint32_t wanted) {
    constexpr double kBudgetBytes = 20e6;  // of base64 text
    // Two bytes a sample, and four characters of base64 for three bytes. The duration is a double
    // and comes first, so the product cannot overflow an integer.
    const auto fits = [&](uint32_t rate) { return durationS * rate * 2 * 4 / 3 <= kBudgetBytes; };
    if (fits(wanted)) return wanted;
    // Tried from high to low, so the first that fits is the best, and a rate not below the wanted
    // one is passed over. For 300 s at 44100 the text would be 35.28 million characters; 16000
    // needs 12.8 million and is taken. Beyond 1875 s not even 4000 fits, and the result is 0.
    for (uint32_t rate : {16000u, 11025u, 8000u, 4000u})
        if (rate < wanted && fits(rate)) return rate;
    return 0;
}

// Fits the map in two passes: the places and the path give the centre of the projection, then the
// range circles widen the bounds in feet, from which the scale follows. stepX and stepY are
// resized to one entry per step, whatever they held before.
std::string reportMapSvg(const RunResult& run, const Scenery& scenery, std::vector<float>& stepX, std::vector<float>& stepY) {
    constexpr double kSize = 560, kMargin = 30;
    // A local equirectangular projection around the middle of everything shown, in feet.
    double latMin = 90, latMax = -90, lonMin = 180, lonMax = -180;
    const auto take = [&](double lat, double lon) {
        latMin = std::min(latMin, lat), latMax = std::max(latMax, lat);
        lonMin = std::min(lonMin, lon), lonMax = std::max(lonMax, lon);
    };
    for (const SceneryEntry& e : scenery.entries) take(e.place.lat, e.place.lon);
    for (size_t k = 0; k < run.steps; ++k) take(run.user[k].lat, run.user[k].lon);
    // With nothing to show, the limits are still the inverted ones they started from; they
    // collapse to one point here, so that the centre and the bounds stay meaningful.
    if (latMin > latMax) latMin = latMax = lonMin = lonMax = 0;
    const double lat0 = (latMin + latMax) / 2, lon0 = (lonMin + lonMax) / 2;
    constexpr double kRad = 3.14159265358979323846 / 180;
    // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees north it is
    // half as long as a degree of latitude.
    const double ftPerDegLat = kEarthMeanRadiusFt * kRad, ftPerDegLon = ftPerDegLat * std::cos(lat0 * kRad);
    const auto fx = [&](double lon) { return (lon - lon0) * ftPerDegLon; };
    const auto fy = [&](double lat) { return (lat - lat0) * ftPerDegLat; };
    double xMin = fx(lonMin), xMax = fx(lonMax), yMin = fy(latMin), yMax = fy(latMax);
    for (size_t e = 0; e < scenery.entries.size(); ++e) {
        const SceneryObject& o = scenery.objects[static_cast<size_t>(scenery.entries[e].object)];
        // Only a finite range above zero widens the bounds. An infinite one would make the span
        // infinite and the scale zero, shrinking the whole map to a point.
        const double r = o.hasRange && o.rangeNm > 0 && std::isfinite(o.rangeNm) ? o.rangeNm * 6076.0 : 0;
        xMin = std::min(xMin, fx(scenery.entries[e].place.lon) - r), xMax = std::max(xMax, fx(scenery.entries[e].place.lon) + r);
        yMin = std::min(yMin, fy(scenery.entries[e].place.lat) - r), yMax = std::max(yMax, fy(scenery.entries[e].place.lat) + r);
    }
    // One span serves both directions, so circles stay round. The floor of 500 ft keeps a hover at
    // a single point from dividing by zero; the scale is then 500 / 500 = 1 pixel per foot.
    const double span = std::max({xMax - xMin, yMax - yMin, 500.0});
    const double scale = (kSize - 2 * kMargin) / span;  // pixels per foot
    const double cx = (xMin + xMax) / 2, cy = (yMin + yMax) / 2;
    // The middle of the bounds lands at 280, 280. SVG counts y downwards, so sy subtracts where sx
    // adds.
    const auto sx = [&](double lon) { return kSize / 2 + (fx(lon) - cx) * scale; };
    const auto sy = [&](double lat) { return kSize / 2 - (fy(lat) - cy) * scale; };

    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"560\" height=\"560\" viewBox=\"0 0 560 560\" "
                    "font-family=\"sans-serif\" font-size=\"11\">\n<rect width=\"560\" height=\"560\" fill=\"#f4f8fb\"/>\n";
    for (size_t e = 0; e < scenery.entries.size(); ++e) {
        const SceneryEntry& entry = scenery.entries[e];
        const SceneryObject& o = scenery.objects[static_cast<size_t>(entry.object)];
        const double x = sx(entry.place.lon), y = sy(entry.place.lat);
        if (o.hasRange && o.rangeNm > 0 && std::isfinite(o.rangeNm))
            s += "<circle class=\"range\" cx=\"" + coord(x) + "\" cy=\"" + coord(y) + "\" r=\"" + coord(o.rangeNm * 6076.0 * scale) +
                 "\" fill=\"" + objectColour(entry.object) + "\" fill-opacity=\"0.12\" stroke=\"" + objectColour(entry.object) + "\"/>\n";
        s += "<circle class=\"place\" cx=\"" + coord(x) + "\" cy=\"" + coord(y) + "\" r=\"3\" fill=\"#000\"/>\n";
        s += "<text x=\"" + coord(x + 5) + "\" y=\"" + coord(y - 5) + "\">" + std::to_string(e + 1) + " " + escaped(entry.soundName) +
             "</text>\n";
    }
    // The path in stretches of one served object; with more steps than pixels, every few.
    stepX.resize(run.steps);
    stepY.resize(run.steps);
    for (size_t k = 0; k < run.steps; ++k) {
        stepX[k] = static_cast<float>(sx(run.user[k].lon));
        stepY[k] = static_cast<float>(sy(run.user[k].lat));
    }
    // Integer division: up to 7999 steps each one is drawn, 8000 steps give every second and 20000
    // every fifth. Only the line is thinned; stepX and stepY keep all steps.
    const size_t every = std::max<size_t>(1, run.steps / 4000);
    for (size_t k = 0; k < run.steps;) {
        size_t j = k;
        while (j + 1 < run.steps && run.served[j + 1] == run.served[k]) ++j;
        std::vector<size_t> shown;
        for (size_t i = k; i <= j; i += every) shown.push_back(i);
        // The stride can jump over the end of the stretch. For steps 0 to 7 at a stride of 5,
        // steps 0 and 5 are taken, then 7 is added here, and 8 below if a stretch follows.
        if (shown.back() != j) shown.push_back(j);
        if (j + 1 < run.steps) shown.push_back(j + 1);  // joined to the next stretch
        std::string points;
        for (size_t i : shown) points += coord(stepX[i]) + "," + coord(stepY[i]) + " ";
        s += std::string("<polyline class=\"path\" fill=\"none\" stroke-width=\"2.5\" stroke=\"") + objectColour(run.served[k]) + "\" points=\"" +
             points + "\"/>\n";
        k = j + 1;
    }
    // A filled square marks a creation, a white one with a coloured edge a destruction; the label
    // hangs to the left, away from the names of the places.
    for (const LifeEvent& e : run.lifecycle) {
        const double x = stepX[e.step], y = stepY[e.step];
        s += "<g class=\"life\"><rect x=\"" + coord(x - 4) + "\" y=\"" + coord(y - 4) + "\" width=\"8\" height=\"8\" fill=\"" +
             (e.created ? std::string(objectColour(e.object)) : "white") + "\" stroke=\"" + objectColour(e.object) + "\"/><text x=\"" +
             coord(x - 8) + "\" y=\"" + coord(y + 4) + "\" text-anchor=\"end\" fill=\"" + objectColour(e.object) + "\">" +
             (e.created ? "+" : "\u2212") + std::to_string(e.object + 1) + "</text></g>\n";
    }
    // North up; a scale bar of a round length about a fifth of the width.
    const double want = (kSize - 2 * kMargin) / 5 / scale;
    double bar = std::pow(10.0, std::floor(std::log10(want)));
    for (double m : {2.0, 5.0})
        if (bar * m <= want) bar = std::pow(10.0, std::floor(std::log10(want))) * m;
    s += "<line x1=\"" + coord(kMargin) + "\" y1=\"" + coord(kSize - 12) + "\" x2=\"" + coord(kMargin + bar * scale) + "\" y2=\"" +
         coord(kSize - 12) + "\" stroke=\"#000\" stroke-width=\"2\"/>\n<text x=\"" + coord(kMargin) + "\" y=\"" + coord(kSize - 17) + "\">" +
         fixed(bar, 0) + " ft (" + fixed(bar / 6076.0, bar >= 6076 ? 1 : 2) + " nm)</text>\n";
    s += "<text x=\"540\" y=\"20\" text-anchor=\"middle\" font-size=\"13\">N \u2191</text>\n";
    // The marker starts at the first step; an empty run has no position to give it.
    if (run.steps > 0)
        s += "<circle id=\"marker\" cx=\"" + coord(stepX[0]) + "\" cy=\"" + coord(stepY[0]) +
             "\" r=\"6\" fill=\"#d7191c\" stroke=\"white\" stroke-width=\"2\"/>\n";
    s += "<rect id=\"map-hit\" width=\"560\" height=\"560\" fill=\"transparent\"/>\n</svg>\n";
    return s;
}

bool writeHtmlReport(std::FILE* out, const RunResult& run, const Scenery& scenery, const ReportInput& input) {
    std::vector<float> stepX, stepY;
    // Has to come first: the mapX and mapY columns further down read the positions that this call
    // fills in.
    const std::string map = reportMapSvg(run, scenery, stepX, stepY);

    // The table as columns of compact JSON.
    std::string data;
    // An estimate that spares repeated growth, not a limit; the string still grows when it falls
    // short.
    data.reserve(run.steps * (run.places * 6 + 80) + run.callText.size() * 2);
    data += "{\"title\":";
    appendJsonString(data, input.title);
    data += ",\"places\":[";
    for (size_t p = 0; p < scenery.entries.size(); ++p) {
        if (p) data += ',';
        data += "{\"object\":" + std::to_string(scenery.entries[p].object + 1) + ",\"sound\":";
        appendJsonString(data, scenery.entries[p].soundName);
        data += '}';
    }
    data += "],\"loadRadiusNm\":";
    appendShortest(data, run.loadRadiusNm);
    // These four numbers are what plotOverlay maps time with, so a reader of the data can turn a
    // time into an x on the plot and back.
    data += ",\"plot\":{\"left\":";
    appendShortest(data, input.plot.left);
    data += ",\"right\":";
    appendShortest(data, input.plot.right);
    data += ",\"t0\":";
    appendShortest(data, input.plot.t0);
    data += ",\"t1\":";
    appendShortest(data, input.plot.t1);
    data += "}";
    // Writes its comma first, because the object already has members when it is called. The
    // callback must append exactly one JSON value for its index, without a comma.
    const auto column = [&](const char* name, size_t n, const auto& each) {
        data += ",\"";
        data += name;
        data += "\":[";
        for (size_t k = 0; k < n; ++k) {
            if (k) data += ',';
            each(k);
        }
        data += ']';
    };
    column("time", run.steps, [&](size_t k) { appendShortest(data, run.time[k]); });
    // Six decimals of a degree of latitude are steps of about 0.36 ft.
    column("lat", run.steps, [&](size_t k) { appendFixedFast(data, run.user[k].lat, 6); });
    column("lon", run.steps, [&](size_t k) { appendFixedFast(data, run.user[k].lon, 6); });
    column("alt", run.steps, [&](size_t k) { appendFixedFast(data, run.user[k].altFt, 1); });
    // Distances in tenths of a foot, steps by places; null where not measured.
    column("d", run.steps * run.places, [&](size_t i) { appendRounded(data, static_cast<double>(run.distance[i]), 10); });
    // One string per step listing the places in range, numbered from 1: the first and third give
    // "1,3", none gives an empty string. The flags lie row after row, so step k begins at k *
    // places.
    column("inRange", run.steps, [&](size_t k) {
        data += '"';
        bool first = true;
        for (size_t p = 0; p < run.places; ++p)
            if (run.inRange[k * run.places + p]) {
                if (!first) data += ',';
                first = false;
                data += std::to_string(p + 1);
            }
        data += '"';
    });
    column("volume", run.steps, [&](size_t k) { appendShortest(data, run.standing[k]); });
    column("setBy", run.steps, [&](size_t k) { data += std::to_string(run.volumeSetBy[k] + 1); });
    // The shift by one turns a served object of -1, meaning none, into 0.
    column("served", run.steps, [&](size_t k) { data += std::to_string(run.served[k] + 1); });
    column("calls", run.callEnd.size(), [&](size_t k) {
        // The texts stand end to end in callText and callEnd holds where each one stops. Ends of
        // 5, 5 and 9 give characters 0 to 4, an empty text, and characters 5 to 8.
        const size_t from = k ? run.callEnd[k - 1] : 0;
        appendJsonString(data, std::string_view(run.callText).substr(from, run.callEnd[k] - from));
    });
    column("events", run.lifecycle.size(), [&](size_t i) {
        const LifeEvent& e = run.lifecycle[i];
        // The step stays zero-based, as an index into the other columns, while the object is
        // numbered from 1.
        data += "[" + std::to_string(e.step) + "," + std::to_string(e.object + 1) + "," + (e.created ? "1" : "0") + "]";
    });
    column("mapX", run.steps, [&](size_t k) { appendFixedFast(data, stepX[k], 1); });
    column("mapY", run.steps, [&](size_t k) { appendFixedFast(data, stepY[k], 1); });
    data += "}";

    std::string page;
    page.reserve(data.size() + input.wav.size() * 4 / 3 + input.plotSvg.size() + map.size() + 100000);
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    appendEscaped(page, input.title);
    page += "</title>\n<style>\n";
    page += kReportCss;
    page += "</style>\n</head>\n<body>\n<h1>";
    appendEscaped(page, input.title);
    page += "</h1>\n<div id=\"player\">\n";
    // Without sound the player is left out altogether, but the note below is written either way.
    if (!input.wav.empty()) {
        page += "<audio id=\"audio\" controls preload=\"auto\" src=\"data:audio/wav;base64,";
        appendBase64(page, input.wav);
        page += "\"></audio>\n";
    }
    page += "<p class=\"note\" id=\"audio-note\">";
    appendEscaped(page, input.audioNote);
    page += "</p>\n</div>\n<div id=\"views\">\n<figure id=\"plot-box\">";
    // The overlay matches only if input.plot is the frame that input.plotSvg was drawn with.
    page += inlineSvg(input.plotSvg, "plot", plotOverlay(run, input.plot));
    page += "</figure>\n<figure id=\"map-box\">";
    page += inlineSvg(map, "map", "");
    page += "</figure>\n<aside id=\"row\"><h2>Step <span id=\"row-step\"></span></h2><table id=\"row-table\"></table></aside>\n</div>\n";
    page += "<h2>Steps</h2>\n<div id=\"steps-box\"><table id=\"steps\"></table></div>\n";
    page += "<h2>Summary</h2>\n<pre id=\"summary\">";
    appendEscaped(page, input.summary);
    page += "</pre>\n<script type=\"application/json\" id=\"data\">";
    // Goes in without HTML escaping, since a browser does not decode entities inside a script
    // element; appendJsonString has already replaced the characters that could end the block.
    page += data;
    // An inline script runs as soon as the parser reaches it, so it stands after the elements and
    // the data.
    page += "</script>\n<script>\n";
    page += kReportJs;
    page += "</script>\n</body>\n</html>\n";
    // True only if the whole page was accepted. The stream is neither flushed nor closed here, so
    // an error that shows up only on flushing is for the caller to check.
    return std::fwrite(page.data(), 1, page.size(), out) == page.size();
}

}  // namespace zp
