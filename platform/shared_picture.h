#pragma once
// Picture bytes held once for every holder of the same bytes, and decoded
// only when something draws them: the canvases and picture boxes keep a
// handle from assignment on and ask for the decoded frames when they paint.
// A PNG's size comes from its header; other formats are decoded once to
// learn their frames. A decoding lives while a holder keeps it, and the
// most recently used ones a little longer, so a page shown again soon is
// not decoded again. Interface thread only.

#include "platform/picture_decoder.h"
#include "platform/transparent_colour.h"

#include <QSize>
#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class QPixmap;

namespace platform {

class SharedPicture {
public:
    using Frames = std::vector<DecodedFrame>;
    // The bytes and what is known of them (the .cpp's own).
    struct Entry;

    SharedPicture() = default;
    // The handle of these bytes: while a handle of equal bytes lives, the
    // new one shares its entry. Empty bytes give an empty handle.
    static SharedPicture of(std::string_view bytes);

    explicit operator bool() const { return m_entry != nullptr; }
    friend bool operator==(const SharedPicture&, const SharedPicture&) = default;

    // No frames for bytes that are no picture, or that turned out broken
    // when decoded.
    int frame_count() const;
    QSize frame_size(int frame) const;
    int frame_delay_ms(int frame) const;

    // The frames with the colour made transparent; every holder asking with
    // the same colour gets the same decoding. Empty when broken.
    std::shared_ptr<const Frames> frames(TransparentColour key) const;
    // The picture as the toolkit's own reader takes it (for the picture
    // controls), shared the same way; a null pixmap when broken.
    std::shared_ptr<const QPixmap> pixmap() const;

private:
    struct FrameInfo {
        QSize size;
        int delay_ms = 0;
    };
    explicit SharedPicture(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
    // The frames' sizes and delays, learnt once.
    const std::vector<FrameInfo>& layout() const;
    const FrameInfo* frame_info(int frame) const;

    std::shared_ptr<Entry> m_entry;
};

// How many decodings (frame sets and pixmaps) are alive now, held by
// someone or kept as recently used.
std::size_t live_picture_decodings();
// Lets go of the recently used decodings; those still held stay.
void drop_recent_picture_decodings();

} // namespace platform
