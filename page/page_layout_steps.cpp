// A long page laid out a step at a time: each request lays it out further
// down for a share of its deadline, and answers how far it reached.

#include "page/page_renderer.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <ctime>

namespace page {
namespace {

// A request lays the page out further until it has taken this much of the
// program's processor time, an eighth of the 4 s the box gives a request
// for a page, counted as the deadline counts it, from the request's start
// (the page's writing and reading, where the request does them, count
// too). The toolkit lays out a few hundred thousand characters at a time,
// and a table whole: the rest of the deadline is left for what the last
// look takes past the share, on a machine twice as slow.
constexpr std::int64_t kStepNanoseconds = 500'000'000;
// How much further down the page each look at the clock is, in screens.
constexpr double kScreensALook = 4;

} // namespace

std::int64_t processor_time() {
    timespec now{};
    if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0) {
        return 0;
    }
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Laid out a few screens further at a time while the step's time lasts,
// and once at least: the toolkit lays out as far as it is asked.
void PageRenderer::lay_out_further(std::int64_t started) {
    const double most = static_cast<double>(kMostPageHeight);
    const QTextDocument* laid = document();
    do {
        m_reach = std::min(m_reach + kScreensALook * m_view.height, most);
        (void)laid->documentLayout()->hitTest(QPointF(0, m_reach), Qt::FuzzyHit);
    } while (!laid_to_end() && m_reach < most && processor_time() - started < kStepNanoseconds);
}

// The page as far as it is laid out: no anchors and no content width yet,
// which come with the whole.
Laid PageRenderer::laid_in_part() {
    Laid laid;
    laid.height = static_cast<int>(std::ceil(laid_size().height()));
    laid.width = static_cast<int>(document()->textWidth());
    laid.text = laid_text();
    laid.cut = m_cut;
    laid.whole = false;
    return laid;
}

Laid PageRenderer::laid_further() {
    lay_out_further(m_request_started);
    // A page the toolkit would lay out past the most a page may be tall is
    // answered whole: asking it for its size ends its layout.
    return laid_to_end() || m_reach >= kMostPageHeight ? whole_laid() : laid_in_part();
}

// Within what is laid out: asking the document its size lays out the rest.
QSizeF PageRenderer::laid_size() const {
    if (m_whole || laid_to_end()) {
        return document()->size();
    }
    return {document()->textWidth(), std::min(m_reach, static_cast<double>(kMostPageHeight))};
}

} // namespace page
