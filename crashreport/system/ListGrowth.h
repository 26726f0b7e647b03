#pragma once

#include <vector>

// The reporter's lists allocate 16 items first, then half as many again as they hold.
template <typename T> void GrowWhenFull(std::vector<T>& items) {
    if (items.size() == items.capacity()) {
        items.reserve(items.empty() ? 16 : items.size() + items.size() / 2);
    }
}
