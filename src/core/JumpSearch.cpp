#include "core/JumpSearch.h"

namespace {

// The clock is read every few entries: reading it costs about as much as a comparison.
constexpr size_t kBetweenClockReads = 64;

}  // namespace

void JumpSearch::Reset(size_t count)
{
    folded_.assign(count, QString());
    unprepared_ = 0;
    searched_ = false;  // what the old list gave says nothing of the new one
    Find(QString(typed_));
}

void JumpSearch::Forget(size_t i)
{
    if (i >= folded_.size())
        return;
    folded_[i] = QString();
    unprepared_ = std::min(unprepared_, i);
    searched_ = false;
}

void JumpSearch::Find(const QString& part)
{
    const QString folded = part.toCaseFolded();
    // What holds the longer part holds the shorter one: only the entries found so far, and
    // those not looked at yet, can hold it.
    const bool narrower = searched_ && !folded.isEmpty() && folded.contains(part_);
    if (narrower) {
        std::vector<int> candidates = matches_;
        for (size_t k = next_; k < CandidateCount(); ++k)
            candidates.push_back(all_ ? int(k) : candidates_[k]);
        candidates_ = std::move(candidates);
        all_ = false;
    } else {
        candidates_.clear();
        all_ = true;
    }
    searched_ = true;
    typed_ = part;
    part_ = folded;
    next_ = 0;
    matches_.clear();
}

const QString& JumpSearch::Folded(size_t i)
{
    // An empty text is folded again each time: nothing to speak of.
    QString& text = folded_[i];
    if (text.isNull())
        text = textOf_(i).toCaseFolded();
    return text;
}

bool JumpSearch::Prepare(std::chrono::microseconds budget)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + budget;
    while (unprepared_ < folded_.size()) {
        const size_t stop = std::min(folded_.size(), unprepared_ + kBetweenClockReads);
        for (; unprepared_ < stop; ++unprepared_)
            Folded(unprepared_);
        if (Clock::now() >= end)
            break;
    }
    return unprepared_ >= folded_.size();
}

bool JumpSearch::Step(std::chrono::microseconds budget)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + budget;
    const size_t count = CandidateCount();
    if (part_.isEmpty()) {
        // Every entry: nothing to fold or compare.
        for (; next_ < count; ++next_)
            matches_.push_back(all_ ? int(next_) : candidates_[next_]);
        return true;
    }
    while (next_ < count) {
        const size_t stop = std::min(count, next_ + kBetweenClockReads);
        for (; next_ < stop; ++next_) {
            const int i = all_ ? int(next_) : candidates_[next_];
            if (Folded(size_t(i)).contains(part_))
                matches_.push_back(i);
        }
        if (Clock::now() >= end)
            break;
    }
    return Done();
}
