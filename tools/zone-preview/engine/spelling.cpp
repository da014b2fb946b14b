#include "spelling.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace zp {

int editDistance(std::string_view a, std::string_view b) {
    const size_t n = a.size(), m = b.size();
    // Three rows of the table: two back for a swap.
    std::vector<int> before(m + 1), previous(m + 1), current(m + 1);
    for (size_t j = 0; j <= m; ++j) previous[j] = static_cast<int>(j);
    for (size_t i = 1; i <= n; ++i) {
        current[0] = static_cast<int>(i);
        for (size_t j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) current[j] = std::min(current[j], before[j - 2] + 1);
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[m];
}

std::string suggestion(std::string_view word, std::initializer_list<std::string_view> known) {
    return suggestion(word, std::vector<std::string_view>(known));
}

std::string suggestion(std::string_view word, const std::vector<std::string_view>& known) {
    const auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    for (std::string_view k : known)
        if (k == word) return {};
    for (std::string_view k : known)
        if (lower(k) == lower(word)) return std::string(k);
    std::string_view best;
    int bestDistance = 3;
    for (std::string_view k : known) {
        const int d = editDistance(word, k);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return std::string(best);
}

}  // namespace zp
