// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/Cp1251.h"

#include <gtest/gtest.h>

#include <string>

using namespace velmora::game;

TEST(Cp1251, EveryByteSurvivesARoundTrip)
{
    std::string all;
    for (int b = 1; b < 256; ++b) // 255 bytes: a full text
        all.push_back(static_cast<char>(b));
    const ShortText original(all);
    const QString text = toQString(original);
    ASSERT_EQ(text.size(), 255);
    EXPECT_EQ(toShortText(text), original);
    // Byte 0 would make the text above 256 bytes long, so it is checked alone.
    EXPECT_EQ(toQString(ShortText(std::string(1, '\0'))), QString(QChar(0)));
}

TEST(Cp1251, MapsTheCodePage)
{
    struct Case { unsigned char byte; char16_t ch; };
    for (const Case c : {Case{0x41, u'A'}, {0xC0, u'А'}, {0xFF, u'я'}, {0xA8, u'Ё'}, {0xB8, u'ё'},
                         {0x88, u'€'}, {0xB9, u'№'}, {0x98, u'\u0098'}, {0xA0, u'\u00A0'}, {0x96, u'–'}}) {
        EXPECT_EQ(cp1251ToUnicode(c.byte), c.ch) << int(c.byte);
        EXPECT_EQ(unicodeToCp1251(c.ch), c.byte) << int(c.byte);
    }
    EXPECT_EQ(toShortText(QStringLiteral("Гильдия")).view(), "\xC3\xE8\xEB\xFC\xE4\xE8\xFF");
}

TEST(Cp1251, UnmappableCharactersBecomeQuestionMarks)
{
    // U+001A stays itself: only characters the code page lacks become '?'.
    const QString text = QStringLiteral("a\u00E9\u4E2D\U0001F600\u001Ab");
    // U+1F600 is two UTF-16 units but gives one '?', hence three marks and not four. The literal
    // is split because \x1A would otherwise take the b as another hex digit.
    EXPECT_EQ(toShortText(text).view(), std::string_view("a???\x1A" "b"));
    EXPECT_EQ(unicodeToCp1251(0x10FFFF), '?');
}

TEST(Cp1251, LongTextsKeepTheirFirst255Bytes)
{
    const QString longText = QString(300, QChar(u'Ж'));
    const ShortText cut = toShortText(longText);
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_EQ(toQString(cut), QString(255, QChar(u'Ж')));
    EXPECT_TRUE(toShortText(QString()).empty());
    EXPECT_EQ(ShortText(std::string(300, 'x')).size(), 255u);
}
