#include "page/page_faces.h"

#include <algorithm>

namespace page {

QColor colour_of(std::uint32_t argb) {
    // fromRgba() keeps the top byte as alpha, where QColor's constructor from a QRgb would drop it
    // and make the colour opaque: 0x80FF0000 gives red at alpha 128.
    return QColor::fromRgba(argb);
}

int font_pixels(const ViewSettings& view) {
    // Held to 6 to 48 px whatever the settings say: 0 gives 6, 100 gives 48. QFont refuses a pixel
    // size of zero or less, so the lower end also keeps setPixelSize() in font_of() working.
    return std::clamp(view.font_pixels, 6, 48);
}

QFont font_of(const ViewSettings& view) {
    QFont font(QString::fromUtf8(view.font_family));
    // Set in pixels, not points, so the size does not change with the display's DPI, and taken
    // through font_pixels() so that the font agrees with the number other callers reckon with.
    font.setPixelSize(font_pixels(view));
    return font;
}

void map_chinese_faces(const QString& face) {
    // A substitution is looked up by the family name as the page spells it, so a face's Chinese
    // and Latin names each need an entry of their own.
    static const char16_t* const kNames[] = {u"宋体",
                                             u"SimSun",
                                             u"MS Song",
                                             u"新宋体",
                                             u"NSimSun",
                                             u"宋体-18030",
                                             u"黑体",
                                             u"SimHei",
                                             u"微软雅黑",
                                             u"Microsoft YaHei",
                                             u"微软雅黑 UI",
                                             u"Microsoft YaHei UI",
                                             u"楷体",
                                             u"KaiTi",
                                             u"楷体_GB2312",
                                             u"KaiTi_GB2312",
                                             u"仿宋",
                                             u"FangSong",
                                             u"仿宋_GB2312",
                                             u"FangSong_GB2312",
                                             u"等线",
                                             u"DengXian",
                                             u"隶书",
                                             u"LiSu",
                                             u"幼圆",
                                             u"YouYuan",
                                             u"华文宋体",
                                             u"STSong",
                                             u"华文黑体",
                                             u"STHeiti",
                                             u"华文楷体",
                                             u"STKaiti",
                                             u"华文仿宋",
                                             u"STFangsong",
                                             u"华文细黑",
                                             u"STXihei",
                                             u"华文中宋",
                                             u"STZhongsong",
                                             u"方正舒体",
                                             u"FZShuTi",
                                             u"方正姚体",
                                             u"FZYaoti",
                                             u"新細明體",
                                             u"PMingLiU",
                                             u"細明體",
                                             u"MingLiU",
                                             u"微軟正黑體",
                                             u"Microsoft JhengHei",
                                             u"标楷体",
                                             u"標楷體",
                                             u"DFKai-SB",
                                             u"苹方",
                                             u"PingFang SC",
                                             u"冬青黑体简体中文",
                                             u"Hiragino Sans GB"};
    for (const char16_t* name : kNames) {
        const QString family = QString::fromUtf16(name);
        // insertSubstitution() appends to a family's list, and earlier entries are tried first.
        // Without this removal, a call with face A and then one with face B would leave A ahead of
        // B, and the new face would not take effect.
        QFont::removeSubstitutions(family);
        QFont::insertSubstitution(family, face);
    }
}

} // namespace page
