#pragma once

#include <string>
#include <vector>

// A sorted list of strings compared byte by byte (never by locale), so "A" and "a" differ.
class TStringListEx {
public:
    enum class Duplicates { Ignore, Accept };

    explicit TStringListEx(Duplicates duplicates = Duplicates::Ignore) : duplicates_(duplicates) {}

    // True when `text` is present; `index` is then the leftmost equal entry when duplicates are
    // accepted, otherwise the first equal entry met. Else `index` is where `text` would go.
    bool find(const std::string& text, int& index) const;
    bool contains(const std::string& text) const;
    // Inserts in order; with duplicates ignored an existing text is not added again.
    int add(const std::string& text);
    // Adds many texts at once, in order, by the same rule as `add`.
    void addAll(std::vector<std::string> texts);
    void clear() { items_.clear(); }

    int count() const { return int(items_.size()); }
    const std::string& operator[](int i) const { return items_[std::size_t(i)]; }
    const std::vector<std::string>& items() const { return items_; }

private:
    Duplicates duplicates_;
    std::vector<std::string> items_;
};

bool containsString(const TStringListEx& list, const std::string& text);
