#pragma once
// The pictures a page keeps: each decoded once, no larger than it is laid
// out and within what the page may hold, and the document that serves them
// to the toolkit, which loads nothing itself.

#include <QPixmap>
#include <QSize>
#include <QTextDocument>
#include <cstdint>
#include <string_view>
#include <vector>

class QUrl;
class QVariant;

namespace page {

// A picture is held at most as large as this many boxes (at the display's
// scale), and all of a page's pictures together this many; a larger one is
// shrunk, and keeps the place its own size takes. One past what the page
// has left stays out, as one that never came: a blank of its size would
// push a picture shown before it off the screen.
inline constexpr std::uint64_t kBoxesAPicture = 4;
inline constexpr std::uint64_t kBoxesAPage = 16;

struct KeptPicture {
    // At most as large as the page's bound. Held as the toolkit paints
    // it: every element that names the picture (a background behind
    // each cell of a table) shares this one copy.
    QPixmap held;
    QSize size;           // the picture's own size, once it is held
    bool fetched = false; // not asked for again
    bool came = false;    // its bytes came (a picture may come after the page is laid out)
};

// Only a picture is kept of what a picture's address answers. A picture is
// held no larger than it is laid out; one that fits in what the page has
// left is held so, as sharp as it is drawn; a larger one is shrunk to what a
// picture may take.
// `box` is the box's pixels at the display's scale, and `pixels_left` what
// the page's pictures may still take, less what this one takes.
void keep_picture(KeptPicture& kept, std::string_view bytes, double pixel_ratio, std::uint64_t box,
                  std::uint64_t& pixels_left);

class PictureDocument final : public QTextDocument {
public:
    explicit PictureDocument(const std::vector<KeptPicture>& pictures) : m_pictures(pictures) {}

protected:
    // Every resource comes from here, so the toolkit loads nothing itself:
    // a picture of the page always (a blank where there is none), and
    // nothing for any other kind: the page's style sheets are written into it.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    const std::vector<KeptPicture>& m_pictures;
};

} // namespace page
