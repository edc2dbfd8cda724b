#pragma once
// The face and colours a page is shown in, as the box gives them, and the
// faces pages name for Chinese text, drawn in the box's own.

#include "platform/page_messages.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>

namespace page {

QColor colour_of(std::uint32_t argb);
int font_pixels(const ViewSettings& view);
QFont font_of(const ViewSettings& view);

// The faces pages name for Chinese text, which a Linux desktop seldom has:
// the toolkit would draw their Latin letters in its fallback, and SimSun
// in a serif. Each is drawn in the box's own face, which the client
// resolved for Chinese text, as the client draws its own "宋体". A face the
// system has is drawn as itself.
void map_chinese_faces(const QString& face);

} // namespace page
