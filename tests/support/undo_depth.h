// The undo journal at every depth, as the random walks check it: the walk
// notes the state its editor is in after each step the journal keeps (a
// fingerprint of the editor's bytes), and from time to time presses Undo
// until the oldest state the journal can give back, each press giving the
// state before it, then Redo as often, each giving the next state again.
// A step that changed nothing is passed over, as the journal passes it over.
//
// The walk gives the presses (Undo, Redo), the fingerprint of its state now,
// and a failure report; what it knows of each action it tells the history:
// a step kept (and how many presses of Undo it may take), a journal started
// afresh, an Undo or Redo of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace undodepth {

// A 64-bit FNV-1a fingerprint of bytes, folded onto `seed` (a state of
// several parts folds each in turn).
inline uint64_t Fold(const uint8_t* bytes, size_t size, uint64_t seed = 14695981039346656037ull) {
    uint64_t h = seed;
    for (size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}
template <typename Bytes>
uint64_t Fold(const Bytes& bytes, uint64_t seed = 14695981039346656037ull) {
    return Fold(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() * sizeof bytes[0], seed);
}
inline uint64_t FoldValue(int64_t v, uint64_t seed) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(uint64_t(v) >> (8 * i));
    return Fold(b, sizeof b, seed);
}

// What the walk gives the history to work with.
struct Presses {
    std::function<void()> undo, redo;
    std::function<uint64_t()> now;
    std::function<void(const std::string&)> fail;
    // True when the last press found nothing to undo (or to redo): the
    // editor said so.
    std::function<bool()> foundNothing;
};

struct History {
    struct Mark {
        uint64_t print;
        std::string action;       // the action that left this state
        int presses = 1;          // the Undos that take this state back (an action of two steps: 2)
        bool redoMayEnd = false;  // undone, it may keep nothing for redo (nor the steps undone before it)
        bool mayBeGone = false;   // in `undone`: its redo may have been forgotten so
    };
    std::vector<Mark> marks;      // [0]: where the journal starts; [i]: after the i-th step it keeps
    std::vector<Mark> undone;     // what Redo gives back, the next one last
    bool startEmptied = false;    // marks[0] is where the journal was emptied: Undo finds nothing there
    bool redoKnown = true;        // with nothing in `undone`, Redo finds nothing (else its result is not known)
    bool journalMayDrop = false;  // the journal is small: its oldest steps go to make room

    size_t Depth() const { return marks.empty() ? 0 : marks.size() - 1; }

    // The journal starts afresh at `print`: emptied (Undo then finds nothing
    // to undo), or no longer reaching the states before (what Undo gives
    // there is not known).
    void Restart(uint64_t print, const std::string& why, bool emptied) {
        marks = {{print, why}};
        undone.clear();
        startEmptied = emptied;
        redoKnown = emptied;
    }
    // An action that may have opened a step left the state `print`: a step
    // kept when the state changed (the redo steps forgotten), none when not
    // (Redo may then still give what it would have given, or nothing).
    void Stepped(uint64_t print, const std::string& action, int presses = 1, bool redoMayEnd = false) {
        if (marks.empty()) return Restart(print, action, false);
        if (print == marks.back().print) {
            for (Mark& m : undone) m.mayBeGone = true;
            return;
        }
        marks.push_back({print, action, presses, redoMayEnd});
        undone.clear();
        redoKnown = true;
    }

    // One Undo as the user gives it (as many presses as the newest step
    // takes): the state before the newest step, or, on a small journal,
    // nothing changed when it holds no more (the steps before are gone).
    // False, after reporting, when the state is another.
    bool Undo(const Presses& p, const std::string& when) {
        const uint64_t before = p.now();
        if (Depth() == 0) {
            p.undo();
            const uint64_t now = p.now();
            if (now == before) return true;
            if (startEmptied) return Fail(p, when + ": Undo with the journal emptied changed the state");
            Restart(now, "an Undo past the states the walk knows", false);
            return true;
        }
        Mark top = marks.back();
        const uint64_t want = marks[marks.size() - 2].print;
        for (int k = 0; k < top.presses; ++k) {
            p.undo();
            const uint64_t now = p.now();
            if (now == want) {
                marks.pop_back();
                if (top.redoMayEnd)
                    for (Mark& m : undone) m.mayBeGone = true;
                top.mayBeGone = top.redoMayEnd;
                undone.push_back(top);
                return true;
            }
            if (now == before && k == 0) {
                // Nothing undone: a small journal dropped its oldest steps to
                // make room for newer ones, and this state is where it starts.
                if (journalMayDrop && p.foundNothing()) {
                    // The steps undone so far are still Redo's.
                    marks = {{before, "the oldest step the journal kept"}};
                    startEmptied = true;
                    return true;
                }
                return Fail(p, when + ": Undo changed nothing, with " + std::to_string(Depth()) +
                                   " steps to undo (the newest: " + top.action + ")");
            }
        }
        return Fail(p, when + ": Undo did not give back the state before \"" + top.action + "\" (" +
                           std::to_string(Depth()) + " steps deep)");
    }

    // One Redo as the user gives it: the state the newest Undo took back,
    // or nothing changed when there is nothing to redo.
    bool Redo(const Presses& p, const std::string& when) {
        const uint64_t before = p.now();
        if (undone.empty()) {
            p.redo();
            const uint64_t now = p.now();
            if (now == before) return true;
            if (redoKnown) return Fail(p, when + ": Redo with nothing undone changed the state");
            Restart(now, "a Redo past the states the walk knows", false);
            return true;
        }
        const Mark next = undone.back();
        for (int k = 0; k < next.presses; ++k) {
            p.redo();
            const uint64_t now = p.now();
            if (now == next.print) {
                undone.pop_back();
                marks.push_back(next);
                marks.back().mayBeGone = false;
                return true;
            }
            if (now == before && k == 0) {
                if (next.mayBeGone && p.foundNothing()) {
                    // A step undone kept no redo, or a step that changed
                    // nothing forgot it: what was undone before is gone too.
                    undone.clear();
                    return true;
                }
                return Fail(p, when + ": Redo changed nothing, with " + std::to_string(undone.size()) +
                                   " steps undone (the next: " + next.action + ")");
            }
        }
        return Fail(p, when + ": Redo did not give back the state after \"" + next.action + "\"");
    }

    // Undo down to `depth` steps below the newest (all of them when the
    // journal holds fewer), each press checked, then Redo as often, each
    // checked, and one Redo more that finds nothing.
    bool CheckDepth(const Presses& p, size_t depth) {
        const size_t from = Depth(), steps = std::min(depth, from);
        for (size_t k = 0; k < steps && Depth() > 0; ++k)
            if (!Undo(p, "Undo " + std::to_string(k + 1) + " of " + std::to_string(steps) + " from " + std::to_string(from) +
                             " steps deep"))
                return false;
        for (size_t k = 0; !undone.empty(); ++k)
            if (!Redo(p, "Redo " + std::to_string(k + 1) + " after " + std::to_string(steps) + " Undos")) return false;
        return Redo(p, "the Redo after every step was redone");
    }

private:
    static bool Fail(const Presses& p, const std::string& what) {
        p.fail(what);
        return false;
    }
};

}  // namespace undodepth
