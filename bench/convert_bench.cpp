// The decimal conversions beside the C library's, on the same inputs: the
// values of a table (grid points, integrals, scales) and their texts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/format_double.h"
#include "convert/format_double_reference.h"
#include "convert/scan_fields.h"

namespace {

// The four values of each grid point of a table of `count` points.
std::vector<double> make_table_values(int count) {
    std::vector<double> v;
    const double h = -(-6.0 / count);
    double b = -6.0;
    for (int i = 0; i < count; ++i) {
        b = b + h;
        v.push_back(b);
        v.push_back(0.5 * std::erfc(-b));
        v.push_back(std::exp(b * b));
        v.push_back(0.5 * std::erfc(-b) * std::exp(b * b));
    }
    return v;
}

const std::vector<double>& table_values() {
    static const std::vector<double> values = make_table_values(1000);
    return values;
}

// A million values, each formatted once a pass, as in a large table: no
// branch history to learn them by.
const std::vector<double>& large_table_values() {
    static const std::vector<double> values = make_table_values(250000);
    return values;
}

// The fields' texts with "E" for "D", which both readers accept.
const std::vector<std::string>& table_texts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (const double v : table_values()) {
            const talpo::DoubleField f = talpo::format_double(v);
            std::string s(f.data(), f.size());
            s.erase(0, s.find_first_not_of(' '));
            for (char& c : s) {
                if (c == 'D') c = 'E';
            }
            t.push_back(s);
        }
        return t;
    }();
    return texts;
}

template <talpo::DoubleField (*format)(double)>
void format_fields(benchmark::State& state, const std::vector<double>& values) {
    for (auto _ : state) {
        for (const double v : values) {
            talpo::DoubleField f = format(v);
            benchmark::DoNotOptimize(f);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(values.size()));
}

void BM_format_double(benchmark::State& state) {
    format_fields<talpo::format_double>(state, table_values());
}
BENCHMARK(BM_format_double);

// The same fields one extended operation at a time, as the fast conversion
// is checked against.
void BM_format_double_reference(benchmark::State& state) {
    format_fields<talpo::format_double_reference>(state, table_values());
}
BENCHMARK(BM_format_double_reference);

void BM_format_double_large_table(benchmark::State& state) {
    format_fields<talpo::format_double>(state, large_table_values());
}
BENCHMARK(BM_format_double_large_table);

void BM_format_double_reference_large_table(benchmark::State& state) {
    format_fields<talpo::format_double_reference>(state, large_table_values());
}
BENCHMARK(BM_format_double_reference_large_table);

void BM_snprintf_16E(benchmark::State& state) {
    const auto& values = table_values();
    char text[32];
    for (auto _ : state) {
        for (const double v : values) {
            benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.16E", v));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(values.size()));
}
BENCHMARK(BM_snprintf_16E);

void BM_scan_real_field(benchmark::State& state) {
    const auto& texts = table_texts();
    for (auto _ : state) {
        for (const std::string& t : texts) {
            talpo::RealScan r = talpo::scan_real_field(t);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(texts.size()));
}
BENCHMARK(BM_scan_real_field);

void BM_strtod(benchmark::State& state) {
    const auto& texts = table_texts();
    for (auto _ : state) {
        for (const std::string& t : texts) {
            benchmark::DoNotOptimize(std::strtod(t.c_str(), nullptr));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(texts.size()));
}
BENCHMARK(BM_strtod);

}  // namespace
