#pragma once
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

// Finds the playlist entries whose text holds a typed part, ignoring case. It looks a slice
// at a time, so that a list of 100 000 entries never holds the event loop up for long: each
// entry's text is folded once, when it is first looked at, and kept; a part that extends the
// one before looks only among what that one found.
class JumpSearch {
public:
    // The text entry i is found by (its captions and file name, apart by line breaks, which
    // a typed part never holds).
    using TextOf = std::function<QString(size_t i)>;
    explicit JumpSearch(TextOf textOf) : textOf_(std::move(textOf)) {}

    // The list now has count entries, all of them new; the search starts again.
    void Reset(size_t count);
    // The text of entry i has changed: the next Find looks at every entry again.
    void Forget(size_t i);

    // Starts looking for part. An empty part finds every entry.
    void Find(const QString& part);
    // Looks on for about budget; true once every entry has been looked at.
    bool Step(std::chrono::microseconds budget);
    bool Done() const { return next_ >= CandidateCount(); }
    // Folds the texts not looked at yet for about budget, ahead of the parts to come; true
    // once every text is folded.
    bool Prepare(std::chrono::microseconds budget);
    // The entries found so far, in list order.
    const std::vector<int>& Matches() const { return matches_; }
    const QString& Part() const { return typed_; }

private:
    size_t CandidateCount() const { return all_ ? folded_.size() : candidates_.size(); }
    const QString& Folded(size_t i);

    TextOf textOf_;
    std::vector<QString> folded_;  // null until the entry is first looked at
    bool searched_ = false;        // Find ran since the list was last new
    QString typed_;
    QString part_;                 // folded
    bool all_ = true;              // the candidates are every entry
    std::vector<int> candidates_;  // else these, in list order
    size_t next_ = 0;              // the next candidate to look at
    size_t unprepared_ = 0;        // the texts before it are folded
    std::vector<int> matches_;
};
