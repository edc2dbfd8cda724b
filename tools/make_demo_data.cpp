// Writes the demo data of the client into one folder (normally bin/data):
// the ten resource packages, drawn here as simple labelled pictures and
// short generated tones, and the core data file "data.dll" (GBK JSON) with a
// small demo world. Nothing comes from any other game.
//   make_demo_data [--password TEXT] OUTPUT-FOLDER
#include "core/pack_file.h"
#include "core/resource_pack.h"
#include "platform/codepage.h"
#include "platform/decompress.h"
#include "platform/files.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------- pictures

QString qt(const std::string& gbk) {
    return QString::fromStdString(platform::gbk_to_utf8(gbk));
}

QColor hue(int n, int saturation = 150, int value = 210) {
    return QColor::fromHsv((n * 47) % 360, saturation, value);
}

QFont font_of(int pixels, bool bold = false) {
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

std::string png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

QImage canvas(int w, int h, const QColor& fill = Qt::transparent) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(fill);
    return image;
}

// The frame behind a player card's 80 x 80 avatar: a coloured rim (gold,
// bronze and silver rank medals 61 to 63, the plain frame 64) around a dark
// ground, with the medal's rank mark in its top-left corner.
std::string card_frame(int n) {
    const QColor rims[] = {QColor(235, 190, 40), QColor(200, 120, 60), QColor(190, 190, 205),
                           QColor(70, 90, 120)};
    const QColor rim = rims[n - 61];
    QImage image = canvas(90, 90, QColor(30, 26, 22));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(rim, 5));
    p.drawRect(QRectF(2.5, 2.5, 85, 85));
    if (n != 64) {
        p.setBrush(rim);
        p.setPen(QPen(rim.darker(150), 1.5));
        p.drawEllipse(QRectF(3, 3, 18, 18));
    }
    p.end();
    return png_of(image);
}

// A framed tile with up to two centred lines of text.
std::string tile(int w, int h, const QColor& fill, const QString& line1, const QString& line2 = {}) {
    QImage image = canvas(w, h, fill);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(fill.darker(170), 2));
    p.drawRect(QRectF(1, 1, w - 2, h - 2));
    p.setPen(Qt::white);
    const int size = std::max(9, std::min(h / (line2.isEmpty() ? 3 : 4), 18));
    p.setFont(font_of(size, true));
    if (line2.isEmpty()) {
        p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, line1);
    } else {
        p.drawText(QRect(0, 0, w, h / 2 + 2), Qt::AlignHCenter | Qt::AlignBottom, line1);
        p.setFont(font_of(size));
        p.drawText(QRect(0, h / 2 + 2, w, h / 2 - 2), Qt::AlignHCenter | Qt::AlignTop, line2);
    }
    return png_of(image);
}

std::string digit_picture(int d) {
    QImage image = canvas(14, 20);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font_of(18, true));
    p.setPen(QColor(255, 220, 80));
    p.drawText(QRect(0, 0, 14, 20), Qt::AlignCenter, QString::number(d));
    return png_of(image);
}

std::string badge_picture(int rank) {
    const QColor colours[] = {QColor(235, 190, 40), QColor(190, 190, 200), QColor(200, 120, 60)};
    const QColor colour = colours[std::min(rank, 3) - 1];
    QImage image = canvas(28, 28);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(200, 40, 40));
    p.setPen(Qt::NoPen);
    p.drawPolygon(
        QPolygonF({QPointF(7, 16), QPointF(11, 27), QPointF(14, 20), QPointF(17, 27), QPointF(21, 16)}));
    p.setBrush(colour);
    p.setPen(QPen(colour.darker(150), 1.5));
    p.drawEllipse(QRectF(3, 1, 22, 18));
    p.setPen(Qt::white);
    p.setFont(font_of(12, true));
    p.drawText(QRect(3, 1, 22, 18), Qt::AlignCenter, rank >= 4 ? QStringLiteral("+") : QString::number(rank));
    return png_of(image);
}

// A standing figure; `frame` moves arms and legs a little.
QImage figure_image(int w, int h, const QColor& body, int frame, const QString& label) {
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double cx = w / 2.0;
    const double head = h * 0.12;
    const double swing = (frame % 2 == 0 ? 1 : -1) * h * 0.06 * ((frame % 4) / 2 + 1);
    p.setPen(QPen(body.darker(160), std::max(2.0, w / 18.0), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(body);
    p.drawEllipse(QPointF(cx, h * 0.2), head, head);
    p.drawRoundedRect(QRectF(cx - w * 0.18, h * 0.32, w * 0.36, h * 0.34), 6, 6);
    p.drawLine(QPointF(cx - w * 0.18, h * 0.38), QPointF(cx - w * 0.36, h * 0.55 + swing));
    p.drawLine(QPointF(cx + w * 0.18, h * 0.38), QPointF(cx + w * 0.36, h * 0.55 - swing));
    p.drawLine(QPointF(cx - w * 0.08, h * 0.66), QPointF(cx - w * 0.14 - swing / 3, h * 0.9));
    p.drawLine(QPointF(cx + w * 0.08, h * 0.66), QPointF(cx + w * 0.14 + swing / 3, h * 0.9));
    p.setPen(Qt::white);
    p.setFont(font_of(std::max(9, h / 10), true));
    p.drawText(QRect(0, static_cast<int>(h * 0.34), w, static_cast<int>(h * 0.3)), Qt::AlignCenter, label);
    return image;
}

// The paper doll's ground (ui 9 male, 10 female): a dim figure with the
// thirteen slot frames where the doll's slots lie, and no number on it.
std::string doll_background(bool female) {
    QImage image = canvas(240, 300, QColor(34, 30, 40));
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QImage figure = figure_image(110, 200, female ? QColor(90, 60, 80) : QColor(60, 70, 90), 0, {});
        p.drawImage(QPoint(32, 20), figure);
        p.setPen(QPen(QColor(120, 110, 90), 1));
        p.setBrush(Qt::NoBrush);
        static constexpr int frames[][4] = {
            {5, 12, 52, 117},  {58, 75, 58, 85},   {68, 43, 34, 29},  {130, 42, 36, 33},  {130, 81, 36, 33},
            {4, 132, 36, 33},  {129, 132, 36, 33}, {4, 171, 36, 33},  {129, 171, 36, 33}, {4, 209, 36, 33},
            {46, 209, 36, 33}, {88, 209, 36, 33},  {129, 209, 36, 33}};
        for (const auto& r : frames) {
            p.drawRoundedRect(QRectF(r[0] + 0.5, r[1] + 0.5, r[2] - 1, r[3] - 1), 3, 3);
        }
    }
    return png_of(image);
}

// The paper doll's weapon, clothes and helmet: a piece drawn to the size of
// its slot, whose offsets bring it from the slot's picture offset back onto
// the slot (weapon -12, 40; clothes -65, -24; helmet -75, 8). Other kinds
// give no piece.
struct WornPiece {
    std::string png;
    int x = 0;
    int y = 0;
};

WornPiece worn_piece(const std::string& kind, int n, const std::string& name) {
    const QColor colour = hue(n, 110, 200);
    const QString label = qt(name).left(2);
    if (kind == "武器") {
        QImage image = canvas(52, 117);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour.darker(170), 1.5));
        p.setBrush(QColor(215, 220, 230));
        p.drawPolygon(
            QPolygonF({QPointF(26, 4), QPointF(33, 18), QPointF(31, 84), QPointF(21, 84), QPointF(19, 18)}));
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(8, 84, 36, 7), 3, 3);
        p.drawRoundedRect(QRectF(22, 91, 8, 20), 3, 3);
        p.setPen(QColor(40, 40, 60));
        p.setFont(font_of(11, true));
        p.drawText(QRect(19, 20, 14, 62), Qt::AlignCenter | Qt::TextWrapAnywhere, label);
        return {png_of(image), 12, -40};
    }
    if (kind == "衣服") {
        QImage image = canvas(58, 85);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QColor cloth = colour;
        cloth.setAlpha(215);
        p.setPen(QPen(colour.darker(170), 1.5));
        p.setBrush(cloth);
        p.drawPolygon(
            QPolygonF({QPointF(18, 3), QPointF(40, 3), QPointF(56, 20), QPointF(48, 30), QPointF(44, 26),
                       QPointF(46, 82), QPointF(12, 82), QPointF(14, 26), QPointF(10, 30), QPointF(2, 20)}));
        p.setPen(Qt::white);
        p.setFont(font_of(12, true));
        p.drawText(QRect(0, 30, 58, 30), Qt::AlignCenter, label);
        return {png_of(image), 65, 24};
    }
    if (kind == "头盔") {
        QImage image = canvas(34, 29);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour.darker(170), 1.5));
        p.setBrush(colour);
        p.drawChord(QRectF(3, 3, 28, 40), 0, 180 * 16);
        p.drawRect(QRectF(2, 21, 30, 5));
        p.setPen(Qt::white);
        p.setFont(font_of(10, true));
        p.drawText(QRect(0, 4, 34, 17), Qt::AlignCenter, label);
        return {png_of(image), 75, -8};
    }
    return {};
}

// The forge canvas's ground of each mode (ui 121 for both refine modes):
// the mode's name at the top left, with a medal or a rune where the mode
// works on one. Nothing lies where the cells and labels are: they move
// with the display scale and the picture does not.
const std::map<int, const char*>& forge_backgrounds() {
    static const std::map<int, const char*> titles = {
        {121, "洗炼"},     {122, "勋章升级"}, {176, "装备升级"}, {177, "幸运传承"},
        {235, "符文吞噬"}, {240, "天赋转换"}, {242, "符文之语"}, {247, "龙珠升级"},
        {252, "天赋转移"}, {254, "黑铁升级"}, {260, "传说培养"},
    };
    return titles;
}

// The canvas's own ground colour in the window definition (0x221A1C).
const QColor kForgeGround(28, 26, 34);

std::string forge_background(int n, std::pair<int, int> size) {
    const auto [w, h] = size;
    QImage image = canvas(w, h, kForgeGround);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor tone = hue(n, 90, 150);
        p.setPen(tone);
        p.setFont(font_of(15, true));
        p.drawText(QRect(14, 10, 120, 26), Qt::AlignLeft | Qt::AlignVCenter, qt(forge_backgrounds().at(n)));
        if (n == 122 || n == 235) {
            // A medal (mode 3) or a rune stone (mode 7) after the name.
            p.setPen(QPen(tone.darker(130), 2));
            p.setBrush(tone.darker(220));
            if (n == 122) {
                p.drawEllipse(QPointF(100, 25), 8, 8);
                p.drawLine(QPointF(96, 9), QPointF(100, 17));
                p.drawLine(QPointF(104, 9), QPointF(100, 17));
            } else {
                p.drawPolygon(
                    QPolygonF({QPointF(100, 11), QPointF(109, 23), QPointF(100, 35), QPointF(91, 23)}));
                p.drawLine(QPointF(100, 16), QPointF(100, 30));
            }
        }
    }
    return png_of(image);
}

// The ground of the bag (83) and warehouse (82, 182 the guild's) grids. Drawn unscaled, so
// it is large enough to fill the grid at 150 % too; no slot frames, which
// would stand apart from the scaled cells.
std::string grid_background(bool warehouse) {
    QImage image = canvas(740, 380);
    QPainter p(&image);
    QLinearGradient ground(0, 0, 0, 380);
    ground.setColorAt(0, warehouse ? QColor(36, 44, 52) : QColor(44, 38, 34));
    ground.setColorAt(1, warehouse ? QColor(22, 28, 36) : QColor(28, 24, 22));
    p.fillRect(image.rect(), ground);
    return png_of(image);
}

// The ground of a guild list canvas: the column captions in a band at the
// top (centred where the rows centre their texts) and a faint line under
// each of the 12 rows. 131 the list of all guilds, 178 the members, 179
// the applicants.
std::string guild_list_ground(int n) {
    struct Column {
        int x;
        const char* caption;
    };
    const bool guilds = n == 131;
    const int w = guilds ? 746 : 530;
    const int h = guilds ? 428 : 384;
    const std::vector<Column> columns =
        guilds ? std::vector<Column>{{35, "序号"},  {127, "行会名称"}, {223, "等级"},     {302, "成员"},
                                     {403, "会长"}, {518, "物资"},     {616, "加入等级"}, {696, "申请"}}
        : n == 178 ? std::vector<Column>{{33, "序号"},  {112, "名称"}, {194, "等级"},
                                         {279, "贡献"}, {360, "职位"}, {456, "挖矿开始"}}
                   : std::vector<Column>{
                         {33, "序号"}, {112, "名称"}, {194, "等级"}, {308, "申请时间"}, {459, "审核"}};
    QImage image = canvas(w, h, QColor(30, 26, 22));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, w, 28), QColor(70, 52, 30));
    p.setFont(font_of(12, true));
    p.setPen(QColor(240, 210, 150));
    for (const Column& c : columns) {
        p.drawText(QRect(c.x - 40, 0, 80, 28), Qt::AlignCenter, qt(c.caption));
    }
    p.setPen(QColor(60, 52, 44));
    for (int i = 1; i <= 12; ++i) {
        const int bottom = guilds ? 33 * i - 2 + 31 : 29 * i + 2 + 27;
        p.drawLine(4, bottom, w - 5, bottom);
    }
    p.end();
    return png_of(image);
}

// The leaderboard canvas's ground (ui 81): the column captions over the
// first 33 pixels, a line under each of the 12 rows.
std::string leaderboard_ground() {
    const int w = 548;
    const int h = 384;
    const std::pair<int, const char*> columns[] = {{28, "排名"}, {116, "玩家"}, {222, "等级"},
                                                   {301, "ID"},  {370, "职业"}, {473, "数值"}};
    QImage image = canvas(w, h, QColor(30, 26, 22));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, w, 30), QColor(70, 52, 30));
    p.setFont(font_of(12, true));
    p.setPen(QColor(240, 210, 150));
    for (const auto& [x, caption] : columns) {
        p.drawText(QRect(x - 40, 0, 80, 30), Qt::AlignCenter, qt(caption));
    }
    p.setPen(QColor(60, 52, 44));
    for (int i = 1; i <= 12; ++i) {
        const int bottom = 29 * i + 4 + 26;
        p.drawLine(4, bottom, w - 5, bottom);
    }
    p.end();
    return png_of(image);
}

// A row's focus (translucent white) or selection (translucent gold) mark.
std::string row_mark(int w, int h, bool selection) {
    QImage image = canvas(w, h, selection ? QColor(230, 180, 60, 90) : QColor(255, 255, 255, 40));
    QPainter p(&image);
    p.setPen(selection ? QColor(240, 200, 80) : QColor(200, 200, 200, 120));
    p.drawRect(QRect(0, 0, w - 1, h - 1));
    p.end();
    return png_of(image);
}

// The badge of guild level 1 to 20 (ui 141 to 160).
std::string guild_level_badge(int level) {
    QImage image = canvas(44, 17);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(hue(level * 13, 170, 170));
    p.setPen(QPen(QColor(250, 230, 160), 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, 43, 16), 7, 7);
    p.setPen(Qt::white);
    p.setFont(font_of(11, true));
    p.drawText(QRect(0, 0, 44, 17), Qt::AlignCenter, qt(std::to_string(level) + "级"));
    p.end();
    return png_of(image);
}

// The grounds of the siege page: the three list columns (202 sign-ups,
// 204 battle log, 209 ranking) with their captions, the reward board (203)
// with its two groups, and the lord's frame (205).
std::string siege_ground(int n) {
    struct Column {
        int x;
        const char* caption;
    };
    if (n == 205) {
        QImage image = canvas(483, 433, QColor(226, 214, 186));
        QPainter p(&image);
        p.setPen(QPen(QColor(150, 120, 70), 3));
        p.drawRect(QRect(2, 2, 478, 428));
        p.end();
        return png_of(image);
    }
    if (n == 203) {
        QImage image = canvas(483, 150, QColor(40, 32, 24));
        QPainter p(&image);
        p.setFont(font_of(13, true));
        p.setPen(QColor(240, 210, 150));
        p.drawText(QRect(11, 70, 270, 24), Qt::AlignLeft | Qt::AlignVCenter, qt("攻城胜利奖励"));
        p.drawText(QRect(300, 70, 180, 24), Qt::AlignLeft | Qt::AlignVCenter, qt("参与奖励"));
        p.setPen(QColor(90, 70, 50));
        p.drawLine(290, 70, 290, 140);
        p.end();
        return png_of(image);
    }
    const std::vector<Column> columns =
        n == 202   ? std::vector<Column>{{23, "序号"}, {100, "行会"}, {202, "报名时间"}}
        : n == 204 ? std::vector<Column>{{23, "序号"}, {110, "攻方"}, {150, "VS"}, {200, "守方"}}
                   : std::vector<Column>{{23, "序号"}, {122, "行会"}, {222, "战绩"}};
    QImage image = canvas(260, 433, QColor(30, 26, 22));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 260, 34), QColor(70, 52, 30));
    p.setFont(font_of(12, true));
    p.setPen(QColor(240, 210, 150));
    for (const Column& c : columns) {
        p.drawText(QRect(c.x - 40, 0, 80, 34), Qt::AlignCenter, qt(c.caption));
    }
    p.setPen(QColor(60, 52, 44));
    for (int i = 1; i <= 12; ++i) {
        p.drawLine(3, 33 * i + 4 + 31, 256, 33 * i + 4 + 31);
    }
    p.end();
    return png_of(image);
}

std::string item_icon(int n, const std::string& kind, const std::string& name) {
    QImage image = canvas(36, 33);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = hue(static_cast<int>(std::hash<std::string>{}(kind) % 97));
    p.setBrush(fill);
    p.setPen(QPen(fill.darker(180), 1.5));
    p.drawRoundedRect(QRectF(2, 2, 32, 29), 6, 6);
    p.setPen(Qt::white);
    p.setFont(font_of(11, true));
    const QString label = name.empty() ? QString::number(n) : qt(name).left(2);
    p.drawText(QRect(2, 3, 32, 17), Qt::AlignCenter, label);
    p.setFont(font_of(9));
    p.drawText(QRect(2, 18, 32, 13), Qt::AlignCenter, QString::number(n));
    return png_of(image);
}

// A gem's picture: the cells take picture base + level by the stat the
// record carries (法力 580, 气血 585, 魔法 610, 魔防 620, 防御 630, 道术 635,
// 攻击 640). Empty for any other number.
std::string gem_icon(int n) {
    struct Stat {
        int base;
        const char* glyph;
        QColor colour;
    };
    static const Stat stats[] = {{580, "法", QColor(60, 110, 230)},  {585, "血", QColor(210, 40, 60)},
                                 {610, "魔", QColor(160, 80, 220)},  {620, "抗", QColor(40, 170, 190)},
                                 {630, "防", QColor(150, 150, 165)}, {635, "道", QColor(50, 170, 90)},
                                 {640, "攻", QColor(235, 130, 30)}};
    for (const auto& stat : stats) {
        const int level = n - stat.base;
        if (level < 1 || level > 3) {
            continue;
        }
        QImage image = canvas(36, 33);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QPolygonF stone({QPointF(18, 2), QPointF(31, 12), QPointF(18, 31), QPointF(5, 12)});
        p.setPen(QPen(stat.colour.darker(200), 1.5));
        p.setBrush(stat.colour.lighter(100 + 15 * level));
        p.drawPolygon(stone);
        p.setPen(QPen(stat.colour.lighter(160), 1));
        p.drawLine(QPointF(5, 12), QPointF(31, 12));
        p.setPen(Qt::white);
        p.setFont(font_of(10, true));
        p.drawText(QRect(5, 11, 26, 14), Qt::AlignCenter, qt(stat.glyph));
        p.setFont(font_of(8, true));
        p.setPen(QColor(255, 230, 120));
        p.drawText(QRect(24, 20, 12, 12), Qt::AlignCenter, QString::number(level));
        return png_of(image);
    }
    return {};
}

// A page's plain ground (the gem page's ui 272, the weapon collection
// book's ui 207). Drawn unscaled and large enough for 150 %; no cell frames,
// which would stand apart from the scaled cells.
std::string page_ground(int w, int h) {
    QImage image = canvas(w, h);
    QPainter p(&image);
    QLinearGradient ground(0, 0, 0, h);
    ground.setColorAt(0, QColor(48, 36, 30));
    ground.setColorAt(1, QColor(26, 20, 18));
    p.fillRect(image.rect(), ground);
    return png_of(image);
}

// The ground of a drawn list (nobility 275, titles 268, achievements 212):
// drawn unscaled and large enough for 150 %, so it carries no row lines,
// which would stand apart from the scaled rows.
std::string list_ground() {
    QImage image = canvas(1110, 645);
    QPainter p(&image);
    QLinearGradient ground(0, 0, 0, 645);
    ground.setColorAt(0, QColor(46, 34, 26));
    ground.setColorAt(1, QColor(22, 18, 16));
    p.fillRect(image.rect(), ground);
    return png_of(image);
}

// The treasure wheel's ground (245): a dark field with the ring's track.
std::string wheel_ground() {
    QImage image = canvas(720, 543, QColor(34, 26, 40));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 90, 50), 6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(40, 42, 406, 288), 18, 18);
    return png_of(image);
}

// The cell the wheel's highlight stands on (244): a gold square.
std::string wheel_mark() {
    QImage image = canvas(36, 33, QColor(230, 180, 40));
    QPainter p(&image);
    p.setPen(QPen(QColor(255, 240, 160), 2));
    p.drawRect(QRectF(1, 1, 34, 31));
    return png_of(image);
}

// The frame behind an item cell (211), 36 x 33: a dark square with a rim.
std::string cell_frame() {
    QImage image = canvas(36, 33, QColor(30, 30, 38));
    QPainter p(&image);
    p.setPen(QPen(QColor(120, 110, 90), 1));
    p.drawRect(QRectF(0.5, 0.5, 35, 32));
    return png_of(image);
}

// A light ground, darker towards the foot, that dark captions read on.
QImage parchment(int w, int h) {
    QImage image = canvas(w, h);
    QPainter p(&image);
    QLinearGradient ground(0, 0, 0, h);
    ground.setColorAt(0, QColor(236, 228, 210));
    ground.setColorAt(1, QColor(214, 204, 182));
    p.fillRect(image.rect(), ground);
    p.end();
    return image;
}

// An item cell's focus (4) and selection (2) marks: they lie over the item,
// 3 pixels left and 2 above the 36 x 33 cell, so they are frames of 42 x 37
// with a clear middle that leave the item in view. The selection adds gold
// corners so it reads apart from the pointer's mark.
std::string cell_mark(bool selection) {
    QImage image = canvas(42, 37);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(selection ? QColor(250, 200, 60) : QColor(235, 235, 255, 220), 2));
    p.drawRoundedRect(QRectF(2, 2, 38, 33), 4, 4);
    if (selection) {
        p.setPen(QPen(QColor(255, 240, 170), 2, Qt::SolidLine, Qt::SquareCap));
        const double l = 1, t = 1, r = 41, b = 36, arm = 8;
        for (const auto& [x, y, dx, dy] : {std::array{l, t, arm, arm}, std::array{r, t, -arm, arm},
                                           std::array{l, b, arm, -arm}, std::array{r, b, -arm, -arm}}) {
            p.drawLine(QPointF(x, y), QPointF(x + dx, y));
            p.drawLine(QPointF(x, y), QPointF(x, y + dy));
        }
    }
    p.end();
    return png_of(image);
}

// The clash over the hunting hero while it fights (17): two crossed blades
// with a spark, drawn where the scene puts it, 7 pixels left of the hero's
// centre, so 14 wide.
std::string fight_mark() {
    QImage image = canvas(14, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(230, 230, 240), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(2, 2), QPointF(12, 12));
    p.drawLine(QPointF(12, 2), QPointF(2, 12));
    p.setPen(QPen(QColor(150, 100, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 14), QPointF(13, 11));
    p.drawLine(QPointF(4, 14), QPointF(1, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 210, 60));
    p.drawEllipse(QPointF(7, 7), 2.5, 2.5);
    p.end();
    return png_of(image);
}

// The weapon collection book's side picture (208, the 174 x 120 box above
// its help text): a sword over an open book under the book's name.
std::string collection_emblem() {
    QImage image = canvas(174, 120, QColor(40, 30, 26));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 120, 70), 2));
    p.drawRect(QRectF(1, 1, 172, 118));
    p.setPen(QPen(QColor(120, 90, 50), 1.5));
    p.setBrush(QColor(230, 215, 180));
    p.drawPolygon(QPolygonF({QPointF(87, 64), QPointF(40, 56), QPointF(40, 96), QPointF(87, 104)}));
    p.drawPolygon(QPolygonF({QPointF(87, 64), QPointF(134, 56), QPointF(134, 96), QPointF(87, 104)}));
    p.setPen(QPen(QColor(90, 90, 110), 1.5));
    p.setBrush(QColor(210, 215, 230));
    p.drawPolygon(
        QPolygonF({QPointF(87, 38), QPointF(91, 46), QPointF(90, 88), QPointF(84, 88), QPointF(83, 46)}));
    p.setBrush(QColor(200, 160, 60));
    p.drawRoundedRect(QRectF(75, 88, 24, 5), 2, 2);
    p.drawRoundedRect(QRectF(84, 93, 6, 10), 2, 2);
    p.setPen(QColor(240, 210, 150));
    p.setFont(font_of(16, true));
    p.drawText(QRect(0, 6, 174, 28), Qt::AlignCenter, qt("神兵图鉴"));
    p.end();
    return png_of(image);
}

// The internal skills' page (273, the 552 x 205 picture box): a light
// ground that the labels' dark text reads on, a seated figure in the free
// left part and a panel under each of the two skills' columns.
std::string internal_skills_ground() {
    QImage image = parchment(552, 205);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(170, 140, 90), 1.5));
    p.setBrush(QColor(226, 214, 190));
    p.drawRoundedRect(QRectF(188, 8, 176, 190), 6, 6);
    p.drawRoundedRect(QRectF(364, 8, 180, 190), 6, 6);
    // A figure sitting cross-legged inside a ring of breath.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(200, 150, 60, 160), 3));
    p.drawEllipse(QPointF(92, 100), 70, 70);
    p.setPen(QPen(QColor(90, 70, 60), 2));
    p.setBrush(QColor(120, 90, 80));
    p.drawEllipse(QPointF(92, 62), 13, 13);
    p.drawRoundedRect(QRectF(74, 78, 36, 46), 8, 8);
    p.drawEllipse(QRectF(50, 118, 84, 24));
    p.setPen(QColor(120, 80, 30));
    p.setFont(font_of(14, true));
    p.drawText(QRect(0, 172, 188, 24), Qt::AlignCenter, qt("内功心法"));
    p.end();
    return png_of(image);
}

// The ground of a page's picture box (achievements 238, recycle 256, the
// treasure wheel 246), under its buttons and labels: light, so the page's
// dark captions read on it.
std::string page_ground() {
    return png_of(parchment(1120, 800));
}

// The lock mark of a closed seat and, shrunk and tinted, of a locked item
// (ui 255): a padlock on a clear ground.
std::string padlock() {
    QImage image = canvas(26, 30);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(70, 70, 80), 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(7, 3, 12, 16), 6, 6);
    p.setPen(QPen(QColor(60, 50, 30), 1.5));
    p.setBrush(QColor(200, 170, 60));
    p.drawRoundedRect(QRectF(3, 12, 20, 16), 3, 3);
    p.setBrush(QColor(60, 50, 30));
    p.drawEllipse(QPointF(13, 19), 2.5, 2.5);
    p.drawRect(QRectF(12, 20, 2, 5));
    return png_of(image);
}

// The market's pictures: the rows' dark ground (212), the page's light
// ground (213), the price coin (19), a cell's slot (211) and the stamp of an
// own listing with nothing left (214). Grounds are plain and cover the
// page at 150 % too, since a ground keeps its pixel size.
std::string market_rows_ground() {
    QImage image = canvas(1119, 600);
    QPainter p(&image);
    QLinearGradient ground(0, 0, 0, 600);
    ground.setColorAt(0, QColor(40, 36, 44));
    ground.setColorAt(1, QColor(24, 22, 28));
    p.fillRect(image.rect(), ground);
    return png_of(image);
}

std::string light_page_ground(int w, int h) {
    QImage image = canvas(w, h);
    QPainter p(&image);
    QLinearGradient ground(0, 0, 0, h);
    ground.setColorAt(0, QColor(238, 234, 224));
    ground.setColorAt(1, QColor(222, 216, 204));
    p.fillRect(image.rect(), ground);
    return png_of(image);
}

std::string coin() {
    QImage image = canvas(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 110, 20), 1.5));
    p.setBrush(QColor(240, 200, 60));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QColor(150, 110, 20));
    p.setFont(font_of(9, true));
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, qt("金"));
    return png_of(image);
}

std::string cell_slot() {
    QImage image = canvas(36, 33, QColor(24, 22, 26));
    QPainter p(&image);
    p.setPen(QPen(QColor(120, 100, 60), 2));
    p.drawRect(QRectF(1, 1, 34, 31));
    return png_of(image);
}

std::string sold_out_stamp() {
    QImage image = canvas(44, 42);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(220, 40, 40, 220), 2.5));
    p.setBrush(QColor(220, 40, 40, 60));
    p.drawEllipse(QRectF(3, 3, 38, 36));
    p.setFont(font_of(12, true));
    p.drawText(QRect(0, 0, 44, 42), Qt::AlignCenter, qt("售罄"));
    return png_of(image);
}

// The mailbox: the list's ground with its header (270), the attachments'
// ground with eight slots (271), the rows' selection and focus marks (132,
// 134) and a row's state mark (193).
std::string mail_list_ground() {
    QImage image = canvas(393, 654, QColor(30, 28, 34));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 393, 32), QColor(70, 56, 40));
    p.setPen(QColor(240, 220, 170));
    p.setFont(font_of(12, true));
    p.drawText(QRect(2, 0, 44, 32), Qt::AlignCenter, qt("序号"));
    p.drawText(QRect(60, 0, 190, 32), Qt::AlignCenter, qt("邮件标题"));
    return png_of(image);
}

std::string mail_items_ground() {
    QImage image = canvas(570, 87, QColor(30, 28, 34));
    QPainter p(&image);
    p.setPen(QPen(QColor(120, 100, 60), 1));
    p.setBrush(QColor(20, 18, 22));
    for (int i = 0; i < 8; ++i) {
        p.drawRect(QRect(i * 46 + 9, 11, 37, 34));
    }
    return png_of(image);
}

std::string row_mark(bool selection) {
    QImage image = canvas(257, 30);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(selection ? QColor(240, 200, 60) : QColor(200, 200, 220), 1.5));
    p.setBrush(selection ? QColor(240, 200, 60, 70) : QColor(255, 255, 255, 30));
    p.drawRoundedRect(QRectF(1, 1, 255, 28), 3, 3);
    return png_of(image);
}

std::string envelope_mark() {
    QImage image = canvas(18, 13);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 90, 30), 1));
    p.setBrush(QColor(250, 220, 120));
    p.drawRect(QRectF(0.5, 0.5, 17, 12));
    p.drawLine(QPointF(0.5, 0.5), QPointF(9, 7));
    p.drawLine(QPointF(17.5, 0.5), QPointF(9, 7));
    return png_of(image);
}

// A picture-book card (ui 259 its ground, ui 257 the cover over its
// picture): the ground a dark plate the height of the card with its foot
// for the points and the button, the cover a gold rim with a clear middle.
std::string atlas_card_part(bool cover) {
    QImage image = canvas(118, cover ? 140 : 205, cover ? QColor(Qt::transparent) : QColor(40, 32, 28));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(cover ? QColor(220, 180, 70) : QColor(90, 70, 50), cover ? 3 : 2));
    p.drawRoundedRect(QRectF(1.5, 1.5, image.width() - 3, image.height() - 3), 6, 6);
    return png_of(image);
}

// The hall of top equipment's seat plates (city package 41 to 80; seats 1
// to 4, weapons and armour, in red); its seats stand on the city card's
// ground (ui 237).
std::string top_hall_seat_plate(int seat) {
    const bool armour = seat <= 4;
    QImage image = canvas(200, 62);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(armour ? QColor(120, 40, 36) : QColor(60, 50, 90));
    p.drawRoundedRect(QRectF(0, 6, 200, 50), 8, 8);
    p.setPen(QColor(240, 215, 150));
    p.setFont(font_of(18, true));
    p.drawText(QRect(0, 6, 200, 30), Qt::AlignCenter, qt("第") + QString::number(seat) + qt("席"));
    p.setFont(font_of(11));
    p.drawText(QRect(0, 34, 200, 20), Qt::AlignCenter, qt(armour ? "武器与铠甲" : "首饰与天书"));
    return png_of(image);
}

// Red envelopes: the pop-up's ground (251) and the welfare page's red-bag
// frame (274).
std::string envelope_ground(int w, int h) {
    QImage image = canvas(w, h, QColor(190, 30, 36));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(240, 200, 80), 4));
    p.drawRoundedRect(QRectF(4, 4, w - 8, h - 8), 12, 12);
    p.setBrush(QColor(160, 20, 28));
    p.setPen(QPen(QColor(240, 200, 80), 2));
    p.drawEllipse(QRectF(w / 2.0 - 40, h / 8.0, 80, 80));
    p.setFont(font_of(36, true));
    p.setPen(QColor(250, 210, 90));
    p.drawText(QRectF(w / 2.0 - 40, h / 8.0, 80, 80), Qt::AlignCenter, qt("福"));
    return png_of(image);
}

// ---------------------------------------------------------------- sounds

std::string wav_tone(double start_hz, double end_hz, double seconds) {
    constexpr int kRate = 22050;
    const int samples = static_cast<int>(kRate * seconds);
    std::string pcm;
    double phase = 0;
    for (int i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / samples;
        const double hz = start_hz + (end_hz - start_hz) * t;
        phase += 2 * std::numbers::pi * hz / kRate;
        const double envelope = std::min(1.0, t * 20) * (1 - t);
        const auto v = static_cast<std::int16_t>(std::sin(phase) * envelope * 9000);
        pcm.push_back(static_cast<char>(v & 0xFF));
        pcm.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    const auto u32 = [](std::uint32_t v) {
        std::string s;
        for (int i = 0; i < 4; ++i) {
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
        return s;
    };
    const auto u16 = [](std::uint16_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    };
    std::string wav = "RIFF" + u32(static_cast<std::uint32_t>(36 + pcm.size())) + "WAVEfmt " + u32(16) +
                      u16(1) + u16(1) + u32(kRate) + u32(kRate * 2) + u16(2) + u16(16) + "data" +
                      u32(static_cast<std::uint32_t>(pcm.size()));
    return wav + pcm;
}

// ---------------------------------------------------------------- packages

class Package {
public:
    void add(std::string bytes, std::int32_t x = 0, std::int32_t y = 0, const char* ext = "png") {
        char name[32];
        std::snprintf(name, sizeof name, "%04zu.%s", m_entries.size() + 1, ext);
        m_entries.push_back({name, platform::compress_data(bytes), x, y});
    }
    std::size_t size() const { return m_entries.size(); }
    bool write(const std::filesystem::path& file, const std::string& password) const {
        return platform::write_whole_file(file, core::make_pack_file(core::kPackHeader, m_entries, password));
    }

private:
    std::vector<core::PackFileEntry> m_entries;
};

// ---------------------------------------------------------------- core data

// JSON writing for GBK text. The demo texts avoid GBK characters whose second
// byte is a quote or a backslash, so any reader handles them.
std::string quoted(const std::string& gbk) {
    std::string out = "\"";
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        const auto c = static_cast<unsigned char>(gbk[i]);
        if (c >= 0x81 && i + 1 < gbk.size()) {
            const char trail = gbk[i + 1];
            if (trail == '"' || trail == '\\') {
                std::fprintf(stderr, "make_demo_data: pick another word than %s\n",
                             platform::gbk_to_utf8(gbk).c_str());
                std::exit(1);
            }
            out += gbk[i];
            out += trail;
            ++i;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

class Record {
public:
    Record& num(const char* key, long long value) { return raw(key, std::to_string(value)); }
    Record& text(const char* key, const std::string& value) { return raw(key, quoted(value)); }
    Record& raw(const char* key, const std::string& json) {
        m_json += (m_json.empty() ? "{" : ",") + quoted(key) + ":" + json;
        return *this;
    }
    std::string json() const { return m_json.empty() ? "{}" : m_json + "}"; }

private:
    std::string m_json;
};

std::string array_of(const std::vector<Record>& records) {
    std::string out = "[";
    for (std::size_t i = 0; i < records.size(); ++i) {
        out += (i == 0 ? "\n" : ",\n") + records[i].json();
    }
    return out + "\n]";
}

void stat_ranges(Record& r, const char* prefix, long long base) {
    const char* letters = "abcde";
    for (int i = 0; i < 5; ++i) {
        const std::string low = std::string(prefix) + letters[i] + "1";
        const std::string high = std::string(prefix) + letters[i] + "2";
        r.num(low.c_str(), base * (i + 2) / 2);
        r.num(high.c_str(), base * (i + 3) / 2);
    }
}

struct ItemDef {
    std::string name;
    std::string kind; // "bclass"
    int level;
    int job;
    // Worn kinds are equipment anyway; gems, runes and books say so here.
    bool equipment = false;
    int cclass = 0;
};

std::vector<ItemDef> demo_items() {
    std::vector<ItemDef> items;
    const char* weapons[] = {"木剑",   "铁剑",   "青铜斧", "橡木杖", "精钢剑",
                             "符文剑", "赤焰刀", "寒霜斧", "星辰杖", "苍穹剑"};
    const char* clothes[] = {"布衣",     "皮甲",     "锁子甲",   "学徒长袍",
                             "修行长袍", "精钢铠甲", "星纹长袍", "影织战衣"};
    const char* helmets[] = {"布帽", "铁盔", "青铜头盔", "学徒兜帽", "修行头冠", "精钢头盔"};
    const char* chains[] = {"铜项链", "银项链", "琥珀项链", "月光项链"};
    const char* medals[] = {"新手勋章", "勇士勋章", "荣耀勋章"};
    for (int i = 0; i < 10; ++i) {
        items.push_back(
            {weapons[i], "武器", 1 + i * 5, i % 4 == 3 ? 2 : (i % 4 == 2 ? 3 : (i % 4 == 1 ? 1 : 0))});
    }
    for (int i = 0; i < 8; ++i) {
        items.push_back({clothes[i], "衣服", 1 + i * 6, 0});
    }
    for (int i = 0; i < 6; ++i) {
        items.push_back({helmets[i], "头盔", 5 + i * 7, 0});
    }
    for (int i = 0; i < 4; ++i) {
        items.push_back({chains[i], "项链", 8 + i * 10, 0});
    }
    for (int i = 0; i < 3; ++i) {
        items.push_back({medals[i], "勋章", 10 + i * 15, 0});
    }
    const std::pair<const char*, const char*> others[] = {
        {"金创药", "杂物"},       {"魔法药", "杂物"},    {"传送石", "杂物"},   {"经验卷轴", "杂物"},
        {"金币袋", "杂物"},       {"元宝", "杂物"},      {"红宝石", "石头"},   {"蓝宝石", "石头"},
        {"绿宝石", "石头"},       {"黄宝石", "石头"},    {"强化石", "石头"},   {"幸运石", "石头"},
        {"天书残页", "天书"},     {"天书真解", "天书2"}, {"新手宝箱", "宝箱"}, {"黄金宝箱", "宝箱"},
        {"神秘藏宝箱", "藏宝箱"}, {"羽毛", "杂物"},      {"矿石", "杂物"},     {"图鉴碎片", "杂物"},
    };
    for (const auto& [name, kind] : others) {
        const std::string_view k = kind;
        const bool gear = k == "天书" || k == "天书2" || std::string_view(name).ends_with("宝石");
        items.push_back({name, kind, 1, 0, gear});
    }
    // One template for each way a tooltip reads an item: a rune, a gem
    // titled by its level and stat, clothes for one sex and job.
    items.push_back({"符文", "宝石", 1, 0, true});
    items.push_back({"宝石", "石头", 3, 0, true});
    items.push_back({"霓裳羽衣", "衣服", 30, 2, true, 2});
    // The worn kinds of the doll's lower slots.
    items.push_back({"金戒指", "戒指", 12, 0, true});
    items.push_back({"玉手镯", "手镯", 12, 0, true});
    items.push_back({"皮腰带", "腰带", 8, 0, true});
    items.push_back({"布靴", "靴子", 8, 0, true});
    // Gems of levels 1 to 3 for the gem page; a cell draws a gem by the
    // stat its record carries and its level (see gem_icon).
    for (int level = 1; level <= 3; ++level) {
        items.push_back({"宝石", "石头", level, 0, true});
    }
    // The five-element materials stand at item numbers 491 to 495; the
    // numbers before them stay unnamed.
    items.resize(490, {"", "杂物", 1, 0});
    for (const char* name : {"金之精华", "木之精华", "水之精华", "火之精华", "土之精华"}) {
        items.push_back({name, "材料", 1, 0});
    }
    return items;
}

std::string core_data_json(const std::vector<ItemDef>& items, int maps, int monsters, int skills, int bosses,
                           int cities) {
    std::vector<Record> item_records;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& def = items[i];
        const int id = static_cast<int>(i) + 1;
        const bool equipment = def.equipment || def.kind == "武器" || def.kind == "衣服" ||
                               def.kind == "头盔" || def.kind == "项链" || def.kind == "勋章";
        Record r;
        r.num("id", id)
            .text("name", def.name)
            .text("aclass", equipment ? "装备" : "道具")
            .text("bclass", def.kind);
        r.num("picture", id).num("met", def.level >= 40 ? 1 : 0).num("lvl", def.level).num("need", 0);
        r.num("cclass", def.cclass).num("job", def.job).num("exp", def.level * 10);
        if (def.kind == "宝箱") {
            r.text("present", "31|5/32|5/");
        } else if (def.kind == "藏宝箱") {
            r.text("present", "37|1/38|1/39|1/40|1/");
        } else {
            r.text("present", equipment ? "" : "演示用的道具。");
        }
        const long long power = equipment ? def.level + 2 : 0;
        r.num("hp", power * 12).num("mp", power * 6);
        stat_ranges(r, "", power);
        if (def.kind == "宝石") {
            r.text("fj", "1|12/");
        } else {
            r.text("fj", equipment && def.level >= 20 ? "1|" + std::to_string(def.level / 4) + "/4|15/" : "");
        }
        r.num("f1", def.kind == "武器" ? def.level / 15 : 0);
        r.num("pirce", (def.level + 1) * 100);
        item_records.push_back(std::move(r));
    }

    const char* map_names[] = {"青草原",   "枫叶林",   "蛇形谷",   "石桥镇", "迷雾森林", "幽暗洞穴",
                               "古墓",     "落日神庙", "红月峡谷", "炎牛寺", "封印山谷", "雷鸣洞窟",
                               "黑龙堡",   "熔岩洞",   "地下迷宫", "幽冥海", "天空之城", "遗忘神殿",
                               "冰雪之城", "龙之巢穴", "天界之门"};
    const char* monster_names[] = {"野鸡",     "小鹿",     "稻草人",   "山猫",     "野狼",     "兽人",
                                   "雪怪",     "蟾蜍",     "毒蜘蛛",   "骷髅兵",   "僵尸",     "树精",
                                   "石像鬼",   "赤蛇",     "虎纹蛇",   "飞蛾",     "弓箭手",   "石像守卫",
                                   "红月恶魔", "炎牛战士", "炎牛法师", "暗影魔王", "雷蛛王",   "火焰守卫",
                                   "白獠牙",   "黑獠牙",   "巨甲虫",   "狼蛛",     "冰霜战士", "幽灵船长",
                                   "黄泉使者", "黑龙教主", "世界魔王", "守关将军", "镇塔神兽", "幻境之主",
                                   "秘境之王", "护城石像", "镖局头目", "龙之守护", "秘境魔龙", "秘境妖姬"};
    std::vector<Record> map_records;
    for (int m = 1; m <= maps; ++m) {
        Record r;
        const int first = (m - 1) * 2 % monsters;
        const std::string present = std::string(monster_names[first]) + "|" + monster_names[first + 1];
        r.num("id", m)
            .text("name", map_names[m - 1])
            .num("picture", m)
            .num("boss", std::min(monsters, m + 20));
        r.text("present", present).num("exp", 100LL * m * m).num("lvl", (m - 1) * 5);
        map_records.push_back(std::move(r));
    }
    std::vector<Record> monster_records;
    for (int n = 1; n <= monsters; ++n) {
        Record r;
        r.num("id", n).text("name", monster_names[n - 1]).num("picture", n).num("lvl", n * 3);
        r.num("met", n / 15).num("zhp", 500LL * n * n).num("zmp", 100LL * n);
        stat_ranges(r, "z", n * 4);
        r.num("zf1", n % 5);
        monster_records.push_back(std::move(r));
    }
    const char* skill_names[] = {"剑术入门", "重斩",     "穿刺",     "回旋斩",   "炎刃",     "冲锋",
                                 "落雷",     "寒冰风暴", "金之心法", "木之心法", "水之心法", "火之心法",
                                 "土之心法", "回春术",   "召唤灵兽", "护体罡气", "行会之力", "行会之心",
                                 "行会之盾", "行会之魂", "战魂",     "战意",     "铁壁",     "破军",
                                 "坚守",     "疾风",     "鹰眼",     "不屈"};
    std::vector<Record> skill_records;
    for (int n = 1; n <= skills; ++n) {
        Record r;
        // 17 to 20 the guild block's first four cards, 21 to 28 the battle block.
        const int seat = n <= 13 ? n : (n <= 16 ? n - 13 : (n <= 20 ? n - 16 : n - 20));
        r.num("id", n).text("name", skill_names[n - 1]).num("seat", seat);
        r.num("picture", n).num("lvl", n * 2);
        skill_records.push_back(std::move(r));
    }
    std::vector<Record> boss_records;
    for (int n = 1; n <= bosses; ++n) {
        const int monster = monsters - bosses + n;
        Record r;
        r.num("id", n)
            .text("name", monster_names[monster - 1])
            .num("lvl", 20 + n * 5)
            .num("picture", monster);
        r.num("zhp", 20000LL * n).num("zmp", 500LL * n).num("met", n / 5);
        stat_ranges(r, "z", 20 + n * 6);
        r.num("zf1", n % 4);
        boss_records.push_back(std::move(r));
    }
    // Thirteen collection sets of the demo equipment (three pages of the
    // book): four long sets with every value, then sets of three to five
    // pieces with a few values each, so their attribute lines fit the
    // book's row.
    std::vector<Record> set_records;
    const char* set_names[] = {"新手套装", "勇者套装", "王者套装", "传说套装", "铁卫套装",
                               "学徒套装", "星辰套装", "精钢套装", "月光套装", "荣耀套装",
                               "修行套装", "影织套装", "霸者套装"};
    const char* const range_keys[] = {"a", "b", "c", "d", "e"};
    for (int n = 1; n <= 13; ++n) {
        Record r;
        std::string ids;
        if (n <= 4) {
            for (int k = 0; k < 3 + n; ++k) {
                ids += (k ? "|" : "") + std::to_string((n - 1) * 6 + k % 10 + 1);
            }
        } else {
            // A weapon, clothes and a helmet, and from set 9 a chain and a medal.
            const int pieces[] = {n - 4, 11 + (n - 5) % 8, 19 + (n - 5) % 6, 25 + (n - 5) % 4,
                                  29 + (n - 5) % 3};
            for (int k = 0; k < (n < 9 ? 3 : 5); ++k) {
                ids += (k ? "|" : "") + std::to_string(pieces[k]);
            }
        }
        r.text("name", set_names[n - 1]).text("item", ids).num("hp", 100LL * n);
        if (n <= 4) {
            r.num("mp", 50LL * n);
            stat_ranges(r, "", n * 3);
        } else {
            const std::string low = std::string(range_keys[n % 5]) + "1";
            const std::string high = std::string(range_keys[n % 5]) + "2";
            r.num(low.c_str(), n).num(high.c_str(), n * 2);
        }
        set_records.push_back(std::move(r));
    }
    std::vector<Record> title_records;
    const char* title_names[] = {"初出茅庐", "小有名气", "声名远扬", "威震一方", "名动天下", "一代宗师",
                                 "武林至尊", "天下无双", "盖世英雄", "万古流芳", "传奇人物", "不朽传说"};
    for (int n = 1; n <= 12; ++n) {
        Record r;
        r.num("id", n).text("name", title_names[n - 1]).num("rep", 1000LL * n * n).num("money", 10000LL * n);
        r.num("met", n / 4).num("lvl", 10 * n);
        stat_ranges(r, "", n * 5);
        title_records.push_back(std::move(r));
    }
    std::vector<Record> city_records;
    const char* city_names[] = {"青石城", "枫林村", "黄沙城", "白云镇", "月牙岛", "雪峰城", "黑龙堡", "王城"};
    for (int n = 1; n <= cities; ++n) {
        Record r;
        r.num("id", n).text("name", city_names[n - 1]).num("type", 35 + n % 2).num("num", 10 * n);
        r.num("profit", 31 + n % 4).num("profitnum", 2 * n).num("picture", n);
        city_records.push_back(std::move(r));
    }
    std::vector<Record> achievement_records;
    const char* achievement_names[] = {"初次登录", "等级达到十级", "击败首个首领", "加入行会", "完成押镖",
                                       "攻占城池", "收集十件装备", "转生一次",     "获得称谓", "通关爬塔"};
    for (int n = 1; n <= 10; ++n) {
        Record r;
        r.num("id", n)
            .text("name", achievement_names[n - 1])
            .text("present", "达成后领取奖励。")
            .num("jf", 10 * n);
        achievement_records.push_back(std::move(r));
    }
    std::vector<Record> rank_records;
    const char* rank_names[] = {"平民", "男爵", "子爵", "伯爵", "侯爵",
                                "公爵", "郡王", "亲王", "国王", "帝王"};
    for (int n = 1; n <= 10; ++n) {
        Record r;
        r.num("id", n).text("name", rank_names[n - 1]);
        for (const char* key : {"bhp", "bmp", "ba2", "bb2", "bc2", "bd2", "be2", "bspeed", "exptwo"}) {
            r.num(key, n * 2);
        }
        rank_records.push_back(std::move(r));
    }
    std::vector<Record> attribute_records;
    const std::pair<const char*, int> attributes[] = {
        {"攻击加成", 1}, {"魔法加成", 1}, {"道术加成", 1}, {"气血", 0},     {"暴击几率", 1},
        {"吸血几率", 1}, {"防御加成", 1}, {"幸运", 0},     {"经验加成", 1}, {"掉落加成", 1},
    };
    const char* colours[] = {"<红>", "<蓝>", "<绿>", "<黄>", "<橙>"};
    for (std::size_t n = 0; n < std::size(attributes); ++n) {
        Record r;
        r.text("text", attributes[n].first).text("col", colours[n % 5]).num("t1", attributes[n].second);
        attribute_records.push_back(std::move(r));
    }

    Record root;
    root.raw("item", array_of(item_records));
    root.raw("map", array_of(map_records));
    root.raw("monster", array_of(monster_records));
    root.raw("skill", array_of(skill_records));
    root.raw("boss", array_of(boss_records));
    root.raw("sc", array_of(set_records));
    root.raw("title", array_of(title_records));
    root.raw("city", array_of(city_records));
    root.raw("achieve", array_of(achievement_records));
    root.raw("jue", array_of(rank_records));
    root.raw("shuxing", array_of(attribute_records));
    return root.json() + "\n";
}

// ---------------------------------------------------------------- the ten packages

// The item cells fall back to picture 2640; heavenly books use 2658-2662.
constexpr int kItemPictures = 2662;
// One more than a board page holds, so the board shows its page buttons.
constexpr int kMaps = 21;
constexpr int kMonsters = 42;
constexpr int kSkills = 28;
constexpr int kBosses = 15;
constexpr int kCities = 8;
constexpr int kUiPictures = 300;
constexpr int kSounds = 20;
constexpr int kAtlasCards = 40;

// Sizes of the interface pictures that are backgrounds or bars; every
// other ui picture is a small numbered tile.
const std::map<int, std::pair<int, int>>& ui_sizes() {
    static const std::map<int, std::pair<int, int>> sizes = {
        {41, {200, 14}},   {42, {200, 14}},   {63, {90, 90}},    {82, {484, 250}},  {83, {484, 250}},
        {85, {60, 24}},    {86, {60, 24}},    {87, {60, 24}},    {88, {60, 24}},    {121, {175, 256}},
        {131, {760, 420}}, {132, {760, 33}},  {134, {760, 33}},  {178, {760, 420}}, {179, {760, 420}},
        {183, {760, 300}}, {191, {200, 80}},  {206, {120, 40}},  {207, {760, 480}}, {208, {200, 120}},
        {211, {36, 33}},   {212, {760, 420}}, {237, {355, 95}},  {238, {200, 120}}, {249, {760, 480}},
        {257, {100, 140}}, {259, {100, 140}}, {263, {200, 120}}, {264, {200, 120}}, {265, {760, 420}},
        {268, {760, 420}}, {272, {400, 300}}, {273, {760, 480}}, {275, {760, 420}}, {41, {200, 14}},
        {42, {200, 14}},   {63, {90, 90}},    {85, {60, 24}},    {86, {60, 24}},    {87, {60, 24}},
        {88, {60, 24}},    {121, {400, 300}}, {131, {760, 420}}, {132, {760, 33}},  {134, {760, 33}},
        {178, {760, 420}}, {179, {760, 420}}, {183, {760, 300}}, {191, {200, 80}},  {206, {120, 40}},
        {207, {760, 480}}, {208, {200, 120}}, {211, {36, 33}},   {212, {760, 420}}, {237, {355, 95}},
        {238, {200, 120}}, {249, {760, 480}}, {257, {100, 140}}, {259, {100, 140}}, {263, {200, 120}},
        {264, {200, 120}}, {265, {760, 420}}, {268, {760, 420}}, {272, {400, 300}}, {273, {760, 480}},
        {275, {760, 420}},
    };
    return sizes;
}

// A shop slot's frame, 240 x 62: dark ground, a border in the colour of the
// price currency and its name before the price. Offers in 积分 and in 灵符
// share frame 14, so it names neither.
std::string shop_frame(int n) {
    const char* names[] = {"金币", "元宝", "", "", "推广币"};
    const QColor borders[] = {QColor(210, 170, 40), QColor(230, 120, 40), QColor(), QColor(90, 160, 230),
                              QColor(120, 200, 90)};
    const QColor border = borders[n - 11];
    QImage image = canvas(240, 62, QColor(28, 28, 36));
    QPainter p(&image);
    p.setPen(QPen(border, 2));
    p.drawRect(QRectF(1, 1, 238, 60));
    p.setFont(font_of(12));
    p.setPen(border);
    p.drawText(QRect(120, 22, 60, 18), Qt::AlignRight | Qt::AlignVCenter, qt(names[n - 11]));
    p.end();
    return png_of(image);
}

// The tower page's picture behind the floor buttons: a tapering tower under
// a night sky. A picture box shows its picture centred at its own size while
// the buttons move with the display scale, so the picture is as large as the
// box at 150 % and the body one piece that suits any button place.
std::string tower_picture() {
    QImage image = canvas(405, 801, QColor(24, 26, 44));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(92, 76, 56));
    p.setPen(QPen(QColor(150, 120, 70), 2));
    p.drawPolygon(QPolygon({QPoint(170, 150), QPoint(235, 150), QPoint(275, 570), QPoint(130, 570)}));
    p.setPen(QPen(QColor(120, 98, 66), 1));
    for (int y = 180; y < 570; y += 30) {
        const int inset = (570 - y) * 40 / 420;
        p.drawLine(QPoint(130 + inset, y), QPoint(275 - inset, y));
    }
    p.setBrush(QColor(200, 160, 60));
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygon({QPoint(202, 100), QPoint(160, 150), QPoint(245, 150)}));
    p.end();
    return png_of(image);
}

// The tower's reward board: a dark ground with a slot under each of its 55
// cells (11 a row, 40 apart; 5 rows, 35 apart).
std::string tower_board_ground() {
    QImage image = canvas(448, 180, QColor(30, 28, 26));
    QPainter p(&image);
    p.setPen(QPen(QColor(90, 80, 60), 1));
    p.setBrush(QColor(44, 40, 36));
    for (int row = 1; row <= 5; ++row) {
        for (int column = 1; column <= 11; ++column) {
            p.drawRect(column * 40 - 36, row * 35 - 32, 35, 32);
        }
    }
    p.end();
    return png_of(image);
}

// A city card's ground: a framed dark panel, the avatar's square on the left.
std::string city_card_ground() {
    QImage image = canvas(355, 95, QColor(36, 32, 28));
    QPainter p(&image);
    p.setPen(QPen(QColor(150, 120, 70), 2));
    p.drawRect(QRectF(1, 1, 353, 93));
    p.setPen(QPen(QColor(90, 80, 60), 1));
    p.setBrush(QColor(22, 20, 18));
    p.drawRect(7, 7, 71, 71);
    p.end();
    return png_of(image);
}

// A city's banner behind the card's three lines: a dim landscape with the
// city's number at its right end.
std::string city_banner(int n) {
    QImage image = canvas(262, 62, hue(n + 200, 70, 70));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hue(n + 200, 80, 95));
    p.drawPolygon(
        QPolygon({QPoint(150, 62), QPoint(200, 14), QPoint(230, 40), QPoint(262, 20), QPoint(262, 62)}));
    p.setPen(QColor(220, 210, 180));
    p.setFont(font_of(12, true));
    p.drawText(QRect(200, 40, 58, 20), Qt::AlignRight | Qt::AlignVCenter, qt("城") + QString::number(n));
    p.end();
    return png_of(image);
}

Package ui_package() {
    Package pack;
    const int plate_widths[] = {26, 37, 49, 61, 73, 85};
    for (int n = 1; n <= kUiPictures; ++n) {
        if (n >= 100 && n <= 109) {
            pack.add(digit_picture(n - 100));
        } else if (n == 117 || n == 118 || n == 119 || n == 120) {
            pack.add(badge_picture(n == 117 ? 1 : (n == 118 ? 2 : (n == 119 ? 2 : 4))));
        } else if (n >= 111 && n <= 116) {
            const char* jobs[] = {"法", "道", "战"};
            pack.add(
                tile(20, 20, hue(n, 120, 170), qt(std::string(jobs[(n - 111) / 2]) + (n % 2 ? "♂" : "♀"))));
        } else if (n >= 85 && n <= 88) {
            // The member picture of the top bar: a player's and a member's,
            // each with its pressed form.
            const bool member = n >= 87;
            const QColor ground = member ? QColor(200, 150, 30) : QColor(90, 90, 100);
            pack.add(tile(60, 24, n % 2 ? ground : ground.darker(130), qt(member ? "VIP" : "玩家")));
        } else if (n == 9 || n == 10) {
            pack.add(doll_background(n == 10));
        } else if (forge_backgrounds().contains(n)) {
            // Every mode's ground has the canvas's size, the one ui 121 has.
            pack.add(forge_background(n, ui_sizes().at(121)));
        } else if (n >= 61 && n <= 64) {
            pack.add(card_frame(n));
        } else if (n >= 43 && n <= 48) {
            const int job = n <= 44 ? 2 : (n <= 46 ? 3 : 1);
            pack.add(png_of(figure_image(80, 80, hue(job * 5 + n % 2, 120, 200), 0,
                                         qt(job == 1 ? "战士" : (job == 2 ? "法师" : "道士")))));
        } else if ((n >= 21 && n <= 26) || (n >= 31 && n <= 36)) {
            const int w = plate_widths[n % 10 - 1];
            pack.add(tile(w, 24, n > 30 ? QColor(40, 90, 160) : QColor(140, 40, 40), {}));
        } else if (n == 42) {
            // The HP bar's frame lies over its fill (41): only the border is drawn.
            QImage image = canvas(200, 14);
            QPainter p(&image);
            p.setPen(QPen(QColor(20, 20, 20), 2));
            p.drawRect(QRectF(1, 1, 198, 12));
            p.end();
            pack.add(png_of(image));
        } else if (n == 2 || n == 4) {
            pack.add(cell_mark(n == 2));
        } else if (n == 17) {
            pack.add(fight_mark());
        } else if (n == 208) {
            pack.add(collection_emblem());
        } else if (n == 273) {
            pack.add(internal_skills_ground());
        } else if (n == 11 || n == 12 || n == 14 || n == 15) {
            pack.add(shop_frame(n));
        } else if (n == 82 || n == 83 || n == 182) {
            // The guild's warehouse (182) lies on the warehouse's ground.
            pack.add(grid_background(n != 83));
        } else if (n == 251) {
            pack.add(envelope_ground(395, 527));
        } else if (n == 274) {
            pack.add(envelope_ground(300, 360));
        } else if (n == 263 || n == 264) {
            // The welfare page's daily rewards and recharge page: light, so
            // their dark captions read; large enough for 150 %.
            pack.add(light_page_ground(1120, 640));
        } else if (n == 265) {
            // The limited packs' canvas: dark under the yellow titles.
            pack.add(page_ground(1120, 520));
        } else if (n == 212) {
            pack.add(market_rows_ground());
        } else if (n == 213) {
            pack.add(light_page_ground(1119, 801));
        } else if (n == 19) {
            pack.add(coin());
        } else if (n == 211) {
            pack.add(cell_slot());
        } else if (n == 214) {
            pack.add(sold_out_stamp());
        } else if (n == 210) {
            pack.add(padlock());
        } else if (n == 270) {
            pack.add(mail_list_ground());
        } else if (n == 271) {
            pack.add(mail_items_ground());
        } else if (n == 81) {
            pack.add(leaderboard_ground());
        } else if (n == 6 || n == 8) {
            // The leaderboard rows' selection (6) and focus (8) marks.
            pack.add(row_mark(538, 25, n == 6));
        } else if (n == 132 || n == 134) {
            pack.add(row_mark(n == 132));
        } else if (n == 193) {
            pack.add(envelope_mark());
        } else if (n == 272) {
            pack.add(page_ground(830, 310));
        } else if (n == 207) {
            // The weapon collection book's ground, under its six sets.
            pack.add(page_ground(760, 480));
        } else if (n == 206) {
            // The escort scene's ornament around its countdown: a frame
            // whose middle lets the digits show.
            QImage image = canvas(120, 40);
            QPainter p(&image);
            p.setPen(QPen(QColor(200, 160, 60), 2));
            p.drawRoundedRect(QRectF(1, 1, 118, 38), 6, 6);
            p.end();
            pack.add(png_of(image));
        } else if (n == 266) {
            pack.add(tower_picture());
        } else if (n == 269) {
            pack.add(tower_board_ground());
        } else if (n == 237) {
            pack.add(city_card_ground());
        } else if (n == 255) {
            pack.add(padlock());
        } else if (n == 257 || n == 259) {
            pack.add(atlas_card_part(n == 257));
        } else if (n == 131 || n == 178 || n == 179) {
            pack.add(guild_list_ground(n));
        } else if (n == 202 || n == 203 || n == 204 || n == 205 || n == 209) {
            pack.add(siege_ground(n));
        } else if (n == 132) {
            pack.add(row_mark(255, 30, true));
        } else if (n == 134 || n == 171 || n == 173) {
            pack.add(n == 134 ? row_mark(730, 30, false) : row_mark(520, 26, n == 171));
        } else if (n >= 141 && n <= 160) {
            pack.add(guild_level_badge(n - 140));
        } else if (n == 275 || n == 268 || n == 212 || n == 183) {
            pack.add(list_ground());
        } else if (n == 132) {
            pack.add(row_mark(730, 30, true));
        } else if (n == 238 || n == 256 || n == 246) {
            pack.add(page_ground());
        } else if (n == 245) {
            pack.add(wheel_ground());
        } else if (n == 244) {
            pack.add(wheel_mark());
        } else if (n == 211) {
            pack.add(cell_frame());
        } else if (const auto found = ui_sizes().find(n); found != ui_sizes().end()) {
            const auto [w, h] = found->second;
            const bool bar = h <= 14;
            pack.add(tile(w, h, bar ? (n == 41 ? QColor(200, 40, 40) : QColor(40, 80, 200)) : hue(n, 60, 80),
                          bar ? QString() : QString::number(n)));
        } else {
            pack.add(tile(48, 32, hue(n, 90, 130), QString::number(n)));
        }
    }
    return pack;
}

int run(const std::filesystem::path& out, const std::string& password) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    const auto items = demo_items();
    std::vector<std::pair<const char*, Package>> packages;

    Package item;
    for (int n = 1; n <= kItemPictures; ++n) {
        const bool named = static_cast<std::size_t>(n) <= items.size();
        // The grids place a picture at (-5, 42) from its slot; the offsets
        // bring a 36 x 33 icon back onto the slot.
        const std::string gem = gem_icon(n);
        item.add(gem.empty() ? item_icon(n, named ? items[n - 1].kind : "?", named ? items[n - 1].name : "")
                             : gem,
                 5, -42);
    }
    packages.emplace_back("item.dll", std::move(item));

    Package map;
    for (int m = 1; m <= kMaps; ++m) {
        const QString number = QString::number(m);
        // The size of a board tile: normal, lit under the pointer, locked.
        map.add(tile(160, 70, hue(m, 110, 170), number, qt("地图")));
        map.add(tile(160, 70, hue(m, 110, 230), number, qt("地图")));
        map.add(tile(160, 70, QColor(90, 90, 90), number, qt("未开启")));
    }
    packages.emplace_back("map.dll", std::move(map));

    Package show;
    for (std::size_t n = 1; n <= items.size(); ++n) {
        const auto& def = items[n - 1];
        // The wearable pieces come first; none is drawn past them.
        if (def.name.empty()) {
            break;
        }
        if (const WornPiece piece = worn_piece(def.kind, static_cast<int>(n), def.name); !piece.png.empty()) {
            show.add(piece.png, piece.x, piece.y);
        } else {
            show.add(png_of(figure_image(120, 160, hue(static_cast<int>(n), 80, 150), 0, qt(def.name))));
        }
    }
    packages.emplace_back("show.dll", std::move(show));

    Package boss;
    for (int f = 1; f <= kMonsters; ++f) {
        for (int k = 0; k < 4; ++k) {
            const QImage frame = figure_image(100, 120, hue(f * 3), k, QString::number(f));
            boss.add(png_of(frame), -(k % 2), -(k / 2) * 2);
        }
    }
    packages.emplace_back("boss.dll", std::move(boss));

    Package skill;
    for (int n = 1; n <= kSkills + 24; ++n) {
        skill.add(tile(36, 36, hue(n + 100, 170, 190), qt("技"), QString::number(n)));
    }
    packages.emplace_back("skill.dll", std::move(skill));

    packages.emplace_back("ui.dll", ui_package());

    Package sound;
    for (int n = 1; n <= kSounds; ++n) {
        const double base = 220.0 * std::pow(2.0, (n % 12) / 12.0) * (n > 12 ? 2 : 1);
        sound.add(wav_tone(base, n % 3 == 0 ? base * 1.5 : base, 0.12 + 0.02 * (n % 4)), 0, 0, "wav");
    }
    packages.emplace_back("sound.dll", std::move(sound));

    Package car;
    const QColor cart_colours[] = {QColor(150, 110, 60), QColor(60, 120, 200), QColor(190, 60, 190)};
    for (int type = 0; type < 3; ++type) {
        for (int i = 1; i <= 20; ++i) {
            QImage image = canvas(110, 70);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(cart_colours[type]);
            p.setPen(QPen(cart_colours[type].darker(170), 2));
            p.drawRoundedRect(QRectF(10, 10, 90, 36), 5, 5);
            p.setBrush(QColor(50, 50, 50));
            const double turn = (i % 4) * 8;
            p.drawEllipse(QPointF(30 + turn / 8, 54), 11, 11);
            p.drawEllipse(QPointF(80 + turn / 8, 54), 11, 11);
            p.setPen(Qt::white);
            p.setFont(font_of(13, true));
            p.drawText(QRect(10, 10, 90, 36), Qt::AlignCenter, qt("镖") + QString::number(type + 1));
            p.end();
            car.add(png_of(image), i > 4 ? (i % 2) * 2 : 0, 0);
        }
    }
    packages.emplace_back("car.dll", std::move(car));

    Package city;
    for (int n = 1; n <= kCities; ++n) {
        city.add(city_banner(n));
    }
    // Entries up to 40 are banners too; the hall's seats show 41 to 80.
    for (int n = kCities + 1; n <= 40; ++n) {
        city.add(city_banner(n));
    }
    for (int seat = 1; seat <= 40; ++seat) {
        city.add(top_hall_seat_plate(seat));
    }
    packages.emplace_back("city.dll", std::move(city));

    Package tupu;
    for (int n = 1; n <= kAtlasCards; ++n) {
        // The size of a card's cover, under which the picture lies.
        QImage card = canvas(118, 140, hue(n + 50, 60, 70));
        QPainter p(&card);
        p.drawImage(9, 0,
                    figure_image(100, 140, hue(n + 50, 130, 200), n % 4, qt("将") + QString::number(n)));
        p.end();
        tupu.add(png_of(card));
    }
    packages.emplace_back("tupu.dll", std::move(tupu));

    for (const auto& [name, pack] : packages) {
        if (!pack.write(out / name, password)) {
            std::fprintf(stderr, "make_demo_data: cannot write %s\n", (out / name).c_str());
            return 1;
        }
    }
    const std::string data = core_data_json(items, kMaps, kMonsters, kSkills, kBosses, kCities);
    if (!platform::write_whole_file(out / "data.dll", data)) {
        std::fprintf(stderr, "make_demo_data: cannot write %s\n", (out / "data.dll").c_str());
        return 1;
    }
    std::printf("demo data written to %s\n", out.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string password = core::kDefaultPackagePassword;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--password" && i + 1 < argc) {
            password = platform::utf8_to_gbk(argv[++i]);
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 1) {
        std::fprintf(stderr, "usage: %s [--password TEXT] OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    // Drawing text needs the font database, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    return run(paths.front(), password);
}
