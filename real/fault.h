// The floating-point fault: the one way a program ends abnormally.
#pragma once

#include <cstddef>

enum class fp_kind { domain, divide, overflow };

// Writes "Floating point error: <kind>." and "Abnormal program termination"
// on standard error and ends the process with status 3 at once: no exit
// handlers, no flushing of standard output, no key wait.  Safe to call from
// a signal handler.
// A program that installed a handler has it called first, with the kind;
// a handler that throws ends the run by its exception instead, fp_fault
// writing nothing.  Only for a fault raised by ordinary code (the software
// real's, a function's): from a signal handler (the x87 unit's trap) an
// exception cannot be thrown.
[[noreturn]] void fp_fault(fp_kind kind);

// Installs `handler` (null: none) and returns the one it replaces.
using fp_handler = void (*)(fp_kind);
fp_handler fp_fault_handler(fp_handler handler);

// In the calling thread only, fp_fault calls `to` first, which must not
// return (a worker of W's terms leaves its share there: the thread that
// sums redoes it, trapped); null restores the fault above.
void fp_fault_divert(void (*to)(fp_kind));

// What a program writes on standard output before those two lines: one
// text per kind, in fp_kind's order, each null or a zero-terminated record
// made in advance, for fp_fault formats nothing.  Where `tail` is given,
// the record is text, the words of the note below, then tail (a message
// field inside the record).  The texts must outlive the next call; passing
// null writes nothing again.  A program that keeps its record up to date
// passes a second set while the first stays valid.
struct fault_record {
    const char* text[3];
    const char* tail[3] = {nullptr, nullptr, nullptr};
};
void fp_fault_record(const fault_record* record);

// The words that say where the fault happened, made in advance as well:
// `lead`, then, inside a loop over items (`at` given and *at below
// `count`), items[*at] and inside[kind], otherwise outside[kind].  fp_fault
// writes them on standard error as one line, between `head` and a line
// end, before its own two lines.  Inside the loop, where `steps` is given
// and *step_at is below `step_count`, steps[*step_at] (the operation being
// evaluated) comes between the item and inside[kind].  The same rules of
// lifetime hold.
//
// Words too many or too often new to make in advance (a text for each of a
// million data points, a lead for each point of a search) may instead be
// written at the fault: where `lead_words` is given it writes the lead from
// `context`, where `item_words` is given it writes item *at (and `items`
// may be null).  Each hands its text to `put` piece by piece; called from
// the signal handler, it formats values already in memory (integers, and
// finite numbers by std::to_chars) with no allocation and no lock.
using fault_put = void (*)(void* out, const char* text, std::size_t length);
struct fault_note {
    const char* head = "";
    const char* lead = "";
    const char* const* items = nullptr;
    const volatile std::size_t* at = nullptr;
    std::size_t count = 0;
    const char* inside[3] = {"", "", ""};
    const char* outside[3] = {"", "", ""};
    const char* const* steps = nullptr;
    const volatile std::size_t* step_at = nullptr;
    std::size_t step_count = 0;
    void (*lead_words)(const void* context, fault_put put, void* out) = nullptr;
    const void* context = nullptr;
    void (*item_words)(std::size_t k, fault_put put, void* out) = nullptr;
};
void fp_fault_note(const fault_note* note);

// The three trapped exceptions as flags, in the x87 status word's bit order.
enum : unsigned { fp_invalid = 0x01, fp_divide_by_zero = 0x04, fp_overflow = 0x08 };

// Ends the program by fp_fault when `flags` holds one of the three, naming
// the first of invalid, divide-by-zero and overflow; returns otherwise.
void fp_check(unsigned flags);
