// Reading a request's target, its cookie, and JSON strings: the web view's first contact with
// outside text.
#include "WebRequest.h"
#include "WebApp.h"
#include "WebSettings.h"

#include <gtest/gtest.h>

TEST(WebRequest, TargetsAreReadOrRefused) {
    using TQuery = QList<QPair<QString, QString>>;
    const struct {
        QByteArray Raw;
        bool Ok;
        QString Path;
        TQuery Query;
    } cases[] = {
        {"/", true, "/", {}},
        {"/sales?date=2024-03-05&to=2024-03-06", true, "/sales", {{"date", "2024-03-05"}, {"to", "2024-03-06"}}},
        {"/api/v1/sales?register=%D0%9A%D0%B0%D1%81%D1%81%D0%B0+2&register=B",
         true,
         "/api/v1/sales",
         {{"register", "Касса 2"}, {"register", "B"}}},
        {"//receipts//?find=a%2Bb&&x=", true, "/receipts", {{"find", "a+b"}, {"x", ""}}},
        {"/receipts?find", true, "/receipts", {{"find", ""}}},
        {"/%D0%A7", true, "/Ч", {}},
        {"", false, {}, {}},
        {"sales", false, {}, {}},
        {"http://host/", false, {}, {}},
        {"/..", false, {}, {}},
        {"/a/../b", false, {}, {}},
        {"/./a", false, {}, {}},
        {"/%2e%2E/x", false, {}, {}},
        {"/a%2fb", false, {}, {}},
        {"/a%5cb", false, {}, {}},
        {"/a%00", false, {}, {}},
        {"/a%", false, {}, {}},
        {"/a%4", false, {}, {}},
        {"/a%g0", false, {}, {}},
        {"/?x=%ff", false, {}, {}},
        {"/?=1", false, {}, {}},
        {"/?" + QByteArray("a=1&").repeated(33), false, {}, {}},
        {"/" + QByteArray(MaxTargetLength, 'a'), false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Raw.left(80).toStdString());
        QString problem;
        const std::optional<TWebTarget> t = ParseWebTarget(c.Raw, &problem);
        // Each case is named by its first 80 bytes. A wrong acceptance stops the test, since the
        // fields below cannot be checked.
        ASSERT_EQ(t.has_value(), c.Ok);
        if (!c.Ok) {
            // Every refusal must come with a text saying why.
            EXPECT_FALSE(problem.isEmpty());
            continue;
        }
        // In the accepted cases, repeated slashes collapse and a trailing one goes. A raw '+'
        // decodes to a space while %2B gives '+'. An empty pair between ampersands is dropped. A
        // key with no '=' gets an empty value. Repeated keys stay, in order.
        EXPECT_EQ(t->Path, c.Path);
        EXPECT_EQ(t->Query, c.Query);
    }
}

// In the refused cases, a target must start with '/' and be at most MaxTargetLength bytes long.
// Dot segments are refused even when percent-encoded, as are encoded slash, backslash or NUL,
// broken escapes, %ff, an empty key and 33 pairs.
TEST(WebRequest, RangesAreDaysThatExist) {
    // Fixing today makes the target with no dates give a single day.
    const QDate today(2024, 3, 7);
    const struct {
        QByteArray Raw;
        QDate First, Last; // null: refused
    } cases[] = {
        {"/", today, today},
        {"/?date=2024-03-05", QDate(2024, 3, 5), QDate(2024, 3, 5)},
        {"/?date=2024-02-29&to=2024-03-01", QDate(2024, 2, 29), QDate(2024, 3, 1)},
        {"/?date=2023-02-29", {}, {}},
        {"/?date=2024-13-01", {}, {}},
        {"/?date=2024-3-5", {}, {}},
        {"/?date=05.03.2024", {}, {}},
        {"/?date=2024-03-06&to=2024-03-05", {}, {}},
        {"/?date=2023-01-01&to=2024-01-02", {}, {}},
        {"/?date=2023-01-01&to=2024-01-01", QDate(2023, 1, 1), QDate(2024, 1, 1)},
    };
    // 2024-02-29 exists but 2023-02-29 does not. Only zero-padded ISO dates are read, and a last
    // day before the first is refused. 2023-01-01 to 2024-01-01 is the widest range accepted here;
    // one day more is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Raw.toStdString());
        QString problem;
        // Every raw target here is one ParseWebTarget accepts, so its result is dereferenced
        // directly.
        const std::optional<TWebRange> r = ReadWebRange(*ParseWebTarget(c.Raw), today, &problem);
        ASSERT_EQ(r.has_value(), !c.First.isNull()) << problem.toStdString();
        if (r) {
            EXPECT_EQ(r->First, c.First);
            EXPECT_EQ(r->Last, c.Last);
        }
    }
}

TEST(WebRequest, CookiesAndJsonStrings) {
    // Names must match whole, so "xtzsession" does not give tzsession. An empty value and an empty
    // header both give an empty result.
    EXPECT_EQ(CookieValue("a=1; tzsession=abc; b=2", "tzsession"), "abc");
    EXPECT_EQ(CookieValue("xtzsession=abc", "tzsession"), "");
    EXPECT_EQ(CookieValue("tzsession=", "tzsession"), "");
    EXPECT_EQ(CookieValue("", "tzsession"), "");
    EXPECT_EQ(JsonString(QStringLiteral("Кофе \"Б\"\\\n\t\x01")), "\"Кофе \\\"Б\\\"\\\\\\n\\t\\u0001\"");
}

TEST(WebRequest, ListenAddressesAreFourNumbersAndAPort) {
    const struct {
        const char* Text;
        bool Ok;
        const char* Address;
        uint16_t Port;
    } cases[] = {
        {"127.0.0.1:8765", true, "127.0.0.1", 8765},
        {"0.0.0.0:80", true, "0.0.0.0", 80},
        {"127.0.0.1:0", true, "127.0.0.1", 0},
        {"1.2.3:99", false, "", 0},
        {"127.1:8765", false, "", 0},
        {"256.0.0.1:80", false, "", 0},
        {"127.0.0.1", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:-1", false, "", 0},
        {"localhost:8765", false, "", 0},
        {"[::1]:8765", false, "", 0},
        {":8765", false, "", 0},
    };
    // An address is accepted only as four decimal numbers of at most 255 and a port from 0 to
    // 65535. Port 0 is accepted, as StartServer uses it. Short forms, host names and IPv6 are
    // refused, with the input quoted in the error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TListenAddress listen;
        QString error;
        ASSERT_EQ(ParseListenAddress(QString::fromLatin1(c.Text), listen, &error), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(listen.Address, QLatin1String(c.Address));
            EXPECT_EQ(listen.Port, c.Port);
        } else {
            EXPECT_TRUE(error.contains(QLatin1String(c.Text))) << error.toStdString();
        }
    }
}
