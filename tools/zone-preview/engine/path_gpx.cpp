#include "path_gpx.h"

#include <algorithm>
#include <cmath>

#include "numbers.h"
#include "path_points.h"
#include "xml_reader.h"

namespace zp {

namespace {

std::string_view trimmed(std::string_view s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

struct GpxReader {
    const XmlDocument& doc;
    const std::string& file;
    FlightPath& path;
    int gpxNs = 0;

    void error(SourcePos pos, std::string message) { path.diagnostics.push_back({file, pos, Severity::Error, std::move(message)}); }

    // The element's children of GPX's own namespace with this name.
    std::vector<const XmlElement*> children(const XmlElement& e, std::string_view name) const {
        std::vector<const XmlElement*> out;
        for (size_t c : e.children)
            if (doc.elements[c].ns == gpxNs && doc.elements[c].name == name) out.push_back(&doc.elements[c]);
        return out;
    }
    const XmlElement* child(const XmlElement& e, std::string_view name) const {
        for (size_t c : e.children)
            if (doc.elements[c].ns == gpxNs && doc.elements[c].name == name) return &doc.elements[c];
        return nullptr;
    }

    std::string describe(const XmlElement& e, size_t number) const {
        const XmlElement* name = child(e, "name");
        const std::string_view text = name ? trimmed(name->text) : std::string_view();
        return std::to_string(number) + (text.empty() ? "" : " '" + std::string(text) + "'") + " (line " + std::to_string(e.pos.line) + ")";
    }

    // One point: false, with an error, when it cannot be read.
    bool point(const XmlElement& e, RawPoint& p, size_t& withoutEle, size_t& withoutTime, const XmlElement*& firstWithoutEle,
               const XmlElement*& firstWithoutTime) {
        p.line = e.pos.line;
        p.column = e.pos.column;
        bool good = true;
        double* targets[2] = {&p.user.lat, &p.user.lon};
        const char* const names[2] = {"lat", "lon"};
        for (int i = 0; i < 2; ++i) {
            const XmlAttribute* a = e.attribute(names[i]);
            if (!a) {
                error(e.pos, "the " + e.name + " has no " + names[i] + " attribute");
                good = false;
                continue;
            }
            const auto value = parseDecimal(trimmed(a->value));
            const double limit = i == 0 ? 90 : 180;
            if (!value) error(a->pos, "bad number '" + a->value + "' for " + names[i]);
            else if (*value < -limit || *value > limit)
                error(a->pos, std::string(i == 0 ? "latitude is outside -90..90" : "longitude is outside -180..180"));
            else *targets[i] = *value;
            good = good && value && *value >= -limit && *value <= limit;
        }
        const XmlElement* ele = child(e, "ele");
        if (ele && trimmed(ele->text).empty()) ele = nullptr;
        if (ele) {
            const auto metres = parseDecimal(trimmed(ele->text));
            if (!metres) {
                error(ele->pos, "bad number '" + std::string(trimmed(ele->text)) + "' for ele (metres)");
                good = false;
            } else if (!std::isfinite(*metres / kMetresPerFoot)) {
                error(ele->pos, "ele " + std::string(trimmed(ele->text)) + " is too large to count in feet");
                good = false;
            } else {
                p.user.altFt = *metres / kMetresPerFoot;
            }
        } else {
            p.hasAltitude = false;
            if (withoutEle++ == 0) firstWithoutEle = &e;
        }
        if (const XmlElement* time = child(e, "time")) {
            p.timeText = trimmed(time->text);
            const auto t = parseIsoTime(p.timeText);
            if (!t) {
                error(time->pos, "bad time '" + p.timeText + "': GPX times are ISO 8601 date-times such as 2024-06-01T10:15:30Z");
                good = false;
            } else {
                p.hasTime = true;
                p.time = *t;
                p.timeLine = time->pos.line;
                p.timeColumn = time->pos.column;
            }
        } else if (withoutTime++ == 0) {
            firstWithoutTime = &e;
        }
        return good;
    }

    // The points of a track (every segment's, in order) or of a route.
    std::vector<const XmlElement*> pointsOf(const XmlElement& line, bool track) const {
        if (!track) return children(line, "rtept");
        std::vector<const XmlElement*> out;
        for (const XmlElement* segment : children(line, "trkseg"))
            for (const XmlElement* p : children(*segment, "trkpt")) out.push_back(p);
        return out;
    }

    // One track or route of several: --track's, or the first that has points, with a note
    // naming the others. Nothing, with an error, when it has no points.
    std::vector<const XmlElement*> pick(const std::vector<const XmlElement*>& lines, bool track, const PathOptions& options) {
        const std::string kind = track ? "track" : "route";
        const char* pointName = track ? "trkpt" : "rtept";
        const size_t n = lines.size();
        if (options.track > 0 && static_cast<size_t>(options.track) > n) {
            error(doc.root().pos, "--track " + std::to_string(options.track) + ", but the file holds " + std::to_string(n) + " " + kind +
                                      (n == 1 ? "" : "s"));
            return {};
        }
        std::vector<size_t> sizes;
        for (const XmlElement* line : lines) sizes.push_back(pointsOf(*line, track).size());
        size_t pick = options.track > 0 ? static_cast<size_t>(options.track) - 1 : 0;
        if (options.track == 0)
            while (pick + 1 < n && sizes[pick] == 0) ++pick;
        if (sizes[pick] == 0) {
            const bool all = n > 1 && options.track == 0;
            const std::string what = all ? "none of the file's " + std::to_string(n) + " " + kind + "s has" : "the " + kind + " has no";
            error(lines[all ? 0 : pick]->pos, what + " points (" + pointName + ")");
            return {};
        }
        const auto described = [&](size_t i) { return describe(*lines[i], i + 1) + (sizes[i] == 0 ? ", with no points" : ""); };
        if (n > 1 && options.track == 0) {
            std::string others;
            size_t listed = 0;
            for (size_t i = 0; i < n && listed < 10; ++i)
                if (i != pick) others += (listed++ == 0 ? "" : ", ") + described(i);
            if (n > 11) others += " and " + std::to_string(n - 11) + " more";
            path.diagnostics.push_back({file, lines[pick]->pos, Severity::Note,
                                        "the file holds " + std::to_string(n) + " " + kind + "s; the first" +
                                            (pick > 0 ? " with points" : "") + ", " + describe(*lines[pick], pick + 1) +
                                            ", is read; the other" + (n == 2 ? " is " : "s are ") + others + ": --track N reads another",
                                        FindingKind::SeveralTracks});
        }
        return pointsOf(*lines[pick], track);
    }

    // What to read: one track, or one route, or all the waypoints.
    std::vector<const XmlElement*> select(const PathOptions& options) {
        const XmlElement& root = doc.root();
        if (std::vector<const XmlElement*> tracks = children(root, "trk"); !tracks.empty()) return pick(tracks, true, options);
        if (std::vector<const XmlElement*> routes = children(root, "rte"); !routes.empty()) return pick(routes, false, options);
        std::vector<const XmlElement*> waypoints = children(root, "wpt");
        if (waypoints.empty()) {
            error(root.pos, "the file holds no track (trk), route (rte) or waypoint (wpt)");
            return {};
        }
        if (options.track > 0) {
            error(root.pos, "--track " + std::to_string(options.track) + ", but the file holds no track or route, only waypoints");
            return {};
        }
        return waypoints;
    }

    void read(const PathOptions& options) {
        const XmlElement& root = doc.root();
        const std::string& ns = doc.nsOf(root);
        if (root.name != "gpx" || (!ns.empty() && ns != "http://www.topografix.com/GPX/1/1" && ns != "http://www.topografix.com/GPX/1/0")) {
            error(root.pos, "the root element is '" + root.name + "'" + (ns.empty() ? std::string() : " of " + ns) +
                                ", not GPX's 'gpx' (of http://www.topografix.com/GPX/1/1)");
            return;
        }
        gpxNs = root.ns;
        const std::vector<const XmlElement*> elements = select(options);
        if (elements.empty()) return;
        std::vector<RawPoint> points;
        points.reserve(elements.size());
        size_t withoutEle = 0, withoutTime = 0;
        const XmlElement *firstWithoutEle = nullptr, *firstWithoutTime = nullptr;
        for (const XmlElement* e : elements) {
            RawPoint p;
            if (point(*e, p, withoutEle, withoutTime, firstWithoutEle, firstWithoutTime)) points.push_back(std::move(p));
        }
        const auto count = [](size_t n, const std::string& what) { return n == 1 ? "1 " + what : std::to_string(n) + " " + what + "s"; };
        const PointTiming timing{"point", options.speedKt};
        if (withoutEle > 0) {
            // Without times (an error below) the heights are not filled, but would be.
            const bool filled = options.speedKt > 0 || withoutTime == 0
                                    ? fillAltitudes(points, timing) > 0
                                    : std::any_of(points.begin(), points.end(), [](const RawPoint& p) { return p.hasAltitude; });
            noElevation(count(withoutEle, firstWithoutEle->name), elements.size(), *firstWithoutEle, filled);
        }
        if (options.speedKt > 0) {
            if (withoutTime < elements.size())
                path.diagnostics.push_back({file, elements.front()->pos, Severity::Warning,
                                            "the points' own times are not used: --speed " + fixed(options.speedKt, 1) +
                                                " kt times them by their ground distance",
                                            FindingKind::TimesNotUsed});
        } else if (withoutTime > 0) {
            error(firstWithoutTime->pos, count(withoutTime, firstWithoutTime->name) + " of " + std::to_string(elements.size()) +
                                             " have no time, from this one on: give --speed KNOTS to time the points by their "
                                             "ground distance");
            return;
        }
        if (options.speedKt <= 0 && !points.empty()) path.startUtc = isoTime(points.front().time);
        timePoints(points, timing, file, path);
    }

    void noElevation(const std::string& some, size_t of, const XmlElement& first, bool filled) {
        path.diagnostics.push_back({file, first.pos, Severity::Warning,
                                    some + " of " + std::to_string(of) + " have no ele, from this one on; " +
                                        (filled ? "their heights are filled in from the points before and after that have one, "
                                                  "linear in time"
                                                : "they are taken at 0 ft"),
                                    FindingKind::NoElevation});
    }
};

}  // namespace

FlightPath parsePathGpx(std::string_view content, const std::string& file, const PathOptions& options) {
    return readXmlPath(content, file, [&](const XmlDocument& doc, FlightPath& path) { GpxReader{doc, file, path}.read(options); });
}

}  // namespace zp
