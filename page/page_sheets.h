#pragma once
// The style sheets a page holds and names, noted for the style writer before
// the body is walked: what the rules take from the text's width is known
// before the text is written.

#include "page/page_style_writer.h"

#include <libxml/tree.h>

#include <QUrl>

namespace page::html {

// Every <style> for the screen and every <link rel="stylesheet"> in the
// tree under `top`, whatever element holds it; a named sheet's address is
// resolved against `base`.
void note_sheets(const xmlNode* top, const QUrl& base, PageStyleWriter& style);

} // namespace page::html
