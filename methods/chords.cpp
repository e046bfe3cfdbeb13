#include "methods/chords.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "system/console.h"

namespace {

void tell(chord_observer on_event, const chord_event& event)
{
    if (on_event)
        on_event(event);
}

// The points a run has visited, as the bits of their singles (-0 as +0, so
// that equal keys are equal values), in a table of open addressing at most
// half full: 64 slots of its own, then memory from the C library that
// doubles (the C library's, so that chordroot needs no other).  Chord points
// are finite, so the bits of a NaN mark an empty slot; a key with those
// bits is kept beside the table all the same.
class visited_points {
public:
    visited_points() : table(own), mask(own_slots - 1)
    {
        for (auto& k : own)
            k = empty;
    }
    visited_points(const visited_points&) = delete;
    visited_points& operator=(const visited_points&) = delete;

    // The memory taken, given back; called by hand, as a destructor would
    // make the method carry the C++ runtime's unwinding for its observer.
    void release()
    {
        std::free(grown);
        grown = nullptr;
        table = own;
        mask = own_slots - 1;
    }

    // False when L was visited before.
    bool add(single L)
    {
        std::uint32_t k;
        std::memcpy(&k, &L.f, sizeof k);
        if (k == 0x80000000u)
            k = 0;
        if (k == empty) {
            bool fresh = !has_empty;
            has_empty = true;
            return fresh;
        }
        if (2 * (count + 1) > mask + 1)
            grow();
        std::uint32_t* at = find(table, mask, k);
        if (*at == k)
            return false;
        *at = k;
        count++;
        return true;
    }

private:
    static constexpr std::size_t own_slots = 64;
    static constexpr std::uint32_t empty = 0xffffffffu;

    static std::uint32_t* find(std::uint32_t* slots, std::size_t mask, std::uint32_t k)
    {
        std::size_t i = static_cast<std::uint32_t>(k * 0x9e3779b1u) & mask;
        while (slots[i] != empty && slots[i] != k)
            i = (i + 1) & mask;
        return slots + i;
    }

    void grow()
    {
        const std::size_t slots = 2 * (mask + 1);
        auto* more = static_cast<std::uint32_t*>(std::malloc(slots * sizeof(std::uint32_t)));
        if (!more)
            out_of_memory();
        for (std::size_t i = 0; i < slots; i++)
            more[i] = empty;
        for (std::size_t i = 0; i <= mask; i++)
            if (table[i] != empty)
                *find(more, slots - 1, table[i]) = table[i];
        std::free(grown);
        grown = more;
        table = grown;
        mask = slots - 1;
    }

    std::uint32_t own[own_slots];
    std::uint32_t* grown = nullptr;
    std::uint32_t* table;
    std::size_t mask;
    std::size_t count = 0;
    bool has_empty = false;
};

} // namespace

chord_stop Hord(chord_function Pr_V, chord_function V, single L0, single L1, single e, fixed_end fixed,
                std::uint64_t max_chords, chord_observer on_event)
{
    std::uint64_t chords = 0, evaluations = 0;
    auto evaluate = [&](single L) {
        ext P = Pr_V.at(Pr_V.context, L);
        evaluations++;
        chord_event told(chord_event::evaluation);
        told.number = chords;
        told.evaluations = evaluations;
        told.L11 = L;
        told.P11 = P;
        tell(on_event, told);
        return P;
    };

    chord_event test(chord_event::sign_test);
    test.P10 = evaluate(L0);
    test.P11 = evaluate(L1);
    test.quotient = test.P10 / test.P11;
    test.changes_sign = test.quotient / std::fabs(to_double(test.quotient)) < 0.0;
    test.L10 = L0;
    test.L11 = L1;
    test.evaluations = evaluations;
    tell(on_event, test);

    chord_event end(chord_event::end);
    if (!test.changes_sign) {
        end.why = chord_stop::no_sign_change;
        end.evaluations = evaluations;
        tell(on_event, end);
        return end.why;
    }

    // L10 is the fixed end, L11 the moving one, which every chord point
    // replaces.  L12 is set by every chord step; should the stop test hold
    // at once, the final lines show the moving end, which is what L12 would
    // hold after a step.
    const bool left = fixed == fixed_end::left;
    const single L10 = left ? L0 : L1;
    single L11 = left ? L1 : L0;
    single L12 = L11;
    const ext P0 = left ? test.P10 : test.P11;  // the fixed end never moves
    chord_stop why = chord_stop::tolerance;
    visited_points visited;
    visited.add(L10);
    visited.add(L11);

    for (;;) {
        ext P1 = evaluate(L11);
        end.P11 = P1;
        if (!(std::fabs(to_double(P1)) > e))
            break;
        if (chords >= max_chords) {
            why = chord_stop::chords;
            break;
        }
        ext dP = P1 - P0;
        ext dL = L11 - L10;
        ext f = dL / dP;
        L12 = to_single(L10 - P0 * f);
        chord_event chord(chord_event::chord);
        chord.number = ++chords;
        chord.evaluations = evaluations;
        chord.L10 = L10;
        chord.L11 = L11;
        chord.L12 = L12;
        chord.P10 = P0;
        chord.P11 = P1;
        const bool moved = !same(L12, L11);
        tell(on_event, chord);
        if (L12 < L0 || L12 > L1) {
            why = chord_stop::left_interval;  // L11 stays the last point inside
            break;
        }
        L11 = L12;
        if (!visited.add(L12)) {
            // Pr_V at the point is the stop test's where the point did not move.
            why = chord_stop::stall;
            if (moved)
                end.P11 = evaluate(L12);
            break;
        }
    }
    visited.release();
    end.number = chords;
    end.L10 = L10;
    end.L11 = L11;
    end.L12 = L12;
    if (why != chord_stop::left_interval && V.at) {
        end.V12 = V.at(V.context, L12);
        end.has_V12 = true;
        evaluations++;
    }
    end.evaluations = evaluations;
    end.why = why;
    tell(on_event, end);
    return why;
}
