#pragma once

class QScrollArea;

namespace daduz {

// Two lists side by side that scroll up and down as one: when either moves, the other takes
// its vertical offset and keeps its own horizontal one. A flag shared by the pair keeps the
// follower's own move from echoing back. Lives as long as the two areas.
class ScrollPair {
  public:
    static void Vertical(QScrollArea& first, QScrollArea& second);
};

}  // namespace daduz
