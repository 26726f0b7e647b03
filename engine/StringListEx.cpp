/*
 * Keeps items_ sorted in std::string's byte order. find is a binary search that lookups and single
 * insertions share; addAll sorts its batch and merges it in one pass instead of inserting text by
 * text.
 */
#include "engine/StringListEx.h"

#include <algorithm>
#include <iterator>

bool TStringListEx::find(const std::string& text, int& index) const {
    int low = 0;
    int high = count() - 1;
    bool found = false;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int c = items_[std::size_t(middle)].compare(text);
        if (c < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (c == 0) {
                found = true;
                // With duplicates ignored, the search stops on the first equal entry; with them
                // accepted, it keeps narrowing to the left. Example: {a, b, b}, text b, accepted:
                // middle 1 is equal, so high becomes 0; middle 0 is less, so low becomes 1; index
                // is 1.
                if (duplicates_ != Duplicates::Accept) {
                    low = middle;
                }
            }
        }
    }
    index = low;
    return found;
}

bool TStringListEx::contains(const std::string& text) const {
    int index = 0;
    return find(text, index);
}

int TStringListEx::add(const std::string& text) {
    int index = 0;
    // An empty list gives index 0. With duplicates accepted, a new equal text goes before the
    // leftmost equal one.
    if (find(text, index) && duplicates_ == Duplicates::Ignore) {
        return index;
    }
    items_.insert(items_.begin() + index, text);
    return index;
}

void TStringListEx::addAll(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    std::vector<std::string> merged;
    merged.reserve(items_.size() + texts.size());
    if (duplicates_ == Duplicates::Ignore) {
        // items_ holds no duplicates in this mode, so after unique, set_union emits each common
        // text once, taking it from items_.
        texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
        std::set_union(std::make_move_iterator(items_.begin()),
                       std::make_move_iterator(items_.end()),
                       std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()),
                       std::back_inserter(merged));
    } else {
        std::merge(std::make_move_iterator(items_.begin()), std::make_move_iterator(items_.end()),
                   std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()),
                   std::back_inserter(merged));
    }
    items_ = std::move(merged);
}

bool containsString(const TStringListEx& list, const std::string& text) {
    return list.contains(text);
}
