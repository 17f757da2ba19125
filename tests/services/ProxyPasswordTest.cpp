#include "ProxyPassword.h"

#include <gtest/gtest.h>

namespace {

// Stored forms worked out by hand: the key against itself gives zero bytes, also from byte 8
// on where the key starts again; 'a' (0x61) XOR 'H' (0x48) is 0x29, Base64 "KQ==".
TEST(ProxyPassword, ScramblesWithTheRepeatingKeyIntoBase64) {
    const struct {
        const char* password;
        const char* stored;
    } cases[] = {
        {"", ""},
        {"a", "KQ=="},
        {"Hq7mW2cP", "AAAAAAAAAAA="},
        {"Hq7mW2cPH", "AAAAAAAAAAAA"},
        {"Hq7mW2cPHq7mW2cP", "AAAAAAAAAAAAAAAAAAAAAA=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        EXPECT_EQ(scrambleProxyPassword(QString::fromUtf8(c.password)), QByteArray(c.stored));
        EXPECT_EQ(descrambleProxyPassword(c.stored), QString::fromUtf8(c.password));
    }
}

TEST(ProxyPassword, RoundTripsAnyText) {
    QString long1000;
    for (int i = 0; i < 1000; ++i)
        long1000 += QChar(u'!' + i % 90);
    const QString cases[] = {QStringLiteral("a"), QStringLiteral("123456789"),
                             QStringLiteral("Pässwörd ✓"), long1000};
    for (const QString& password : cases) {
        SCOPED_TRACE(password.size());
        const QByteArray stored = scrambleProxyPassword(password);
        EXPECT_EQ(QByteArray::fromBase64(stored).size(), password.toUtf8().size());
        EXPECT_FALSE(stored.contains(password.toUtf8()));
        EXPECT_EQ(descrambleProxyPassword(stored), password);
    }
}

TEST(ProxyPassword, DamagedStoredValuesGiveSomeText) {
    // 0xFF 0xFE 0xFD once descrambled: no UTF-8.
    const QByteArray key = "Hq7";
    QByteArray notUtf8("\xff\xfe\xfd");
    for (int i = 0; i < notUtf8.size(); ++i)
        notUtf8[i] = static_cast<char>(notUtf8[i] ^ key[i]);
    EXPECT_TRUE(descrambleProxyPassword(notUtf8.toBase64()).contains(QChar::ReplacementCharacter));

    for (const QByteArray& stored : {QByteArray("not Base64 at all!"), QByteArray("===="),
                                    QByteArray("\x00\x01\xff", 3), QByteArray(5000, '@')})
        descrambleProxyPassword(stored);
}

} // namespace
