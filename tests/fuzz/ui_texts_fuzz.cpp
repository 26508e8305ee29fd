// The interface's readers of outside text: the product page and its version numbers, typed
// BSV amounts, the theme file, result texts scanned for a txid, and UTF-8 turned into the
// UTF-16 that the listing search compares. Each must hold its own promises on any input.
#include "base/text.h"
#include "fuzz_support.h"
#include "ui/model/amounts.h"
#include "ui/model/book_view.h"
#include "ui/model/texts.h"
#include "ui/model/theme.h"
#include "ui/model/update_page.h"

#include <string>

namespace {

void page_versions(const std::string& text)
{
    const int page = parse_product_page_version(text);
    ZT_FUZZ_CHECK(page >= -1 && page <= 1000000);
    const int v = parse_version_thousandths(text);
    ZT_FUZZ_CHECK(v >= -1 && v <= 1000000);
    ZT_FUZZ_CHECK(!ui_version_text(v).empty());
}

void amounts(const std::string& text)
{
    int64_t sats = -1;
    const bool ok = parse_bsv_amount(text, sats);
    if (!ok) return;
    ZT_FUZZ_CHECK(sats > 0);
    int64_t again = -1;
    ZT_FUZZ_CHECK(parse_bsv_amount(format_bsv(sats), again) && again == sats);
}

void texts(const std::string& text)
{
    const std::string run = first_hex64_run(text);
    ZT_FUZZ_CHECK(run.empty() || (run.size() == 64 && text.find(run) != std::string::npos));
    if (!run.empty()) ZT_FUZZ_CHECK(!ui_tx_page_url(run, "https://x.test").empty());
    const UiStatusLine line = ui_status_line(text);
    ZT_FUZZ_CHECK(line.text.empty() || line.text.back() != '.');
    int index = -1;
    if (ui_theme_from_json(text, index)) ZT_FUZZ_CHECK(index >= 0 && index < ui_theme_count);
}

void utf16(const std::string& text)
{
    const std::u16string wide = ui_utf8_to_u16(text);
    ZT_FUZZ_CHECK(wide.size() <= text.size());
    if (ov_utf8_valid(text)) ZT_FUZZ_CHECK(ui_u16_to_utf8(wide) == text);
    ZT_FUZZ_CHECK(ui_contains_nocase(wide, ui_search_needle(wide)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zt_fuzz_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = zt_fuzz_text(data, size);
    page_versions(text);
    amounts(text);
    texts(text);
    utf16(text);
    return 0;
}
