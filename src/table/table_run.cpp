#include "table/table_run.h"

#include <cstdint>
#include <string_view>

#include "table/exponential.h"
#include "table/panel_quadrature.h"
#include "table/tail_value.h"
#include "textio/channels.h"
#include "textio/conditions.h"
#include "textio/free_format_input.h"
#include "textio/free_format_output.h"
#include "textio/runtime.h"

namespace talpo {

namespace {

constexpr std::string_view first_prompt = " ENTER THE NUMBER OF POINTS BEYOND -6";
constexpr std::string_view second_prompt = " enter 1 to produce Talpo(z), 0 to produce AiGauss";
constexpr std::string_view output_file = "TALPO.OUT";
constexpr double z0 = -6.0;
constexpr double tail_allowance = 1.0e-15;

void ask(Runtime& rt, std::string_view prompt, int32_t& answer) {
    begin_output(rt);
    put_text(rt, prompt);
    end_output(rt);
    const ReadItem items[] = {ReadItem::integer(answer)};
    read_free_format(rt, items);
}

void write_table_record(Runtime& rt, double first, double second, double third) {
    begin_output(rt, 1);
    put_double(rt, first);
    put_double(rt, second);
    put_double(rt, third);
    end_output(rt);
}

// The grid point takes the value of its own printed text: written alone into
// the scratch record and read back from it, as two separate transfers.
double round_through_text(Runtime& rt, ScratchRecord& scratch, double b) {
    begin_output(rt, scratch);
    put_double(rt, b);
    end_output(rt);
    const ReadItem items[] = {ReadItem::real(b)};
    read_free_format(rt, scratch, items);
    return b;
}

}  // namespace

void table_run(Runtime& rt) {
    // A null answer leaves an item as it was, so both start at 0: a null point
    // count then ends like point count 0, a null mode code gives the unscaled table.
    int32_t point_count = 0;
    int32_t mode_code = 0;
    ask(rt, first_prompt, point_count);
    ask(rt, second_prompt, mode_code);
    const bool scaled = mode_code == 1;

    open_file_channel(rt, 1, output_file);

    double f = tail_value(z0);
    // The running error estimate: the tail's allowance, then each panel's rule
    // difference. The unscaled table writes it as its third column.
    double e = f * tail_allowance;
    double third = e;
    if (scaled) third = e * exponential(z0 * z0);
    write_table_record(rt, z0, exponential(z0 * z0) * f, third);

    // The step is formed before the loop test, so point count 0 divides by
    // zero here; the check makes that a report on every processor.
    const double n = static_cast<double>(point_count);
    if (n == 0.0) raise_condition(KO_01);
    const double h = -(z0 / n);

    ScratchRecord scratch;
    double a = z0;
    for (int32_t i = 0; i < point_count; ++i) {
        const double b = round_through_text(rt, scratch, a + h);
        const PanelResult panel = panel_quadrature(a, b);
        f = f + panel.estimate;
        e = e + panel.difference;
        double g = f;
        if (scaled) {
            const double x = exponential(b * b);
            g = f * x;
            third = x;
        } else {
            third = e;
        }
        write_table_record(rt, b, g, third);
        a = b;
    }
}

}  // namespace talpo
