// One item's progress through a batch, as its time left is told: timed from
// its own first report (an item that waited for a free task is not charged
// the wait) and placed across all passes of its encode (pass k of n starts
// at (k-1)/n of the whole), so a two-pass encode's time left falls steadily
// instead of starting again with the second pass. A new encode of the same
// item (a size cap's next attempt) starts its clock again.
#pragma once

#include <cstdint>

class TItemProgress {
public:
    // A report at the batch's time `now` (µs): `position` of `total` in
    // pass `pass` (1-based) of `passes` of encode `encode`.
    void Report(int64_t now, int64_t position, int64_t total, int pass = 1, int passes = 1,
                int encode = 1);
    bool Started() const { return start_ >= 0; }
    // The position and total across every pass, µs of the source.
    int64_t Position() const { return position_; }
    int64_t Total() const { return total_; }
    // Time since the first report of the current encode; 0 before it.
    int64_t Elapsed(int64_t now) const { return start_ < 0 || now < start_ ? 0 : now - start_; }

private:
    int64_t start_ = -1;
    int encode_ = 0;
    int64_t position_ = 0;
    int64_t total_ = 0;
};
