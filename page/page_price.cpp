/*
 * Charges a page's layout, height and text past the budget to three separate balances. A charge
 * that does not fit empties its balance and sets flags, except one paid ahead.
 */
#include "page/page_price.h"

namespace page {

bool PagePrice::pay(double units) {
    // An exact fit is paid. Emptying the balance makes later charges above zero fail too, however
    // small.
    if (units > m_left) {
        m_left = 0;
        m_text_only = true;
        m_cut = true;
        return false;
    }
    m_left -= units;
    return true;
}

bool PagePrice::pay_ahead(double units) {
    // With 10 units left, 9.5 is refused, as 9.5 + 1 is past 10.
    if (units + price::element() > m_left) {
        return false;
    }
    m_left -= units;
    return true;
}

bool PagePrice::pay_height(double pixels) {
    if (pixels > m_height_left) {
        m_height_left = 0;
        m_stopped = true;
        m_cut = true;
        return false;
    }
    m_height_left -= pixels;
    return true;
}

bool PagePrice::pay_text_only(double units) {
    if (units > m_text_only_left) {
        m_text_only_left = 0;
        stop();
        return false;
    }
    m_text_only_left -= units;
    return true;
}

void PagePrice::stop() {
    m_stopped = true;
    m_cut = true;
}

// A background picture is written only while the budget pays for it.
bool PagePrice::pay_background_picture() {
    if (!pay(background_pictures(1))) {
        return false;
    }
    // Counted only once paid, as the count sets the next price: after 3, one more costs 8/128.
    ++m_background_pictures;
    return true;
}

double PagePrice::background_pictures(double count) const {
    return price::background_pictures(m_background_pictures, count);
}

bool PagePrice::pay_anchors(std::size_t key) {
    if (m_anchor_sets.contains(key)) {
        return true;
    }
    if (!pay(price::anchor(static_cast<double>(m_anchor_sets.size() + 1)))) {
        return false;
    }
    // An unpaid set is not kept, so its key is priced again.
    m_anchor_sets.insert(key);
    return true;
}

} // namespace page
