// Suggestions for a misspelt word of the scenery format.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zp {

// Edits (insertion, deletion, substitution, swap of neighbours) from one word to the other,
// each character edited at most once (the optimal string alignment distance).
int editDistance(std::string_view a, std::string_view b);

// The known word that the word is most likely meant to be: the same word in another case,
// else the nearest at an edit distance of at most 2 (the first in the list on a tie);
// empty when there is none, or when the word is itself known.
std::string suggestion(std::string_view word, std::initializer_list<std::string_view> known);
std::string suggestion(std::string_view word, const std::vector<std::string_view>& known);

}  // namespace zp
