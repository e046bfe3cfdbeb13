// The records of the default runs against the MPFR model, record by record:
// every W, Pr_V and V bit for bit through its hexadecimal bits, its 21
// digits as MPFR prints the model's value, and every point the model's.
#include <cstdlib>
#include <gtest/gtest.h>
#include <mpfr.h>
#include <string>

#include "oracle.h"
#include "records_csv.h"
#include "support.h"

namespace {

// Runs the program with csv tracing and recomputes the values in its records with the MPFR model.
// The stdout of a run becomes a list of records, and each test walks that list in order, choosing
// its checks by the event column. The fit test carries a current point and step from one record to
// the next, so the order of records matters there; the chord test takes its inputs from the record
// at hand. Fixed totals at the end catch events that went missing.
std::vector<csv_record> run(const std::vector<std::string>& args)
{
    outcome o = run_program(NUMOPT_PATH, args);
    EXPECT_EQ(o.exit_code, 0);
    return csv_records(o.out);
}

// The column `name` and its _hex column are the model's value: the bits
// equal, the decimal MPFR's 21 digits of it.
void expect_value(const csv_record& r, const std::string& name, const xr& model, const std::string& where)
{
    const std::string& hex = r.at(name + "_hex");
    // Four hex digits of sign and exponent, one separator and sixteen of significand make 21
    // characters, which the fixed offsets below rely on. A failed ASSERT leaves only this
    // function; the caller goes on with its next check.
    ASSERT_EQ(hex.size(), 21u) << where;
    ext_bits b;
    b.sign_exponent = static_cast<std::uint16_t>(std::strtoul(hex.substr(0, 4).c_str(), nullptr, 16));
    b.significand = std::strtoull(hex.substr(5).c_str(), nullptr, 16);
    EXPECT_TRUE(same(model, from_bits(b))) << where << ": " << name << " " << hex << ", model " << model_hex(model);
    EXPECT_EQ(r.at(name), model_digits(model, 21)) << where << ": " << name;
}

float single_of(const csv_record& r, const char* name)
{
    return decimal_to_single(r.at(name));
}

class RecordsOracle : public testing::Test {
protected:
    static void SetUpTestSuite() { oracle_start(); }
};

TEST_F(RecordsOracle, EveryValueOfTheFitIsTheModels)
{
    std::vector<csv_record> records = run({"fit", "--trace", "--format=csv", "--grid=6"});
    ASSERT_FALSE(records.empty());
    // Set by the start record; afterwards only a step moves the point and only a halving changes
    // d.
    float a = 0, b = 0, d = 0;  // the current point and step
    float trial_a = 0, trial_b = 0;
    int probes = 0, trials = 0, steps = 0, grid = 0;
    for (std::size_t k = 0; k < records.size(); k++) {
        const csv_record& r = records[k];
        const std::string& e = r.at("event");
        std::string where = "record " + std::to_string(k + 1) + " (" + e + ")";
        if (e == "start") {
            a = single_of(r, "a");
            b = single_of(r, "b");
            d = single_of(r, "d");
        } else if (e == "probe") {
            // The sum is formed in the model's arithmetic and narrowed to single once. With a = 1,
            // d = 0.5 and direction 1 on a, the probe must stand at a = 1.5 with b unchanged.
            xr moved = r.at("direction") == "1" ? add(widen(r.at("parameter") == "a" ? a : b), widen(d))
                                                : sub(widen(r.at("parameter") == "a" ? a : b), widen(d));
            float pa = r.at("parameter") == "a" ? narrow_single(moved) : a;
            float pb = r.at("parameter") == "b" ? narrow_single(moved) : b;
            EXPECT_EQ(single_of(r, "a"), pa) << where;
            EXPECT_EQ(single_of(r, "b"), pb) << where;
            expect_value(r, "W", oracle_W(pa, pb), where);
            expect_value(r, "W_current", oracle_W(a, b), where);
            probes++;
        } else if (e == "trial") {
            // Kept so that a following step record can be checked to land on this very point.
            trial_a = single_of(r, "a");
            trial_b = single_of(r, "b");
            expect_value(r, "W", oracle_W(trial_a, trial_b), where);
            expect_value(r, "W_current", oracle_W(a, b), where);
            // Strictly less: a trial that only equals the current W must be recorded as rejected.
            EXPECT_EQ(r.at("accepted"), less(oracle_W(trial_a, trial_b), oracle_W(a, b)) ? "true" : "false")
                << where;
            trials++;
        } else if (e == "step") {
            a = single_of(r, "a");
            b = single_of(r, "b");
            EXPECT_EQ(a, trial_a) << where;
            EXPECT_EQ(b, trial_b) << where;
            expect_value(r, "W", oracle_W(a, b), where);
            steps++;
        } else if (e == "halving") {
            float halved = narrow_single(div(widen(d), widen(2.0f)));
            EXPECT_EQ(single_of(r, "d"), halved) << where;
            d = halved;
        } else if (e == "end" || e == "summary") {
            EXPECT_EQ(single_of(r, "a"), a) << where;
            EXPECT_EQ(single_of(r, "b"), b) << where;
            expect_value(r, "W", oracle_W(a, b), where);
        } else if (e == "grid") {
            expect_value(r, "W", oracle_W(single_of(r, "a"), single_of(r, "b")), where);
            grid++;
        }
    }
    // Two parameters probed both ways give 4 probes a pass, so 60 are 15 passes. Each pass ends
    // with one rejected trial: 14 accepted and 15 rejected make 29.
    EXPECT_EQ(probes, 60);
    EXPECT_EQ(trials, 29);
    EXPECT_EQ(steps, 14);
    // A grid of 6 by 6 points.
    EXPECT_EQ(grid, 36);
}

TEST_F(RecordsOracle, EveryValueOfTheChordsIsTheModels)
{
    std::vector<csv_record> records = run({"chord", "--trace", "--format=csv"});
    ASSERT_FALSE(records.empty());
    int chords = 0;
    for (std::size_t k = 0; k < records.size(); k++) {
        const csv_record& r = records[k];
        const std::string& e = r.at("event");
        std::string where = "record " + std::to_string(k + 1) + " (" + e + ")";
        if (e == "sign_test") {
            xr P0 = oracle_Pr_V(single_of(r, "L10")), P1 = oracle_Pr_V(single_of(r, "L11"));
            expect_value(r, "Pr_V_L10", P0, where);
            expect_value(r, "Pr_V_L11", P1, where);
            expect_value(r, "quotient", div(P0, P1), where);
        } else if (e == "chord") {
            float L10 = single_of(r, "L10"), L11 = single_of(r, "L11");
            xr P0 = oracle_Pr_V(L10), P1 = oracle_Pr_V(L11);
            expect_value(r, "Pr_V_L10", P0, where);
            expect_value(r, "Pr_V_L11", P1, where);
            // Dividing before multiplying by P0 fixes the roundings, so this order must stay for
            // the bits to agree. With L10 = 1, L11 = 3, P0 = -1 and P1 = 3, f is 0.5 and L12 is
            // 1.5.
            xr f = div(sub(widen(L11), widen(L10)), sub(P1, P0));
            EXPECT_EQ(single_of(r, "L12"), narrow_single(sub(widen(L10), mul(P0, f)))) << where;
            chords++;
        } else if (e == "end") {
            // In the end record the Pr_V_L11 column holds the function at L12, not at an L11 of
            // its own.
            float L1 = single_of(r, "L12");
            expect_value(r, "Pr_V_L11", oracle_Pr_V(L1), where);
            expect_value(r, "V", oracle_V(L1), where);
        } else if (e == "summary") {
            expect_value(r, "V", oracle_V(single_of(r, "L12")), where);
        }
    }
    EXPECT_EQ(chords, 9);
}

} // namespace
