// The search of any number of parameters against the MPFR model, bit for
// bit: every point W is asked for and its value, in order, the directions
// of every pass, the final point and the way the search stopped, for 1, 3
// and 16 parameters on seeded random problems.
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "methods/search.h"
#include "oracle.h"

namespace {

struct SearchOracle : testing::Test {
    static void SetUpTestSuite() { oracle_start(); }
};

// The model of these tests: y = sin(p_0 x) + (p_1 + x (p_2 + ... + x p_(n-1))),
// the sine's argument rounded to double, the polynomial in Horner's order;
// with one parameter the sine alone.  Each operation rounded to extended.
struct problem {
    std::vector<double> x, X, y;
    std::size_t n;
};

ext shipped_f(const void* context, std::size_t i, const single* p)
{
    const problem& pr = *static_cast<const problem*>(context);
    const double x = pr.x[i];
    ext s = sin_ext(to_double(p[0] * x));
    if (pr.n == 1)
        return s;
    ext h = p[pr.n - 1];
    for (std::size_t k = pr.n - 1; k-- > 1;)
        h = p[k] + x * h;
    return s + h;
}

xr model_f(const problem& pr, std::size_t i, const std::vector<float>& p)
{
    const double x = pr.x[i];
    xr s = sine(narrow_double(mul(widen(p[0]), widen(x))));
    if (pr.n == 1)
        return s;
    xr h = widen(p[pr.n - 1]);
    for (std::size_t k = pr.n - 1; k-- > 1;)
        h = add(widen(p[k]), mul(widen(x), h));
    return add(s, h);
}

xr model_W(const problem& pr, const std::vector<float>& p)
{
    xr S;
    for (std::size_t i = 0; i < pr.x.size(); i++) {
        double r = narrow_double(sub(widen(pr.y[i]), model_f(pr, i, p)));
        xr t = mul(widen(r), widen(r));
        S = i == 0 ? t : add(S, t);
    }
    return S;
}

// What a search did: each evaluation's point and W, each pass's directions,
// the end.
struct trace {
    std::vector<std::vector<float>> points;
    std::vector<std::string> W;  // the values' bits, as "%Ra" shows them
    std::vector<std::vector<int>> directions;
    std::vector<float> final_point;
    std::string final_W;
    int stop = 0;  // 0 tolerance, 1 evaluations, 2 stall
};

// The search on the model: the probes of each parameter in order, up then
// down, from the current point; the combined step repeated while W falls;
// the halving; the limit and the stall.
trace model_search(const problem& pr, std::vector<float> p, float d, float e, std::uint64_t max)
{
    trace t;
    const std::size_t n = pr.n;
    auto Wm = [&](const std::vector<float>& q) {
        t.points.push_back(q);
        xr w = model_W(pr, q);
        t.W.push_back(model_hex(w));
        return w;
    };
    auto moved = [](float u, float v) { return !mpfr_equal_p(widen(u).v, widen(v).v); };
    bool stop = false;
    while (!stop && !less(widen(d), widen(e))) {
        if (t.points.size() >= max) {
            t.stop = 1;
            break;
        }
        std::vector<int> napr(n);
        bool any = false;
        for (std::size_t k = 0; k < n; k++) {
            std::vector<float> q = p;
            q[k] = narrow_single(add(widen(p[k]), widen(d)));
            any = any || moved(q[k], p[k]);
            xr w = Wm(q);
            napr[k] = less(w, Wm(p)) ? 1 : 0;
            q[k] = narrow_single(sub(widen(p[k]), widen(d)));
            any = any || moved(q[k], p[k]);
            w = Wm(q);
            if (less(w, Wm(p)))
                napr[k] = -1;
        }
        if (!any) {
            t.stop = 2;
            break;
        }
        t.directions.push_back(napr);
        std::vector<float> p_n(n);
        for (std::size_t k = 0; k < n; k++)
            p_n[k] = narrow_single(add(mul(widen(double(napr[k])), widen(d)), widen(p[k])));
        int steps = 0;
        for (;;) {
            if (t.points.size() >= max) {
                t.stop = 1;
                stop = true;
                break;
            }
            xr wn = Wm(p_n);
            if (!less(wn, Wm(p)))
                break;
            std::vector<float> p_s = p;
            p = p_n;
            for (std::size_t k = 0; k < n; k++)
                p_n[k] = narrow_single(sub(mul(widen(2.0f), widen(p[k])), widen(p_s[k])));
            Wm(p);
            steps++;
        }
        if (!stop && steps == 0)
            d = narrow_single(div(widen(d), widen(2.0f)));
    }
    t.final_W = model_hex(Wm(p));
    t.final_point = p;
    return t;
}

// The shipped search, recorded through its objective and its events.
trace* recording = nullptr;
const model* recorded_model = nullptr;

ext recorded_W(const void*, const single* p)
{
    ext w = model_W(*recorded_model, p);
    std::vector<float> q;
    for (std::size_t k = 0; k < recording->final_point.size(); k++)
        q.push_back(p[k].f);
    recording->points.push_back(q);
    recording->W.push_back(model_hex(widen(w)));
    return w;
}

void recorded_event(const fit_event& event)
{
    if (event.kind == fit_event::directions)
        recording->directions.emplace_back(event.napr, event.napr + event.n);
    if (event.kind == fit_event::end)
        recording->final_W = model_hex(widen(event.W_at));
}

trace shipped_search(const problem& pr, const std::vector<float>& p0, float d, float e, std::uint64_t max)
{
    trace t;
    t.final_point.assign(pr.n, 0.0f);
    const fit_data data = {pr.x.size(), pr.x.data(), pr.X.data(), pr.y.data()};
    const model m = {&data, shipped_f, &pr};
    recording = &t;
    recorded_model = &m;
    const objective w = {pr.n, recorded_W, nullptr};
    std::vector<single> start(p0.begin(), p0.end()), result(pr.n);
    fit_stop why = Poisk(w, start.data(), d, e, max, nullptr, recorded_event, result.data());
    for (std::size_t k = 0; k < pr.n; k++)
        t.final_point[k] = result[k].f;
    t.stop = why == fit_stop::tolerance ? 0 : why == fit_stop::evaluations ? 1 : 2;
    recording = nullptr;
    return t;
}

std::string shown(const std::vector<float>& p)
{
    std::string s;
    for (float v : p) {
        char t[32];
        std::snprintf(t, sizeof t, " %a", double(v));
        s += t;
    }
    return s;
}

void expect_same(const trace& m, const trace& s, const std::string& what)
{
    ASSERT_EQ(s.points.size(), m.points.size()) << what;
    for (std::size_t i = 0; i < m.points.size(); i++) {
        ASSERT_EQ(shown(s.points[i]), shown(m.points[i])) << what << ": evaluation " << i;
        ASSERT_EQ(s.W[i], m.W[i]) << what << ": W at evaluation " << i << ":" << shown(m.points[i]);
    }
    EXPECT_EQ(s.directions, m.directions) << what;
    EXPECT_EQ(shown(s.final_point), shown(m.final_point)) << what;
    EXPECT_EQ(s.final_W, m.final_W) << what;
    EXPECT_EQ(s.stop, m.stop) << what;
}

float uniform(std::mt19937_64& g, double low, double high)
{
    return static_cast<float>(std::uniform_real_distribution<double>(low, high)(g));
}

struct size_case {
    std::size_t n;
    int runs;
};

void PrintTo(const size_case& c, std::ostream* os)
{
    *os << c.n << " parameters, " << c.runs << " runs";
}

class SearchSizes : public SearchOracle, public testing::WithParamInterface<size_case> {};

TEST_P(SearchSizes, EveryEvaluationAsTheModel)
{
    const size_case c = GetParam();
    std::mt19937_64 g(4099 + c.n);
    int stops[3] = {};
    std::size_t longest = 0;
    for (int r = 0; r < c.runs; r++) {
        problem pr;
        pr.n = c.n;
        const std::size_t points = 2 + g() % 12;
        for (std::size_t i = 0; i < points; i++) {
            double x = uniform(g, -1.5, 1.5);
            pr.x.push_back(x);
            pr.X.push_back(x * x);
            pr.y.push_back(uniform(g, -2, 2));
        }
        // Now and then a start of large values and a tolerance below their
        // spacing, for a stall, or a limit the search meets.
        const bool stall = r % 5 == 4;
        std::vector<float> p0;
        for (std::size_t k = 0; k < c.n; k++)
            p0.push_back(uniform(g, -1, 1) * (stall ? 3e4f : 1.0f));
        if (stall) {
            // The data near the model at the start: the search stays close
            // to it while d halves down past the spacing of the singles.
            for (std::size_t i = 0; i < points; i++)
                pr.y[i] = narrow_double(model_f(pr, i, p0)) + uniform(g, -1e-3, 1e-3);
        }
        float d = uniform(g, 0.01, 0.5);
        float e = stall ? 1e-30f : uniform(g, 1e-4, 1e-2);
        std::uint64_t max = r % 4 == 3 ? 10 + g() % (40 * c.n) : 400000;
        trace m = model_search(pr, p0, d, e, max);
        trace s = shipped_search(pr, p0, d, e, max);
        expect_same(m, s, std::to_string(c.n) + " parameters, run " + std::to_string(r));
        if (HasFailure())
            return;
        stops[m.stop]++;
        longest = std::max(longest, m.points.size());
    }
    EXPECT_GT(stops[0], 0) << "no run reached the tolerance";
    EXPECT_GT(stops[1], 0) << "no run met the limit";
    EXPECT_GT(stops[2], 0) << "no run stalled";
    EXPECT_GT(longest, 100 * c.n) << "the runs were all short";
}

INSTANTIATE_TEST_SUITE_P(Parameters, SearchSizes, testing::Values(size_case{1, 40}, size_case{3, 30}, size_case{16, 12}),
                         [](const testing::TestParamInfo<size_case>& info) {
                             return std::to_string(info.param.n);
                         });

} // namespace
